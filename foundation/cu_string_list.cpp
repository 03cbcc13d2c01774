/*
 * Each text sits in a heap-allocated item that the list deletes in RemoveAll, which the destructor
 * also runs. The free functions search a list by index, and the two yes/no tests both rest on
 * FindStringNoCase.
 */
#include "foundation/cu_string_list.h"

C_CUStringList::~C_CUStringList() { RemoveAll(); }

int C_CUStringList::Add(const char* text) {
  auto* s = new _String;
  s->text = text;
  s->owner = this;
  m_list.Add(s);
  return 1;
}

int C_CUStringList::AddAll(I_CUStringList* other) {
  if (!other || other == this) {
    if (other == this) {
      // Walking a list while appending to it would never end: copy first.
      std::vector<C_CUString> texts;
      for (int i = 0; i < GetCount(); ++i) texts.emplace_back(GetAt(i));
      for (const auto& t : texts) Add(t.c_str());
    }
    return 0;
  }
  // Moves the other list's cursor: it is rewound here and left where GetNext first returned null.
  other->Reset();
  while (const char* t = other->GetNext()) Add(t);
  return 0;
}

void C_CUStringList::RemoveAll() {
  // Deletes the items while the inner list can still reach them, then drops the stale pointers.
  m_list.Reset();
  while (_String* s = m_list.GetNext()) delete s;
  m_list.RemoveAll();
}

int FindStringNoCase(const char* text, I_CUStringList* list) {
  if (!list) return -1;
  for (int i = 0; i < list->GetCount(); ++i) {
    const char* s = list->GetAt(i);
    if (s && EqualsNoCase(text, s)) return i;
  }
  return -1;
}

int ContainsStringNoCase(const char* text, I_CUStringList* list) { return FindStringNoCase(text, list) >= 0 ? 1 : 0; }

int IsStringListed(const char* text, I_CUStringList* list) { return ContainsStringNoCase(text, list); }
