/*
 * Keeps one set of settings in memory and hands it out through I_OrvexInfoMgr2. Single numbers are
 * stored and returned as given, while name lists, value lists and pin lists go through a few
 * private static helpers, so that settings of one kind are handled alike. An inline setter changes
 * just its own setting: a pin count and the name list for the same pins are set separately, and
 * the caller has to keep them in step. The name list getters return the manager's own objects, so
 * what a caller changes there changes the settings.
 */
#pragma once
// The project settings of the chip's script feature: pin counts, events and
// instruments, default rate and volumes, the system clock, input names and
// debounce times, random ranges, volume meter and user-defined pins. Saved
// under "OrvexInfo" together with the development system's version and the
// synthesis library configuration, which it borrows from its owner.
#include <cstdint>

#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "foundation/cu_string_list.h"
#include "project/i_orvex_info_mgr.h"

// A forward declaration is enough because only a pointer is held here. Code that calls into the
// configuration has to include its full header.
class C_SynthLibConfigInfoMgr;

class C_OrvexInfoMgr : public I_OrvexInfoMgr2 {
 public:
  class C_RandomRange : public C_CUItem {
   public:
    int m_lowerBound = 0;
    int m_upperBound = 0;
  };
  class C_RandomRangeList : public C_CUList<C_RandomRange, C_RandomRange, 1> {};

  // Pairs a display text with the number it stands for. The debounce times and the ADC conversion
  // rates are kept in this form, so that the text and the number travel together.
  class C_ValueName : public C_CUItem {
   public:
    C_CUString m_name;
    int m_value = 0;
  };
  class C_ValueNameList : public C_CUList<C_ValueName, C_ValueName, 1> {};

  // One pin given by port and pin index. The same type serves all five user pin lists, but the key
  // order is passed in and out for the key matrix alone; the other four lists use just the two
  // indexes.
  class C_UserDefinedPinInfo : public C_CUItem {
   public:
    int m_keyOrder = 0;
    int m_portIndex = 0;
    int m_pinIndex = 0;
  };
  class C_UserDefinedPinInfoList : public C_CUList<C_UserDefinedPinInfo, C_UserDefinedPinInfo, 1> {};

  // The configuration is borrowed: its owner keeps it alive longer than this.
  explicit C_OrvexInfoMgr(C_SynthLibConfigInfoMgr* synthConfig) : m_synthConfig(synthConfig) {}
  // With copying off, and no implicit move either, a manager has to be passed by pointer or
  // reference. Two managers therefore never come to hold the same settings by accident.
  C_OrvexInfoMgr(const C_OrvexInfoMgr&) = delete;
  C_OrvexInfoMgr& operator=(const C_OrvexInfoMgr&) = delete;

