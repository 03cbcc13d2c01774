#pragma once
// MDPCM speech files of the Q710 chip (".KM5", "KMD5"): the KMD layout; the
// samples are lifted before encoding to suit the chip's output stage.
#include "formats/kmd_file.h"

class C_Q710KmdFile : public C_KmdFile {
 public:
  static constexpr uint16_t kLift = 16;

  int Open(const char* path, int createData, int* flag) override;
  int Save(const char* path) override;
  // Every sample of 2048 or more is raised by 16, then all are capped at 4095.
  void TransformSamples(uint16_t* samples, uint32_t count) override;
};
