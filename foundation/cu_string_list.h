#pragma once
#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "tonalis/project.h"

// An ordered list of strings that owns them (the inner list only holds them).
class C_CUStringList : public I_CUStringList {
 public:
  struct _String : C_CUItem {
    C_CUString text;
    C_CUStringList* owner = nullptr;
  };

  C_CUStringList() = default;
  C_CUStringList(const C_CUStringList&) = delete;
  C_CUStringList& operator=(const C_CUStringList&) = delete;
  ~C_CUStringList() override;

  int GetCount() override { return m_list.GetCount(); }
  void Reset() override { m_list.Reset(); }
  void ResetToEnd() override { m_list.ResetToEnd(); }
  const char* GetNext() override { return Text(m_list.GetNext()); }
  const char* GetPrev() override { return Text(m_list.GetPrev()); }
  const char* GetAt(int index) override { return Text(m_list.GetAt(index)); }
  int Add(const char* text) override;
  int AddAll(I_CUStringList* other) override;

  void RemoveAll();

 private:
  static const char* Text(_String* s) { return s ? s->text.c_str() : nullptr; }
  C_CUList<_String, _String, 0> m_list;
};

// Index of the first string equal to the text ignoring case (CompareNoCase);
// -1 for a null or empty list or when none matches.
int FindStringNoCase(const char* text, I_CUStringList* list);
int ContainsStringNoCase(const char* text, I_CUStringList* list);
int IsStringListed(const char* text, I_CUStringList* list);
