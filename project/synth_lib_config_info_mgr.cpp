/*
 * Moves the library configuration between memory and one section of a profile store. Save sends
 * scalars and format lists through a C_ProfileWriter, which skips everything after the first
 * failed write; Load reads the same keys and fills in defaults for missing ones. Each channel's
 * formats are stored under numbered keys without a count, so loading probes upward until a key
 * reads 0. Both directions limit the channels they walk to the number of lists that exist.
 */
#include "project/synth_lib_config_info_mgr.h"

#include <algorithm>

#include "project/profile_store_util.h"

namespace {

constexpr const char* kSection = "SynthLibConfigInfo";

// Channel and position are both counted from 0: the second speech format of channel 2 goes to
// "Channel02_SpeechFormat01". No count or end mark is written; LoadFormats stops at the first key
// that reads 0, so a format with the value 0 would end its list there.
template <class T>
void SaveFormats(C_ProfileWriter& writer, C_CUElementList<T>* lists, int channels, const char* format) {
  for (int c = 0; c < channels && writer.ok(); ++c) {
    const auto& records = lists[c].Records();
    for (size_t i = 0; i < records.size() && writer.ok(); ++i) {
      writer.Int(ProfileKey(format, c, static_cast<int>(i)).c_str(), static_cast<int>(records[i].value));
    }
  }
}

// Appends the stored formats of each channel up to the first 0; false when a
// list reached its bound before the stored list ended.
template <class T>
bool LoadFormats(I_ProfileStore* store, C_CUElementList<T>* lists, int channels, const char* format, int limit) {
  bool complete = true;
  for (int c = 0; c < channels; ++c) {
    for (int i = 0;; ++i) {
      // The default 0 makes a missing key look the same as a stored 0, and either ends the
      // channel.
      const int value = StoreReadInt(store, kSection, ProfileKey(format, c, i).c_str(), 0);
      if (value == 0) break;
      // The bound is tested only after a nonzero value was read, so a list of exactly 256 formats
      // followed by 0 still counts as complete. Reaching it ends this channel alone; the next ones
      // are still loaded.
      if (lists[c].GetCount() >= limit) {
        complete = false;
        break;
      }
      lists[c].Add(static_cast<T>(value), nullptr);
    }
  }
  return complete;
}

}  // namespace

C_SynthLibConfigInfoMgr::C_SynthLibConfigInfoMgr() {
  // Spreads 0 to 127 evenly over the 16 levels. Multiplying before dividing keeps the precision: k
  // = 1 gives 127 / 15 = 8, k = 8 gives 1016 / 15 = 67 and k = 15 gives exactly 127. The array has
  // no initializer in the class, so it must be filled here.
  for (int k = 0; k < kVelocities; ++k) m_levelVelocity[k] = 127 * k / 15;
  // The same 4 is what Load assumes for a missing channel key.
  for (int& count : m_midiChannelNum) count = 4;
}

void C_SynthLibConfigInfoMgr::ClearSpeechFormats(uint16_t channel) {
  if (channel < kChannelLists) m_speechFormats[channel].RemoveAll();
}

// Returns 0 without adding when the channel is above 31 or its list already holds 256 formats. The
// channel is not compared with m_channelNum, so lists may be filled before the count is set.
int C_SynthLibConfigInfoMgr::AddSpeechFormat(uint16_t channel, E_ResType format) {
  if (channel >= kChannelLists || m_speechFormats[channel].GetCount() >= kMaxFormatsPerChannel) return 0;
  return m_speechFormats[channel].Add(format, nullptr);
}

// The list remains a member of this object: the caller must not delete it or use it after the
// manager is gone. A channel above 31 gives null.
I_CUElementList<E_ResType>* C_SynthLibConfigInfoMgr::GetSpeechFormats(uint16_t channel) {
  return channel < kChannelLists ? &m_speechFormats[channel] : nullptr;
}

void C_SynthLibConfigInfoMgr::ClearMelodyFormats(uint16_t channel) {
  if (channel < kChannelLists) m_melodyFormats[channel].RemoveAll();
}

