#pragma once
// The second interface of the script information: slots 52-79 on the object
// whose first interface, I_OrvexInfoMgr (slots 0-51), crosses to Sonbay and
// the host and is declared in the public header. The slot order is a calling
// interface: keep each operation in its place.
//
// Value lists are the system's element lists; the volume levels are 32-bit
// unsigned values.
#include <cstdint>

#include "foundation/cu_list.h"
#include "foundation/cu_string_list.h"
#include "tonalis/project.h"

class I_OrvexInfoMgr2 : public I_OrvexInfoMgr {
 public:
  virtual const char* GetADCConversionRate(int index, int* value) = 0;  // 52
  virtual void SetADCConversionRate(I_CUStringList* names, I_CUElementList<int>* values) = 0;  // 53
  virtual int GetVolumeMeterPinNum() = 0;  // 54
  virtual void SetVolumeMeterPinNum(int value) = 0;  // 55
  // 0 when there is no level at the index.
  virtual uint32_t GetVolumeLevel(int index) = 0;  // 56
  virtual void SetVolumeLevels(I_CUElementList<uint32_t>* levels) = 0;  // 57
  virtual int GetVolumeMeterLEDOnValue() = 0;  // 58
  virtual void SetVolumeMeterLEDOnValue(int value) = 0;  // 59
  // Passed on to the synthesis library configuration.
  virtual void SetEnableSIM(int value) = 0;  // 60
  virtual int GetEnableSIM() = 0;  // 61
  virtual void SetUserTimerType(int value) = 0;  // 62
  virtual int GetUserTimerType() = 0;  // 63
  virtual void SetUserFunctionCallLevel(int value) = 0;  // 64
  virtual int GetUserFunctionCallLevel() = 0;  // 65
  virtual void SetUserDefinedPinInfo(int value) = 0;  // 66
  virtual int GetUserDefinedPinInfo() = 0;  // 67
  // User-defined pins: a set empties the list, then makes one entry per index
  // while every given list has an entry there (null key orders give 0); a
  // get gives 1, or 0 for an index out of range.
  virtual void SetUserDefinedKeyMatrixInfo(I_CUElementList<int>* keyOrders, I_CUElementList<int>* portIndexes,
                                           I_CUElementList<int>* pinIndexes) = 0;  // 68
  virtual int GetUserDefinedKeyMatrixInfo(int index, int* keyOrder, int* portIndex, int* pinIndex) = 0;  // 69
  virtual void SetUserDefinedDirectTriggerInfo(I_CUElementList<int>* portIndexes,
                                               I_CUElementList<int>* pinIndexes) = 0;  // 70
  virtual int GetUserDefinedDirectTriggerInfo(int index, int* portIndex, int* pinIndex) = 0;  // 71
  virtual void SetUserDefinedModePinInfo(I_CUElementList<int>* portIndexes, I_CUElementList<int>* pinIndexes) = 0;  // 72
  virtual int GetUserDefinedModePinInfo(int index, int* portIndex, int* pinIndex) = 0;  // 73
  virtual void SetUserDefinedOutputPinInfo(I_CUElementList<int>* portIndexes,
                                           I_CUElementList<int>* pinIndexes) = 0;  // 74
  virtual int GetUserDefinedOutputPinInfo(int index, int* portIndex, int* pinIndex) = 0;  // 75
  virtual void SetUserDefinedADCPinInfo(I_CUElementList<int>* portIndexes, I_CUElementList<int>* pinIndexes) = 0;  // 76
  virtual int GetUserDefinedADCPinInfo(int index, int* portIndex, int* pinIndex) = 0;  // 77
  // Passed on to the synthesis library configuration.
  virtual void SetExtMemoryChipSelectPinNum(uint16_t value) = 0;  // 78
  virtual uint16_t GetExtMemoryChipSelectPinNum() = 0;  // 79

 protected:
  ~I_OrvexInfoMgr2() = default;
};
