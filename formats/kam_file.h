#pragma once
// Early ADPCM speech files (".KAM", "KADM"): a 22-byte header, then the
// 4-bit ADPCM code bytes of the mono sound, two codes per byte.
#include <cstdint>

#include "audio/wav_file.h"

class C_KamFile : public C_WavFile {
 public:
  static constexpr uint32_t kHeaderSize = 22;

  C_KamFile() = default;
  ~C_KamFile() override = default;

  // Checks the header against the file's length; sets the sub-format to 2.
  int Open(const char* path, int createData, int* flag) override;
  int LoadSamples(int argument) override;
  int Save(const char* path) override;
};
