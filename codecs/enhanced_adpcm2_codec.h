#pragma once
#include <memory>

#include "codecs/enhanced_adpcm2_search.h"
#include "codecs/enhanced_adpcm_codec.h"
#include "platform/vector_level.h"

// The enhanced ADPCM layout with two header bytes per block: the second
// selects a two-tap predictor, s1 * a1 + s2 * a2 over the last two
// reconstructions, with a1 in 0.5..1.375 and a2 in -0.5..0.375 (sixteenths).
// With the keep-index flag the step index and the two reconstructions survive
// Init and ResetState, so a format class can carry them from one run to the
// next (SetHistory before each encode and decode).
class C_EnhancedADPCM2Codec : public C_EnhancedADPCMCodec {
 public:
  C_EnhancedADPCM2Codec(int sampleBits, int adaptiveLimit, int allTables, int keepIndex);
  ~C_EnhancedADPCM2Codec() override;

  void Init(int count, int mode) override;
  void ResetState() override;
  int ReconstructSample(int predictor, uint8_t code, uint16_t* stepIndex) override;
  void EncodeBlockBestTable(const uint16_t* block, uint8_t* codes, uint8_t* indices, int n) override;
  void MakeBlockHeader(uint8_t* header) override;
  void ReadBlockHeaderByte(const uint8_t* header) override;

  int Predict(int c1, int c2, int s1, int s2) const;

  void SetHistory(int16_t s1, int16_t s2, uint16_t stepIndex);
  int16_t GetHistory1() const { return m_s1; }
  int16_t GetHistory2() const { return m_s2; }
  int GetCoefficient1() const { return m_c1; }
  int GetCoefficient2() const { return m_c2; }

  // The vector width of the block search: the widest this processor runs,
  // or a narrower one (tests compare them; all choose the same).
  void SetVectorLevel(tn::E_VectorLevel level) { m_vectorLevel = tn::UsableVectorLevel(level); }

  // First coefficient by code, in sixteenths.
  static constexpr int FirstCoefficient(int c1) { return 8 + 2 * (c1 & 7); }
  // Second coefficient by code as stored: bit 7 the sign, the low four bits the magnitude in sixteenths.
  static uint8_t SecondCoefficientByte(int c2);

 private:
  // The codec's state before a block, which every trial starts from.
  struct S_TrialStart {
    int32_t predictor;
    uint16_t index, pattern;
    int32_t leading;
    int16_t s1, s2;
  };
  // Codes the block with one combination from `start`, as the search does,
  // and returns its error sum; stops early (*beaten) once the sum reaches
  // `bound` when one is given.
  uint64_t Trial(const S_TrialStart& start, const uint16_t* block, int n, int c1, int c2, int table, uint8_t* codes,
                 uint8_t* indices, const uint64_t* bound, bool* beaten);

  void NoteWinner(int combination);

  int32_t m_keepIndex;
  int16_t m_s1 = 0;
  int16_t m_s2 = 0;
  uint8_t m_c1 = 0;
  uint8_t m_c2 = 0;
  std::unique_ptr<C_EnhancedADPCM2Search> m_search;
  tn::E_VectorLevel m_vectorLevel = tn::BestVectorLevel();
  // The last blocks' winning combinations, the newest first: good first
  // bounds for the next block.
  int m_recentWinners[C_EnhancedADPCM2Search::kHints] = {};
};
