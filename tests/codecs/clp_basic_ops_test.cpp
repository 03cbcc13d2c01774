// The CLP vocoder's saturating arithmetic, its two printed diagnostics, and
// its tables: those given by a formula are generated and must match the
// values the chip tools print.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codecs/clp_basic_ops.h"
#include "codecs/clp_tables.h"

namespace {

using namespace clp;

// Results are widened to int64_t so that 16-bit and 32-bit operations can share one table.
struct S_OpCase {
  const char* name;
  std::function<int64_t()> op;
  int64_t expected;
  // The flag's exact state after the call, checked both ways: Abs(-32768) is held to 32767 and
  // must still leave it clear.
  bool overflow;
};

// The 32-bit sums, shifts and products come out even: the top value is 0x7FFFFFFE, and LShr(0x13,
// 1) turns 9 into 8. So LAdd(0x7FFFFF00, 0xFE) just fits, while adding 0x100 saturates. The
// negative end stops at INT32_MIN itself. Right shifts round down: -5 by 1 is -3.
TEST(ClpBasicOps, SaturatingArithmetic) {
  const S_OpCase cases[] = {
      {"add", [] { return Add(20000, 10000); }, 30000, false},
      {"add saturates", [] { return Add(20000, 20000); }, 32767, true},
      {"sub saturates", [] { return Sub(-20000, 20000); }, -32768, true},
      {"L_add saturates below 0x7FFFFFFF", [] { return LAdd(0x7FFFFF00, 0x100); }, 0x7FFFFFFE, true},
      {"L_add at the top", [] { return LAdd(0x7FFFFF00, 0xFE); }, 0x7FFFFFFE, false},
      {"L_sub saturates", [] { return LSub(INT32_MIN, 1); }, INT32_MIN, true},
      {"L_shl", [] { return LShl(0x1234, 4); }, 0x12340, false},
      {"L_shl saturates", [] { return LShl(0x40000000, 1); }, 0x7FFFFFFE, true},
      {"L_shl saturates negative", [] { return LShl(-0x40000001, 1); }, INT32_MIN, true},
      {"L_shr clears the lowest bit", [] { return LShr(0x13, 1); }, 0x8, false},
      {"L_shl by a negative count", [] { return LShl(-7, -1); }, -4, false},
      {"L_mult doubles", [] { return LMult(3, -4); }, -24, false},
      {"L_mult -1 * -1", [] { return LMult(-32768, -32768); }, 0x7FFFFFFE, true},
      {"mult_r rounds", [] { return MultR(16384, 3); }, 2, false},
      {"mult_r saturates", [] { return MultR(-32768, -32768); }, 32767, true},
      {"shl saturates", [] { return Shl(0x4000, 1); }, 32767, true},
      {"shr", [] { return Shr(-5, 1); }, -3, false},
      {"abs -32768", [] { return Abs(-32768); }, 32767, false},
      {"negate -32768", [] { return Negate(-32768); }, 32767, false},
      {"round", [] { return Round(0x12348000); }, 0x1235, false},
      {"norm_s", [] { return Norm16(0x0100); }, 6, false},
      {"norm_s of -1", [] { return Norm16(-1); }, 15, false},
      {"norm_l", [] { return Norm32(0x00010000); }, 14, false},
      {"norm_l of 0", [] { return Norm32(0); }, 0, false},
      {"leading zeros of 0", [] { return LeadingZeros16(0); }, 16, false},
      {"leading zeros", [] { return LeadingZeros16(0x0337); }, 6, false},
      {"dot product, exact then scaled", [] {
         // 3 * 30000 * 30000 = 2700000000 does not fit in 32 bits, yet its quarter, 675000000,
         // must come out exact. The sum has to be kept wider and shifted before it is clamped.
         const int16_t a[] = {30000, 30000, 30000};
         return DotProduct(a, 1, a, 1, 3, -2);
       }, 675000000, false},
      {"dot product saturates", [] {
         const int16_t a[] = {30000, 30000, 30000};
         return DotProduct(a, 1, a, 1, 3, 1);
       }, 0x7FFFFFFE, true},
      {"dot product with strides", [] {
         // Stride 2 takes 1, 2 and 3 from a and passes over the 100s. The products are not
         // doubled, unlike LMult's.
         const int16_t a[] = {1, 100, 2, 100, 3};
         const int16_t b[] = {4, 5, 6};
         return DotProduct(a, 2, b, 1, 3, 0);
       }, 4 + 10 + 18, false},
      // (numerator / 2^16) / denominator in Q15
      {"divide 1/2", [] { return Divide(0x20000000, 0x4000); }, 16384, false},
      {"divide 1/4", [] { return Divide(0x10000000, 0x4000); }, 8192, false},
      {"divide 3/4", [] { return Divide(0x30000000, 0x4000); }, 24576, false},
      {"divide 1/3 (14 steps)", [] { return Divide(0x15555555, 0x4000); }, 10923, false},
      {"divide of 0", [] { return Divide(0, 0x4000); }, 1, false},
      {"divide above 1", [] { return Divide(0x7FFFFFFE, 0x4000); }, 32767, false},
      {"argmax keeps the first", [] {
         const int16_t v[] = {1, 9, 3, 9, 2};
         return ArgMax(v, 1, 5);
       }, 1, false},
      {"argmin with stride", [] {
         // The four values looked at are 5, -2, -2 and 7. The answer 1 counts strides, not array
         // elements, and the earlier of two equal minima wins.
         const int16_t v[] = {5, 0, -2, 0, -2, 0, 7};
         return ArgMin(v, 2, 4);
       }, 1, false},
  };
  for (const S_OpCase& c : cases) {
    // Rows that saturate stand before rows that must not, so a flag left set would fail the later
    // ones.
    ClearOverflow();
    EXPECT_EQ(c.op(), c.expected) << c.name;
    EXPECT_EQ(Overflow(), c.overflow) << c.name;
  }
}

// The limits differ by one: a left shift prints at a count of 16, a right shift at 17, shown as
// -17. The shift is still carried out. The two bad divisions return the ends of the range, 0 and
// 32767.
TEST(ClpBasicOps, PrintsShiftAndDivisionDiagnostics) {
  struct S_Case {
    std::function<int64_t()> op;
    int64_t expected;
    const char* printed;
  } cases[] = {
      {[] { return LShl(1, 15); }, 0x8000, ""},
      {[] { return LShl(1, 16); }, 0x10000, "Shift Overflow 16\n"},
      {[] { return LShr(0x40000000, 16); }, 0x4000, ""},
      {[] { return LShr(0x40000000, 17); }, 0x2000, "Shift Overflow -17\n"},
      {[] { return Divide(-1, 5); }, 0, "rDiv : Negative Argument\n"},
      {[] { return Divide(5, 0); }, 32767, "rDiv : Zero Denominator\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    // The result is kept until the capture has ended, so that a failed check's message is not
    // captured too.
    const int64_t got = c.op();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, c.expected) << c.printed;
    EXPECT_EQ(out, c.printed);
  }
}

// First and last values as the chip tools print them.
TEST(ClpTables, FormulaTablesMatchThePrintedValues) {
  const S_FormulaTables& t = FormulaTables();
  const std::vector<std::pair<int, int>> window = {{0, 2621}, {1, 2623}, {2, 2628}, {199, 32766},
                                                   {200, 32767}, {201, 32741}, {202, 32664}, {239, 970}};
  for (auto [n, v] : window) EXPECT_EQ(t.analysisWindow[n], v) << "window " << n;
  // Entry k is cos(pi * k / 64) in Q15: k = 1 gives 32728.5, stored as 32729. Plus one does not
  // fit in 16 bits, so entry 0 is 32767, while entry 64 reaches -32768.
  const std::vector<std::pair<int, int>> cosine = {{0, 32767}, {1, 32729}, {2, 32610}, {3, 32413},
                                                   {32, 0}, {63, -32729}, {64, -32768}};
  for (auto [k, v] : cosine) EXPECT_EQ(t.cosine[k], v) << "cosine " << k;
  // Each value is 2^20 divided by the cosine step from k to k + 1: 32610 - 32729 = -119 gives
  // -8812. Entry 0 fits a step of -39, taken from 32768; the stored 32767 would give -38 and
  // another slope.
  const std::vector<std::pair<int, int>> slope = {{0, -26887}, {1, -8812}, {2, -5323}, {3, -3813},
                                                  {31, -652}, {32, -652}, {63, -26887}};
  for (auto [k, v] : slope) EXPECT_EQ(t.slope[k], v) << "slope " << k;
  const std::vector<std::pair<int, int>> grid = {{0, 32760}, {1, 32723}, {2, 32588}, {3, 32364},
                                                 {30, 0}, {59, -32723}, {60, -32760}};
  for (auto [k, v] : grid) EXPECT_EQ(t.rootGrid[k], v) << "grid " << k;
  // The window rises monotonically to its peak and then falls.
  for (int n = 1; n <= 200; ++n) EXPECT_GE(t.analysisWindow[n], t.analysisWindow[n - 1]) << n;
  // The fall is strict, as its first step is already 26 (32767 to 32741). The rise ends in steps
  // as small as 1, so equal neighbours are allowed there.
  for (int n = 201; n < kWindowLength; ++n) EXPECT_LT(t.analysisWindow[n], t.analysisWindow[n - 1]) << n;
}

// Catches a value lost or added in the long printed lists.
TEST(ClpTables, PrintedTablesAreComplete) {
  EXPECT_EQ(kFractionFilter[0], 58);
  EXPECT_EQ(kFractionFilter[15], 27071);
  EXPECT_EQ(kFractionFilter[kFractionTaps - 1], -49);
  int taps = 0;
  for (int16_t v : kFractionFilter) taps += v;
  // The sum is 1.0 in Q15. End taps such as 58 and -49 lie within the tolerance, so losing one
  // would not show here; they are pinned separately above.
  EXPECT_NEAR(taps, 32768, 64);  // a unit-gain interpolator
  EXPECT_EQ(kFractionDecision[0] + kFractionDecision[1] + kFractionDecision[2], 32768);
  EXPECT_EQ(kPitchGain[31], 22887);
  EXPECT_EQ(kPulseGain[63], 8192);
  for (int i = 1; i < kPitchGains; ++i) EXPECT_GT(kPitchGain[i], kPitchGain[i - 1]);
  for (int i = 1; i < kPulseGains; ++i) EXPECT_GT(kPulseGain[i], kPulseGain[i - 1]);
  const uint8_t last[4] = {9, 37, 48, 57};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(kPulsePositions[63][j], last[j]);
  // A position is an index into a 64-sample subframe, a third of the 192-sample frame.
  for (const auto& set : kPulsePositions)
    for (uint8_t p : set) EXPECT_LT(p, 64);
  for (int i = 1; i < kOrder; ++i) EXPECT_GT(kLsfMean[i], kLsfMean[i - 1]);
}

}  // namespace
