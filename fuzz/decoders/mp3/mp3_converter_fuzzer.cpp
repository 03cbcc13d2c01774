// The whole MP3 to WAV conversion on an arbitrary file: tags, resync,
// reservoir, free format, format changes, the WAV writer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoders/mp3/mp3_wav_converter.h"

namespace {

std::string TempBase() {
  const char* t = std::getenv("TMPDIR");
  std::string base = (t && *t) ? t : "/tmp";
  return base + "/mp3_fuzz_" + std::to_string(getpid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = TempBase();
  const std::string in = base + ".mp3";
  const std::string out = base + ".wav";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return 0;
  // Half of the inputs start with a layer III sync built from their first
  // bytes, so that the fuzzer reaches the decoder without a seed corpus.
  if (size >= 3 && (data[0] & 0x40)) {
    static const uint8_t kByte1[] = {0xFB, 0xF3, 0xE3, 0xFA, 0xF2, 0xE2, 0xEB, 0xFA};
    const uint8_t head[4] = {0xFF, kByte1[data[0] & 7], data[1], data[2]};
    std::fwrite(head, 1, 4, f);
    if (size > 3) std::fwrite(data + 3, 1, size - 3, f);
  } else if (size) {
    std::fwrite(data, 1, size, f);
  }
  std::fclose(f);
  // The first byte, when present, also sets a time limit now and then.
  const uint32_t limit = (size && (data[0] & 0x80)) ? (data[0] & 0x7F) * 10u : 0u;
  C_Mp3WavConverter conv;
  conv.Convert(in.c_str(), out.c_str(), nullptr, limit);
  std::remove(out.c_str());
  std::remove(in.c_str());
  return 0;
}
