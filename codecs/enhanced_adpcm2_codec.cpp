/*
 * Codes ADPCM blocks against a prediction made from the last two reconstructed samples, with two
 * weights chosen per block and kept in a second header byte. When encoding, EncodeBlockBestTable
 * tries the combinations of weights and index table and leaves the winner in the members that
 * MakeBlockHeader packs. When decoding, ReadBlockHeaderByte restores those members before
 * ReconstructSample uses them. ReconstructSample also advances the shared history m_s1 and m_s2,
 * so codes must be reconstructed in stream order.
 */
#include "codecs/enhanced_adpcm2_codec.h"

#include <algorithm>

C_EnhancedADPCM2Codec::C_EnhancedADPCM2Codec(int sampleBits, int adaptiveLimit, int allTables, int keepIndex)
    : C_EnhancedADPCMCodec(sampleBits, adaptiveLimit, allTables), m_keepIndex(keepIndex) {
  // The base constructor sized the group for 65-byte blocks, so it is sized anew: 64 * 66 + 2 =
  // 4226 bytes.
  m_bytesPerBlock = 66;
  m_headerBytes = 2;
  m_bytesPerGroup = m_blocksPerGroup * m_bytesPerBlock + 2;
}

C_EnhancedADPCM2Codec::~C_EnhancedADPCM2Codec() = default;

int C_EnhancedADPCM2Codec::FirstCoefficient(int c1) { return 8 + 2 * (c1 & 7); }

// c2 = 0 gives v = -8, stored as 0x88; c2 = 7 gives 6, stored as 0x06.
uint8_t C_EnhancedADPCM2Codec::SecondCoefficientByte(int c2) {
  const int v = 2 * (c2 & 7) - 8;
  return static_cast<uint8_t>(v < 0 ? 0x80 | -v : v);
}

void C_EnhancedADPCM2Codec::Init(int count, int mode) {
  // Taken before the base call so that the keep-index flag can undo whatever the base does to the
  // step index.
  const uint16_t index = m_stepIndex;
  C_EnhancedADPCMCodec::Init(count, mode);
  if (m_keepIndex) {
    m_stepIndex = index;
  } else {
    m_s1 = 0;
    m_s2 = 0;
  }
}

void C_EnhancedADPCM2Codec::ResetState() {
  const uint16_t index = m_stepIndex;
  C_EnhancedADPCMCodec::ResetState();
  if (m_keepIndex) {
    m_stepIndex = index;
  } else {
    m_s1 = 0;
    m_s2 = 0;
  }
}

void C_EnhancedADPCM2Codec::SetHistory(int16_t s1, int16_t s2, uint16_t stepIndex) {
  m_s1 = s1;
  m_s2 = s2;
  m_stepIndex = static_cast<uint16_t>(std::min<int>(stepIndex, m_stepCount - 1));
}

int C_EnhancedADPCM2Codec::Predict(int c1, int c2, int s1, int s2) const {
  const int a1 = FirstCoefficient(c1);
  const uint8_t a2 = SecondCoefficientByte(c2);
  // Bit 16 adds s1 whole, the lower bits s1 >> 1 to s1 >> 4. Each shift drops its own fraction: a1
  // = 14 with s1 = 7 gives 3 + 1 + 0 = 4, while 7 * 14 / 16 would give 6. Encoder and decoder must
  // round alike, so this cannot become a plain multiplication.
  int a = (a1 & 16) ? s1 : 0;
  for (int k = 1; k <= 4; ++k)
    if (a1 & (16 >> k)) a += s1 >> k;
  int e = 0;
  for (int k = 1; k <= 4; ++k)
    if (a2 & (16 >> k)) e += s2 >> k;
  const int prediction = (a2 & 0x80) ? a - e : a + e;
  return std::clamp(prediction, m_minSigned, m_maxSigned);
}

int C_EnhancedADPCM2Codec::ReconstructSample(int /*predictor*/, uint8_t code, uint16_t* stepIndex) {
  const int p = Predict(m_c1, m_c2, m_s1, m_s2);
  const int value = C_EnhancedADPCMCodec::ReconstructSample(p, code, stepIndex);
  // m_s2 has to take the old m_s1 before the new value replaces it.
  m_s2 = m_s1;
  m_s1 = static_cast<int16_t>(value);
  return value;
}