  int GetKeyMatrixInputPinNum() override { return m_keyMatrixInputPinNum; }
  int GetKeyMatrixOutputPinNum() override { return m_keyMatrixOutputPinNum; }
  // Stores the count and nothing else. Neither the name list nor the user-defined pins of the key
  // matrix are resized, so set those as well when the count changes.
  void SetKeyMatrixInputPinNum(int value) override { m_keyMatrixInputPinNum = value; }
  void SetKeyMatrixOutputPinNum(int value) override { m_keyMatrixOutputPinNum = value; }
  int GetDirectTriggerNum() override { return m_directTriggerNum; }
  void SetDirectTriggerNum(int value) override { m_directTriggerNum = value; }
  int GetOutputPinNum() override { return m_outputPinNum; }
  void SetOutputPinNum(int value) override { m_outputPinNum = value; }
  int GetRandomRangeCount() override { return m_randomRanges.GetCount(); }
  // Ranges are added one at a time, whereas the name lists are replaced as a whole. To put in a
  // new set of ranges, call this first, or the old ones stay in the list beside the new.
  void RemoveAllRandomRanges() override { m_randomRanges.RemoveAll(); }
  int GetRandomRange(int index, int* lower, int* upper) override;
  int AddRandomRange(int lower, int upper) override;
  int GetEventNum() override { return m_eventNum; }
  void SetEventNum(int value) override { m_eventNum = value; }
  int GetInstrumentNum() override { return m_instrumentNum; }
  void SetInstrumentNum(int value) override { m_instrumentNum = value; }
  int GetDefaultSampleRate() override { return m_defaultSampleRate; }
  void SetDefaultSampleRate(int value) override { m_defaultSampleRate = value; }
  // Either pointer may be null when just one side is wanted. After SetDefaultVolume(3, 5), a call
  // with a null right pointer writes 3 to the left and leaves the 5 unread.
  void GetDefaultVolume(int* left, int* right) override {
    if (left) *left = m_defaultLeftVolume;
    if (right) *right = m_defaultRightVolume;
  }
  void SetDefaultVolume(int left, int right) override {
    m_defaultLeftVolume = left;
    m_defaultRightVolume = right;
  }
  // Returns the address of the member, so the list stays owned by the manager: do not delete it,
  // and do not keep the pointer longer than the manager lives.
  I_CUStringList* GetKeyMatrixNameList() override { return &m_keyMatrixNames; }
  void SetKeyMatrixNameList(I_CUStringList* names) override { ReplaceNames(m_keyMatrixNames, names); }
  I_CUStringList* GetDirectTriggerNameList() override { return &m_directTriggerNames; }
  void SetDirectTriggerNameList(I_CUStringList* names) override { ReplaceNames(m_directTriggerNames, names); }
  I_CUStringList* GetOutputPinNameList() override { return &m_outputPinNames; }
  void SetOutputPinNameList(I_CUStringList* names) override { ReplaceNames(m_outputPinNames, names); }
  // The pointer leads into the stored string. Copy the text if it has to survive a later
  // SetSynthesisLibrary or the end of the manager.
  const char* GetSynthesisLibrary() override { return m_synthesisLibrary.c_str(); }
  void SetSynthesisLibrary(const char* name) override { m_synthesisLibrary = name; }
  // Gives two results for one entry: the text as the return value and its number through the
  // pointer. The direct trigger times and ADC conversion rates are read through the same helper.
  const char* GetKeyMatrixDebounceTime(int index, int* value) override {
    return GetValueName(m_keyMatrixDebounceTimes, index, value);
  }
  // Texts and numbers arrive as two separate lists and are kept as one list of pairs. The caller
  // should build both in the same order.
  void SetKeyMatrixDebounceTime(I_CUStringList* names, I_CUElementList<int>* values) override {
    SetValueNames(m_keyMatrixDebounceTimes, names, values);
  }
  const char* GetDirectTriggerDebounceTime(int index, int* value) override {
    return GetValueName(m_directTriggerDebounceTimes, index, value);
  }
  void SetDirectTriggerDebounceTime(I_CUStringList* names, I_CUElementList<int>* values) override {
    SetValueNames(m_directTriggerDebounceTimes, names, values);
  }
  int GetSystemClockFrequency() override { return m_systemClockFrequency; }
  void SetSystemClockFrequency(int value) override { m_systemClockFrequency = value; }
  void SetClockDivider(int value) override { m_clockDivider = value; }
  int GetClockDivider() override { return m_clockDivider; }
  void SetUnstoredValue(int value) override { m_unstoredValue = value; }
  int GetUnstoredValue() override { return m_unstoredValue; }
  int GetSpeakerTypeValue() override { return m_speakerTypeValue; }
  void SetSpeakerTypeValue(int value) override { m_speakerTypeValue = value; }
  void SetModePinNum(int value) override { m_modePinNum = value; }
  int GetModePinNum() override { return m_modePinNum; }
  // The mode pins share a single debounce time, so there is no index here and the pair is read
  // directly instead of through GetValueName. A null pointer fetches the text alone.
  const char* GetModePinDebounceTime(int* value) override {
    if (value) *value = m_modePinDebounceTime.m_value;
    return m_modePinDebounceTime.m_name.c_str();
  }
  // The number comes by pointer but is read during the call, so the caller's variable may go away
  // afterwards. Null stores 0 and does not keep the former number: after a 20, a call with null
  // leaves 0.
  void SetModePinDebounceTime(const char* name, int* value) override {
    m_modePinDebounceTime.m_name = name;
    m_modePinDebounceTime.m_value = value ? *value : 0;
  }
  void SetExtIndirectJumpTableSize(int value) override { m_extIndirectJumpTableSize = value; }
  int GetExtIndirectJumpTableSize() override { return m_extIndirectJumpTableSize; }
  void SetOptionalFunctionFlag(int value) override { m_optionalFunctionFlag = value; }
  int GetOptionalFunctionFlag() override { return m_optionalFunctionFlag; }
  void SetADCPinNum(int value) override { m_adcPinNum = value; }
  int GetADCPinNum() override { return m_adcPinNum; }
  int Save(I_ProfileStore* store) override;
  int Load(I_ProfileStore* store) override;

