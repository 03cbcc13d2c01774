#include "codecs/enhanced_adpcm2_search.h"

#include <algorithm>
#include <cstring>

#include "codecs/enhanced_adpcm2_codec.h"

// The lane helpers take and return wide vectors; they are always inlined
// into functions built for those vectors, so how such a vector would be
// passed between functions never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef C_EnhancedADPCM2Search::S_Lanes S_Lanes;
typedef C_EnhancedADPCM2Search::S_State S_State;

// W lanes of 32 bits, and the same bytes as W / 2 lanes of 64 bits.
template <int W>
struct S_Vec {
  typedef int32_t I __attribute__((vector_size(4 * W)));
  typedef uint32_t U __attribute__((vector_size(4 * W)));
  typedef int64_t L __attribute__((vector_size(4 * W)));
  typedef uint64_t UL __attribute__((vector_size(4 * W)));
};

template <class V>
TN_LANES_INLINE V Splat(int32_t x) {
  V v;
  for (size_t i = 0; i < sizeof v / sizeof v[0]; ++i) v[i] = x;
  return v;
}

template <class V>
TN_LANES_INLINE V LoadLanes(const std::vector<int32_t>& from, int at) {
  V v;
  std::memcpy(&v, from.data() + at, sizeof v);
  return v;
}

// -1 where a > b, else 0. The widest vectors get it as arithmetic (a
// difference that fits in 32 bits, shifted): GCC turns comparisons of them
// into one lane at a time.
template <int W>
TN_LANES_INLINE typename S_Vec<W>::I Greater(const typename S_Vec<W>::I& a, const typename S_Vec<W>::I& b) {
  if constexpr (W >= 16) return (b - a) >> 31;
  else return a > b;
}

// One vector of combinations, lane by lane: their coefficients and the
// codec's state for each.
template <int W>
struct S_Trial {
  typedef typename S_Vec<W>::I I;
  typedef typename S_Vec<W>::L L;
  I full, m4, m2, n8, n4, n2, negative;
  // s1, s2 / 2, s2 / 4, s2 / 8 (the shifts of the previous s1), the step
  // index (plus the step bias), the pattern state as two bit masks, and the
  // error sums of the even and the odd lanes (64 bits each).
  I s1, h1, h2, h3, index, pattern0, pattern1;
  L sumEven, sumOdd;
};

// What every vector shares.
template <int W>
struct S_Shared {
  typedef typename S_Vec<W>::I I;
  I lo, hi, firstIndex, lastIndex, low32Mask;
  // The index tables of the lanes: the same in every vector (the table is
  // the innermost part of a combination's number).
  I small, big, big2, big1;
  int stepDown, leadingShift;
};

template <int W>
TN_LANES_INLINE void Share(S_Shared<W>* k, const S_Lanes& lanes, int limit) {
  typedef typename S_Vec<W>::I I;
  k->lo = Splat<I>(lanes.minSigned);
  k->hi = Splat<I>(lanes.maxSigned);
  k->firstIndex = Splat<I>(lanes.stepBias);
  k->lastIndex = Splat<I>(std::min(lanes.lastIndex, limit) + lanes.stepBias);
  k->low32Mask = Splat<I>(0);
  for (int i = 0; i < W; i += 2) k->low32Mask[i] = -1;  // the low half of every 64-bit lane
  k->small = LoadLanes<I>(lanes.small, 0);
  k->big = LoadLanes<I>(lanes.big, 0);
  k->big2 = LoadLanes<I>(lanes.big2, 0);
  k->big1 = LoadLanes<I>(lanes.big1, 0);
  k->stepDown = lanes.stepDown;
  k->leadingShift = lanes.leadingShift;
}

