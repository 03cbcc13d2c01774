/*
 * Codes and decodes ADPCM blocks whose predictions come from the last two reconstructed samples.
 * When encoding, EncodeBlockBestTable tries every coefficient pair with one or all four index
 * tables, by the vector search or by one Trial after another, and keeps the winner's codes and end
 * state for MakeBlockHeader to store the pair. When decoding, ReadBlockHeaderByte has to set the
 * pair before ReconstructSample uses it. Both directions share Predict and the history, so they
 * agree only when they start from the same history and step index.
 */
#include "codecs/enhanced_adpcm2_codec.h"

#include <algorithm>
#include <typeinfo>

C_EnhancedADPCM2Codec::C_EnhancedADPCM2Codec(int sampleBits, int adaptiveLimit, int allTables, int keepIndex)
    : C_EnhancedADPCMCodec(sampleBits, adaptiveLimit, allTables), m_keepIndex(keepIndex) {
  m_bytesPerBlock = 66;
  m_headerBytes = 2;
  m_bytesPerGroup = m_blocksPerGroup * m_bytesPerBlock + 2;
  // The table count has to match the one in EncodeBlockBestTable, because both sides number a
  // combination as (c1 * 8 + c2) * tables + table.
  m_search = std::make_unique<C_EnhancedADPCM2Search>(m_sampleBits, m_stepTable, kIndexTables, m_allTables ? 4 : 1);
}

C_EnhancedADPCM2Codec::~C_EnhancedADPCM2Codec() = default;

// Codes 0..7 stand for -8..6 sixteenths in steps of 2, as sign and magnitude: code 1 gives -6,
// stored as 0x86, and code 7 gives 6, stored as 0x06.
uint8_t C_EnhancedADPCM2Codec::SecondCoefficientByte(int c2) {
  const int v = 2 * (c2 & 7) - 8;
  return static_cast<uint8_t>(v < 0 ? 0x80 | -v : v);
}

