/*
 * Turns a MIDI file, with or without speech clips, into one of four melody kinds and wraps the
 * result as XMF. BuildMelodyXMF picks the kind, has m_tool write the melody to an intermediate
 * file and passes that file to WriteXMF. Both bundle kinds go through BuildBundle, where the MIDI
 * notes decide which slots are used before clips are attached by index. CollectSpeechClips fills
 * lists in the form these methods expect.
 */
#include "convert/melody_pipeline.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "convert/array_header.h"
#include "convert/melody_file_names.h"
#include "convert/midi/midi_file.h"
#include "convert/xmf_writer.h"
#include "formats/res_type.h"
#include "foundation/attrion_loader.h"
#include "foundation/cu_path.h"

namespace {

// A list of nothing but null or empty entries counts as no speech, so the lists CollectSpeechClips
// fills for a song without clips still lead to a plain IMF or CMF.
bool HasSpeech(I_CUStringList* list) {
  if (!list) return false;
  for (int i = 0; i < list->GetCount(); ++i) {
    const char* path = list->GetAt(i);
    if (path && *path) return true;
  }
  return false;
}

const char* EntryAt(I_CUStringList* list, int index) {
  if (!list || index < 0 || index >= list->GetCount()) return nullptr;
  return list->GetAt(index);
}

}  // namespace

int C_MelodyPipeline::BuildMelodyXMF(const char* midiPath, const char* xmfPath, int chipFlag, uint16_t value1,
                                     uint16_t value2, I_CUStringList* speechList, I_CUStringList* typeList,
                                     int keep) {
  if (!midiPath || !xmfPath) return 0;
  const bool speech = HasSpeech(speechList);
  // Only the low byte counts: 0x100 gives false, 0x101 gives true.
  const bool chip = (chipFlag & 0xFF) != 0;
  const char* suffix = chip ? (speech ? ".cbn" : ".cmf") : (speech ? ".mbn" : ".imf");
  // Without keep the melody file is a working file of its own folder.
  const std::string intermediate = keep ? std::string(midiPath) + suffix : m_files.PrivateName("tmp");
  if (intermediate.empty()) return 0;

  bool built = false;
  int code = 0;
  if (!chip && !speech) {
    built = m_tool.WriteIMFWithLyric(midiPath, intermediate.c_str());
    // WriteIMFWithLyric does not report whether it wrapped lyrics, so the head of the written file
    // is read back to choose the kind.
    code = C_MelodyTool::IsLyricContainerFile(intermediate.c_str()) ? kXmfKindImfWithLyric : kXmfKindImf;
  } else if (!chip) {
    built = BuildMBN(midiPath, intermediate.c_str(), speechList, typeList) == 1;
    code = kXmfKindMbn;
  } else if (!speech) {
    built = m_tool.CallMidiFilter(midiPath, intermediate.c_str(), nullptr, true);
    code = kXmfKindCmf;
  } else {
    built = BuildCBN(midiPath, intermediate.c_str(), speechList, typeList) == 1;
    code = kXmfKindCbn;
  }
  // After a failed build WriteXMF is not called and xmfPath is left as it was.
  const int result = built ? WriteXMF(intermediate.c_str(), xmfPath, code, value1, value2) : 0;
  // Runs after failures too. The CMF and bundle steps also write an array header beside the
  // melody, so both names are unlinked; where no header was made, that call just fails.
  if (!keep) {
    unlink(intermediate.c_str());
    unlink(ArrayHeaderPathForFile(intermediate.c_str()).c_str());
  }
  return result;
}

int C_MelodyPipeline::BuildMBN(const char* midiPath, const char* outputPath, I_CUStringList* speechList,
                               I_CUStringList* typeList) {
  return BuildBundle(false, midiPath, outputPath, speechList, typeList);
}

int C_MelodyPipeline::BuildCBN(const char* midiPath, const char* outputPath, I_CUStringList* speechList,
                               I_CUStringList* typeList) {
  return BuildBundle(true, midiPath, outputPath, speechList, typeList);
}

int C_MelodyPipeline::BuildBundle(bool cbn, const char* midiPath, const char* outputPath,
                                  I_CUStringList* speechList, I_CUStringList* typeList) {
  C_SpeechSlotListRef slots(C_SpeechSlotList::Create());
  if (!slots.get() || !slots->FillDefault()) return 0;
  // This clears every slot's clip, so it has to come before the loop that fills them in.
  if (!MarkSpeechSlots(midiPath, slots.get())) return 0;
  for (int k = 0; k < slots->GetCount(); ++k) {
    S_SpeechSlot* slot = slots->Slot(k);
    if (!slot->used) continue;
    const char* path = EntryAt(speechList, k);
    if (!path || !*path) {
      std::printf("Warning: '%s' - Speech file of index %d is not specified !!\n", midiPath, k + 1);
      std::fflush(stdout);
      // The slot stays used but has no path: the bundle still lists it, with an entry of 0, and
      // the build goes on.
      continue;
    }
    slot->speechPath = path;
    const char* type = EntryAt(typeList, k);
    slot->resType = GetResTypeFromExt((std::string(".") + (type ? type : "")).c_str());
  }
  const bool written = cbn ? m_tool.WriteCBN(midiPath, outputPath, slots.get())
                           : m_tool.WriteMBN(midiPath, outputPath, slots.get());
  return written ? 1 : 0;
}

int C_MelodyPipeline::MarkSpeechSlots(const char* midiPath, C_SpeechSlotList* slots) {
  if (!midiPath || !slots) return 0;
  C_MidiFile midi(midiPath);
  if (!midi.Read()) return 0;
  slots->ResetSlots();
  for (int t = 0; t < midi.GetTrackCount(); ++t) {
    const C_MidiTrack* track = midi.GetTrack(t);
    if (!track) continue;
    for (int e = 0; e < track->GetEventCount(); ++e) {
      const C_MidiEvent* event = track->GetEvent(e);
      if (!event->IsNoteOn() || event->GetChannel() != C_SpeechSlotList::kSpeechChannel) continue;
      const int key = event->GetData()[1];
      if (key < C_SpeechSlotList::kFirstSpeechKey) continue;
      // With 96 as the first speech key, key 98 marks slot 2. Repeated notes mark the same slot
      // again, and a key for which there is no slot gives null and is passed over.
      if (S_SpeechSlot* slot = slots->Slot(key - C_SpeechSlotList::kFirstSpeechKey)) slot->used = 1;
    }
  }
  return 1;
}

void CollectSpeechClips(const char* midiPath, C_CUStringList* speechList, C_CUStringList* typeList) {
  for (int n = 1; n <= kSpeechClipCount; ++n) {
    const std::string clip = SpeechClipPath(midiPath, n);
    const bool present = FileExists(clip.c_str()) != 0;
    // The empty entry holds the place of a missing clip. If only song_3.wav exists, it must land
    // in entry 2, for slot 2; without the two empty entries before it, it would move to slot 0.
    speechList->Add(present ? clip.c_str() : "");
    typeList->Add(present ? "APM" : "");
  }
}
