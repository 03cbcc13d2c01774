/*
 * Lays out 4-bit ADPCM codes in groups, blocks and a tail, and encodes samples into that layout.
 * Init derives the layout from the sample count, and Locate turns a code position into byte
 * offsets, which PutCode and GetCode both use so that writer and reader agree. EncodeBlock takes
 * block lengths from NextBlock, sets the step-index limit, picks the index table by trial and
 * stores the codes. The table number, limit and m_leadingCode are shared state that
 * ReconstructSample depends on, so they must be set before a code is reconstructed.
 */
#include "codecs/enhanced_adpcm_codec.h"

#include <algorithm>
#include <cstdlib>

#include "codecs/codec_progress.h"

const int16_t C_EnhancedADPCMCodec::kIndexTables[4][8] = {
    {-1, -1, -1, -1, 2, 4, 6, 8},
    {-2, -2, -2, -2, 5, 7, 9, 11},
    {-1, -1, -1, -1, 4, 6, 8, 10},
    {-2, -2, -2, -2, 2, 4, 8, 10},
};

C_EnhancedADPCMCodec::C_EnhancedADPCMCodec(int sampleBits, int adaptiveLimit, int allTables)
    : C_ADPCMEncDec(sampleBits, 64), m_adaptiveLimit(adaptiveLimit), m_allTables(allTables) {
  // Without an adaptive limit or a header read, the limit is the last step index and so restricts
  // nothing.
  m_limit = static_cast<uint16_t>(m_stepCount - 1);
  m_codesPerGroup = m_blocksPerGroup * m_codesPerBlock + 1;
  m_bytesPerGroup = m_blocksPerGroup * m_bytesPerBlock + 2;
  SelectTable(0);
}

C_EnhancedADPCMCodec::~C_EnhancedADPCMCodec() = default;

void C_EnhancedADPCMCodec::SelectTable(int table) {
  m_tableNumber = static_cast<uint16_t>(table & 3);
  m_indexTable = kIndexTables[m_tableNumber];
}

void C_EnhancedADPCMCodec::Init(int count, int mode) {
  C_ADPCMEncDec::Init(count, mode);
  // Worked out again here because a derived class may have changed the block and header sizes
  // after the base constructor ran.
  m_codesPerGroup = m_blocksPerGroup * m_codesPerBlock + 1;
  m_bytesPerGroup = m_blocksPerGroup * m_bytesPerBlock + 2;
  // An out-of-range count is laid out as zero samples; the preamble codes, if switched on, still
  // count.
  if (count < 0 || count > kMaxCount) count = 0;
  const int C = m_codesPerBlock;
  m_totalCodes = count + (m_preamble ? kPreambleCodes : 0);
  m_fullGroups = m_totalCodes / m_codesPerGroup;
  const int r = m_totalCodes % m_codesPerGroup;
  m_lastGroupBlocks = 0;
  m_tailCodes = 0;
  // A remainder of up to 64 codes is a tail alone; a longer one is a partial group and perhaps a
  // tail. With 200 codes, (200 - 1) / 64 gives 3 blocks and 7 tail codes: 1 + 3 * 64 + 7 = 200. In
  // bytes, with one header byte per block, that is 3 * 65 + 2 = 197 for the group and 1 + 7 + 1 =
  // 9 for the tail, 206 in all.
  if (r >= 1 && r <= C) {
    m_tailCodes = r;
  } else if (r > C) {
    m_lastGroupBlocks = (r - 1) / C;
    m_tailCodes = (r - 1) % C;
  }
  m_totalBytes = m_fullGroups * m_bytesPerGroup;
  if (m_lastGroupBlocks) m_totalBytes += m_lastGroupBlocks * m_bytesPerBlock + 2;
  if (m_tailCodes) m_totalBytes += m_headerBytes + m_tailCodes + 1;
  m_blockCounter = 0;
  m_codesConsumed = 0;
  m_codesRemaining = m_totalCodes;
  m_leadingCode = 0;
}

void C_EnhancedADPCMCodec::ResetState() {
  C_ADPCMEncDec::ResetState();
  m_codesPerGroup = m_blocksPerGroup * m_codesPerBlock + 1;
  m_bytesPerGroup = m_blocksPerGroup * m_bytesPerBlock + 2;
  m_leadingCode = 0;
}

