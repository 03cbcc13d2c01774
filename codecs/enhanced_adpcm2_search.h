#pragma once
// The block search of the two-tap ADPCM codec: which of its predictor and
// index-table combinations codes a block with the smallest error. Each
// combination runs in a vector lane of its own with exactly the codec's
// integer steps, so the sums and the winner are the codec's own; a vector
// of combinations drops out as soon as every one of them has passed the
// best sum found so far.
#include <cstdint>
#include <vector>

#include "platform/vector_level.h"

class C_EnhancedADPCM2Search {
 public:
  static constexpr int kMaxCombinations = 256;
  static constexpr int kMaxBlockCodes = 128;
  // Combinations tried first, for a bound (the last blocks' winners).
  static constexpr int kHints = 3;

  // The codec's state before a block's first code.
  struct S_State {
    int s1 = 0, s2 = 0;  // the last two reconstructions
    int stepIndex = 0;
    int pattern = 0;
  };

  // Takes the codec's fixed values. The lanes compute step sizes and index
  // changes with a few operations instead of table look-ups; Usable is
  // false when the tables are not of that form (then the codec searches one
  // combination at a time).
  C_EnhancedADPCM2Search(int sampleBits, const std::vector<int16_t>& stepTable, const int16_t (*indexTables)[8],
                         int tables);

  bool Usable() const { return m_usable; }
  int Combinations() const { return 64 * m_tables; }

  // The combination (c1 x 8 + c2) x tables + table that codes the n samples
  // (1 to kMaxBlockCodes) from `start` with the smallest sum of squared
  // errors, the first one among equal sums. `leading`: the first code is a
  // leading code. The vectors holding the kHints `hints` are tried first
  // (the last blocks' winners give a good bound).
  int FindBest(tn::E_VectorLevel level, const uint16_t* block, int n, const S_State& start, bool leading, int limit,
               const int* hints) const;

  // Codes the block with one combination: its codes, the step index after
  // each and the state it ends in.
  void Code(tn::E_VectorLevel level, const uint16_t* block, int n, const S_State& start, bool leading, int limit,
                int combination, uint8_t* codes, uint8_t* indices, S_State* end) const;

  // What the lanes need, per combination and for the codec.
  struct S_Lanes {
    std::vector<int32_t> full, m4, m2;  // first coefficient: s1 (else s1 / 2), s1 / 4, s1 / 8
    std::vector<int32_t> n8, n4, n2;    // second coefficient's magnitude: s2 / 2, s2 / 4, s2 / 8
    std::vector<int32_t> negative;      // second coefficient below zero
    std::vector<int32_t> small;         // index change for magnitudes 0..3
    std::vector<int32_t> big, big2, big1;  // for 4..7: big, + big2 for bit 1, + big1 for bit 0
    int mid = 0, minSigned = 0, maxSigned = 0;
    int stepBias = 0, stepDown = 0;  // step[i] = (8 + i % 8) << (i / 8 + stepBias / 8) >> stepDown
    int leadingShift = 0;            // a leading code's value is a multiple of 2^leadingShift
    int lastIndex = 0;
  };

 private:
  bool m_usable = false;
  int m_tables;
  S_Lanes m_lanes;
};
