#pragma once
#include "codecs/adpcm_enc_dec.h"

// ADPCM with 4-bit codes one per byte, laid out in groups of 64 blocks of 64
// codes. Each block carries a header with its index table (one of four) and
// a step-index limit; each group and the closing tail start with a header
// byte and a leading code whose reconstruction is coarsened, so a decoder can
// start there.
//
// Layout of T codes (count, + 6 with the preamble): full groups of
// G = 64 * 64 + 1 codes, then a partial group of whole blocks, then a tail.
// A group is: header byte 4 * blocks - 1, the leading code, then the blocks
// (H header bytes and 64 code bytes each). A tail of t codes is: header byte
// 4 * t - 3, the leading code, then H header bytes and t - 1 code bytes.
//
// Decode uses the layout of the last Init, so run GetEncodedSize or
// GetDecodedSize with the encoder's count and mode first.
class C_EnhancedADPCMCodec : public C_ADPCMEncDec {
 public:
  C_EnhancedADPCMCodec(int sampleBits, int adaptiveLimit, int allTables);
  ~C_EnhancedADPCMCodec() override;

  int GetEncodedSize(int count, int mode) override;
  int GetDecodedSize(int count, int mode) override;
  // Encodes `count` samples from `samples` itself (`start` is not applied).
  int EncodeBlock(const uint16_t* samples, int reserved, int start, int count, uint8_t* out, int outLength,
                  int mode, I_ProgressCallback* sink) override;
  void Init(int count, int mode) override;
  void ResetState() override;
  int PutCode(uint8_t* buffer, int length, int position, uint8_t code) override;
  int GetCode(const uint8_t* buffer, int length, int position, uint8_t* code) override;
  int ReconstructSample(int predictor, uint8_t code, uint16_t* stepIndex) override;

  // Blocks of the layout hold at most 65 codes; longer blocks are not coded.
  static constexpr int kMaxBlockCodes = 128;

  virtual void ChooseBlockParameters(const uint16_t* block, int n, int previous);
  virtual void EncodeBlockBestTable(const uint16_t* block, uint8_t* codes, uint8_t* indices, int n);
  // Header of the block that follows a leading code (the group starts at `group`).
  virtual void ReadBlockHeader(const uint8_t* group);
  virtual void MakeBlockHeader(uint8_t* header);
  virtual void ReadBlockHeaderByte(const uint8_t* header);

  int GetTotalCodes() const { return m_totalCodes; }
  int GetTableNumber() const { return m_tableNumber; }
  int GetStepIndexLimit() const { return m_limit; }
  int GetHeaderBytes() const { return m_headerBytes; }

  // Step-index change by code magnitude, one table per table number.
  static const int16_t kIndexTables[4][8];

 protected:
  // Where code position p sits in the layout.
  struct S_CodeSlot {
    int codeByte = 0;
    int headerByte = -1;       // block header that goes with this code, or -1
    int groupHeaderByte = -1;  // group or tail header of a leading code, or -1
    uint8_t groupHeader = 0;
    bool leading = false;
  };
  bool Locate(int position, S_CodeSlot* slot) const;
  int NextBlock();
  void SelectTable(int table);

  int32_t m_adaptiveLimit;
  int32_t m_allTables;
  uint16_t m_codesPerBlock = 64;
  uint16_t m_bytesPerBlock = 65;
  uint16_t m_blocksPerGroup = 64;
  uint16_t m_headerBytes = 1;
  int32_t m_codesPerGroup = 0;
  int32_t m_bytesPerGroup = 0;
  int32_t m_totalCodes = 0;
  int32_t m_fullGroups = 0;
  int32_t m_lastGroupBlocks = 0;
  int32_t m_tailCodes = 0;
  int32_t m_totalBytes = 0;
  int32_t m_blockCounter = 0;
  int32_t m_codesConsumed = 0;
  int32_t m_codesRemaining = 0;
  uint16_t m_limit;
  uint16_t m_tableNumber = 0;
  int32_t m_leadingCode = 0;
};
