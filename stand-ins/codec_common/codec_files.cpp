/*
 * Moves whole files between disk and byte vectors, and converts mono 16-bit samples to and from
 * RIFF WAVE bytes. Both WAVE functions work on a complete image in memory, so a size that does not
 * fit is refused before the output file is opened. The decoder takes bytes its caller has loaded
 * and header-checked, expands the frames and hands the samples to the WAVE writer. The functions
 * share no state, and the trace goes its own way to a file named by the environment.
 */
#include "stand-ins/codec_common/codec_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stand-ins/codec_common/block_adpcm.h"

namespace standin {

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out, size_t limit) {
  out->clear();
  if (!path) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buffer[8192];
  size_t got;
  bool ok = true;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // The vector never grows past limit, so this subtraction cannot wrap. With a limit of 10000, a
    // first read of 8192 leaves 1808, and a second read of 1809 bytes fails. The bytes taken
    // before a failure stay in out.
    if (got > limit - out->size()) {
      ok = false;
      break;
    }
    out->insert(out->end(), buffer, buffer + got);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  if (!path) return false;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // A failed file goes, but never a device or FIFO the caller named.
  struct stat info {};
  // The file's type has to be asked before fclose, which ends the descriptor.
  const bool regular = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
  // fclose stands first so that it runs even after a failed write; buffered bytes may fail to
  // reach the disk only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok && regular) std::remove(path);
  return ok;
}

int DecodeStandaloneFileToWav(const std::vector<uint8_t>& file, size_t headerBytes, size_t frameSamples,
                              const char* wavPath) {
  const uint32_t rate = Le32(&file[8]);
  const uint32_t count = Le32(&file[12]);
  // A count that the frames cannot hold is not believed.
  if (rate == 0 || count / frameSamples > file.size()) return -1;
  std::vector<int16_t> samples;
  if (!DecodeStandaloneFrames(&file[headerBytes], file.size() - headerBytes, frameSamples, count, &samples)) return -1;
  return WriteMonoWav(wavPath, samples, rate) ? static_cast<int>(count) : -2;
}

bool WriteFileWithSide(const char* path, const std::vector<uint8_t>& bytes, const char* sidePath,
                       const std::vector<uint8_t>& sideBytes) {
  if (!WriteWholeFile(path, bytes)) return false;
  if (!WriteWholeFile(sidePath, sideBytes)) {
    std::remove(path);
    return false;
  }
  return true;
}

bool WriteMonoWav(const char* path, const std::vector<int16_t>& samples, uint32_t rate) {
  const uint64_t dataBytes = uint64_t{samples.size()} * 2;
  // The RIFF size counts all but the first 8 bytes and must fit in 32 bits. Two samples make 4
  // data bytes, a RIFF size of 40 and a file of 48 bytes.
  if (dataBytes > 0xFFFFFFFFu - 36) return false;
  std::vector<uint8_t> b;
  b.reserve(static_cast<size_t>(dataBytes) + 44);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  PutLe32(&b, static_cast<uint32_t>(36 + dataBytes));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(&b, 16);
  PutLe16(&b, 1);  // PCM
  PutLe16(&b, 1);  // mono
  PutLe32(&b, rate);
  PutLe32(&b, rate * 2);
  PutLe16(&b, 2);
  PutLe16(&b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutLe32(&b, static_cast<uint32_t>(dataBytes));
  for (int16_t s : samples) PutLe16(&b, static_cast<uint16_t>(s));
  return WriteWholeFile(path, b);
}

bool ReadMonoWav(const char* path, std::vector<int16_t>* samples, uint32_t* rate) {
  samples->clear();
  std::vector<uint8_t> b;
  if (!ReadWholeFile(path, &b)) return false;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  uint16_t channels = 0, bits = 0;
  bool haveFormat = false;
  size_t pos = 12;
  // pos stays within the file, which the check at the loop's end ensures, so the subtraction
  // cannot wrap.
  while (b.size() - pos >= 8) {
    const uint32_t size = Le32(&b[pos + 4]);
    const size_t body = pos + 8;
    const size_t avail = std::min<size_t>(size, b.size() - body);
    if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
      if (avail < 16 || Le16(&b[body]) != 1) return false;
      channels = Le16(&b[body + 2]);
      *rate = Le32(&b[body + 4]);
      bits = Le16(&b[body + 14]);
      haveFormat = true;
    } else if (std::memcmp(&b[pos], "data", 4) == 0) {
      if (!haveFormat || bits != 16 || channels == 0) return false;
      // Only whole frames count: 10 bytes of stereo hold two 4-byte frames, and the last 2 bytes
      // are dropped.
      const size_t frames = avail / (2u * channels);
      samples->resize(frames);
      for (size_t i = 0; i < frames; ++i) (*samples)[i] = static_cast<int16_t>(Le16(&b[body + i * 2u * channels]));
      return true;
    }
    if (size > b.size() - body) break;
    // Chunks are padded to even lengths: a 5-byte body at 20 puts the next chunk at 26.
    pos = body + size + (size & 1);
    if (pos > b.size()) break;
  }
  return false;
}

void Trace(const char* format, ...) {
  const char* file = std::getenv("TONALIS_STANDIN_CODEC_TRACE");
  if (!file || !*file) return;
  std::FILE* f = std::fopen(file, "a");
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

}  // namespace standin
