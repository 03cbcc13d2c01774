#pragma once
#include <cstdint>

class C_CodecProgress;
class I_ProgressCallback;

// One entry of an MDPCM step table: a frame whose largest sample-to-sample
// change is at most `threshold` is coded in multiples of `step`.
struct S_MdpcmTableEntry {
  int16_t threshold;
  int16_t step;
};

// Frame-adaptive delta coder of the MPM family: each frame starts with a
// control byte (table entry << 1 | long-frame bit) and holds one signed code
// byte per sample; the stream ends with the end code. Samples are unsigned
// 12-bit values in 16-bit words (silence 2048).
//
// With the code-remap flag entry 14 is written as 15 and entry 0 as 14, so a
// control byte is never 0 or 1 (the end code of streams that use 0).
class C_MDPCMEncDec {
 public:
  // Counts above this are refused (sizes are 32-bit).
  static constexpr uint32_t kMaxCount = 1u << 28;

  C_MDPCMEncDec(int codeRemap, int resolutionBits);
  virtual ~C_MDPCMEncDec();
  C_MDPCMEncDec(const C_MDPCMEncDec&) = delete;
  C_MDPCMEncDec& operator=(const C_MDPCMEncDec&) = delete;

  // Codes `count` samples in long frames of `longLength` then short frames of
  // `shortLength`; returns the bytes written including the end code, or 0
  // when `outCapacity` is below GetEncodedSize.
  virtual uint32_t Encode(int longLength, int shortLength, uint32_t count, const uint16_t* samples, uint8_t* out,
                          uint32_t outCapacity, int tailMode, int startLevel, I_ProgressCallback* sink);
  // Decodes frames until the end code, the end of `data` or a full `out`;
  // returns the samples written. A control byte naming no table entry ends it.
  virtual uint32_t Decode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength, uint16_t* out,
                          uint32_t outCapacity, int startLevel, I_ProgressCallback* sink);
  virtual uint32_t GetEncodedSize(int longLength, int shortLength, uint32_t count, int reserved1 = 0,
                                  int reserved2 = 0);
  // Walks the control bytes: samples and bytes (including the end code) of the
  // stream. False when `data` ends before the end code.
  virtual bool ScanToEndCode(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength,
                             uint32_t* samples, uint32_t* bytes);
  virtual void LayoutFrames(uint32_t count, int reserved1, int longLength, int shortLength, int reserved2);
  // Codes the frame whose first sample is samples[firstIndex]; positions at
  // or beyond `count` are padding, shaped by `tailMode` (0 toward the mid
  // level, 1 toward 0, else held).
  virtual void EncodeFrame(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length, int isLong,
                           int tailMode);

  void SetEndCode(uint8_t code) { m_endCode = code; }
  uint8_t GetEndCode() const { return m_endCode; }
  uint32_t GetLongFrameCount() const { return m_longFrames; }
  uint32_t GetShortFrameCount() const { return m_shortFrames; }
  uint16_t GetPadding() const { return m_padding; }
  const S_MdpcmTableEntry* GetTable() const { return m_table; }
  int GetTableSize() const { return m_tableSize; }

  // The 16-entry table: threshold 124 (p + 1) - 1, step 8 (p + 1).
  static const S_MdpcmTableEntry* StandardTable();

 protected:
  static bool ValidLengths(int longLength, int shortLength);
  // Padding value after `v` and padding difference at level `level`.
  static int TailValue(int v, int tailMode);
  static int TailDifference(int level, int tailMode);
  // Table entry for a frame peak, and the parameter written for it.
  int ChooseEntry(int peak) const;
  int CodedParameter(int entry) const;
  // Table entry a control-byte parameter steps with; -1 when there is none.
  int EntryOfParameter(int parameter) const;
  static int RoundQuotient(int difference, int step);
  void PutByte(uint8_t value);

  // The coders of this family differ only in how a frame's first level is
  // rounded (and the 6-bit coder in squelching samples near the mid level);
  // the frame loops are shared and take that rule.
  using FirstLevelRounding = int (*)(int level, int resolutionBits);
  // Drops the bits below `resolutionBits` (of 12) from a level.
  static int RoundToResolution(int level, int resolutionBits);
  void EncodeFrameWith(const uint16_t* samples, uint32_t count, uint32_t firstIndex, int length, int isLong,
                       int tailMode, FirstLevelRounding roundFirst, bool squelchNearMid);
  uint32_t DecodeWith(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength, uint16_t* out,
                      uint32_t outCapacity, int startLevel, I_ProgressCallback* sink, FirstLevelRounding roundFirst);
  // Starts the output and codes all long frames, then all short frames.
  void EncodeFrames(int longLength, int shortLength, uint32_t count, const uint16_t* samples, uint8_t* out,
                    uint32_t outCapacity, int tailMode, int startLevel, C_CodecProgress& progress);
  // Steps over frames of control byte, `extraBytes` and one byte per sample.
  bool ScanFrames(int longLength, int shortLength, const uint8_t* data, uint32_t dataLength, uint32_t extraBytes,
                  uint32_t* samples, uint32_t* bytes) const;

  uint32_t m_longFrames = 0;
  uint32_t m_shortFrames = 0;
  uint16_t m_padding = 0;
  uint16_t m_tableSize = 16;
  int16_t m_largestCode = 15;
  int16_t m_smallestCode = -15;
  const S_MdpcmTableEntry* m_table;
  int32_t m_codeRemap;
  uint16_t m_resolutionBits;
  uint8_t* m_out = nullptr;
  uint32_t m_outCapacity = 0;
  uint16_t m_level = 2048;
  uint32_t m_outPosition = 0;
  uint8_t m_endCode = 0;
};
