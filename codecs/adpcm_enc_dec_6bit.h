#pragma once
#include "codecs/adpcm_enc_dec.h"

// The ADPCM coder with 6-bit codes, one per byte, and its own step and
// index tables (12-bit samples, 64 steps).
class C_ADPCMEncDec6Bit : public C_ADPCMEncDec {
 public:
  C_ADPCMEncDec6Bit();
  ~C_ADPCMEncDec6Bit() override;

  int GetEncodedSize(int count, int mode) override;
  int GetDecodedSize(int count, int mode) override;
  void Init(int count, int mode) override;
  void ResetState() override;
  int PutCode(uint8_t* buffer, int length, int position, uint8_t code) override;
  int GetCode(const uint8_t* buffer, int length, int position, uint8_t* code) override;

  static std::vector<int16_t> MakeStepTable6Bit();
  // Step-index change by code magnitude 0..31.
  static const int16_t kIndexTable6Bit[32];

 protected:
  const uint8_t* ClosingCodes(int predictor) const override;
};
