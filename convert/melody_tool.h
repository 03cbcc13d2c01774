#pragma once
// The melody tool: MIDI into the chips' melody files. The melody codes come
// from the melody-tool library "Pavorel.dll" (IMF, with or without lyrics)
// and the MIDI-filter library "Q740x.dll" (CMF), both loaded from this
// library's folder for each step; the speech clips a melody calls become
// chip binaries through the resource converter; and the tool writes the
// containers that join a melody with its clips (MBN, CBN) or its lyrics.
// Its messages are boxes with caption "Midi Tool".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/melody_work_files.h"
#include "convert/speech_slot_list.h"
#include "platform/library.h"

// The IMF-with-lyrics container: "KKLB", u16 0x0100, u32 16 (the IMF), u8 1,
// u32 16 + IMF length (the lyrics), u8 0; then the IMF and the lyrics.
inline constexpr size_t kLyricHeadSize = 16;
bool IsLyricContainer(const uint8_t* bytes, size_t length);
std::vector<uint8_t> FormatLyricContainer(const std::vector<uint8_t>& imf, const std::vector<uint8_t>& lyrics);

// One used slot of a bundle, in slot order.
struct S_BundleClip {
  int slotIndex = 0;
  bool hasPath = false;
  // The clip's chip binary; null when it has none (no path, or its
  // conversion failed: its entry then holds where its data would begin).
  const std::vector<uint8_t>* binary = nullptr;
};
// The largest offset an entry of a bundle can hold (24 bits).
inline constexpr size_t kMaxBundleOffset = 0xFFFFFF;
// Tag ("KIBN" or "KCBN"), the count of used slots, one u32 entry each (slot
// index in bits 24-31, offset of its clip data in bits 0-23, 0 without a
// path), the melody body, then the clip binaries. Empty when more than 255
// slots are given or a clip would begin beyond kMaxBundleOffset.
std::vector<uint8_t> FormatBundle(const char* tag, const std::vector<uint8_t>& body,
                                  const std::vector<S_BundleClip>& clips);

class C_MelodyTool {
 public:
  static constexpr const char* kCaption = "Midi Tool";
  // The most the tool reads whole of a clip binary or a melody body.
  static constexpr size_t kMaxReadBytes = 16u << 20;

  // The working files go through files. The melody libraries are loaded
  // from libraryFolder (ending in "/"), by default this library's own.
  explicit C_MelodyTool(C_MelodyWorkFiles* files, const char* libraryFolder = nullptr);
  C_MelodyTool(const C_MelodyTool&) = delete;
  C_MelodyTool& operator=(const C_MelodyTool&) = delete;

  static void ShowMidiToolError(const char* text);
  // Null, after "LoadLibrary %s failed", when it does not load.
  tn::ModuleHandle LoadLibraryFromModuleFolder(const char* fileName);

  // MIDI to IMF by the melody-tool library; with writeHeader also the IMF's
  // array header. True when the IMF was written.
  bool CallConvertSMFToIMF(const char* midiPath, const char* imfPath, bool writeHeader);
  // MIDI to CMF by the MIDI filter, with the speech slots when a list is given.
  bool CallMidiFilter(const char* midiPath, const char* cmfPath, C_SpeechSlotList* slots, bool writeHeader);
  // The IMF, in the lyrics container when the melody has lyrics.
  bool WriteIMFWithLyric(const char* midiPath, const char* outputPath);
  static bool IsLyricContainerFile(const char* path);
  // A copy of the MIDI file with each used clip's chip binary as a text
  // event on a new first track.
  bool EmbedSpeechInMidi(const char* midiPath, const char* outputMidiPath, C_SpeechSlotList* slots);
  bool WriteMBN(const char* midiPath, const char* outputPath, C_SpeechSlotList* slots);
  bool WriteCBN(const char* midiPath, const char* outputPath, C_SpeechSlotList* slots);
  // The clip's chip binary; it also stays beside the clip as <clip without
  // extension>.bin.
  bool ReadConvertedSpeech(const char* clipPath, std::vector<uint8_t>* binary, int resType);
  // A WAV clip is saved as the type (to <clip>.tmp, which stays) and that
  // converted; APM, PC8 and P16 clips are converted as they are.
  bool ConvertSpeechToBinary(const char* clipPath, const char* binaryPath, int resType);
  bool CallResourceConverter(const char* resourcePath, const char* binaryPath);

  C_MelodyWorkFiles& Files() { return *m_files; }

 private:
  bool WriteBundle(const char* tag, const std::string& bodyPath, const char* outputPath, C_SpeechSlotList* slots);

  C_MelodyWorkFiles* m_files;
  std::string m_folder;
};
