/*
 * Keeps a list of instrument records and a 256-entry table whose entries point into that list.
 * SetInstrument and SetInstrumentAt go through FindOrAdd, so naming a known file again updates its
 * data pointer instead of adding a record, and then they point table entries at the record. Save
 * and Load turn the pointers into one list of file names plus one list of index numbers per file,
 * tied together by the file's position counted from 1. The table owns nothing, so the list and the
 * table must be emptied together, as Reset does.
 */
#include "project/instrument_index_info.h"

#include <cctype>
#include <new>
#include <vector>

#include "foundation/cu_string_list.h"
#include "project/profile_store_util.h"

namespace {

bool IsIndex(int index) { return index >= 0 && index < C_InstrumentIndexInfo::kIndexCount; }

// The value of a stored index text by its leading decimal digits (after
// blanks and a sign), 0 when it has none. Saturates instead of overflowing,
// so any text too large simply lies outside the table.
long IndexTextValue(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    // Digits are taken in only while the value is below 1000000, so it can't pass 9999999 and fits
    // a 32-bit long. For "12345678" it stops at 1234567, which is far outside the table anyway.
    if (value < 1000000) value = value * 10 + (*text - '0');
  }
  return negative ? -value : value;
}

}  // namespace

C_InstrumentIndexInfo::C_InstrumentIndexInfo() : m_section("Instrument Index Info") {
  for (C_InstrumentInfo*& entry : m_index) entry = nullptr;
}

void C_InstrumentIndexInfo::Reset() {
  m_instruments.RemoveAll();
  for (C_InstrumentInfo*& entry : m_index) entry = nullptr;
}

C_InstrumentIndexInfo::C_InstrumentInfo* C_InstrumentIndexInfo::Find(const char* file) {
  if (!file) return nullptr;
  for (int i = 0; C_InstrumentInfo* instrument = m_instruments.ItemAt(i); ++i) {
    if (EqualsNoCase(instrument->m_fileName.c_str(), file)) return instrument;
  }
  return nullptr;
}

// Looks the file up without regard to case and adds a record only when there is none. On a hit the
// data pointer is replaced even by null, while the stored spelling of the name stays as first
// given.
C_InstrumentIndexInfo::C_InstrumentInfo* C_InstrumentIndexInfo::FindOrAdd(const char* file, void* data) {
  if (C_InstrumentInfo* instrument = Find(file)) {
    instrument->m_data = data;
    return instrument;
  }
  auto* instrument = new (std::nothrow) C_InstrumentInfo;
  if (!instrument) return nullptr;
  instrument->m_fileName = file;
  instrument->m_data = data;
  m_instruments.Add(instrument);
  return instrument;
}

// Adds entries for the instrument and takes none away: entries it held before stay, and an entry
// held by another instrument is taken over. Numbers outside 0 to 255 are skipped without changing
// the result, and null indexes only registers the file.
int C_InstrumentIndexInfo::SetInstrument(I_CUElementList<int>* indexes, const char* file, void* data) {
  C_InstrumentInfo* instrument = FindOrAdd(file, data);
  if (!instrument) return 0;
  if (indexes) {
    for (int i = 0; i < indexes->GetCount(); ++i) {
      int index = 0;
      if (indexes->GetAt(i, &index, nullptr) && IsIndex(index)) m_index[index] = instrument;
    }
  }
  return 1;
}

int C_InstrumentIndexInfo::SetInstrumentAt(int index, const char* file, void* data) {
  // Checked before FindOrAdd, so a bad index leaves no new record behind.
  if (!IsIndex(index)) return 0;
  C_InstrumentInfo* instrument = FindOrAdd(file, data);
  if (!instrument) return 0;
  m_index[index] = instrument;
  return 1;
}

int C_InstrumentIndexInfo::SetInstrumentData(const char* file, void* data) {
  C_InstrumentInfo* instrument = Find(file);
  if (!instrument) return 0;
  instrument->m_data = data;
  return 1;
}

// Appends the instrument's entries to out in ascending order without clearing it first. For an
// unknown file neither output is touched.
int C_InstrumentIndexInfo::GetInstrumentIndexes(const char* file, I_CUElementList<int>* out, void** data) {
  C_InstrumentInfo* instrument = Find(file);
  if (!instrument) return 0;
  if (out) {
    for (int index = 0; index < kIndexCount; ++index) {
      if (m_index[index] == instrument) out->Add(index, nullptr);
    }
  }
  if (data) *data = instrument->m_data;
  return 1;
}

// The returned text belongs to the instrument record, so it must not be used after Reset or Load,
// which delete the records.
const char* C_InstrumentIndexInfo::GetInstrumentAt(int index, void** data) {
  if (!IsIndex(index) || !m_index[index]) return nullptr;
  if (data) *data = m_index[index]->m_data;
  return m_index[index]->m_fileName.c_str();
}

int C_InstrumentIndexInfo::IsIndexUsed(int index) { return IsIndex(index) && m_index[index] ? 1 : 0; }

// The second instrument in the list, placed at entries 3 and 7, is saved as
// "InstrumentFile2_Index" holding "3" and "7". The file names follow last, in the same order,
// because Load rebuilds the key numbers from their positions.
int C_InstrumentIndexInfo::Save(I_ProfileStore* store) {
  if (!store) return 0;
  const char* section = m_section.c_str();
  C_CUStringList names;
  for (int n = 1; C_InstrumentInfo* instrument = m_instruments.ItemAt(n - 1); ++n) {
    C_CUStringList indexes;
    for (int index = 0; index < kIndexCount; ++index) {
      if (m_index[index] == instrument) indexes.Add(ProfileKey("%d", index).c_str());
    }
    if (!StoreWriteStringList(store, section, ProfileKey("InstrumentFile%d_Index", n).c_str(), &indexes)) return 0;
    names.Add(instrument->m_fileName.c_str());
  }
  return StoreWriteStringList(store, section, "InstrumentFile", &names) ? 1 : 0;
}

int C_InstrumentIndexInfo::Load(I_ProfileStore* store) {
  // Comes before the null check, so even a failed load leaves the object empty and never mixed
  // with earlier contents.
  Reset();
  if (!store) return 0;
  const char* section = m_section.c_str();
  I_CUStringList* stored = StoreReadStringList(store, section, "InstrumentFile");
  if (!stored) return 0;
  // The store's list lives only until its next call.
  std::vector<C_CUString> names;
  for (int i = 0; i < stored->GetCount(); ++i) names.emplace_back(stored->GetAt(i));
  int result = 1;
  for (size_t n = 1; n <= names.size(); ++n) {
    auto* instrument = new (std::nothrow) C_InstrumentInfo;
    if (!instrument) return 0;
    instrument->m_fileName = names[n - 1];
    m_instruments.Add(instrument);
    I_CUStringList* indexes =
        StoreReadStringList(store, section, ProfileKey("InstrumentFile%d_Index", static_cast<int>(n)).c_str());
    // No stored index list simply means an instrument that occupies no entry; it stays listed.
    if (!indexes) continue;
    for (int i = 0; i < indexes->GetCount(); ++i) {
      const long index = IndexTextValue(indexes->GetAt(i));
      // The table has 256 entries: any other number is damaged data.
      if (index < 0 || index >= kIndexCount) {
        // The bad number is dropped and the load goes on, so a result of 0 can still come with a
        // mostly filled table.
        result = 0;
        continue;
      }
      // When two instruments claim the same entry, the one later in the file list wins.
      m_index[index] = instrument;
    }
  }
  return result;
}
