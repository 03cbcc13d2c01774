#pragma once
// Stereo 8-bit PCM speech files (".S08", "KS08"): the ".PC8" bytes of both
// channels, interleaved, without a terminator. The header says two channels
// and the source section holds every interleaved sample.
#include "formats/pc8_file.h"

class C_S08File : public C_Pc8File {
 public:
  C_S08File();
  ~C_S08File() override;

 protected:
  // To stereo: a mono sound in both channels.
  int ConvertChannels(I_WavData* work) override;
  void WriteTerminator() override {}
};
