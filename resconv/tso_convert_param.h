#pragma once
// What a host passes to ConvertResourceToBinaryByChipItemTSO. The library
// reads three pointers and nothing else. The record was laid out for 32-bit
// pointers (record at 0, pin-map manager at 4, five host words, module
// manager at 28); here every field is pointer-sized, so the same fields sit
// at 0, 8 and 56 and the host's five words at 16..55.
#include <cstddef>

class I_PrjStatResInfo;
class I_TessioPinMapInfoMgr;
class I_ModuleStatInfoMgr;

extern "C" {
struct S_TSOConvertParam {
  I_PrjStatResInfo* record;
  I_TessioPinMapInfoMgr* pinMapMgr;
  void* hostReserved[5];  // the host's own; never read here
  I_ModuleStatInfoMgr* moduleMgr;
};
}
static_assert(offsetof(S_TSOConvertParam, record) == 0);
static_assert(offsetof(S_TSOConvertParam, pinMapMgr) == 8);
static_assert(offsetof(S_TSOConvertParam, moduleMgr) == 56);
