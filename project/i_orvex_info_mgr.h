#pragma once
// The project settings of the chip's script feature as Sonbay and the host
// see them. I_OrvexInfoMgr holds slots 0-51, I_OrvexInfoMgr2 adds 52-79 on
// the same object. The slot order is a calling interface: keep each
// operation in its place. Sonbay calls only GetSystemClockFrequency (32) and
// GetClockDivider (35).
//
// Value lists are the system's element lists; the volume levels are 32-bit
// unsigned values.
#include <cstdint>

#include "foundation/cu_list.h"
#include "foundation/cu_string_list.h"

class I_ProfileStore;

class I_OrvexInfoMgr {
 public:
  virtual int GetKeyMatrixInputPinNum() = 0;  // 0
  virtual int GetKeyMatrixOutputPinNum() = 0;  // 1
  virtual void SetKeyMatrixInputPinNum(int value) = 0;  // 2
  virtual void SetKeyMatrixOutputPinNum(int value) = 0;  // 3
  virtual int GetDirectTriggerNum() = 0;  // 4
  virtual void SetDirectTriggerNum(int value) = 0;  // 5
  virtual int GetOutputPinNum() = 0;  // 6
  virtual void SetOutputPinNum(int value) = 0;  // 7
  virtual int GetRandomRangeCount() = 0;  // 8
  virtual void RemoveAllRandomRanges() = 0;  // 9
  // 1, or 0 for an index out of range.
  virtual int GetRandomRange(int index, int* lower, int* upper) = 0;  // 10
  // 1, or 0 when memory is exhausted.
  virtual int AddRandomRange(int lower, int upper) = 0;  // 11
  virtual int GetEventNum() = 0;  // 12
  virtual void SetEventNum(int value) = 0;  // 13
  virtual int GetInstrumentNum() = 0;  // 14
  virtual void SetInstrumentNum(int value) = 0;  // 15
  virtual int GetDefaultSampleRate() = 0;  // 16
  virtual void SetDefaultSampleRate(int value) = 0;  // 17
  virtual void GetDefaultVolume(int* left, int* right) = 0;  // 18
  virtual void SetDefaultVolume(int left, int right) = 0;  // 19
  // The name lists; a set empties the list, then appends every given string.
  virtual I_CUStringList* GetKeyMatrixNameList() = 0;  // 20
  virtual void SetKeyMatrixNameList(I_CUStringList* names) = 0;  // 21
  virtual I_CUStringList* GetDirectTriggerNameList() = 0;  // 22
  virtual void SetDirectTriggerNameList(I_CUStringList* names) = 0;  // 23
  virtual I_CUStringList* GetOutputPinNameList() = 0;  // 24
  virtual void SetOutputPinNameList(I_CUStringList* names) = 0;  // 25
  virtual const char* GetSynthesisLibrary() = 0;  // 26
  virtual void SetSynthesisLibrary(const char* name) = 0;  // 27
  // Debounce times: a get gives the entry's name and value (null and 0 out
  // of range); a set empties the list, then makes one entry per name while
  // the value list has an entry at that index.
  virtual const char* GetKeyMatrixDebounceTime(int index, int* value) = 0;  // 28
  virtual void SetKeyMatrixDebounceTime(I_CUStringList* names, I_CUElementList<int>* values) = 0;  // 29
  virtual const char* GetDirectTriggerDebounceTime(int index, int* value) = 0;  // 30
  virtual void SetDirectTriggerDebounceTime(I_CUStringList* names, I_CUElementList<int>* values) = 0;  // 31
  virtual int GetSystemClockFrequency() = 0;  // 32
  virtual void SetSystemClockFrequency(int value) = 0;  // 33
  virtual void SetClockDivider(int value) = 0;  // 34
  virtual int GetClockDivider() = 0;  // 35
  // A setting kept in memory only.
  virtual void SetUnstoredValue(int value) = 0;  // 36
  virtual int GetUnstoredValue() = 0;  // 37
  virtual int GetSpeakerTypeValue() = 0;  // 38
  virtual void SetSpeakerTypeValue(int value) = 0;  // 39
  virtual void SetModePinNum(int value) = 0;  // 40
  virtual int GetModePinNum() = 0;  // 41
  virtual const char* GetModePinDebounceTime(int* value) = 0;  // 42
  // A null value pointer sets 0.
  virtual void SetModePinDebounceTime(const char* name, int* value) = 0;  // 43
  virtual void SetExtIndirectJumpTableSize(int value) = 0;  // 44
  virtual int GetExtIndirectJumpTableSize() = 0;  // 45
  virtual void SetOptionalFunctionFlag(int value) = 0;  // 46
  virtual int GetOptionalFunctionFlag() = 0;  // 47
  virtual void SetADCPinNum(int value) = 0;  // 48
  virtual int GetADCPinNum() = 0;  // 49
  virtual int Save(I_ProfileStore* store) = 0;  // 50
  virtual int Load(I_ProfileStore* store) = 0;  // 51

 protected:
  ~I_OrvexInfoMgr() = default;
};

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
