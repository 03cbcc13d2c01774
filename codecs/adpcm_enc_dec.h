#pragma once
#include <cstdint>
#include <vector>

class I_ProgressCallback;

// Adaptive delta coder behind the chips' ADPCM speech: unsigned samples of a
// fixed resolution (offset binary around the mid level) become 4-bit codes,
// two per byte with the first code in the high nibble, and back. A code is a
// sign bit above its magnitude bits. One object serves one save or load.
//
// Modes of Encode and the size queries: bit 0 puts six codes of the largest
// sample before the samples (preamble); with bit 1 clear the stream ends with
// the decoder back at level zero and step index zero (return to zero).
class C_ADPCMEncDec {
 public:
  enum : int { kModePreamble = 1, kModeNoReturnToZero = 2 };
  static constexpr int kPreambleCodes = 6;
  static constexpr int kMaxTailCodes = 132;
  // Counts above this are refused (sizes are 32-bit).
  static constexpr int kMaxCount = 1 << 28;

  C_ADPCMEncDec(int sampleBits, int stepCount);
  virtual ~C_ADPCMEncDec();
  C_ADPCMEncDec(const C_ADPCMEncDec&) = delete;
  C_ADPCMEncDec& operator=(const C_ADPCMEncDec&) = delete;

  // Bytes needed for `count` samples in `mode` (starts an encoding: calls Init).
  virtual int GetEncodedSize(int count, int mode);
  // Bytes of 16-bit samples a decode of that stream may produce.
  virtual int GetDecodedSize(int count, int mode);
  // Encodes `count` samples into `out`; returns the bytes used.
  virtual int Encode(int count, const uint16_t* samples, uint8_t* out, int outLength, int mode,
                     I_ProgressCallback* sink);
  // Block entry of the format classes; here the same as Encode(count, samples + start, ...).
  virtual int EncodeBlock(const uint16_t* samples, int reserved, int start, int count, uint8_t* out,
                          int outLength, int mode, I_ProgressCallback* sink);
  virtual void Init(int count, int mode);
  virtual void ResetState();
  // Store or fetch the code at code position `position`; 0 when it lies outside the buffer.
  virtual int PutCode(uint8_t* buffer, int length, int position, uint8_t code);
  virtual int GetCode(const uint8_t* buffer, int length, int position, uint8_t* code);
  // Codes that close the stream after `position` codes; returns how many (0: none or failed).
  virtual int EncodeTail(uint8_t* codesOut, int position);
  virtual uint8_t QuantizeDifference(int difference, int stepIndex);
  virtual int ReconstructSample(int predictor, uint8_t code, uint16_t* stepIndex);

  uint8_t EncodeSample(int sample);
  uint16_t DecodeSample(uint8_t code);
  // Decodes codes until `outBytes` / 2 samples are written or the codes run out;
  // returns the bytes of samples written.
  int Decode(const uint8_t* codes, int codeLength, uint16_t* out, int outBytes, I_ProgressCallback* sink);

  // Step index after each code of the last encode, by code position.
  const std::vector<uint8_t>& GetStepIndexRecord() const { return m_stepIndexRecord; }
  const std::vector<int16_t>& GetStepTable() const { return m_stepTable; }
  int GetStepIndex() const { return m_stepIndex; }
  int GetPredictor() const { return m_predictor; }
  int GetCodeBits() const { return m_codeBits; }

  // Step sizes of the 4-bit codecs for samples of `sampleBits` bits.
  static std::vector<int16_t> MakeStepTable(int sampleBits, int stepCount);
  // Step-index change by code magnitude of the 4-bit codecs.
  static const int16_t kIndexTable[8];

 protected:
  void RecordStepIndex(int position);
  // The four codes that take a decoder from level +1 or -1 at step index 0 to zero.
  virtual const uint8_t* ClosingCodes(int predictor) const;

  uint8_t m_sampleBits;
  int32_t m_midLevel;
  int32_t m_maxUnsigned;
  int32_t m_maxSigned;
  int32_t m_minSigned;
  const int16_t* m_indexTable;
  std::vector<int16_t> m_stepTable;
  int32_t m_stepCount;
  int32_t m_bytePosition = 0;
  uint16_t m_codeBits = 4;
  uint8_t m_codeMask = 0;
  int32_t m_preamble = 0;
  int32_t m_returnToZero = 1;
  uint16_t m_stepIndex = 0;
  int32_t m_predictor = 0;
  uint16_t m_patternState = 0;
  std::vector<uint8_t> m_stepIndexRecord;
};