// The W combinations of vector v from the start state.
template <int W>
TN_LANES_INLINE void Begin(S_Trial<W>* t, const S_Lanes& lanes, int v, const S_State& start) {
  typedef typename S_Vec<W>::I I;
  typedef typename S_Vec<W>::L L;
  const int at = v * W;
  t->full = LoadLanes<I>(lanes.full, at);
  t->m4 = LoadLanes<I>(lanes.m4, at);
  t->m2 = LoadLanes<I>(lanes.m2, at);
  t->n8 = LoadLanes<I>(lanes.n8, at);
  t->n4 = LoadLanes<I>(lanes.n4, at);
  t->n2 = LoadLanes<I>(lanes.n2, at);
  t->negative = LoadLanes<I>(lanes.negative, at);
  t->s1 = Splat<I>(start.s1);
  t->h1 = Splat<I>(start.s2 >> 1);
  t->h2 = Splat<I>(start.s2 >> 2);
  t->h3 = Splat<I>(start.s2 >> 3);
  t->index = Splat<I>(start.stepIndex + lanes.stepBias);
  t->pattern0 = Splat<I>(start.pattern & 1 ? -1 : 0);
  t->pattern1 = Splat<I>(start.pattern & 2 ? -1 : 0);
  t->sumEven = Splat<L>(0);
  t->sumOdd = Splat<L>(0);
}

// One code of every lane: the codec's Predict, QuantizeDifference, pattern
// rule, ReconstructSample (with the leading-code coarsening when asked) and
// index update, then the squared error. With kRecord the codes go to *code.
template <int W, bool kLeading, bool kRecord>
TN_LANES_INLINE void Step(S_Trial<W>& z, const S_Shared<W>& k, const typename S_Vec<W>::I& x,
                          typename S_Vec<W>::I* code) {
  typedef typename S_Vec<W>::I I;
  typedef typename S_Vec<W>::U U;
  typedef typename S_Vec<W>::L L;
  typedef typename S_Vec<W>::UL UL;
  // Predict: the first coefficient's terms are s1 (or s1 / 2), s1 / 4 and
  // s1 / 8, the second's s2 / 2, s2 / 4 and s2 / 8, each shifted on its own.
  const I t1 = z.s1 >> 1, t2 = z.s1 >> 2, t3 = z.s1 >> 3;
  const I a = (z.full ? z.s1 : t1) + (t2 & z.m4) + (t3 & z.m2);
  I e = (z.h1 & z.n8) + (z.h2 & z.n4) + (z.h3 & z.n2);
  e = (e ^ z.negative) - z.negative;
  I p = a + e;
  p = p < k.lo ? k.lo : p;
  p = p > k.hi ? k.hi : p;
  // QuantizeDifference against step[index].
  const I d = x - p;
  I sign = d >> 31;
  I rest = (d ^ sign) - sign;
  const I s = (((z.index & 7) | 8) << (z.index >> 3)) >> k.stepDown;
  const I s2 = s >> 1, s4 = s >> 2, s8 = s >> 3;
  const I q2 = Greater<W>(rest, s);
  const I v2 = s & q2;
  rest -= v2;
  const I q1 = Greater<W>(rest, s2);
  const I v1 = s2 & q1;
  rest -= v1;
  const I q0 = Greater<W>(rest, s4);
  // The pattern rule: after all-ones, zero, all-ones (state 3) a zero code
  // becomes the sign bit alone.
  const I nonZero = sign | q2 | q1 | q0;
  const I allOnes = sign & q2 & q1 & q0;
  const I forced = ~nonZero & z.pattern0 & z.pattern1;
  sign |= forced;
  if (kRecord) *code = (sign & 8) | (q2 & 4) | (q1 & 2) | (q0 & 1);
  // ReconstructSample: the set bits' steps and the half step left.
  I v = v2 + v1 + (s4 & q0) + s8;
  v = (v ^ sign) - sign;
  I value = p + v;
  value = value < k.lo ? k.lo : value;
  value = value > k.hi ? k.hi : value;
  if (kLeading) {
    // Toward zero to a multiple of 2^shift.
    const I unit = Splat<I>((1 << k.leadingShift) - 1);
    value = ((value + ((value >> 31) & unit)) >> k.leadingShift) << k.leadingShift;
  }
  const I change = q2 ? k.big + (q1 & k.big2) + (q0 & k.big1) : k.small;
  I index = z.index + change;
  index = index < k.firstIndex ? k.firstIndex : index;
  index = index > k.lastIndex ? k.lastIndex : index;
  // Pattern state: all-ones in state 0 or 2 advances it (to 1 or 3), zero
  // in state 1 gives 2 (a forced code is not zero), anything else 0.
  const I advance = allOnes & ~z.pattern0;
  z.pattern1 = (advance & z.pattern1) | (~nonZero & z.pattern0 & ~z.pattern1);
  z.pattern0 = advance;
  z.index = index;
  z.h1 = t1;
  z.h2 = t2;
  z.h3 = t3;
  z.s1 = value;
  // The error against the reconstruction, squared: below 2^32, so exact in
  // 32 unsigned bits, then summed in 64.
  const U error = (U)(x - value);
  const UL square = (UL)(error * error);
  z.sumEven += (L)(square & (UL)k.low32Mask);
  z.sumOdd += (L)(square >> 32);
}