void C_EnhancedADPCM2Codec::Init(int count, int mode) {
  // Saved first, because the base call may overwrite the index that the keep flag has to preserve.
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

// Each set coefficient bit adds its own shifted copy, and each shift rounds down by itself: s1 = 7
// with 14/16 gives 3 + 1 + 0 = 4, not 6. The vector lanes add the same terms, so a single
// multiplication here would make the two searches disagree and change decoded samples.
int C_EnhancedADPCM2Codec::Predict(int c1, int c2, int s1, int s2) const {
  const int a1 = FirstCoefficient(c1);
  const uint8_t a2 = SecondCoefficientByte(c2);
  int a = (a1 & 16) ? s1 : 0;
  for (int k = 1; k <= 4; ++k)
    if (a1 & (16 >> k)) a += s1 >> k;
  int e = 0;
  for (int k = 1; k <= 4; ++k)
    if (a2 & (16 >> k)) e += s2 >> k;
  const int prediction = (a2 & 0x80) ? a - e : a + e;
  return std::clamp(prediction, m_minSigned, m_maxSigned);
}

// The predictor passed in is ignored: the prediction is made from the history, which then moves on
// by one sample. Calls therefore have to come once per sample and in order.
int C_EnhancedADPCM2Codec::ReconstructSample(int /*predictor*/, uint8_t code, uint16_t* stepIndex) {
  const int p = Predict(m_c1, m_c2, m_s1, m_s2);
  const int value = C_EnhancedADPCMCodec::ReconstructSample(p, code, stepIndex);
  m_s2 = m_s1;
  m_s1 = static_cast<int16_t>(value);
  return value;
}

void C_EnhancedADPCM2Codec::MakeBlockHeader(uint8_t* header) {
  C_EnhancedADPCMCodec::MakeBlockHeader(header);
  // c1 takes bits 0-2 and c2 bits 3-5: c1 = 2 and c2 = 7 give 2 + 56 = 58.
  header[1] = static_cast<uint8_t>((m_c1 & 7) | ((m_c2 & 7) << 3));
}

void C_EnhancedADPCM2Codec::ReadBlockHeaderByte(const uint8_t* header) {
  C_EnhancedADPCMCodec::ReadBlockHeaderByte(header);
  m_c1 = static_cast<uint8_t>(header[1] & 7);
  m_c2 = static_cast<uint8_t>((header[1] >> 3) & 7);
}

// Trials run on the codec's own members and leave them at their end state, or partway through the
// block when beaten, so the caller has to put the winner's state back.
uint64_t C_EnhancedADPCM2Codec::Trial(const S_TrialStart& start, const uint16_t* block, int n, int c1, int c2,
                                      int table, uint8_t* codes, uint8_t* indices, const uint64_t* bound,
                                      bool* beaten) {
  m_predictor = start.predictor;
  m_stepIndex = start.index;
  m_patternState = start.pattern;
  m_leadingCode = start.leading;
  m_s1 = start.s1;
  m_s2 = start.s2;
  m_c1 = static_cast<uint8_t>(c1);
  m_c2 = static_cast<uint8_t>(c2);
  SelectTable(table);
  uint64_t sum = 0;
  *beaten = false;
  for (int i = 0; i < n; ++i) {
    m_predictor = Predict(c1, c2, m_s1, m_s2);
    codes[i] = EncodeSample(block[i]);
    indices[i] = static_cast<uint8_t>(m_stepIndex);
    // By now m_predictor holds the reconstruction, centred on zero, while block samples are
    // centred on m_midLevel.
    const int64_t error = static_cast<int64_t>(block[i]) - (m_midLevel + m_predictor);
    sum += static_cast<uint64_t>(error * error);
    m_leadingCode = 0;
    // The sum only grows: once it reaches the best, this choice cannot win.
    if (bound && sum >= *bound) {
      *beaten = true;
      break;
    }
  }
  return sum;
}

void C_EnhancedADPCM2Codec::NoteWinner(int combination) {
  int* recent = m_recentWinners;
  const int kept = C_EnhancedADPCM2Search::kHints;
  // Newest first, each once.
  int* found = std::find(recent, recent + kept, combination);
  if (found == recent + kept) found = recent + kept - 1;
  // A listed winner moves to the front and a new one pushes out the last: 7, 3, 9 becomes 9, 7, 3
  // after 9, but 4, 7, 3 after 4.
  std::copy_backward(recent, found, found + 1);
  recent[0] = combination;
}

// The combinations c1 = 0..7 (outer), c2 = 0..7, table (inner): the first
// with the smallest error sum wins, and the codec keeps the state it leaves.
void C_EnhancedADPCM2Codec::EncodeBlockBestTable(const uint16_t* block, uint8_t* codes, uint8_t* indices, int n) {
  if (n <= 0 || n > kMaxBlockCodes) return;
  const int tables = m_allTables ? 4 : 1;
  // The lanes of the vector search follow this class's own steps (the
  // one-at-a-time search below is what the tests hold them to).
  if (m_search->Usable() && typeid(*this) == typeid(C_EnhancedADPCM2Codec)) {
    const C_EnhancedADPCM2Search::S_State from{m_s1, m_s2, m_stepIndex, m_patternState};
    const bool leading = m_leadingCode != 0;
    const int winner = m_search->FindBest(m_vectorLevel, block, n, from, leading, m_limit, m_recentWinners);
    C_EnhancedADPCM2Search::S_State end;
    // FindBest gives only a number, so the block is coded once more for its codes, indices and end
    // state.
    m_search->Code(m_vectorLevel, block, n, from, leading, m_limit, winner, codes, indices, &end);
    // With four tables, winner 93 is table 1 and pair 23, so c1 = 2 and c2 = 7.
    const int c1 = winner / tables / 8, c2 = winner / tables % 8, table = winner % tables;
    m_c1 = static_cast<uint8_t>(c1);
    m_c2 = static_cast<uint8_t>(c2);
    SelectTable(table);
    m_s1 = static_cast<int16_t>(end.s1);
    m_s2 = static_cast<int16_t>(end.s2);
    m_predictor = end.s1;
    m_stepIndex = static_cast<uint16_t>(end.stepIndex);
    m_patternState = static_cast<uint16_t>(end.pattern);
    NoteWinner(winner);
    m_leadingCode = 0;
    return;
  }
  const S_TrialStart start{m_predictor, m_stepIndex, m_patternState, m_leadingCode, m_s1, m_s2};
  bool beaten = false;
  uint8_t trialCodes[kMaxBlockCodes];
  uint8_t trialIndices[kMaxBlockCodes];
  struct {
    uint64_t sum = 0;
    int c1 = -1, c2 = 0, table = 0;
    int32_t predictor = 0;
    uint16_t index = 0, pattern = 0;
    int16_t s1 = 0, s2 = 0;
  } best;
  for (int c1 = 0; c1 < 8; ++c1) {
    for (int c2 = 0; c2 < 8; ++c2) {
      for (int t = 0; t < tables; ++t) {
        // The first combination has no bound and so always sets a best; later ones need a strictly
        // smaller sum.
        const uint64_t sum =
            Trial(start, block, n, c1, c2, t, trialCodes, trialIndices, best.c1 >= 0 ? &best.sum : nullptr, &beaten);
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
  m_c1 = static_cast<uint8_t>(best.c1);
  m_c2 = static_cast<uint8_t>(best.c2);
  SelectTable(best.table);
  m_predictor = best.predictor;
  m_stepIndex = best.index;
  m_patternState = best.pattern;
  m_s1 = best.s1;
  m_s2 = best.s2;
  m_leadingCode = 0;
  NoteWinner((best.c1 * 8 + best.c2) * tables + best.table);
}
