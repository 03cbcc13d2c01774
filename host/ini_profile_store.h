#pragma once
// The host's key/value store for project information, kept in memory and
// read from and written to an INI-style text file:
//
//   ; tonalis project information
//   [OrvexInfo]
//   KeyMatrixInputPinNum=4
//   SynthesisLibrary="lib\\synth.a"
//   KeyMatrixName={"K1", "K2"}
//
// A value is an integer, a quoted text (escapes \\ \" \n \r \t \xHH) or a
// braced list of quoted texts. Sections and keys compare without case (ASCII
// letters fold) and keep the order in which they were first written.
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/cu_string_list.h"
#include "tonalis/project.h"

namespace host {

class C_IniProfileStore : public I_ProfileStore {
 public:
  // Larger files are refused rather than read into memory.
  static constexpr size_t kMaxFileSize = 64u << 20;

  C_IniProfileStore() = default;
  C_IniProfileStore(const C_IniProfileStore&) = delete;
  C_IniProfileStore& operator=(const C_IniProfileStore&) = delete;
  virtual ~C_IniProfileStore() = default;

  int Reserved0() override { return 0; }
  const char* ReadString(const char* section, const char* key, const char* defaultText, int option) override;
  I_CUStringList* ReadStringList(const char* section, const char* key, int option1, int option2) override;
  int ReadInt(const char* section, const char* key, int defaultValue) override;
  int Reserved4() override { return 0; }
  // Each write gives 0 for a section or key that the file format cannot
  // hold (empty, control characters, ']' in a section, '=' in a key, blanks
  // at either end, a key starting with '[' or ';').
  int WriteString(const char* section, const char* key, const char* text, int option1, int flag,
                  int option2) override;
  int WriteStringList(const char* section, const char* key, I_CUStringList* list, int option1, int option2,
                      int option3) override;
  int WriteInt(const char* section, const char* key, int value, int option) override;

  // Replaces the contents with the file's; false with a reason ("line N:
  // ...") when it cannot be read or is not in the format above, and then the
  // contents are left as they were.
  bool LoadFile(const std::string& path, std::string* error);
  bool LoadText(const std::string& text, std::string* error);
  // The contents in the file format.
  std::string Text() const;
  // Writes the file whole or not at all.
  bool SaveFile(const std::string& path, std::string* error) const;
  void Clear() { m_sections.clear(); }

 private:
  struct S_Value {
    enum E_Kind { kInt, kString, kList } kind = kInt;
    int number = 0;
    std::string text;
    std::vector<std::string> list;
  };
  struct S_Key {
    std::string name;
    S_Value value;
  };
  struct S_Section {
    std::string name;
    std::vector<S_Key> keys;
    std::unordered_map<std::string, size_t> index;  // folded name -> position
  };

  const S_Value* Find(const char* section, const char* key) const;
  int Store(const char* section, const char* key, S_Value value);

  std::vector<S_Section> m_sections;
  std::string m_lastText;
  C_CUStringList m_lastList;
};

}  // namespace host