template <int W>
TN_LANES_INLINE int64_t SumOf(const S_Trial<W>& t, int lane) {
  return lane & 1 ? t.sumOdd[lane / 2] : t.sumEven[lane / 2];
}

// True when every lane's sum is above its bound: then the lanes' bound
// less their sum is negative everywhere, and so is the AND of them all.
template <int W>
TN_LANES_INLINE bool AllBeaten(const S_Trial<W>& z, const typename S_Vec<W>::L& boundEven,
                               const typename S_Vec<W>::L& boundOdd) {
  typedef typename S_Vec<W>::L L;
  const L margin = (boundEven - z.sumEven) & (boundOdd - z.sumOdd);
  int64_t all = margin[0];
  for (int i = 1; i < W / 2; ++i) all &= margin[i];
  return all < 0;
}

// Lanes at or below their bound compete: the first smallest sum wins.
template <int W>
TN_LANES_INLINE void Finish(const S_Trial<W>& t, int v, int64_t* best, int* bestIndex) {
  for (int lane = 0; lane < W; ++lane) {
    const int c = v * W + lane;
    const int64_t sum = SumOf<W>(t, lane);
    if (sum < *best || (sum == *best && c < *bestIndex)) {
      *best = sum;
      *bestIndex = c;
    }
  }
}

struct S_Job {
  const S_Lanes* lanes;
  int combinations;
  const uint16_t* block;
  int n;
  S_State start;
  bool leading;
  int limit;
  const int* hints = nullptr;  // for the search
  int combination = -1;  // for coding one combination (not a search)
  uint8_t* codes = nullptr;
  uint8_t* indices = nullptr;
  S_State end = {};
  int best = 0;
};

// A vector of combinations in the search: its lanes, their bounds and its
// number.
template <int W>
struct S_Racer {
  S_Trial<W> z;
  typename S_Vec<W>::L boundEven, boundOdd;
  int vector;
};

// Steps the vectors through the block side by side; with `prune`, every
// fourth code drops the vectors whose lanes are all beaten (the last one
// takes the place of a dropped one). Returns how many are left.
template <int W>
TN_LANES_INLINE int RunVectors(S_Racer<W>* r, int count, bool prune, const S_Shared<W>& k, const S_Job& job,
                               bool leading) {
  typedef typename S_Vec<W>::I I;
  for (int i = 0; i < job.n && count > 0; ++i) {
    const I x = Splat<I>(job.block[i] - job.lanes->mid);
    if (i == 0 && leading) {
      for (int a = 0; a < count; ++a) Step<W, true, false>(r[a].z, k, x, nullptr);
    } else {
      for (int a = 0; a < count; ++a) Step<W, false, false>(r[a].z, k, x, nullptr);
    }
    if (prune && (i & 3) == 3) {
      for (int a = 0; a < count;) {
        if (AllBeaten<W>(r[a].z, r[a].boundEven, r[a].boundOdd)) r[a] = r[--count];
        else ++a;
      }
    }
  }
  return count;
}

