#pragma once
// A small RIFF WAVE module of the WMA path: open for writing with a format
// record, write whole blocks, close (which patches the chunk sizes). It can
// also open a file for reading and position within its data.
#include <cstdint>
#include <cstdio>
#include <memory>

namespace tn_wma {

// Result codes.
enum : int { kWavOk = 0, kWavFailed = 1, kWavNoMemory = 7, kWavReadError = 16, kWavWriteError = 17 };

constexpr uint16_t kWavFormatPcm = 1;
constexpr uint16_t kWavFormatExtensible = 0xFFFE;

// WAVEFORMATEX, followed for the extensible tag by its three extra fields
// (40 bytes in all when serialised).
struct S_WavFormat {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t samples_per_second = 0;
  uint32_t bytes_per_second = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  uint16_t extra_size = 0;
  uint16_t valid_bits = 0;
  uint32_t channel_mask = 0;
  uint8_t sub_format[16] = {};
};
constexpr uint32_t kWavFormatFullSize = 40;

struct S_WavFileHandle {
  uint32_t mode = 0;  // 1 write; anything else read
  std::FILE* file = nullptr;
  uint32_t riff_size_offset = 0;
  uint32_t data_size_offset = 0;
  S_WavFormat* format = nullptr;  // the module's own copy
  uint32_t format_size = 0;
  uint32_t data_length = 0;
  uint32_t data_start = 0;
  // The write buffer: writes in large pieces cost the page cache far less
  // than the small blocks the decoder delivers.
  std::unique_ptr<char[]> buffer;
  bool owns_file = true;      // false for a stream the caller keeps and closes
  bool write_failed = false;  // set by CloseWavFile when a patch, flush or close failed
};

S_WavFileHandle* CreateWavFileHandle();
int OpenWavFile(S_WavFileHandle* handle, const char* path, const S_WavFormat* format, uint32_t format_size, uint32_t mode);
// Write mode into a stream the caller opened (and buffers as it likes);
// CloseWavFile flushes it and leaves it open for the caller to close.
int OpenWavStream(S_WavFileHandle* handle, std::FILE* stream, const S_WavFormat* format, uint32_t format_size);
// Writes count rounded down to whole blocks; returns the bytes written, 0 when
// less than a block was given, -1 on error.
long WriteWavBlocks(S_WavFileHandle* handle, const void* data, uint32_t count);
int SeekWavData(S_WavFileHandle* handle, int64_t position, int origin);
// Patches the chunk sizes and closes; write_failed tells whether all of it
// reached the file.
void CloseWavFile(S_WavFileHandle* handle);
void FreeWavFileHandle(S_WavFileHandle* handle);

}  // namespace tn_wma
