#pragma once
// The RAM-allocation record: a named block of address units. Its list lays
// the blocks out one after the other in name order.
#include "foundation/cu_string.h"
#include "project/i_prj_stat_ram_allocate_info.h"
#include "project/prj_stat_info_base.h"

class C_PrjStatRamAllocateInfo : public C_PrjStatInfoBase<I_PrjStatRamAllocateInfo> {
 public:
  C_PrjStatRamAllocateInfo(const char* name, C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatRamAllocateInfo(name, 1, srcFiles) {}
  C_PrjStatRamAllocateInfo(const char* name, int size, C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatInfoBase<I_PrjStatRamAllocateInfo>(srcFiles), m_name(name), m_size(size) {}
  C_PrjStatRamAllocateInfo(const C_PrjStatRamAllocateInfo& other)
      : C_PrjStatInfoBase<I_PrjStatRamAllocateInfo>(other),
        m_name(other.m_name),
        m_size(other.m_size),
        m_firstAddress(other.m_firstAddress),
        m_lastAddress(other.m_lastAddress) {}
  C_PrjStatRamAllocateInfo& operator=(const C_PrjStatRamAllocateInfo&) = delete;

  // The reference slots are the base's.
  int QueryInfo(int type, void** out) override { return QueryAs(type, out, kPrjStatRamAllocateInfo); }
  const char* GetKeyName() override { return m_name.c_str(); }
  const char* GetName() override { return m_name.c_str(); }
  void GetAddress(int* first, int* last) override {
    if (first) *first = m_firstAddress;
    if (last) *last = m_lastAddress;
  }
  ~C_PrjStatRamAllocateInfo() override = default;

  // Only construction sets the size; the list sets the addresses.
  int GetSize() const { return m_size; }
  void SetAddress(int first, int last) {
    m_firstAddress = first;
    m_lastAddress = last;
  }

 private:
  C_CUString m_name;
  int m_size;
  int m_firstAddress = 0;
  int m_lastAddress = 0;
};