// First the vectors holding the hints, side by side (their chains of
// dependent steps leave the processor room for that): their best sum
// bounds the others. Then all the others sample by sample, each vector
// dropped as soon as all its lanes are beaten. A lane's bound is that best
// sum, less one for combinations after the best one (an equal sum does not
// replace an earlier combination).
template <int W>
TN_LANES_INLINE int Search(const S_Job& job) {
  const S_Lanes& lanes = *job.lanes;
  S_Shared<W> k;
  Share<W>(&k, lanes, job.limit);
  const bool leading = job.leading && lanes.leadingShift > 0;
  const int vectors = job.combinations / W;

  constexpr int kMaxVectors = C_EnhancedADPCM2Search::kMaxCombinations / W;
  S_Racer<W> r[kMaxVectors];
  bool seeded[kMaxVectors] = {};
  int count = 0;
  for (int h = 0; h < C_EnhancedADPCM2Search::kHints; ++h) {
    const int v = std::clamp(job.hints[h], 0, job.combinations - 1) / W;
    if (seeded[v]) continue;
    seeded[v] = true;
    Begin<W>(&r[count].z, lanes, v, job.start);
    r[count++].vector = v;
  }
  RunVectors<W>(r, count, false, k, job, leading);
  int64_t best = INT64_MAX;
  int bestIndex = job.combinations;
  for (int a = 0; a < count; ++a) Finish<W>(r[a].z, r[a].vector, &best, &bestIndex);

  count = 0;
  for (int v = 0; v < vectors; ++v) {
    if (seeded[v]) continue;
    S_Racer<W>& racer = r[count++];
    Begin<W>(&racer.z, lanes, v, job.start);
    racer.vector = v;
    for (int i = 0; i < W / 2; ++i) {
      const int even = v * W + 2 * i, odd = even + 1;
      racer.boundEven[i] = best - (even > bestIndex ? 1 : 0);
      racer.boundOdd[i] = best - (odd > bestIndex ? 1 : 0);
    }
  }
  count = RunVectors<W>(r, count, true, k, job, leading);
  for (int a = 0; a < count; ++a) Finish<W>(r[a].z, r[a].vector, &best, &bestIndex);
  return bestIndex;
}

// The block with one combination (its vector, one lane read out).
template <int W>
TN_LANES_INLINE void CodeOne(S_Job& job) {
  typedef typename S_Vec<W>::I I;
  const S_Lanes& lanes = *job.lanes;
  S_Shared<W> k;
  Share<W>(&k, lanes, job.limit);
  const bool leading = job.leading && lanes.leadingShift > 0;
  const int lane = job.combination % W;
  S_Trial<W> z;
  Begin<W>(&z, lanes, job.combination / W, job.start);
  int previous = job.start.s1;
  for (int i = 0; i < job.n; ++i) {
    const I x = Splat<I>(job.block[i] - lanes.mid);
    previous = z.s1[lane];
    I code;
    if (i == 0 && leading) Step<W, true, true>(z, k, x, &code);
    else Step<W, false, true>(z, k, x, &code);
    job.codes[i] = static_cast<uint8_t>(code[lane]);
    job.indices[i] = static_cast<uint8_t>(z.index[lane] - lanes.stepBias);
  }
  job.end.s1 = z.s1[lane];
  job.end.s2 = previous;
  job.end.stepIndex = z.index[lane] - lanes.stepBias;
  job.end.pattern = (z.pattern0[lane] & 1) | (z.pattern1[lane] & 2);
}

template <int W>
TN_LANES_INLINE void Run(S_Job& job) {
  if (job.combination >= 0) CodeOne<W>(job);
  else job.best = Search<W>(job);
}

void RunBaseline(S_Job& job) { Run<4>(job); }

#if defined(__x86_64__) || defined(__i386__)
#define TN_HAVE_WIDE_SEARCH 1
__attribute__((target("avx2"))) void RunAvx2(S_Job& job) { Run<8>(job); }
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void RunAvx512(S_Job& job) { Run<16>(job); }
#endif

void Run(tn::E_VectorLevel level, S_Job& job) {
#ifdef TN_HAVE_WIDE_SEARCH
  if (level == tn::kVectorAvx512) return RunAvx512(job);
  if (level == tn::kVectorAvx2) return RunAvx2(job);
#endif
  (void)level;
  RunBaseline(job);
}

}  // namespace

