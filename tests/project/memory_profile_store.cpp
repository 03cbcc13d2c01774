/*
 * Keeps profile values in one flat vector of typed entries, looked up by section and key without
 * regard to case. A write notes odd arguments, takes a number from the shared write counter and,
 * unless that number is set to fail, stores through the matching Put function and adds a log line.
 * The Put functions called directly store without counting or logging. Text and list reads answer
 * from one buffer per kind, so a later successful read of the same kind replaces what an earlier
 * pointer shows.
 */
#include "tests/project/memory_profile_store.h"

#include "foundation/cu_string.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ListText(const std::vector<std::string>& texts) {
  std::string out = "{";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + Quoted(texts[i]);
  return out + "}";
}

std::string Str(const char* text) { return text ? text : "(null)"; }

}  // namespace

// The pointer leads into m_entries and can dangle once Put appends an entry, because the vector
// may move its elements.
C_MemoryProfileStore::S_Entry* C_MemoryProfileStore::Find(const char* section, const char* key) {
  for (S_Entry& e : m_entries) {
    if (EqualsNoCase(e.section.c_str(), section) && EqualsNoCase(e.key.c_str(), key)) return &e;
  }
  return nullptr;
}

// An existing entry keeps the spelling of its first section and key. Only its list is emptied: an
// old number or text may remain, but kind decides which value is read.
C_MemoryProfileStore::S_Entry& C_MemoryProfileStore::Put(const char* section, const char* key) {
  if (S_Entry* e = Find(section, key)) {
    e->list.clear();
    return *e;
  }
  S_Entry& e = m_entries.emplace_back();
  e.section = Str(section);
  e.key = Str(key);
  return e;
}

// The count starts with the store, not with FailWrite. With m_failAt at 2, write 1 passes, write 2
// fails and write 3 passes again; 0 matches no write because the first is already 1.
bool C_MemoryProfileStore::NextWriteFails() { return ++m_writes == m_failAt; }

void C_MemoryProfileStore::Note(bool ok, const char* call, const char* section, const char* key) {
  if (!ok) m_badCalls.push_back(std::string(call) + " " + Str(section) + "/" + Str(key));
}

const char* C_MemoryProfileStore::ReadString(const char* section, const char* key, const char* defaultText,
                                             int option) {
  ++m_reads;
  Note(defaultText == nullptr && option == 0, "ReadString", section, key);
  S_Entry* e = Find(section, key);
  // A value of another kind reads as missing, with no conversion.
  if (!e || e->kind != S_Entry::kString) return nullptr;
  m_lastText = e->text;
  return m_lastText.c_str();
}

I_CUStringList* C_MemoryProfileStore::ReadStringList(const char* section, const char* key, int option1, int option2) {
  ++m_reads;
  Note(option1 == 0 && option2 == 1, "ReadStringList", section, key);
  S_Entry* e = Find(section, key);
  if (!e || e->kind != S_Entry::kList) return nullptr;
  m_lastList.RemoveAll();
  for (const std::string& t : e->list) m_lastList.Add(t.c_str());
  return &m_lastList;
}

int C_MemoryProfileStore::ReadInt(const char* section, const char* key, int defaultValue) {
  ++m_reads;
  S_Entry* e = Find(section, key);
  if (!e || e->kind != S_Entry::kInt) return m_answerAll ? m_answer : defaultValue;
  return e->number;
}

int C_MemoryProfileStore::WriteString(const char* section, const char* key, const char* text, int option1, int flag,
                                      int option2) {
  // Noting does not refuse the call, and it comes before the failure check so that a write made to
  // fail is noted as well.
  Note(option1 == 1 && option2 == 1 && (flag == 0 || flag == 1) && text, "WriteString", section, key);
  if (NextWriteFails()) return 0;
  PutString(section, key, text);
  m_log.push_back(Str(section) + "/" + Str(key) + " = " + Quoted(Str(text)) + (flag == 1 ? " [path]" : ""));
  return 1;
}

int C_MemoryProfileStore::WriteStringList(const char* section, const char* key, I_CUStringList* list, int option1,
                                          int option2, int option3) {
  Note(option1 == 1 && option2 == 0 && option3 == 1 && list, "WriteStringList", section, key);
  if (NextWriteFails()) return 0;
  std::vector<std::string> texts;
  // A null list is stored and logged as an empty one, "{}".
  for (int i = 0; list && i < list->GetCount(); ++i) texts.push_back(Str(list->GetAt(i)));
  PutList(section, key, texts);
  m_log.push_back(Str(section) + "/" + Str(key) + " = " + ListText(texts));
  return 1;
}

int C_MemoryProfileStore::WriteInt(const char* section, const char* key, int value, int option) {
  Note(option == 1, "WriteInt", section, key);
  if (NextWriteFails()) return 0;
  PutInt(section, key, value);
  m_log.push_back(Str(section) + "/" + Str(key) + " = " + std::to_string(value));
  return 1;
}

std::string C_MemoryProfileStore::Listing() const {
  std::string out;
  for (const std::string& line : m_log) out += line + "\n";
  return out;
}

void C_MemoryProfileStore::PutInt(const char* section, const char* key, int value) {
  S_Entry& e = Put(section, key);
  e.kind = S_Entry::kInt;
  e.number = value;
}

void C_MemoryProfileStore::PutString(const char* section, const char* key, const char* text) {
  S_Entry& e = Put(section, key);
  e.kind = S_Entry::kString;
  e.text = Str(text);
}

void C_MemoryProfileStore::PutList(const char* section, const char* key, const std::vector<std::string>& texts) {
  S_Entry& e = Put(section, key);
  e.kind = S_Entry::kList;
  e.list = texts;
}
