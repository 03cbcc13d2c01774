#pragma once
// The melody pipeline: a MIDI file and the clips its notes may call become
// a melody file of the chips' kinds, wrapped into an XMF file.
//
//   chip flag  speech  built                                 XMF kind
//   0          no      IMF (lyrics container with lyrics)    8 or 1
//   0          yes     MBN bundle                            3
//   nonzero    no      CMF                                   2
//   nonzero    yes     CBN bundle                            4
#include <cstdint>

#include "convert/melody_tool.h"
#include "convert/melody_work_files.h"
#include "convert/speech_slot_list.h"
#include "foundation/cu_string_list.h"

class C_MelodyPipeline {
 public:
  // libraryFolder as for C_MelodyTool.
  explicit C_MelodyPipeline(const char* libraryFolder = nullptr) : m_tool(&m_files, libraryFolder) {}
  C_MelodyPipeline(const C_MelodyPipeline&) = delete;
  C_MelodyPipeline& operator=(const C_MelodyPipeline&) = delete;

  // Entry i of the speech and type lists belongs to slot i: the clip's path
  // or "", and its resource type without the dot ("APM") or "". With keep
  // set the melody file stays beside the MIDI file (song.mid.imf and so on);
  // otherwise it is a working file of the call. 1 or 0.
  int BuildMelodyXMF(const char* midiPath, const char* xmfPath, int chipFlag, uint16_t value1, uint16_t value2,
                     I_CUStringList* speechList, I_CUStringList* typeList, int keep);
  int BuildMBN(const char* midiPath, const char* outputPath, I_CUStringList* speechList, I_CUStringList* typeList);
  int BuildCBN(const char* midiPath, const char* outputPath, I_CUStringList* speechList, I_CUStringList* typeList);
  // Marks the slots that note-ons on channel index 9 with keys 96 to 127
  // call; every slot first loses its clip. 0 when the MIDI file cannot be read.
  int MarkSpeechSlots(const char* midiPath, C_SpeechSlotList* slots);

  C_MelodyTool& Tool() { return m_tool; }
  C_MelodyWorkFiles& Files() { return m_files; }

 private:
  int BuildBundle(bool cbn, const char* midiPath, const char* outputPath, I_CUStringList* speechList,
                  I_CUStringList* typeList);

  C_MelodyWorkFiles m_files;
  C_MelodyTool m_tool;
};

// The clips of a melody file song.mid: song_1.wav to song_32.wav beside it.
// Each list gets 32 entries: the clip's path and "APM" where the clip
// exists, "" and "" where it does not.
void CollectSpeechClips(const char* midiPath, C_CUStringList* speechList, C_CUStringList* typeList);