// Runs Init, so asking for a size also replaces the current layout and restarts the block
// counters.
int C_EnhancedADPCMCodec::GetEncodedSize(int count, int mode) {
  Init(count, mode);
  return m_totalBytes;
}

int C_EnhancedADPCMCodec::GetDecodedSize(int count, int mode) {
  Init(count, mode);
  // Two bytes per code, preamble included: 100 samples with the preamble give 212.
  return 2 * m_totalCodes;
}

bool C_EnhancedADPCMCodec::Locate(int position, S_CodeSlot* slot) const {
  if (position < 0 || position >= m_totalCodes) return false;
  const int C = m_codesPerBlock;
  // Codes before the tail. When a partial group exists it counts its leading code too, so 3 blocks
  // of 64 give 193.
  const int groupCodes = m_fullGroups * m_codesPerGroup + (m_lastGroupBlocks ? 1 + m_lastGroupBlocks * C : 0);
  *slot = S_CodeSlot();
  if (position < groupCodes) {
    const int g = position / m_codesPerGroup;
    const int q = position % m_codesPerGroup;
    const int base = g * m_bytesPerGroup;
    const int blocks = g < m_fullGroups ? m_blocksPerGroup : m_lastGroupBlocks;
    if (q == 0) {
      slot->leading = true;
      slot->groupHeaderByte = base;
      // A full group gives 4 * 64 - 1 = 255, the most a byte holds; 3 blocks give 11.
      slot->groupHeader = static_cast<uint8_t>(4 * blocks - 1);
      slot->codeByte = base + 1;
      // The leading code has no block header of its own: it shares that of the first block, which
      // follows it.
      slot->headerByte = base + 2;
    } else {
      const int b = (q - 1) / C;
      const int i = (q - 1) % C;
      // With one header byte, position 66 has b = 1 and i = 1: the block starts at 2 + 65 = 67 and
      // the code lies at 67 + 1 + 1 = 69.
      const int blockBase = base + 2 + b * m_bytesPerBlock;
      slot->codeByte = blockBase + m_headerBytes + i;
      if (i == 0) slot->headerByte = blockBase;
    }
  } else {
    const int u = position - groupCodes;
    const int base = m_fullGroups * m_bytesPerGroup + (m_lastGroupBlocks ? m_lastGroupBlocks * m_bytesPerBlock + 2 : 0);
    if (u == 0) {
      slot->leading = true;
      slot->groupHeaderByte = base;
      // 7 tail codes give 25. The low two bits come out as 1 for a tail and 3 for a group, which
      // tells the two apart.
      slot->groupHeader = static_cast<uint8_t>(4 * m_tailCodes - 3);
      slot->codeByte = base + 1;
      slot->headerByte = base + 2;
    } else {
      slot->codeByte = base + 2 + m_headerBytes + (u - 1);
      if (u == 1) slot->headerByte = base + 2;
    }
  }
  return true;
}

int C_EnhancedADPCMCodec::PutCode(uint8_t* buffer, int length, int position, uint8_t code) {
  S_CodeSlot slot;
  if (!buffer || !Locate(position, &slot)) return 0;
  // Set before the length checks, because EncodeBlock returns this offset when the output is full.
  m_bytePosition = slot.codeByte;
  if (slot.codeByte >= length) return 0;
  if (slot.headerByte >= 0 && slot.headerByte + m_headerBytes > length) return 0;
  if (slot.leading) buffer[slot.groupHeaderByte] = slot.groupHeader;
  // A leading code also writes the header its decoder reads, so a tail of a
  // single code leaves no byte of the stream unwritten.
  if (slot.headerByte >= 0) MakeBlockHeader(buffer + slot.headerByte);
  buffer[slot.codeByte] = static_cast<uint8_t>(code & 15);
  return 1;
}

