// Stand-in of the MIDI-filter library. Initial marks the settings record as
// set up ("Q74X" at offset 0) and gives the chip values defaults; the
// filters refuse a record that Initial has not seen. They turn a Standard
// MIDI file into the CMF of stand-ins/common/melody_formats.h, whose head
// holds the chip name and the values the caller set; with a slot list the
// CMF also lists the used slots and their resource types.
//
// Results: 0 written, 1 bad arguments, 2 record not set up, 3 MIDI file
// not readable, 4 CMF not written.
#include <cstring>
#include <type_traits>

#include "convert/melody_libraries.h"
#include "convert/speech_slot_list.h"
#include "platform/export.h"
#include "stand-ins/common/melody_formats.h"

namespace {

using Setting = S_Q740xFilterSetting;

int Filter(const char* midiPath, const char* cmfPath, S_Q740xFilterSetting* settings,
           I_CUList<S_SpeechSlot>* slots) {
  if (!midiPath || !cmfPath || !settings) return 1;
  if (std::memcmp(settings->bytes, "Q74X", 4) != 0) return 2;
  standin::S_Melody melody;
  if (!standin::ReadMelodyFromMidi(midiPath, &melody, nullptr)) return 3;
  standin::S_CmfHead head;
  std::memcpy(head.chipName, settings->bytes + Setting::kChipNameOffset, sizeof head.chipName);
  head.channels = settings->U16(Setting::kChannelsOffset);
  head.flag32 = settings->U8(Setting::kFlag32Offset);
  head.flag65 = settings->U8(Setting::kFlag65Offset);
  head.clock = settings->U32(Setting::kClockOffset);
  head.flag72 = settings->U8(Setting::kFlag72Offset);
  std::vector<standin::S_AudioSlot> used;
  if (slots) {
    for (int i = 0; i < slots->GetCount(); ++i) {
      const S_SpeechSlot* slot = slots->GetAt(i);
      if (slot && slot->used)
        used.push_back({static_cast<uint8_t>(slot->slotIndex), static_cast<uint8_t>(slot->resType)});
    }
  }
  return standin::WriteFile(cmfPath, standin::FormatCmf(head, melody, used)) ? 0 : 4;
}

}  // namespace

TN_EXPORT void Initial(S_Q740xFilterSetting* settings) {
  if (!settings) return;
  std::memcpy(settings->bytes, "Q74X", 4);
  settings->bytes[4] = 1;  // record version
  // A chip name that is not terminated within its field is cut.
  settings->bytes[Setting::kChipNameOffset + Setting::kChipNameSize - 1] = 0;
  settings->PutU16(Setting::kChannelsOffset, 8);
  settings->PutU8(Setting::kFlag32Offset, 1);
  settings->PutU8(Setting::kFlag65Offset, 0);
  settings->PutU32(Setting::kClockOffset, 0);
  settings->PutU8(Setting::kFlag72Offset, 0);
}

TN_EXPORT int MidiFilter(void* owner, const char* midiPath, const char* cmfPath, S_Q740xFilterSetting* settings) {
  try {
    return Filter(midiPath, cmfPath, settings, nullptr);
  } catch (...) {
    return 4;
  }
}

TN_EXPORT int FilterWithAudioStream(void* owner, const char* midiPath, const char* cmfPath,
                                    S_Q740xFilterSetting* settings, I_CUList<S_SpeechSlot>* slots) {
  try {
    if (!slots) return 1;
    return Filter(midiPath, cmfPath, settings, slots);
  } catch (...) {
    return 4;
  }
}

static_assert(std::is_same_v<decltype(&Initial), Q740xInitialProc>);
static_assert(std::is_same_v<decltype(&MidiFilter), Q740xMidiFilterProc>);
static_assert(std::is_same_v<decltype(&FilterWithAudioStream), Q740xFilterWithAudioStreamProc>);
