#pragma once
// Block decoder of Microsoft ADPCM (RIFF format tag 2), as published for
// RIFF WAVE with its adaptation table. Keeps no state between calls.
#include <cstdint>

#include "audio/wav_file_codec_info.h"

class C_MSADPCMEncDec {
 public:
  C_MSADPCMEncDec() = default;
  virtual ~C_MSADPCMEncDec() = default;

  // Decodes one block (or the trailing part of one) of inputBytes bytes into
  // 16-bit little-endian samples, interleaved, at most outputBytes bytes and
  // never more than the block's samples. 1.
  virtual int Decode(const C_WavFileCodecInfo& info, const uint8_t* input, uint8_t* output, uint32_t inputBytes,
                     uint32_t outputBytes);
};
