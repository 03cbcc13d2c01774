/*
 * Abstract calling surface for the synthesis library settings of a project. Most settings are
 * plain set and get pairs, while speech and melody formats are kept as one list per channel, built
 * by clearing and then appending. Save and Load move the configuration through a store that the
 * host supplies. Since calls go by table position, a new operation belongs after the last slot,
 * not beside a related one.
 */
#pragma once
// The project's configuration of the chip's synthesis library as the host
// sees it. The slot order crosses to the host: keep each operation in place.
// Channel numbers are taken as 16 bits and select one of 32 lists of each
// kind; velocity indexes run from 0 to 15, MIDI channel indexes from 0 to 3.
// Out-of-range indexes change nothing and read as 0 (lists as null).
#include <cstdint>

#include "foundation/cu_list.h"
#include "formats/res_type.h"

class I_ProfileStore;

// An instrument type number (a melody format of a polyphony channel).
using E_InstrumentType = int32_t;

class I_SynthLibConfigInfoMgr {
 public:
  // By the store's conventions, writing stops at the first key that fails and the earlier keys
  // stay written, so a 0 result can leave a partly updated section.
  virtual int Save(I_ProfileStore* store) = 0;  // 0
  // A missing key is not a failure: by the store's conventions it reads as its default, so a
  // project saved without some key still loads.
  virtual int Load(I_ProfileStore* store) = 0;  // 1
  virtual void SetChannelNum(uint16_t count) = 0;  // 2
  virtual uint16_t GetChannelNum() = 0;  // 3
  // Call this before adding when a channel's formats are to be replaced, because AddSpeechFormat
  // appends to what is there. The channel is narrowed to 16 bits before any range check: 65536
  // arrives as 0, not as an out-of-range number.
  virtual void ClearSpeechFormats(uint16_t channel) = 0;  // 4
  // 1 when appended.
  virtual int AddSpeechFormat(uint16_t channel, E_ResType format) = 0;  // 5
  // Test the result before use, since a channel beyond the 32 lists gives null rather than an
  // empty list.
  virtual I_CUElementList<E_ResType>* GetSpeechFormats(uint16_t channel) = 0;  // 6
  virtual void SetNeedAdjustSpeechVolume(int value) = 0;  // 7
  virtual int GetNeedAdjustSpeechVolume() = 0;  // 8
  virtual void SetNeedReduceSpeechVolume(int value) = 0;  // 9
  virtual int GetNeedReduceSpeechVolume() = 0;  // 10
  virtual void SetPolyphonyNum(uint16_t count) = 0;  // 11
  virtual uint16_t GetPolyphonyNum() = 0;  // 12
  virtual void ClearMelodyFormats(uint16_t channel) = 0;  // 13
  // The format is a 32-bit instrument type, not the E_ResType used for speech, so the two kinds of
  // list cannot be exchanged.
  virtual int AddMelodyFormat(uint16_t channel, E_InstrumentType format) = 0;  // 14
  virtual I_CUElementList<E_InstrumentType>* GetMelodyFormats(uint16_t channel) = 0;  // 15
  virtual void SetNeedAdjustMelodyVolume(int value) = 0;  // 16
  virtual int GetNeedAdjustMelodyVolume() = 0;  // 17
  virtual void SetOptionFunctionFlag(int value) = 0;  // 18
  virtual int GetOptionFunctionFlag() = 0;  // 19
  // I_OrvexInfoMgr2 passes its own setting of this name on to this configuration, so a value set
  // here can be replaced from there.
  virtual void SetEnableSIM(int value) = 0;  // 20
  virtual int GetEnableSIM() = 0;  // 21
  virtual void SetSIMType(int value) = 0;  // 22
  virtual int GetSIMType() = 0;  // 23
  virtual void SetExtMemoryChipSelectPinNum(uint16_t value) = 0;  // 24
  virtual uint16_t GetExtMemoryChipSelectPinNum() = 0;  // 25
  virtual void SetLibUsedRAM(uint16_t beforeUserRAM, uint16_t afterUserRAM) = 0;  // 26
  // Both amounts return through the pointers, in the same order as SetLibUsedRAM takes them.
  virtual void GetLibUsedRAM(uint16_t* beforeUserRAM, uint16_t* afterUserRAM) = 0;  // 27
  virtual void SetStackUsedRAM(uint16_t value) = 0;  // 28
  virtual uint16_t GetStackUsedRAM() = 0;  // 29
  virtual void SetCapability(int value) = 0;  // 30
  virtual int GetCapability() = 0;  // 31
  virtual void SetToneMelodyNums(int value) = 0;  // 32
  virtual int GetToneMelodyNums() = 0;  // 33
  virtual void SetKinMelodyNums(int value) = 0;  // 34
  virtual int GetKinMelodyNums() = 0;  // 35
  virtual void SetVoiceMelodyNums(int value) = 0;  // 36
  virtual int GetVoiceMelodyNums() = 0;  // 37
  virtual void SetMultiMidiNums(int value) = 0;  // 38
  virtual int GetMultiMidiNums() = 0;  // 39
  virtual void SetMidiFormat(int value) = 0;  // 40
  virtual int GetMidiFormat() = 0;  // 41
  virtual void SetEnvelopeReleaseType(int value) = 0;  // 42
  virtual int GetEnvelopeReleaseType() = 0;  // 43
  virtual void SetDefaultWaveTable(int value) = 0;  // 44
  virtual int GetDefaultWaveTable() = 0;  // 45
  // Index 15 is the last one stored; 16 is ignored without any report.
  virtual void SetLevelVelocity(int index, int value) = 0;  // 46
  virtual int GetLevelVelocity(int index) = 0;  // 47
  virtual void SetMidiChannelNum(int index, int value) = 0;  // 48
  // A result of 0 is ambiguous: it may be the stored number or the answer for an index outside 0
  // to 3, such as 4.
  virtual int GetMidiChannelNum(int index) = 0;  // 49
  virtual void SetSpeakerTypeValue(int value) = 0;  // 50
  virtual int GetSpeakerTypeValue() = 0;  // 51
  virtual void SetSpeakerSwitch(int value) = 0;  // 52
  virtual int GetSpeakerSwitch() = 0;  // 53
  virtual void SetSpeechPanEnable(int value) = 0;  // 54
  virtual int GetSpeechPanEnable() = 0;  // 55
  virtual void SetZELNums(int value) = 0;  // 56
  virtual int GetZELNums() = 0;  // 57
  virtual void SetEnableTUVRA(int value) = 0;  // 58
  virtual int GetEnableTUVRA() = 0;  // 59
  // A setting kept in memory only: no key saves it.
  virtual void SetUnstoredValue(int value) = 0;  // 60
  // The value does not survive a Save followed by a Load into another object, so it has to be set
  // again there.
  virtual int GetUnstoredValue() = 0;  // 61
  virtual void SetEnableLCD(int value) = 0;  // 62
  virtual int GetEnableLCD() = 0;  // 63
  virtual void SetEnableLCDGray(int value) = 0;  // 64
  virtual int GetEnableLCDGray() = 0;  // 65
  virtual void SetSetSilenceCondition(int value) = 0;  // 66
  virtual int GetSetSilenceCondition() = 0;  // 67
  virtual void SetSilencePCMRange(int value) = 0;  // 68
  virtual int GetSilencePCMRange() = 0;  // 69
  virtual void SetSilenceLimitLength(int value) = 0;  // 70
  virtual int GetSilenceLimitLength() = 0;  // 71
  virtual void SetMultiChannelControl(int value) = 0;  // 72
  virtual int GetMultiChannelControl() = 0;  // 73

 protected:
  // Protected and non-virtual, so a holder of this interface cannot delete the object through it,
  // and the destructor takes no slot after 73.
  ~I_SynthLibConfigInfoMgr() = default;
};
