/*
 * Holds the configuration as plain values behind an interface, with bounds checks where an index
 * or channel is passed in. Scalar setters store what they are given without checking it or
 * touching related fields. The two channel counts are independent of the fixed arrays of format
 * lists and decide only how many lists Save and Load visit. Nothing reaches the store until Save
 * is called, and Load overwrites the stored scalars in place.
 */
#pragma once
// The project's configuration of the chip's synthesis library: speech and
// polyphonic melody channels with the formats each plays, volume handling,
// silence detection, optional hardware, memory figures and the velocity
// table. Saved under "SynthLibConfigInfo".
#include <cstdint>

#include "foundation/cu_list.h"
#include "project/i_synth_lib_config_info_mgr.h"

class C_SynthLibConfigInfoMgr : public I_SynthLibConfigInfoMgr {
 public:
  // Size of both the speech and the melody array; channels 0 to 31 are valid, and Save and Load
  // clamp larger counts to it.
  static constexpr int kChannelLists = 32;
  // The constructor's ramp divides by 15, which is this count minus one; changing one requires
  // changing the other for the last level to stay 127.
  static constexpr int kVelocities = 16;
  // Also fixes the stored keys, "MidiChannelNum1" to "MidiChannelNum4".
  static constexpr int kMidiChannels = 4;
  // Longest format list of one channel that a load reads back (and that Add
  // builds), so a store that never answers 0 cannot make a load run forever.
  static constexpr int kMaxFormatsPerChannel = 256;

  // Fills the velocity and MIDI channel arrays, the only plain members without an initializer
  // below.
  C_SynthLibConfigInfoMgr();
  C_SynthLibConfigInfoMgr(const C_SynthLibConfigInfoMgr&) = delete;
  C_SynthLibConfigInfoMgr& operator=(const C_SynthLibConfigInfoMgr&) = delete;

