#pragma once
// Block decoder of IMA/DVI ADPCM (RIFF format tag 17): the reference
// algorithm with its 89-entry step table and 16-entry index table.
#include "audio/ms_adpcm_enc_dec.h"

class C_DVIADPCMCodec : public C_MSADPCMEncDec {
 public:
  C_DVIADPCMCodec() = default;
  ~C_DVIADPCMCodec() override = default;

  int Decode(const C_WavFileCodecInfo& info, const uint8_t* input, uint8_t* output, uint32_t inputBytes,
             uint32_t outputBytes) override;
};
