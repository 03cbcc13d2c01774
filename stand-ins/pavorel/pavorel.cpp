// Stand-in of the melody-tool library. It turns a Standard MIDI file into
// the IMF of stand-ins/common/melody_formats.h (record layout there): the
// channel messages of all tracks and their tempo map, time and key
// signatures and text events, in time order; and a table of the speech
// clips embedded as text events (slot, length). The lyric file holds the
// lyric events. Outputs are written whole or not at all.
//
// For tests: when TONALIS_STANDIN_PAVOREL_TRACE names a file, every call
// appends one line there: the procedure's name and its arguments.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "convert/melody_libraries.h"
#include "platform/export.h"
#include "stand-ins/common/melody_formats.h"

namespace {

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  const char* path = std::getenv("TONALIS_STANDIN_PAVOREL_TRACE");
  if (!path || !*path) return;
  FILE* file = std::fopen(path, "ab");
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

const char* Text(const char* s) { return s ? s : "(null)"; }

}  // namespace

// 1 when the IMF was written, else 0 (Tonalis does not rely on it).
TN_EXPORT int ConvertSMFToIMF(const char* midiPath, const char* imfPath) {
  try {
    Trace("ConvertSMFToIMF %s %s", Text(midiPath), Text(imfPath));
    if (!midiPath || !imfPath) return 0;
    standin::S_Melody melody;
    if (!standin::ReadMelodyFromMidi(midiPath, &melody, nullptr)) return 0;
    return standin::WriteFile(imfPath, standin::FormatImf(melody)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Nonzero when both files were written (the lyric file may be empty).
TN_EXPORT int ConvertSMFToIMFWithLyric(const char* midiPath, const char* imfPath, const char* lyricPath) {
  try {
    Trace("ConvertSMFToIMFWithLyric %s %s %s", Text(midiPath), Text(imfPath), Text(lyricPath));
    if (!midiPath || !imfPath || !lyricPath) return 0;
    standin::S_Melody melody;
    std::vector<standin::S_Lyric> lyrics;
    if (!standin::ReadMelodyFromMidi(midiPath, &melody, &lyrics)) return 0;
    return standin::WriteFile(imfPath, standin::FormatImf(melody)) &&
                   standin::WriteFile(lyricPath, standin::FormatLyrics(lyrics))
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

// The chip item: the first value names the chip, 0 names none; the other
// two are taken as they come. Nonzero for a named chip.
TN_EXPORT int ConvertMelodyToIMFByChip(int a, int b, int c) {
  Trace("ConvertMelodyToIMFByChip %d %d %d", a, b, c);
  return a != 0 ? 1 : 0;
}

static_assert(std::is_same_v<decltype(&ConvertSMFToIMF), ConvertSMFToIMFProc>);
static_assert(std::is_same_v<decltype(&ConvertSMFToIMFWithLyric), ConvertSMFToIMFWithLyricProc>);
static_assert(std::is_same_v<decltype(&ConvertMelodyToIMFByChip), ConvertMelodyToIMFByChipProc>);
