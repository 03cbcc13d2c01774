#pragma once
// The project's instrument files and the instrument indexes 0-255 each one
// occupies, as the host sees them. The slot order crosses to the host: keep
// each operation in its place. Files are looked up ignoring case; host data
// is stored and handed back, never used.
#include "foundation/cu_list.h"

class I_InstrumentIndexInfo {
 public:
  // Finds or adds the file's instrument (its data replaced) and points every
  // index of 0-255 in the list at it; other values are skipped.
  virtual int SetInstrument(I_CUElementList<int>* indexes, const char* file, void* data) = 0;  // 0
  // 0 for an index outside 0-255.
  virtual int SetInstrumentAt(int index, const char* file, void* data) = 0;  // 1
  // 0 when no instrument has the file.
  virtual int SetInstrumentData(const char* file, void* data) = 0;  // 2
  // Adds to out (not emptied first) every index of the file's instrument,
  // ascending; 0 when no instrument has the file.
  virtual int GetInstrumentIndexes(const char* file, I_CUElementList<int>* out, void** data) = 0;  // 3
  // The file name at the index, or null for an empty or invalid index.
  virtual const char* GetInstrumentAt(int index, void** data) = 0;  // 4
  virtual int IsIndexUsed(int index) = 0;  // 5

 protected:
  ~I_InstrumentIndexInfo() = default;
};