  // Writes through the given store and returns 0 for a null store or at the first failed write.
  int Save(I_ProfileStore* store) override;
  // Returns 0 for a null store, and also when a format list was longer than the limit, although
  // the remaining settings are then loaded.
  int Load(I_ProfileStore* store) override;
  // Accepts any 16-bit count, even above 32, and leaves the format lists alone. Lowering it from 4
  // to 2 keeps the formats of channels 2 and 3 in memory, but Save no longer writes them.
  void SetChannelNum(uint16_t count) override { m_channelNum = count; }
  uint16_t GetChannelNum() override { return m_channelNum; }
  void ClearSpeechFormats(uint16_t channel) override;
  int AddSpeechFormat(uint16_t channel, E_ResType format) override;
  I_CUElementList<E_ResType>* GetSpeechFormats(uint16_t channel) override;
  void SetNeedAdjustSpeechVolume(int value) override { m_needAdjustSpeechVolume = value; }
  int GetNeedAdjustSpeechVolume() override { return m_needAdjustSpeechVolume; }
  void SetNeedReduceSpeechVolume(int value) override { m_needReduceSpeechVolume = value; }
  int GetNeedReduceSpeechVolume() override { return m_needReduceSpeechVolume; }
  // Decides how many melody lists are saved, as SetChannelNum does for speech.
  void SetPolyphonyNum(uint16_t count) override { m_polyphonyNum = count; }
  uint16_t GetPolyphonyNum() override { return m_polyphonyNum; }
  void ClearMelodyFormats(uint16_t channel) override;
  int AddMelodyFormat(uint16_t channel, E_InstrumentType format) override;
  I_CUElementList<E_InstrumentType>* GetMelodyFormats(uint16_t channel) override;
  void SetNeedAdjustMelodyVolume(int value) override { m_needAdjustMelodyVolume = value; }
  int GetNeedAdjustMelodyVolume() override { return m_needAdjustMelodyVolume; }
  void SetOptionFunctionFlag(int value) override { m_optionFunctionFlag = value; }
  int GetOptionFunctionFlag() override { return m_optionFunctionFlag; }
  // Switching this to 0 leaves the SIM type in memory; the type is dropped only by the next Load.
  void SetEnableSIM(int value) override { m_enableSIM = value; }
  int GetEnableSIM() override { return m_enableSIM; }
  void SetSIMType(int value) override { m_simType = value; }
  int GetSIMType() override { return m_simType; }
  void SetExtMemoryChipSelectPinNum(uint16_t value) override { m_extMemoryChipSelectPinNum = value; }
  uint16_t GetExtMemoryChipSelectPinNum() override { return m_extMemoryChipSelectPinNum; }
  void SetLibUsedRAM(uint16_t beforeUserRAM, uint16_t afterUserRAM) override {
    m_libUsedRAMBeforeUserRAM = beforeUserRAM;
    m_libUsedRAMAfterUserRAM = afterUserRAM;
  }
  // Either pointer may be null when the caller wants just one of the two figures.
  void GetLibUsedRAM(uint16_t* beforeUserRAM, uint16_t* afterUserRAM) override {
    if (beforeUserRAM) *beforeUserRAM = m_libUsedRAMBeforeUserRAM;
    if (afterUserRAM) *afterUserRAM = m_libUsedRAMAfterUserRAM;
  }
  void SetStackUsedRAM(uint16_t value) override { m_stackUsedRAM = value; }
  uint16_t GetStackUsedRAM() override { return m_stackUsedRAM; }
  void SetCapability(int value) override { m_capability = value; }
  int GetCapability() override { return m_capability; }
  void SetToneMelodyNums(int value) override { m_toneMelodyNums = value; }
  int GetToneMelodyNums() override { return m_toneMelodyNums; }
  void SetKinMelodyNums(int value) override { m_kinMelodyNums = value; }
  int GetKinMelodyNums() override { return m_kinMelodyNums; }
  void SetVoiceMelodyNums(int value) override { m_voiceMelodyNums = value; }
  int GetVoiceMelodyNums() override { return m_voiceMelodyNums; }
  void SetMultiMidiNums(int value) override { m_multiMidiNums = value; }
  int GetMultiMidiNums() override { return m_multiMidiNums; }
  void SetMidiFormat(int value) override { m_midiFormat = value; }
  int GetMidiFormat() override { return m_midiFormat; }
  void SetEnvelopeReleaseType(int value) override { m_envelopeReleaseType = value; }
  int GetEnvelopeReleaseType() override { return m_envelopeReleaseType; }
  void SetDefaultWaveTable(int value) override { m_defaultWaveTable = value; }
  int GetDefaultWaveTable() override { return m_defaultWaveTable; }
  // The index counts from 0, one less than the number in the stored key; an index outside 0 to 15
  // is ignored. The value is not limited to 127.
  void SetLevelVelocity(int index, int value) override {
    if (index >= 0 && index < kVelocities) m_levelVelocity[index] = value;
  }
  // An index out of range gives 0, which is also the regular value of level 0, so the result
  // cannot serve as an error check.
  int GetLevelVelocity(int index) override { return index >= 0 && index < kVelocities ? m_levelVelocity[index] : 0; }
  // Indexes outside 0 to 3 are ignored, and the matching getter answers 0 for them rather than the
  // default 4.
  void SetMidiChannelNum(int index, int value) override {
    if (index >= 0 && index < kMidiChannels) m_midiChannelNum[index] = value;
  }
  int GetMidiChannelNum(int index) override { return index >= 0 && index < kMidiChannels ? m_midiChannelNum[index] : 0; }
  void SetSpeakerTypeValue(int value) override { m_speakerTypeValue = value; }
  int GetSpeakerTypeValue() override { return m_speakerTypeValue; }
  void SetSpeakerSwitch(int value) override { m_speakerSwitch = value; }
  int GetSpeakerSwitch() override { return m_speakerSwitch; }
  void SetSpeechPanEnable(int value) override { m_speechPanEnable = value; }
  int GetSpeechPanEnable() override { return m_speechPanEnable; }
  // Takes the full int, but a value above 65535 does not survive a save and load, since Load keeps
  // the low 16 bits.
  void SetZELNums(int value) override { m_zelNums = value; }
  int GetZELNums() override { return m_zelNums; }
  void SetEnableTUVRA(int value) override { m_enableTUVRA = value; }
  int GetEnableTUVRA() override { return m_enableTUVRA; }
  // Held in memory only: neither Save nor Load touches it, so it keeps its value across a Load and
  // starts at 0 in a new object.
  void SetUnstoredValue(int value) override { m_unstoredValue = value; }
  int GetUnstoredValue() override { return m_unstoredValue; }
  void SetEnableLCD(int value) override { m_enableLCD = value; }
  int GetEnableLCD() override { return m_enableLCD; }
  void SetEnableLCDGray(int value) override { m_enableLCDGray = value; }
  int GetEnableLCDGray() override { return m_enableLCDGray; }
  void SetSetSilenceCondition(int value) override { m_setSilenceCondition = value; }
  int GetSetSilenceCondition() override { return m_setSilenceCondition; }
  void SetSilencePCMRange(int value) override { m_silencePCMRange = value; }
  int GetSilencePCMRange() override { return m_silencePCMRange; }
  void SetSilenceLimitLength(int value) override { m_silenceLimitLength = value; }
  int GetSilenceLimitLength() override { return m_silenceLimitLength; }
  void SetMultiChannelControl(int value) override { m_multiChannelControl = value; }
  int GetMultiChannelControl() override { return m_multiChannelControl; }
  virtual ~C_SynthLibConfigInfoMgr() = default;

