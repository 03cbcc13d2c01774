#pragma once
// An in-memory key/value store for the tests of the information managers:
// it answers like a host's store, keeps a log of every write in call order,
// can be told to fail a write, and notes every call whose trailing
// arguments differ from the ones the managers always pass.
#include <string>
#include <vector>

#include "foundation/cu_string_list.h"
#include "tonalis/project.h"

class C_MemoryProfileStore : public I_ProfileStore {
 public:
  C_MemoryProfileStore() = default;
  C_MemoryProfileStore(const C_MemoryProfileStore&) = delete;
  C_MemoryProfileStore& operator=(const C_MemoryProfileStore&) = delete;
  virtual ~C_MemoryProfileStore() = default;

  int Reserved0() override { return 0; }
  const char* ReadString(const char* section, const char* key, const char* defaultText, int option) override;
  I_CUStringList* ReadStringList(const char* section, const char* key, int option1, int option2) override;
  int ReadInt(const char* section, const char* key, int defaultValue) override;
  int Reserved4() override { return 0; }
  int WriteString(const char* section, const char* key, const char* text, int option1, int flag,
                  int option2) override;
  int WriteStringList(const char* section, const char* key, I_CUStringList* list, int option1, int option2,
                      int option3) override;
  int WriteInt(const char* section, const char* key, int value, int option) override;

  // Every successful write, one line each: "Section/Key = value", where a
  // value is a number, a quoted text (followed by " [path]" when written
  // with the flag 1) or a braced list of quoted texts.
  const std::vector<std::string>& Log() const { return m_log; }
  std::string Listing() const;
  void ClearLog() { m_log.clear(); }
  // The write with this number (from 1, counting every write attempted)
  // fails; 0 fails none.
  void FailWrite(int number) { m_failAt = number; }
  int WritesAttempted() const { return m_writes; }
  int Reads() const { return m_reads; }
  // Any ReadInt of a missing key answers this instead of its default.
  void AnswerEveryInt(int value) {
    m_answerAll = true;
    m_answer = value;
  }
  // Calls whose fixed arguments were not the managers' ones.
  const std::vector<std::string>& BadCalls() const { return m_badCalls; }

  // Seeding for load tests.
  void PutInt(const char* section, const char* key, int value);
  void PutString(const char* section, const char* key, const char* text);
  void PutList(const char* section, const char* key, const std::vector<std::string>& texts);

 private:
  struct S_Entry {
    std::string section;
    std::string key;
    enum E_Kind { kInt, kString, kList } kind = kInt;
    int number = 0;
    std::string text;
    std::vector<std::string> list;
  };
  S_Entry* Find(const char* section, const char* key);
  S_Entry& Put(const char* section, const char* key);
  bool NextWriteFails();
  void Note(bool ok, const char* call, const char* section, const char* key);

  std::vector<S_Entry> m_entries;
  std::vector<std::string> m_log;
  std::vector<std::string> m_badCalls;
  int m_failAt = 0;
  int m_writes = 0;
  int m_reads = 0;
  bool m_answerAll = false;
  int m_answer = 0;
  std::string m_lastText;
  C_CUStringList m_lastList;
};
