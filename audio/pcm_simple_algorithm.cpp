/*
 * Two drivers wrap an algorithm passed in as a callback: one goes from file to file, the other
 * from a raw block to a new block. Each builds a sound object, hands it to the callback and stores
 * the outcome only when the callback returns nonzero.
 */
#include "audio/pcm_simple_algorithm.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "formats/wav_file_format.h"

namespace {

// Compares device and inode, so two spellings of a path or a hard link count as one file. A
// destination that does not exist yet makes stat fail and counts as different.
bool SameFile(const char* a, const char* b) {
  struct stat sa {}, sb {};
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

namespace pcm_algorithm {

int ProcessFile(const char* source, const char* destination, int resType,
                const std::function<int(I_WavFile*)>& process) {
  if (!source || !destination || SameFile(source, destination)) return 0;
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(source, 1, 1);
  if (!file) return 0;
  int result = process(file);
  if (result) result = file->SaveAs(resType, destination) ? 1 : 0;
  file->Release();
  return result;
}

int ProcessBuffer(uint8_t** block, uint32_t* byteLength, uint32_t rate, uint16_t channels, uint16_t validBits,
                  uint16_t containerBits, int isSigned, const std::function<int(I_WavData*)>& process) {
  if (!block || !*block || !byteLength || *byteLength == 0) return 0;
  // An owned copy: a borrowed block could not take the result.
  C_WavData data;
  data.SetFormat(rate, 0, channels, validBits, containerBits, isSigned);
  if (!data.SetData(*block, *byteLength)) return 0;
  const int result = process(&data);
  if (!result) return 0;
  const size_t held = data.GetDataBuffer()->BlockBytes();
  // The format may claim more than the block holds, so the smaller wins: 1000 claimed over 800
  // held copies 800.
  const uint32_t length = data.GetDataLength() < held ? data.GetDataLength() : static_cast<uint32_t>(held);
  auto* out = new (std::nothrow) uint8_t[length ? length : 1];
  if (!out) return 0;
  if (length) std::memcpy(out, data.GetData(), length);
  *block = out;
  *byteLength = length;
  return result;
}

}  // namespace pcm_algorithm
