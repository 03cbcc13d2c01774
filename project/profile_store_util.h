#pragma once
// How the information managers talk to the host's store: keys made with
// printf formats, the fixed trailing arguments of every call, and the bound
// on counts read back.
#include "foundation/cu_string.h"
#include "foundation/cu_string_list.h"
#include "tonalis/project.h"

// A count read from a store is data from a file: it is checked against this
// before it drives a loop, so a damaged or hostile store cannot make a load
// run for billions of reads.
constexpr int kMaxStoredCount = 65535;
inline bool IsStoredCountValid(int count) { return count >= 0 && count <= kMaxStoredCount; }

C_CUString ProfileKey(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline int StoreWriteInt(I_ProfileStore* store, const char* section, const char* key, int value) {
  return store->WriteInt(section, key, value, 1);
}
// flag 1 marks the module manager's source-file keys, 0 every setting.
inline int StoreWriteString(I_ProfileStore* store, const char* section, const char* key, const char* text,
                            int flag = 0) {
  return store->WriteString(section, key, text ? text : "", 1, flag, 1);
}
inline int StoreWriteStringList(I_ProfileStore* store, const char* section, const char* key, I_CUStringList* list) {
  return store->WriteStringList(section, key, list, 1, 0, 1);
}
inline int StoreReadInt(I_ProfileStore* store, const char* section, const char* key, int defaultValue) {
  return store->ReadInt(section, key, defaultValue);
}
// Writes keys of one section in order and remembers the first failure;
// later writes are skipped.
class C_ProfileWriter {
 public:
  C_ProfileWriter(I_ProfileStore* store, const char* section) : m_store(store), m_section(section) {}
  C_ProfileWriter& Int(const char* key, int value) {
    if (m_ok) m_ok = StoreWriteInt(m_store, m_section, key, value) != 0;
    return *this;
  }
  C_ProfileWriter& Int(const C_CUString& key, int value) { return Int(key.c_str(), value); }
  C_ProfileWriter& String(const char* key, const char* text) {
    if (m_ok) m_ok = StoreWriteString(m_store, m_section, key, text) != 0;
    return *this;
  }
  C_ProfileWriter& String(const C_CUString& key, const char* text) { return String(key.c_str(), text); }
  C_ProfileWriter& List(const char* key, I_CUStringList* list) {
    if (m_ok) m_ok = StoreWriteStringList(m_store, m_section, key, list) != 0;
    return *this;
  }
  bool ok() const { return m_ok; }

 private:
  I_ProfileStore* m_store;
  const char* m_section;
  bool m_ok = true;
};

// Copied at once: the store's text lives only until its next call.
inline C_CUString StoreReadString(I_ProfileStore* store, const char* section, const char* key) {
  return C_CUString(store->ReadString(section, key, nullptr, 0));
}
// The store's list lives only until its next call; null when absent.
inline I_CUStringList* StoreReadStringList(I_ProfileStore* store, const char* section, const char* key) {
  return store->ReadStringList(section, key, 0, 1);
}