// Follows the limits of AddSpeechFormat, but on the melody lists, whose saved range is set by
// m_polyphonyNum.
int C_SynthLibConfigInfoMgr::AddMelodyFormat(uint16_t channel, E_InstrumentType format) {
  if (channel >= kChannelLists || m_melodyFormats[channel].GetCount() >= kMaxFormatsPerChannel) return 0;
  return m_melodyFormats[channel].Add(format, nullptr);
}

I_CUElementList<E_InstrumentType>* C_SynthLibConfigInfoMgr::GetMelodyFormats(uint16_t channel) {
  return channel < kChannelLists ? &m_melodyFormats[channel] : nullptr;
}

// Returns 1 only when every write succeeded. Keys written before a failure are not taken back, so
// a 0 can leave the section partly updated.
int C_SynthLibConfigInfoMgr::Save(I_ProfileStore* store) {
  if (!store) return 0;
  // A channel count above the number of lists saves the lists there are.
  const int speechChannels = std::min<int>(m_channelNum, kChannelLists);
  const int melodyChannels = std::min<int>(m_polyphonyNum, kChannelLists);
  C_ProfileWriter w(store, kSection);
  // The count itself is written unclamped: with 40 channels the store gets 40, followed by the
  // formats of lists 0 to 31.
  w.Int("ChannelNum", m_channelNum);
  SaveFormats(w, m_speechFormats, speechChannels, "Channel%02d_SpeechFormat%02d");
  w.Int("SpeechPanEnable", m_speechPanEnable)
      .Int("NeedAdjustSpeechVolume", m_needAdjustSpeechVolume)
      .Int("NeedReduceSpeechVolume", m_needReduceSpeechVolume)
      .Int("PolyphonyNum", m_polyphonyNum);
  SaveFormats(w, m_melodyFormats, melodyChannels, "Channel%02d_MelodyFormat%02d");
  w.Int("NeedAdjustMelodyVolume", m_needAdjustMelodyVolume)
      .Int("OptionFunctionFlag", m_optionFunctionFlag)
      .Int("ZELNums", m_zelNums)
      .Int("EnableTUVRA", m_enableTUVRA)
      .Int("EnableLCD", m_enableLCD)
      .Int("EnableLCDGray", m_enableLCDGray)
      .Int("SetSilenceCondition", m_setSilenceCondition)
      .Int("SilencePCMRange", m_silencePCMRange)
      .Int("SilenceLimitLength", m_silenceLimitLength)
      .Int("MultiChannelControl", m_multiChannelControl)
      .Int("EnableSIM", m_enableSIM)
      .Int("SIMType", m_simType)
      .Int("ExtMemoryChipSelectPinNum", m_extMemoryChipSelectPinNum)
      .Int("LibUsedRAMBeforeUserRAM", m_libUsedRAMBeforeUserRAM)
      .Int("LibUsedRAMAfterUserRAM", m_libUsedRAMAfterUserRAM)
      .Int("StackUsedRAM", m_stackUsedRAM)
      .Int("Capability", m_capability);
  // The melody counts, velocities and speaker keys are checked like all the
  // others: a project whose velocity table was not stored is not saved.
  w.Int("ToneMelodyNums", m_toneMelodyNums)
      .Int("KinMelodyNums", m_kinMelodyNums)
      .Int("VoiceMelodyNums", m_voiceMelodyNums)
      .Int("MultiMidiNums", m_multiMidiNums)
      .Int("MidiFormat", m_midiFormat)
      .Int("EnvelopeReleaseType", m_envelopeReleaseType)
      .Int("DefaultWaveTable", m_defaultWaveTable);
  // The keys count from 1 while the array counts from 0, so m_levelVelocity[0] is stored as
  // "LevelVelocity1" and the last as "LevelVelocity16".
  for (int k = 0; k < kVelocities; ++k) w.Int(ProfileKey("LevelVelocity%d", k + 1).c_str(), m_levelVelocity[k]);
  for (int k = 0; k < kMidiChannels; ++k) w.Int(ProfileKey("MidiChannelNum%d", k + 1).c_str(), m_midiChannelNum[k]);
  w.Int("SpeakerTypeValue", m_speakerTypeValue).Int("SpeakerSwitch", m_speakerSwitch);
  return w.ok() ? 1 : 0;
}

