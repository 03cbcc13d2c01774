#pragma once
// Stereo 16-bit PCM speech files (".S16", "KS16"): the ".P16" samples of
// both channels, interleaved. The header says two channels and the source
// section holds every interleaved sample.
#include "formats/p16_file.h"

class C_S16File : public C_P16File {
 public:
  C_S16File();
  ~C_S16File() override;

 protected:
  // To stereo: a mono sound in both channels.
  int ConvertChannels(I_WavData* work) override;
};
