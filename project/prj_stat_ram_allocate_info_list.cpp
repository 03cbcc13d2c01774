/*
 * Keeps the address ranges of the RAM blocks in step with the list. The overrides let the base
 * list do the finding, inserting or removing, then run LayOut over all records, since one change
 * moves every block behind it. Addresses are therefore results of order and size, not lasting
 * properties of a record.
 */
#include "project/prj_stat_ram_allocate_info_list.h"

I_PrjStatRamAllocateInfoList* C_PrjStatRamAllocateInfoList::Clone() {
  // The copies bring their addresses along, so the clone needs no LayOut.
  return FillClone(PrjStatNew<C_PrjStatRamAllocateInfoList>(nullptr));
}

int C_PrjStatRamAllocateInfoList::GetTotalSize() {
  int total = 0;
  for (C_PrjStatRamAllocateInfo* record : m_items) total += record->GetSize();
  return total;
}

// Sizes 2, 3 and 1 give 0-1, 2-4 and 5-5. The last address is inclusive, so a block of size 0
// would end one below its start.
void C_PrjStatRamAllocateInfoList::LayOut() {
  int address = 0;
  for (C_PrjStatRamAllocateInfo* record : m_items) {
    record->SetAddress(address, address + record->GetSize() - 1);
    address += record->GetSize();
  }
}

C_PrjStatRamAllocateInfo* C_PrjStatRamAllocateInfoList::FindOrAdd(const char* name, const char* file, int line) {
  C_PrjStatRamAllocateInfo* record = C_PrjStatInfoListBase::FindOrAdd(name, file, line);
  if (record) LayOut();
  return record;
}

int C_PrjStatRamAllocateInfoList::Remove(const char* name) {
  const int removed = C_PrjStatInfoListBase::Remove(name);
  if (removed) LayOut();
  return removed;
}

int C_PrjStatRamAllocateInfoList::RemoveReference(const char* name, const char* file, int line) {
  const int removed = C_PrjStatInfoListBase::RemoveReference(name, file, line);
  // Also 1 when the record stays because it has other lines; the layout then gives the same
  // addresses again.
  if (removed) LayOut();
  return removed;
}

C_PrjStatRamAllocateInfo* C_PrjStatRamAllocateInfoList::FindOrAddSized(const char* name, int size, const char* file,
                                                                      int line) {
  if (!name) return nullptr;
  C_PrjStatRamAllocateInfo* record = FindByName(name);
  if (!record) {
    record = PrjStatNew<C_PrjStatRamAllocateInfo>(name, size, m_srcFiles);
    if (!record) return nullptr;
    if (!InsertInNameOrder(record)) {
      // Not in the list yet, so the record is still owned here.
      delete record;
      return nullptr;
    }
  }
  if (file) record->AddSrcReference(file, line);
  LayOut();
  return record;
}
