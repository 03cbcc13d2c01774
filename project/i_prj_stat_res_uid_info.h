#pragma once
// The first base of every project record. Its slot order is a calling
// interface between Tonalis, Sonbay and the host: keep each operation in place.
#include "foundation/cu_list.h"
#include "project/i_prj_stat_addr_range.h"

// Query types answered by QueryInfo of the records; each kind answers the
// common type and its own one.
enum E_PrjStatInfoType : int {
  kPrjStatResInfo = 1,
  kPrjStatAudioEquInfo = 2,
  kPrjStatResUIDInfo = 3,
  kPrjStatLabelCallInfo = 4,
  kPrjStatSectionInfo = 5,
  kPrjStatRamAllocateInfo = 6,
};

class I_PrjStatResUIDInfo {
 public:
  virtual int QueryInfo(int type, void** out) = 0;                                      // 0
  virtual int GetUID() = 0;                                                             // 1
  virtual void SetUID(int uid) = 0;                                                     // 2
  virtual int GetParam1() = 0;                                                          // 3
  virtual void SetParam1(int value) = 0;                                                // 4
  virtual int GetParam2() = 0;                                                          // 5
  virtual void SetParam2(int value) = 0;                                                // 6
  virtual int GetParam3() = 0;                                                          // 7
  virtual void SetParam3(int value) = 0;                                                // 8
  virtual int GetParam4() = 0;                                                          // 9
  virtual void SetParam4(int value) = 0;                                                // 10
  virtual int GetParam5() = 0;                                                          // 11
  virtual void SetParam5(int value) = 0;                                                // 12
  virtual void ClearAddrRanges() = 0;                                                   // 13
  virtual int AddAddrRange(const char* name, int a1, int a2, int b1, int b2) = 0;       // 14
  virtual I_CUList<I_PrjStatAddrRange>* GetAddrRangeList() = 0;                         // 15
  virtual const char* GetUIDText() = 0;                                                 // 16
  virtual void SetUIDText(const char* text) = 0;                                        // 17
  virtual ~I_PrjStatResUIDInfo() = default;                                             // 18
};