 private:
  // Number of speech channels as set or loaded, possibly larger than the array of lists; clamp it
  // before using it as a loop bound over m_speechFormats.
  uint16_t m_channelNum = 0;
  uint16_t m_polyphonyNum = 0;
  int m_needAdjustSpeechVolume = 0;
  int m_needReduceSpeechVolume = 0;
  int m_needAdjustMelodyVolume = 0;
  int m_optionFunctionFlag = 0;
  int m_enableSIM = 0;
  // Loaded as 0 whenever m_enableSIM is 0.
  int m_simType = 0;
  uint16_t m_extMemoryChipSelectPinNum = 0;
  uint16_t m_libUsedRAMBeforeUserRAM = 0;
  uint16_t m_libUsedRAMAfterUserRAM = 0;
  uint16_t m_stackUsedRAM = 0;
  int m_capability = 0;
  int m_toneMelodyNums = 0;
  int m_kinMelodyNums = 0;
  int m_voiceMelodyNums = 0;
  int m_multiMidiNums = 0;
  int m_midiFormat = 0;
  int m_envelopeReleaseType = 0;
  int m_defaultWaveTable = 0;
  // Set to an even ramp from 0 to 127 by the constructor; Load replaces each level, with 0 where
  // the key is missing.
  int m_levelVelocity[kVelocities];
  // Each element is 4 until set, and again after a Load that finds no key for it.
  int m_midiChannelNum[kMidiChannels];
  int m_speakerTypeValue = 0;
  int m_speakerSwitch = 0;
  int m_speechPanEnable = 0;
  int m_zelNums = 0;
  int m_enableTUVRA = 0;
  int m_unstoredValue = 0;
  int m_enableLCD = 0;
  int m_enableLCDGray = 0;
  int m_setSilenceCondition = 0;
  int m_silencePCMRange = 0;
  int m_silenceLimitLength = 0;
  int m_multiChannelControl = 0;
  // Indexed by channel and owned by value, so the pointers handed out by GetSpeechFormats and
  // GetMelodyFormats stay valid as long as this object. The order within a list is kept in the
  // store through the position in the key.
  C_CUElementList<E_ResType> m_speechFormats[kChannelLists];
  C_CUElementList<E_InstrumentType> m_melodyFormats[kChannelLists];
};
