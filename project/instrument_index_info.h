#pragma once
// The project's instrument files and the 256-entry instrument index: each
// entry is empty or names one instrument, an instrument may occupy any number
// of entries and stays listed when it occupies none. Saved under
// "Instrument Index Info".
#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "tonalis/project.h"

class I_ProfileStore;

class C_InstrumentIndexInfo : public I_InstrumentIndexInfo {
 public:
  static constexpr int kIndexCount = 256;

  class C_InstrumentInfo : public C_CUItem {
   public:
    C_CUString m_fileName;
    void* m_data = nullptr;  // the host's, never dereferenced or freed
  };

  C_InstrumentIndexInfo();
  C_InstrumentIndexInfo(const C_InstrumentIndexInfo&) = delete;
  C_InstrumentIndexInfo& operator=(const C_InstrumentIndexInfo&) = delete;

  int SetInstrument(I_CUElementList<int>* indexes, const char* file, void* data) override;
  int SetInstrumentAt(int index, const char* file, void* data) override;
  int SetInstrumentData(const char* file, void* data) override;
  int GetInstrumentIndexes(const char* file, I_CUElementList<int>* out, void** data) override;
  const char* GetInstrumentAt(int index, void** data) override;
  int IsIndexUsed(int index) override;
  virtual ~C_InstrumentIndexInfo() = default;
  // Reached through the class, not through the interface.
  virtual int Save(I_ProfileStore* store);
  virtual int Load(I_ProfileStore* store);

  // Deletes every instrument, starts identifiers again at 1 and empties all
  // 256 entries.
  void Reset();
  int GetInstrumentCount() { return m_instruments.GetCount(); }

 private:
  C_InstrumentInfo* Find(const char* file);
  C_InstrumentInfo* FindOrAdd(const char* file, void* data);

  C_CUList<C_InstrumentInfo, C_InstrumentInfo, 1> m_instruments;
  C_InstrumentInfo* m_index[kIndexCount];
  C_CUString m_section;
};