  const char* GetADCConversionRate(int index, int* value) override {
    return GetValueName(m_adcConversionRates, index, value);
  }
  void SetADCConversionRate(I_CUStringList* names, I_CUElementList<int>* values) override {
    SetValueNames(m_adcConversionRates, names, values);
  }
  int GetVolumeMeterPinNum() override { return m_volumeMeterPinNum; }
  void SetVolumeMeterPinNum(int value) override { m_volumeMeterPinNum = value; }
  uint32_t GetVolumeLevel(int index) override;
  void SetVolumeLevels(I_CUElementList<uint32_t>* levels) override;
  int GetVolumeMeterLEDOnValue() override { return m_volumeMeterLEDOnValue; }
  void SetVolumeMeterLEDOnValue(int value) override { m_volumeMeterLEDOnValue = value; }
  // Unlike the settings around it, this one has no plain field of its own among the members below,
  // so check the definition before relying on where the value is kept.
  void SetEnableSIM(int value) override;
  int GetEnableSIM() override;
  void SetUserTimerType(int value) override { m_userTimerType = value; }
  int GetUserTimerType() override { return m_userTimerType; }
  void SetUserFunctionCallLevel(int value) override { m_userFunctionCallLevel = value; }
  int GetUserFunctionCallLevel() override { return m_userFunctionCallLevel; }
  // Stores one number and leaves the five user pin lists alone. Setting it neither fills nor
  // clears them.
  void SetUserDefinedPinInfo(int value) override { m_userDefinedPinInfo = value; }
  int GetUserDefinedPinInfo() override { return m_userDefinedPinInfo; }
  void SetUserDefinedKeyMatrixInfo(I_CUElementList<int>* keyOrders, I_CUElementList<int>* portIndexes,
                                   I_CUElementList<int>* pinIndexes) override {
    SetUserPins(m_userKeyMatrixPins, keyOrders, portIndexes, pinIndexes);
  }
  int GetUserDefinedKeyMatrixInfo(int index, int* keyOrder, int* portIndex, int* pinIndex) override {
    return GetUserPin(m_userKeyMatrixPins, index, keyOrder, portIndex, pinIndex);
  }
  // Direct triggers have no key order, so null goes in its place. The mode, output and ADC pins do
  // the same, and their getters pass null for the key order too.
  void SetUserDefinedDirectTriggerInfo(I_CUElementList<int>* portIndexes, I_CUElementList<int>* pinIndexes) override {
    SetUserPins(m_userDirectTriggerPins, nullptr, portIndexes, pinIndexes);
  }
  int GetUserDefinedDirectTriggerInfo(int index, int* portIndex, int* pinIndex) override {
    return GetUserPin(m_userDirectTriggerPins, index, nullptr, portIndex, pinIndex);
  }
  void SetUserDefinedModePinInfo(I_CUElementList<int>* portIndexes, I_CUElementList<int>* pinIndexes) override {
    SetUserPins(m_userModePins, nullptr, portIndexes, pinIndexes);
  }
  int GetUserDefinedModePinInfo(int index, int* portIndex, int* pinIndex) override {
    return GetUserPin(m_userModePins, index, nullptr, portIndex, pinIndex);
  }
  void SetUserDefinedOutputPinInfo(I_CUElementList<int>* portIndexes, I_CUElementList<int>* pinIndexes) override {
    SetUserPins(m_userOutputPins, nullptr, portIndexes, pinIndexes);
  }
  int GetUserDefinedOutputPinInfo(int index, int* portIndex, int* pinIndex) override {
    return GetUserPin(m_userOutputPins, index, nullptr, portIndex, pinIndex);
  }
  void SetUserDefinedADCPinInfo(I_CUElementList<int>* portIndexes, I_CUElementList<int>* pinIndexes) override {
    SetUserPins(m_userADCPins, nullptr, portIndexes, pinIndexes);
  }
  int GetUserDefinedADCPinInfo(int index, int* portIndex, int* pinIndex) override {
    return GetUserPin(m_userADCPins, index, nullptr, portIndex, pinIndex);
  }
  void SetExtMemoryChipSelectPinNum(uint16_t value) override;
  uint16_t GetExtMemoryChipSelectPinNum() override;
  // The lists and strings are members and go with the manager. The borrowed configuration is a raw
  // pointer and is not deleted here.
  virtual ~C_OrvexInfoMgr() = default;