int C_EnhancedADPCMCodec::GetCode(const uint8_t* buffer, int length, int position, uint8_t* code) {
  S_CodeSlot slot;
  if (!buffer || !Locate(position, &slot)) return 0;
  m_bytePosition = slot.codeByte;
  if (slot.codeByte >= length) return 0;
  if (slot.headerByte >= 0 && slot.headerByte + m_headerBytes > length) return 0;
  if (slot.leading) {
    // The header lies after the leading code but is read first, since reconstructing that code
    // already needs the table and limit. The first code of the block then reads the same header
    // again.
    ReadBlockHeader(buffer + slot.groupHeaderByte);
    m_leadingCode = 1;
  } else {
    m_leadingCode = 0;
    if (slot.headerByte >= 0) ReadBlockHeaderByte(buffer + slot.headerByte);
  }
  *code = static_cast<uint8_t>(buffer[slot.codeByte] & 15);
  return 1;
}

void C_EnhancedADPCMCodec::ReadBlockHeader(const uint8_t* group) { ReadBlockHeaderByte(group + 2); }

// Table 2 with limit 40 packs to 2 | 160 = 0xA2.
void C_EnhancedADPCMCodec::MakeBlockHeader(uint8_t* header) {
  header[0] = static_cast<uint8_t>((m_tableNumber & 3) | (m_limit << 2));
}

void C_EnhancedADPCMCodec::ReadBlockHeaderByte(const uint8_t* header) {
  SelectTable(header[0] & 3);
  // A stored limit beyond the step table is cut to its last entry, so the cap in ReconstructSample
  // stays inside the table.
  m_limit = static_cast<uint16_t>(std::min(header[0] >> 2, m_stepCount - 1));
}

int C_EnhancedADPCMCodec::ReconstructSample(int predictor, uint8_t code, uint16_t* stepIndex) {
  int value = C_ADPCMEncDec::ReconstructSample(predictor, code, stepIndex);
  if (m_leadingCode && m_sampleBits > 10) {
    // With 16-bit samples the unit is 64, so 100 becomes 64 and -100 becomes -64. Depths of 10
    // bits or fewer are left as they are.
    const int unit = 1 << (m_sampleBits - 10);
    value = value / unit * unit;  // toward zero
  }
  if (*stepIndex > m_limit) *stepIndex = m_limit;
  return value;
}

int C_EnhancedADPCMCodec::NextBlock() {
  if (m_codesRemaining <= 0) return 0;
  int n;
  // The tail test comes first because a tail can begin at any value of the block counter. 200
  // codes come out as blocks of 65, 64, 64 and 7, where the 65 includes the leading code.
  if (m_codesConsumed >= m_totalCodes - m_tailCodes) {
    n = m_codesRemaining;
    m_leadingCode = 1;
  } else if (m_blockCounter == 0) {
    n = m_codesPerBlock + 1;
    m_leadingCode = 1;
  } else {
    n = m_codesPerBlock;
    m_leadingCode = 0;
  }
  n = std::min(n, m_codesRemaining);
  m_blockCounter = (m_blockCounter + 1) % m_blocksPerGroup;
  m_codesConsumed += n;
  m_codesRemaining -= n;
  return n;
}

void C_EnhancedADPCMCodec::ChooseBlockParameters(const uint16_t* block, int n, int previous) {
  if (!m_adaptiveLimit) {
    m_limit = static_cast<uint16_t>(m_stepCount - 1);
    return;
  }
  // Finds the largest jump between neighbouring samples, the first one measured from the end of
  // the previous block.
  int peak = 0;
  int last = previous;
  for (int i = 0; i < n; ++i) {
    peak = std::max(peak, std::abs(block[i] - last));
    last = block[i];
  }
  int limit = 1;
  // Searches down for the highest step whose double is still below the peak and allows two entries
  // more. Starting at 61 keeps the limit at 63 or less, which is what six header bits can hold. If
  // no step qualifies, the limit stays 1.
  for (int j = std::min(61, m_stepCount - 1); j >= 0; --j) {
    if (peak > 2 * m_stepTable[static_cast<size_t>(j)]) {
      limit = j + 2;
      break;
    }
  }
  m_limit = static_cast<uint16_t>(std::min(limit, m_stepCount - 1));
}

