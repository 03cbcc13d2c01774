#pragma once
// Files of the codec stand-ins: whole-file reads and writes, the mono 16-bit
// RIFF WAVE files that the WAV-based codecs take and give, little-endian
// fields, and the call trace that tests read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// At most `limit` bytes; false when the file cannot be read or is longer.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out, size_t limit = size_t{256} << 20);
// Creates or truncates the file; false (and the file removed) when a write
// or the close fails.
bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes);

// A coded file and its side file: both, or (the coded file removed) neither.
bool WriteFileWithSide(const char* path, const std::vector<uint8_t>& bytes, const char* sidePath,
                       const std::vector<uint8_t>& sideBytes);

// The coded file of the WAV-based stand-ins (Halcodec, ORN), its header of
// headerBytes checked by the caller: the sample rate at offset 8 and the
// sample count at 12 (u32 each), then standalone frames of frameSamples
// (stand-ins/codec_common/block_adpcm.h), decoded into a WAVE file. Returns
// the sample count, -1 for frames that do not hold it, -2 for a failed write.
int DecodeStandaloneFileToWav(const std::vector<uint8_t>& file, size_t headerBytes, size_t frameSamples,
                              const char* wavPath);

// A RIFF WAVE file of one channel of 16-bit PCM.
bool WriteMonoWav(const char* path, const std::vector<int16_t>& samples, uint32_t rate);
// Reads a 16-bit PCM WAVE file; more than one channel gives the first. A
// data chunk that claims more than the file holds is taken as far as it goes.
bool ReadMonoWav(const char* path, std::vector<int16_t>* samples, uint32_t* rate);

inline void PutLe16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLe32(std::vector<uint8_t>* out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }

// Appends one line (printf-style) to the file TONALIS_STANDIN_CODEC_TRACE
// names, when it names one: how the tests see what reached a library.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace standin