 private:
  // These helpers are static and get the list to work on as an argument, so they cannot reach any
  // other setting of the manager by themselves.
  static void ReplaceNames(C_CUStringList& own, I_CUStringList* names);
  static const char* GetValueName(C_ValueNameList& list, int index, int* value);
  static void SetValueNames(C_ValueNameList& list, I_CUStringList* names, I_CUElementList<int>* values);
  // keyOrders is null for every list but the key matrix, so it must be tested before use.
  static void SetUserPins(C_UserDefinedPinInfoList& list, I_CUElementList<int>* keyOrders,
                          I_CUElementList<int>* portIndexes, I_CUElementList<int>* pinIndexes);
  // keyOrder is null for the same four lists, and nothing may be written through it then.
  static int GetUserPin(C_UserDefinedPinInfoList& list, int index, int* keyOrder, int* portIndex, int* pinIndex);

  C_SynthLibConfigInfoMgr* m_synthConfig;
  int m_keyMatrixInputPinNum = 0;
  int m_keyMatrixOutputPinNum = 0;
  int m_adcPinNum = 0;
  int m_modePinNum = 0;
  int m_directTriggerNum = 0;
  int m_outputPinNum = 0;
  int m_eventNum = 0;
  int m_instrumentNum = 0;
  int m_defaultSampleRate = 0;
  int m_defaultLeftVolume = 0;
  int m_defaultRightVolume = 0;
  int m_systemClockFrequency = 0;
  int m_clockDivider = 0;
  int m_unstoredValue = 0;
  int m_speakerTypeValue = 0;
  int m_extIndirectJumpTableSize = 0;
  int m_optionalFunctionFlag = 0;
  int m_volumeMeterLEDOnValue = 0;
  int m_userTimerType = 0;
  C_CUString m_synthesisLibrary;
  int m_volumeMeterPinNum = 0;
  // The one number here that does not start at 0: a new manager reports 2 until a value is set or
  // loaded.
  int m_userFunctionCallLevel = 2;
  int m_userDefinedPinInfo = 0;
  C_RandomRangeList m_randomRanges;
  C_CUStringList m_keyMatrixNames;
  C_CUStringList m_directTriggerNames;
  C_CUStringList m_outputPinNames;
  C_ValueNameList m_keyMatrixDebounceTimes;
  C_ValueNameList m_directTriggerDebounceTimes;
  C_ValueName m_modePinDebounceTime;
  C_ValueNameList m_adcConversionRates;
  // Holds bare uint32_t values rather than list items, so a level is known by its index alone.
  C_CUElementList<uint32_t> m_volumeLevels;
  C_UserDefinedPinInfoList m_userKeyMatrixPins;
  C_UserDefinedPinInfoList m_userDirectTriggerPins;
  C_UserDefinedPinInfoList m_userModePins;
  C_UserDefinedPinInfoList m_userOutputPins;
  C_UserDefinedPinInfoList m_userADCPins;
};