void C_EnhancedADPCMCodec::EncodeBlockBestTable(const uint16_t* block, uint8_t* codes, uint8_t* indices, int n) {
  if (n <= 0 || n > kMaxBlockCodes) return;
  const int32_t savedPredictor = m_predictor;
  const uint16_t savedIndex = m_stepIndex;
  const uint16_t savedPattern = m_patternState;
  const int32_t savedLeading = m_leadingCode;
  uint8_t trialCodes[kMaxBlockCodes];
  uint8_t trialIndices[kMaxBlockCodes];
  uint32_t bestSum = 0;
  int best = -1;
  int32_t bestPredictor = 0;
  uint16_t bestIndex = 0, bestPattern = 0;
  const int tables = m_allTables ? 4 : 1;
  for (int t = 0; t < tables; ++t) {
    // Each table starts from the same saved state; otherwise a trial would be judged on what the
    // one before it left behind.
    m_predictor = savedPredictor;
    m_stepIndex = savedIndex;
    m_patternState = savedPattern;
    m_leadingCode = savedLeading;
    SelectTable(t);
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i) {
      trialCodes[i] = EncodeSample(block[i]);
      trialIndices[i] = static_cast<uint8_t>(m_stepIndex);
      const int64_t error = static_cast<int64_t>(block[i]) - (m_midLevel + m_predictor);
      sum += static_cast<uint32_t>(error * error);
      // Only the first code of a block can be a leading one; the saved flag is put back for the
      // next trial.
      m_leadingCode = 0;
    }
    if (best < 0 || sum < bestSum) {
      best = t;
      bestSum = sum;
      std::copy(trialCodes, trialCodes + n, codes);
      std::copy(trialIndices, trialIndices + n, indices);
      bestPredictor = m_predictor;
      bestIndex = m_stepIndex;
      bestPattern = m_patternState;
    }
  }
  // Selects the winner again, since the loop ended on the last table tried and MakeBlockHeader
  // writes the current one. A tie keeps the lower table number.
  SelectTable(best);
  m_predictor = bestPredictor;
  m_stepIndex = bestIndex;
  m_patternState = bestPattern;
  m_leadingCode = 0;
}

int C_EnhancedADPCMCodec::EncodeBlock(const uint16_t* samples, int reserved, int start, int count, uint8_t* out,
                                      int outLength, int mode, I_ProgressCallback* sink) {
  if (count < 0 || count > kMaxCount || (count > 0 && !samples) || !out || outLength <= 0) return 0;
  C_CodecProgress progress(sink, static_cast<uint64_t>(count));
  progress.Begin();
  Init(count, mode);
  // Must follow Init, which works out m_totalCodes.
  m_stepIndexRecord.assign(static_cast<size_t>(m_totalCodes), 0);

  uint16_t block[kMaxBlockCodes];
  uint8_t codes[kMaxBlockCodes];
  uint8_t indices[kMaxBlockCodes];
  int preambleLeft = m_preamble ? kPreambleCodes : 0;
  int used = 0;  // input samples taken
  int previous = m_midLevel;
  int position = 0;
  for (int n = NextBlock(); n > 0; n = NextBlock()) {
    int inputInBlock = 0;
    for (int i = 0; i < n; ++i) {
      if (preambleLeft > 0) {
        // The preamble goes in ahead of the input as full-scale samples, so within a block the
        // input samples come last.
        block[i] = static_cast<uint16_t>(m_maxUnsigned);
        --preambleLeft;
      } else {
        block[i] = samples[used++];
        ++inputInBlock;
      }
    }
    // The limit has to be fixed before the table trials, which reconstruct under it, and both
    // before PutCode, which writes them into the header.
    ChooseBlockParameters(block, n, previous);
    EncodeBlockBestTable(block, codes, indices, n);
    for (int i = 0; i < n; ++i) {
      m_stepIndexRecord[static_cast<size_t>(position)] = indices[i];
      if (!PutCode(out, outLength, position, codes[i])) return m_bytePosition;
      ++position;
      // Preamble codes do not count as progress: in a first block of 65 with 6 preamble codes,
      // reporting starts at i = 6.
      if (i >= n - inputInBlock) progress.Advance();
    }
    previous = block[n - 1];
  }
  progress.Finish();
  return position == 0 ? 0 : m_bytePosition + 1;
}
