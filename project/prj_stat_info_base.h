#pragma once
// What every project record shares: host values, UID, address ranges, the
// source positions that refer to the item, and the tie to the project's
// per-file index, which the record keeps up to date itself.
//
// I is the record kind's interface (the record's second base). QueryInfo is
// each kind's own.
#include <new>
#include <utility>

#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "project/i_prj_stat_label_call_info.h"
#include "project/i_prj_stat_ram_allocate_info.h"
#include "project/i_prj_stat_res_uid_info.h"
#include "project/i_prj_stat_section_info.h"
#include "project/prj_stat_addr_range.h"
#include "project/src_file_line_list.h"
#include "tonalis/project.h"

class C_PrjStatSrcFileInfoList;

// Allocation failures of project objects are results (null), not exceptions.
template <class X, class... Args>
X* PrjStatNew(Args&&... args) {
  try {
    return new X(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <class I>
class C_PrjStatInfoBase : public I_PrjStatResUIDInfo, public I, public C_CUItem {
 public:
  using C_AddrRangeList = C_CUList<C_PrjStatAddrRange, I_PrjStatAddrRange, 1>;

  explicit C_PrjStatInfoBase(C_PrjStatSrcFileInfoList* srcFiles) : m_srcFiles(srcFiles) {}
  // Copies values, lines and ranges (range texts empty); the UID text starts
  // empty, the copy has no list identifier and is registered nowhere.
  C_PrjStatInfoBase(const C_PrjStatInfoBase& other);
  C_PrjStatInfoBase& operator=(const C_PrjStatInfoBase&) = delete;

  // I_PrjStatResUIDInfo.
  int GetUID() { return m_uid; }
  void SetUID(int uid) { m_uid = uid; }
  int GetParam1() { return m_param1; }
  void SetParam1(int value) { m_param1 = value; }
  int GetParam2() { return m_param2; }
  void SetParam2(int value) { m_param2 = value; }
  int GetParam3() { return m_param3; }
  void SetParam3(int value) { m_param3 = value; }
  int GetParam4() { return m_param4; }
  void SetParam4(int value) { m_param4 = value; }
  int GetParam5() { return m_param5; }
  void SetParam5(int value) { m_param5 = value; }
  void ClearAddrRanges() { m_ranges.RemoveAll(); }
  int AddAddrRange(const char* name, int a1, int a2, int b1, int b2);
  I_CUList<I_PrjStatAddrRange>* GetAddrRangeList() { return &m_ranges; }
  const char* GetUIDText() { return m_uidText.c_str(); }
  void SetUIDText(const char* text) { m_uidText = text; }

  // Every kind offers these; where I declares them they fill I's slots.
  virtual int GetSrcFileCount();
  virtual int GetID() { return m_itemID; }
  virtual void SetExtraValue(int value) { m_extraValue = value; }
  virtual int GetExtraValue() { return m_extraValue; }
  virtual I_CUList<I_SrcFileLine>* GetSrcLineList() { return &m_srcLines; }
  virtual void AddSrcReference(const char* file, int line);
  virtual int RemoveSrcReference(const char* file, int line);
  virtual int DropAllReferences();

  virtual ~C_PrjStatInfoBase() = default;

  C_SrcFileLineList& SrcLines() { return m_srcLines; }
  C_PrjStatSrcFileInfoList* SrcFileList() const { return m_srcFiles; }
  // Cuts the tie to the per-file index (clones are detached snapshots).
  void UntieSrcFileList() { m_srcFiles = nullptr; }

 protected:
  // QueryInfo of every kind: the common interface and the kind's own.
  int QueryAs(int type, void** out, int ownType) {
    if (!out) return 0;
    *out = nullptr;
    if (type == ownType) {
      *out = static_cast<I*>(this);
      return 1;
    }
    if (type == kPrjStatResUIDInfo) {
      *out = static_cast<I_PrjStatResUIDInfo*>(this);
      return 1;
    }
    return 0;
  }

 private:
  int m_param1 = 0;
  int m_param2 = 1;
  int m_param3 = 0;
  int m_param4 = 0;
  int m_param5 = 0;
  C_CUString m_uidText;
  int m_uid = 0;
  int m_extraValue = 0;
  C_SrcFileLineList m_srcLines;
  C_AddrRangeList m_ranges;
  C_PrjStatSrcFileInfoList* m_srcFiles;
};

extern template class C_PrjStatInfoBase<I_PrjStatResInfo>;
extern template class C_PrjStatInfoBase<I_PrjStatAudioEquInfo>;
extern template class C_PrjStatInfoBase<I_PrjStatLabelCallInfo>;
extern template class C_PrjStatInfoBase<I_PrjStatSectionInfo>;
extern template class C_PrjStatInfoBase<I_PrjStatRamAllocateInfo>;