void C_EnhancedADPCM2Codec::MakeBlockHeader(uint8_t* header) {
  C_EnhancedADPCMCodec::MakeBlockHeader(header);
  // c1 = 3 and c2 = 5 pack to 3 | 40 = 0x2B.
  header[1] = static_cast<uint8_t>((m_c1 & 7) | ((m_c2 & 7) << 3));
}

void C_EnhancedADPCM2Codec::ReadBlockHeaderByte(const uint8_t* header) {
  C_EnhancedADPCMCodec::ReadBlockHeaderByte(header);
  m_c1 = static_cast<uint8_t>(header[1] & 7);
  m_c2 = static_cast<uint8_t>((header[1] >> 3) & 7);
}

void C_EnhancedADPCM2Codec::EncodeBlockBestTable(const uint16_t* block, uint8_t* codes, uint8_t* indices, int n) {
  if (n <= 0 || n > kMaxBlockCodes) return;
  const int32_t savedPredictor = m_predictor;
  const uint16_t savedIndex = m_stepIndex;
  const uint16_t savedPattern = m_patternState;
  const int32_t savedLeading = m_leadingCode;
  const int16_t savedS1 = m_s1, savedS2 = m_s2;
  uint8_t trialCodes[kMaxBlockCodes];
  uint8_t trialIndices[kMaxBlockCodes];
  // c1 = -1 means no winner yet, so the first trial runs to its end and is accepted; on equal sums
  // the earlier choice stays.
  struct {
    uint64_t sum = 0;
    int c1 = -1, c2 = 0, table = 0;
    int32_t predictor = 0;
    uint16_t index = 0, pattern = 0;
    int16_t s1 = 0, s2 = 0;
  } best;
  const int tables = m_allTables ? 4 : 1;
  for (int c1 = 0; c1 < 8; ++c1) {
    for (int c2 = 0; c2 < 8; ++c2) {
      for (int t = 0; t < tables; ++t) {
        m_predictor = savedPredictor;
        m_stepIndex = savedIndex;
        m_patternState = savedPattern;
        m_leadingCode = savedLeading;
        m_s1 = savedS1;
        m_s2 = savedS2;
        m_c1 = static_cast<uint8_t>(c1);
        m_c2 = static_cast<uint8_t>(c2);
        SelectTable(t);
        uint64_t sum = 0;
        bool beaten = false;
        for (int i = 0; i < n; ++i) {
          m_predictor = Predict(c1, c2, m_s1, m_s2);
          trialCodes[i] = EncodeSample(block[i]);
          trialIndices[i] = static_cast<uint8_t>(m_stepIndex);
          const int64_t error = static_cast<int64_t>(block[i]) - (m_midLevel + m_predictor);
          sum += static_cast<uint64_t>(error * error);
          m_leadingCode = 0;
          // The sum only grows: once it reaches the best, this choice cannot win.
          if (best.c1 >= 0 && sum >= best.sum) {
            beaten = true;
            break;
          }
        }
        if (!beaten) {
          best.sum = sum;
          best.c1 = c1;
          best.c2 = c2;
          best.table = t;
          best.predictor = m_predictor;
          best.index = m_stepIndex;
          best.pattern = m_patternState;
          best.s1 = m_s1;
          best.s2 = m_s2;
          std::copy(trialCodes, trialCodes + n, codes);
          std::copy(trialIndices, trialIndices + n, indices);
        }
      }
    }
  }
  // The members still hold the last trial's state. The winner's is put back, because the next
  // block continues from it and the header is made from these weights and this table.
  m_c1 = static_cast<uint8_t>(best.c1);
  m_c2 = static_cast<uint8_t>(best.c2);
  SelectTable(best.table);
  m_predictor = best.predictor;
  m_stepIndex = best.index;
  m_patternState = best.pattern;
  m_s1 = best.s1;
  m_s2 = best.s2;
  m_leadingCode = 0;
}