C_EnhancedADPCM2Search::C_EnhancedADPCM2Search(int sampleBits, const std::vector<int16_t>& stepTable,
                                               const int16_t (*indexTables)[8], int tables)
    : m_tables(tables == 4 ? 4 : 1) {
  const int bits = std::clamp(sampleBits, 4, 16);
  S_Lanes& l = m_lanes;
  l.mid = 1 << (bits - 1);
  l.minSigned = -l.mid;
  l.maxSigned = l.mid - 1;
  l.stepBias = 8 * std::max(bits - 12, 0);
  l.stepDown = std::max(12 - bits, 0);
  l.leadingShift = bits > 10 ? bits - 10 : 0;
  l.lastIndex = static_cast<int>(stepTable.size()) - 1;

  // Step sizes: 2^k (8 + j) for index 8k + j, shifted to the resolution.
  bool usable = !stepTable.empty() && stepTable.size() <= 64;
  for (size_t i = 0; usable && i < stepTable.size(); ++i) {
    const int biased = static_cast<int>(i) + l.stepBias;
    usable = ((((biased & 7) | 8) << (biased >> 3)) >> l.stepDown) == stepTable[i];
  }
  // Index changes: one value for magnitudes 0..3, for 4..7 a base plus one
  // amount per magnitude bit.
  for (int t = 0; usable && t < m_tables; ++t) {
    const int16_t* c = indexTables[t];
    usable = c[1] == c[0] && c[2] == c[0] && c[3] == c[0] && c[7] == c[4] + (c[5] - c[4]) + (c[6] - c[4]);
  }
  // Coefficients: the first has its 1 or its 1/2 bit and no 1/16 bit, the
  // second no 1/16 bit.
  for (int c = 0; usable && c < 8; ++c) {
    const int a1 = C_EnhancedADPCM2Codec::FirstCoefficient(c);
    const int a2 = C_EnhancedADPCM2Codec::SecondCoefficientByte(c);
    usable = ((a1 & 16) != 0) != ((a1 & 8) != 0) && (a1 & ~30) == 0 && (a2 & 0x71) == 0;
  }
  m_usable = usable;
  if (!usable) return;

  const size_t count = static_cast<size_t>(Combinations());
  for (auto* v : {&l.full, &l.m4, &l.m2, &l.n8, &l.n4, &l.n2, &l.negative, &l.small, &l.big, &l.big2, &l.big1})
    v->resize(count);
  auto mask = [](int bit) { return bit ? -1 : 0; };
  for (size_t c = 0; c < count; ++c) {
    const int t = static_cast<int>(c) % m_tables;
    const int c2 = static_cast<int>(c) / m_tables % 8;
    const int c1 = static_cast<int>(c) / m_tables / 8;
    const int a1 = C_EnhancedADPCM2Codec::FirstCoefficient(c1);
    const int a2 = C_EnhancedADPCM2Codec::SecondCoefficientByte(c2);
    const int16_t* table = indexTables[t];
    l.full[c] = mask(a1 & 16);
    l.m4[c] = mask(a1 & 4);
    l.m2[c] = mask(a1 & 2);
    l.n8[c] = mask(a2 & 8);
    l.n4[c] = mask(a2 & 4);
    l.n2[c] = mask(a2 & 2);
    l.negative[c] = mask(a2 & 0x80);
    l.small[c] = table[0];
    l.big[c] = table[4];
    l.big2[c] = table[6] - table[4];
    l.big1[c] = table[5] - table[4];
  }
}

int C_EnhancedADPCM2Search::FindBest(tn::E_VectorLevel level, const uint16_t* block, int n, const S_State& start,
                                     bool leading, int limit, const int* hints) const {
  S_Job job{&m_lanes, Combinations(), block, n, start, leading, limit};
  job.hints = hints;
  Run(level, job);
  return job.best;
}

void C_EnhancedADPCM2Search::Code(tn::E_VectorLevel level, const uint16_t* block, int n, const S_State& start,
                                  bool leading, int limit, int combination, uint8_t* codes, uint8_t* indices,
                                  S_State* end) const {
  S_Job job{&m_lanes, Combinations(), block, n, start, leading, limit};
  job.combination = combination;
  job.codes = codes;
  job.indices = indices;
  Run(level, job);
  *end = job.end;
}