// A result of 0 has two meanings: with a null store nothing was touched, while after a cut-off
// format list every field has still been read. The format lists are not emptied first; loaded
// formats follow those already held, which also count towards the limit of 256.
int C_SynthLibConfigInfoMgr::Load(I_ProfileStore* store) {
  if (!store) return 0;
  auto read = [store](const char* key, int defaultValue = 0) { return StoreReadInt(store, kSection, key, defaultValue); };
  bool complete = true;
  // The cast keeps the low 16 bits, so a stored 65537 becomes 1 and -1 becomes 65535, which the
  // limit below reduces to 32 lists. The count must be known before its formats are read.
  m_channelNum = static_cast<uint16_t>(read("ChannelNum"));
  // Only the 32 lists there are: a larger stored count indexes nothing beyond them.
  complete &= LoadFormats(store, m_speechFormats, std::min<int>(m_channelNum, kChannelLists),
                          "Channel%02d_SpeechFormat%02d", kMaxFormatsPerChannel);
  m_speechPanEnable = read("SpeechPanEnable");
  m_needAdjustSpeechVolume = read("NeedAdjustSpeechVolume");
  m_needReduceSpeechVolume = read("NeedReduceSpeechVolume");
  m_polyphonyNum = static_cast<uint16_t>(read("PolyphonyNum"));
  complete &= LoadFormats(store, m_melodyFormats, std::min<int>(m_polyphonyNum, kChannelLists),
                          "Channel%02d_MelodyFormat%02d", kMaxFormatsPerChannel);
  m_needAdjustMelodyVolume = read("NeedAdjustMelodyVolume");
  m_optionFunctionFlag = read("OptionFunctionFlag");
  // The member is an int, but only 16 bits survive a load: 65536 turns into 0 and -1 into 65535.
  m_zelNums = read("ZELNums") & 0xFFFF;
  m_enableTUVRA = read("EnableTUVRA");
  m_enableLCD = read("EnableLCD");
  m_enableLCDGray = read("EnableLCDGray");
  m_setSilenceCondition = read("SetSilenceCondition");
  m_silencePCMRange = read("SilencePCMRange");
  m_silenceLimitLength = read("SilenceLimitLength");
  m_multiChannelControl = read("MultiChannelControl");
  m_enableSIM = read("EnableSIM");
  // Needs m_enableSIM from the line before. Save writes the type regardless, so a type stored
  // while the switch is 0 comes back as 0.
  m_simType = m_enableSIM != 0 ? read("SIMType") : 0;
  m_extMemoryChipSelectPinNum = static_cast<uint16_t>(read("ExtMemoryChipSelectPinNum"));
  m_libUsedRAMBeforeUserRAM = static_cast<uint16_t>(read("LibUsedRAMBeforeUserRAM"));
  m_libUsedRAMAfterUserRAM = static_cast<uint16_t>(read("LibUsedRAMAfterUserRAM"));
  m_stackUsedRAM = static_cast<uint16_t>(read("StackUsedRAM"));
  m_capability = read("Capability");
  m_toneMelodyNums = read("ToneMelodyNums");
  m_kinMelodyNums = read("KinMelodyNums");
  m_voiceMelodyNums = read("VoiceMelodyNums");
  m_multiMidiNums = read("MultiMidiNums");
  m_midiFormat = read("MidiFormat");
  m_envelopeReleaseType = read("EnvelopeReleaseType");
  m_defaultWaveTable = read("DefaultWaveTable");
  // A missing velocity reads as 0 and replaces the constructor's value; the ramp is not restored
  // for older or partial sections.
  for (int k = 0; k < kVelocities; ++k) m_levelVelocity[k] = read(ProfileKey("LevelVelocity%d", k + 1).c_str());
  for (int k = 0; k < kMidiChannels; ++k) m_midiChannelNum[k] = read(ProfileKey("MidiChannelNum%d", k + 1).c_str(), 4);
  m_speakerTypeValue = read("SpeakerTypeValue");
  m_speakerSwitch = read("SpeakerSwitch");
  return complete ? 1 : 0;
}
