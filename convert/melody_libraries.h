#pragma once
// The procedures of the three melody libraries of the chip family that
// Tonalis loads by name at run time: the melody tool "Pavorel.dll", the MIDI
// filter "Q740x.dll" and the format converter "Dorvex.dll". Paths are
// zero-terminated byte strings; the libraries keep nothing of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/cu_list.h"

struct S_SpeechSlot;

// The melody tool. ConvertSMFToIMF's result carries no meaning; the other
// two return nonzero on success.
using ConvertSMFToIMFProc = int (*)(const char* midiPath, const char* imfPath);
using ConvertSMFToIMFWithLyricProc = int (*)(const char* midiPath, const char* imfPath, const char* lyricPath);
using ConvertMelodyToIMFByChipProc = int (*)(int a, int b, int c);

// The settings record the MIDI filter shares with its caller: 76 bytes, each
// value at its fixed offset, little-endian. Before Initial the caller puts
// the chip name there; Initial fills the record, and the caller then sets
// the values the chip needs. The other bytes are the filter's own.
struct S_Q740xFilterSetting {
  static constexpr size_t kSize = 76;
  static constexpr size_t kChannelsOffset = 25;     // u16
  static constexpr size_t kFlag32Offset = 32;       // u8
  static constexpr size_t kChipNameOffset = 33;     // zero-terminated
  static constexpr size_t kChipNameSize = 32;       // up to offset 65
  static constexpr size_t kFlag65Offset = 65;       // u8
  static constexpr size_t kClockOffset = 66;        // u32
  static constexpr size_t kFlag72Offset = 72;       // u8

  uint8_t bytes[kSize];

  void PutU8(size_t at, uint8_t v) { bytes[at] = v; }
  void PutU16(size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void PutU32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  uint8_t U8(size_t at) const { return bytes[at]; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  uint32_t U32(size_t at) const {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
  }
  // Puts the name, cut to fit, with its terminating zero.
  void PutChipName(const char* name) {
    std::memset(bytes + kChipNameOffset, 0, kChipNameSize);
    const size_t n = std::min(std::strlen(name), kChipNameSize - 1);
    std::memcpy(bytes + kChipNameOffset, name, n);
  }
};
static_assert(sizeof(S_Q740xFilterSetting) == 76, "the filter reads 76 bytes");

// The MIDI filter. The filters return 0 when the CMF file was written. The
// first argument is an owner window; Tonalis passes none.
using Q740xInitialProc = void (*)(S_Q740xFilterSetting* settings);
using Q740xMidiFilterProc = int (*)(void* owner, const char* midiPath, const char* cmfPath,
                                    S_Q740xFilterSetting* settings);
using Q740xFilterWithAudioStreamProc = int (*)(void* owner, const char* midiPath, const char* cmfPath,
                                               S_Q740xFilterSetting* settings, I_CUList<S_SpeechSlot>* slots);

// The format converter.
using GetXMFResourceTypeProc = int (*)(const char* xmfPath);
using ConvertToSMFProc = int (*)(const char* xmfPath, const char* midiPath);
using ConvertToRBFProc = int (*)(const char* xmfPath, const char* rbfPath);
using ConvertToSMFWithDLSProc = int (*)(const char* xmfPath, const char* midiPath, const char* dlsPath);
using InsertBankEventProc = int (*)(const char* midiPath, const char* playMidiPath);
using FixedDlsProc = int (*)(const char* dlsPath, const char* playDlsPath);
