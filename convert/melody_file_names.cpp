/*
 * Builds the clip names as text, taking a null path as empty: clip 3 of "song.mid" is
 * "song_3.wav", its resource "song_3.wav.tmp" and its binary "song_3.bin".
 */
#include "convert/melody_file_names.h"

#include "foundation/cu_path.h"

std::string SpeechClipPath(const char* midiPath, int n) { return SpeechClipPath(midiPath, std::to_string(n)); }

std::string SpeechClipPath(const char* midiPath, const std::string& n) {
  const std::string base = C_CUPath(midiPath ? midiPath : "").GetPathWithoutExt();
  return base + "_" + n + ".wav";
}

std::string ClipResourcePath(const char* clipPath) { return std::string(clipPath ? clipPath : "") + ".tmp"; }

std::string ClipBinaryPath(const char* clipPath) {
  const std::string base = C_CUPath(clipPath ? clipPath : "").GetPathWithoutExt();
  return base + ".bin";
}
