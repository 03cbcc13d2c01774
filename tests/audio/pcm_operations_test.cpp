/*
 * Checks the operations that rewrite or measure whole sounds: format conversion, channel changes,
 * silence detection, gain, normalising and DC offset removal. Each test builds a sound from values
 * or stored patterns, runs one or more operations, and compares the result with a table or with a
 * rule worked out again here in 64-bit integers or doubles. Rounding toward zero and limiting to
 * the valid range recur throughout, so expected values depend on both. Refused calls are tested
 * beside accepted ones, because a refusal must leave the samples and the silence list as they
 * were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/wav_data.h"
#include "pcm_test_util.h"

using audio_test::Format;
using audio_test::FromRaw;
using audio_test::FromValues;
using audio_test::Holder;
using audio_test::ReadRaws;
using audio_test::ReadValues;
using audio_test::RecordingProgress;

namespace {

constexpr Format k16s{16, 16, 1};
constexpr Format k12u{12, 16, 0};
constexpr Format k8u{8, 8, 0};

// A sine rounded to whole sample values, with the period given in frames. The offset shifts the
// whole wave, which gives the DC tests a known mean.
std::vector<int64_t> Tone(size_t frames, double amplitude, double period, double offset = 0.0) {
  std::vector<int64_t> v(frames);
  for (size_t i = 0; i < frames; ++i) {
    v[i] = static_cast<int64_t>(std::lround(offset + amplitude * std::sin(2.0 * M_PI * static_cast<double>(i) / period)));
  }
  return v;
}

// The loop runs over left's length, so right must be at least as long.
std::vector<int64_t> Interleave(const std::vector<int64_t>& left, const std::vector<int64_t>& right) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < left.size(); ++i) {
    out.push_back(left[i]);
    out.push_back(right[i]);
  }
  return out;
}

// Turns a list into pairs of first and last frame, both inclusive. A null list gives an empty
// result, so a refused detection and one that finds nothing look alike here; tests that care
// compare the pointer itself.
std::vector<std::pair<uint32_t, uint32_t>> Segments(I_SilenceList* list) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (int i = 0; list && i < list->GetCount(); ++i) out.emplace_back(list->GetAt(i)->GetStart(), list->GetAt(i)->GetEnd());
  return out;
}

// For 16 bits the limits are -32768 and 32767. Working in 64 bits lets callers pass products and
// differences that have already left the sample range.
int64_t Clamp(int64_t v, unsigned bits) {
  const int64_t hi = (int64_t{1} << (bits - 1)) - 1;
  const int64_t lo = -(int64_t{1} << (bits - 1));
  return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

TEST(PcmConversion, SampleValuesAtTheLimits) {
  struct Case {
    Format from;
    uint32_t raw;
    Format to;
    uint32_t expected;
  };
  const Format k32s{32, 32, 1};
  // Narrowing divides by a power of two and widening multiplies: -17 / 16 gives -1, stored as
  // 0x0800 - 1, and 2047 * 16 gives 0x7FF0, not 0x7FFF. An unsigned target then adds half its
  // scale, so 100 in 24 bits becomes 0x800000 + 25600.
  const Case cases[] = {
      // 16 signed to the chips' 12-in-16 unsigned form: truncation toward zero.
      {k16s, 0x7FFF, k12u, 0x0FFF},
      {k16s, 0x8000, k12u, 0x0000},
      {k16s, static_cast<uint16_t>(-17), k12u, 0x0800 - 1},
      {k16s, 0xFFFF, k12u, 0x0800},  // -1 becomes 0
      {k16s, 0x0010, k12u, 0x0801},
      {k16s, 0x000F, k12u, 0x0800},
      // and back
      {k12u, 0x0FFF, k16s, 0x7FF0},
      {k12u, 0x0000, k16s, 0x8000},
      {k12u, 0x0800, k16s, 0x0000},
      {k12u, 0x07FF, k16s, 0xFFF0},
      // 8-bit offset containers
      {k8u, 0xFF, k16s, 0x7F00},
      {k8u, 0x00, k16s, 0x8000},
      {k8u, 0x80, k12u, 0x0800},
      {k16s, 0x8000, k8u, 0x00},
      {k16s, 0x7FFF, k8u, 0xFF},
      {k16s, static_cast<uint16_t>(-255), k8u, 0x80},
      {k16s, static_cast<uint16_t>(-256), k8u, 0x7F},
      // 32-bit containers, including the full 32-bit range
      {k16s, 0x8000, k32s, 0x80000000u},
      {k16s, 0x7FFF, k32s, 0x7FFF0000u},
      {k32s, 0x80000000u, k16s, 0x8000},
      {k32s, 0x7FFFFFFFu, k16s, 0x7FFF},
      {k8u, 0x00, k32s, 0x80000000u},
      {k8u, 0xFF, {32, 32, 0}, 0xFF000000u},
      {k16s, 100, {24, 32, 0}, 0x800000u + (100u << 8)},
      {k16s, static_cast<uint16_t>(-5), {16, 32, 1}, 0x0000FFFBu},  // masked to the valid bits
      {k16s, static_cast<uint16_t>(-5), {16, 16, 0}, 0x8000u - 5},
      {{12, 16, 1}, 0x0800, k8u, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.valid << "/" << c.from.container << (c.from.isSigned ? "s" : "u") << " 0x"
                                    << std::hex << c.raw << " -> " << std::dec << c.to.valid << "/" << c.to.container
                                    << (c.to.isSigned ? "s" : "u"));
    Holder src(FromRaw(c.from, 1, {c.raw}, 22050));
    Holder out(src->CreateConverted(c.to.valid, c.to.container, c.to.isSigned, nullptr));
    ASSERT_NE(out.get(), nullptr);
    EXPECT_EQ(ReadRaws(out.get()), (std::vector<uint32_t>{c.expected}));
    C_WavInfo* info = out->GetWavInfo();
    EXPECT_EQ(info->GetDataLength(), c.to.container / 8u);
    EXPECT_EQ(info->GetValidBits(), c.to.valid);
    EXPECT_EQ(info->GetContainerBits(), c.to.container);
    EXPECT_EQ(info->IsSigned() != 0, c.to.isSigned != 0);
    EXPECT_EQ(info->GetSampleRate(), 22050u);
  }
}

// Every 16-bit value through the chips' form and back, against the rule
// computed here: magnitude >> 4 << 4 with the sign kept. Long sounds are
// converted through a table of every stored value, short ones directly:
// both must agree with the rule.
TEST(PcmConversion, SixteenToTwelveAndBackForEveryValue) {
  // One copy is 65536 samples and four are 262144, so the same rule is held against a shorter and
  // a longer sound.
  for (int copies : {1, 4}) {
    SCOPED_TRACE(copies);
    std::vector<int64_t> all;
    for (int i = 0; i < copies; ++i) {
      for (int v = -32768; v <= 32767; ++v) all.push_back(v);
    }
    Holder src(FromValues(k16s, 1, all));
    Holder twelve(src->CreateConverted(12, 16, 0, nullptr));
    Holder back(twelve->CreateConverted(16, 16, 1, nullptr));
    const std::vector<int64_t> chip = ReadValues(twelve.get());
    const std::vector<int64_t> got = ReadValues(back.get());
    ASSERT_EQ(got.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      const int64_t v = all[i];
      // The shift is done on the magnitude because shifting a negative number rounds away from
      // zero: -17 >> 4 is -2, while 17 >> 4 with the sign put back is -1. Going back to 16 bits
      // then gives -16.
      const int64_t m = (v < 0 ? -v : v) >> 4;
      ASSERT_EQ(chip[i], v < 0 ? -m : m) << v;
      ASSERT_EQ(got[i], v < 0 ? -(m << 4) : m << 4) << v;
    }
  }
}

TEST(PcmConversion, EveryEightBitValueShortAndLong) {
  for (int copies : {1, 8}) {
    SCOPED_TRACE(copies);
    std::vector<uint32_t> raws;
    for (int i = 0; i < copies; ++i) {
      for (uint32_t r = 0; r < 256; ++r) raws.push_back(r);
    }
    Holder src(FromRaw(k8u, 2, raws));
    Holder wide(src->CreateConverted(16, 16, 1, nullptr));
    Holder chip(src->CreateConverted(12, 16, 0, nullptr));
    const std::vector<int64_t> w = ReadValues(wide.get());
    const std::vector<uint32_t> c = ReadRaws(chip.get());
    ASSERT_EQ(w.size(), raws.size());
    for (size_t i = 0; i < raws.size(); ++i) {
      const int64_t v = static_cast<int64_t>(raws[i]) - 128;
      ASSERT_EQ(w[i], v * 256) << raws[i];
      // Raw 0 is -128 and maps to -2048 + 2048 = 0; raw 255 is 127 and maps to 2032 + 2048 =
      // 0x0FF0, short of 0x0FFF because widening fills with zeros.
      ASSERT_EQ(c[i], static_cast<uint32_t>(v * 16 + 2048)) << raws[i];
    }
  }
}

TEST(PcmConversion, RefusalsAndNoOps) {
  Holder d(FromValues(k16s, 2, {1, 2, 3, 4}));
  RecordingProgress p;
  // Refused targets are an unsupported container, more valid bits than the container holds, and no
  // valid bits at all. None of them may even begin the progress display, which the zero sum
  // confirms.
  EXPECT_EQ(d->CreateConverted(24, 24, 1, &p), nullptr);
  EXPECT_EQ(d->CreateConverted(16, 8, 1, &p), nullptr);
  EXPECT_EQ(d->CreateConverted(0, 16, 1, &p), nullptr);
  EXPECT_EQ(d->ConvertFormat(16, 12, 1, &p), 0);
  EXPECT_EQ(p.begins + p.ends + static_cast<int>(p.percents.size()), 0);
  uint8_t* block = d->GetData();
  // Converting to the format already in use succeeds without work: the block pointer stays valid
  // and no progress is shown.
  EXPECT_EQ(d->ConvertFormat(16, 16, 1, &p), 1);
  EXPECT_EQ(d->GetData(), block);
  EXPECT_EQ(p.begins, 0);
  Holder odd(FromRaw({24, 24, 1}, 1, {}));
  // Six bytes are two 24-bit samples, so the refusal comes from the source's container and not
  // from an empty sound.
  odd->AllocData(6);
  EXPECT_EQ(odd->CreateConverted(16, 16, 1, nullptr), nullptr);
}

TEST(PcmConversion, ConvertFormatKeepsEventsAndSilence) {
  Holder d(FromValues(k16s, 1, {0, 0, 16000, -16000}));
  d->GetActionEventMgr()->AddEventAtTime(3, 0, "go", 1);
  // With threshold 0 the two leading zeros form one stretch. Conversion keeps the number of
  // frames, so the frame positions in the list still fit afterwards.
  d->DetectSilence(0, 1, 0);
  RecordingProgress p;
  EXPECT_EQ(d->ConvertFormat(12, 16, 0, &p), 1);
  EXPECT_TRUE(p.WellFormed());
  EXPECT_EQ(ReadRaws(d.get()), (std::vector<uint32_t>{0x800, 0x800, 0x800 + 1000, 0x800 - 1000}));
  EXPECT_EQ(d->GetActionEventMgr()->GetCount(), 1);
  EXPECT_EQ(d->GetSilenceList()->GetCount(), 1);
  EXPECT_EQ(d->GetWavInfo()->IsSigned(), 0);
}

TEST(PcmConversion, ProgressInBlocks) {
  // The 10000 values are taken as interleaved stereo, which makes 5000 frames. Only the amount of
  // data matters, since no sample is checked.
  Holder d(FromValues(k16s, 2, Tone(2 * 5000, 1000, 50)));
  RecordingProgress p;
  Holder out(d->CreateConverted(8, 8, 0, &p));
  EXPECT_TRUE(p.WellFormed());
  // Two channels of five blocks each: at most one report per block.
  EXPECT_LE(p.percents.size(), 10u);
  EXPECT_GE(p.percents.size(), 5u);
}

TEST(PcmChannels, MixToMonoTruncatesTowardZero) {
  struct Case {
    Format f;
    uint16_t channels;
    std::vector<int64_t> frame;
    int64_t mono;
  };
  // The sum is divided by the channel count and cut toward zero: -3 / 2 gives -1 and 7 / 3 gives
  // 2. Two full-scale 16-bit samples add up to 65534, so the sum needs more than 16 bits.
  const Case cases[] = {
      {k16s, 2, {3, -4}, 0},
      {k16s, 2, {-3, 0}, -1},
      {k16s, 2, {32767, 32767}, 32767},
      {k16s, 2, {-32768, -32768}, -32768},
      {k16s, 3, {1, 2, 4}, 2},
      {k8u, 2, {127, -128}, 0},
      {k12u, 2, {2047, 2046}, 2046},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame[0] << "," << c.frame[1]);
    // The frame is given twice so that the second result shows whether the reader steps by whole
    // frames.
    std::vector<int64_t> two = c.frame;
    two.insert(two.end(), c.frame.begin(), c.frame.end());
    Holder d(FromValues(c.f, c.channels, two));
    d->MixToMono();
    EXPECT_EQ(d->GetWavInfo()->GetChannels(), 1);
    EXPECT_EQ(ReadValues(d.get()), (std::vector<int64_t>{c.mono, c.mono}));
    EXPECT_EQ(d->GetDataLength(), 2u * c.f.container / 8);
  }
  Holder mono(FromValues(k16s, 1, {5}));
  uint8_t* block = mono->GetData();
  mono->MixToMono();
  EXPECT_EQ(mono->GetData(), block);
}

TEST(PcmChannels, MonoToStereoCopiesAsStored) {
  // Stored patterns are copied without decoding, so the 8-bit offset form and a full 32-bit
  // pattern come through bit for bit. With more than two channels the first two are kept.
  Holder mono(FromValues(k8u, 1, {-128, 0, 127}));
  mono->MonoToStereo();
  EXPECT_EQ(mono->GetWavInfo()->GetChannels(), 2);
  EXPECT_EQ(ReadRaws(mono.get()), (std::vector<uint32_t>{0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF}));
  Holder three(FromValues(k16s, 3, {1, 2, 3, 4, 5, 6}));
  three->MonoToStereo();
  EXPECT_EQ(ReadValues(three.get()), (std::vector<int64_t>{1, 2, 4, 5}));
  Holder wide(FromRaw({32, 32, 1}, 1, {0xDEADBEEFu}));
  wide->MonoToStereo();
  EXPECT_EQ(ReadRaws(wide.get()), (std::vector<uint32_t>{0xDEADBEEFu, 0xDEADBEEFu}));
  Holder stereo(FromValues(k16s, 2, {1, 2}));
  stereo->MonoToStereo();
  EXPECT_EQ(ReadValues(stereo.get()), (std::vector<int64_t>{1, 2}));
}

TEST(PcmChannels, MonoToStereoOneSidedPutsSilenceOnTheOtherSide) {
  struct Case {
    Format f;
    uint16_t channels;
    std::vector<uint32_t> raws;
    int side;
    std::vector<uint32_t> expected;
  };
  // The silent side gets the format's zero level, which is half the scale in unsigned forms: 0x80,
  // 0x0800 or 0x80000000. Writing plain 0 there would be a full negative sample. Zero selects the
  // left side and other values the right, as side 7 shows. A source with several channels supplies
  // the channel of the chosen side, and the rest are dropped.
  const Case cases[] = {
      {k8u, 1, {0x10, 0xF0}, 1, {0x80, 0x10, 0x80, 0xF0}},
      {k8u, 1, {0x10, 0xF0}, 0, {0x10, 0x80, 0xF0, 0x80}},
      {k12u, 1, {0x0123}, 0, {0x0123, 0x0800}},
      {k16s, 2, {0x1111, 0x2222}, 1, {0x0000, 0x2222}},
      {k16s, 2, {0x1111, 0x2222}, 0, {0x1111, 0x0000}},
      {k16s, 3, {1, 2, 3}, 7, {0, 2}},
      {{32, 32, 0}, 1, {5}, 1, {0x80000000u, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " channels " << c.channels);
    Holder d(FromRaw(c.f, c.channels, c.raws));
    EXPECT_EQ(d->MonoToStereoOneSided(c.side), 1);
    EXPECT_EQ(d->GetWavInfo()->GetChannels(), 2);
    EXPECT_EQ(ReadRaws(d.get()), c.expected);
  }
}

TEST(PcmChannels, ExtractAndSetChannelStayInsideTheSound) {
  Holder stereo(FromValues(k16s, 2, {1, -1, 2, -2, 3, -3, 4, -4}, 16000));
  // The arguments are channel, first frame and number of frames, unlike the inclusive first and
  // last frames of the range calls.
  Holder right(stereo->ExtractChannel(1, 1, 2));
  ASSERT_NE(right.get(), nullptr);
  EXPECT_EQ(right->GetWavInfo()->GetChannels(), 1);
  EXPECT_EQ(right->GetWavInfo()->GetSampleRate(), 16000u);
  EXPECT_EQ(ReadValues(right.get()), (std::vector<int64_t>{-2, -3}));
  EXPECT_EQ(stereo->ExtractChannel(2, 0, 1), nullptr);
  EXPECT_EQ(stereo->ExtractChannel(0, 3, 2), nullptr);
  // Start plus count would wrap round to 1 in 32 bits and look valid, so the check must not rely
  // on that sum.
  EXPECT_EQ(stereo->ExtractChannel(0, 0xFFFFFFFFu, 2), nullptr);
  // Starting exactly at the end is allowed when no frames are asked for, and gives an empty sound
  // rather than null.
  Holder none(stereo->ExtractChannel(0, 4, 0));
  ASSERT_NE(none.get(), nullptr);
  EXPECT_EQ(none->GetDataLength(), 0u);

  Holder mono(FromValues(k16s, 1, {7, 8, 9}));
  Holder monoPart(mono->ExtractChannel(0, 1, 2));
  EXPECT_EQ(ReadValues(monoPart.get()), (std::vector<int64_t>{8, 9}));

  // Three source samples into the last two frames: the third is dropped.
  EXPECT_EQ(stereo->SetChannelData(mono.get(), 0, 2), 1);
  EXPECT_EQ(ReadValues(stereo.get()), (std::vector<int64_t>{1, -1, 2, -2, 7, -3, 8, -4}));
  EXPECT_EQ(stereo->SetChannelData(right.get(), 1, 0), 1);
  EXPECT_EQ(ReadValues(stereo.get()), (std::vector<int64_t>{1, -2, 2, -3, 7, -3, 8, -4}));
  EXPECT_EQ(stereo->SetChannelData(mono.get(), 2, 0), 0);
  EXPECT_EQ(stereo->SetChannelData(mono.get(), 0, 5), 0);
  EXPECT_EQ(stereo->SetChannelData(nullptr, 0, 0), 0);
  Holder bytes(FromValues(k8u, 1, {1}));
  EXPECT_EQ(stereo->SetChannelData(bytes.get(), 0, 0), 0);  // other container size
  // A mono target takes the same call: three samples placed from frame 1 just fill its four
  // frames.
  Holder target(FromValues(k16s, 1, {0, 0, 0, 0}));
  EXPECT_EQ(target->SetChannelData(mono.get(), 0, 1), 1);
  EXPECT_EQ(ReadValues(target.get()), (std::vector<int64_t>{0, 7, 8, 9}));
}

// ---- Silence ----

namespace {

// A loud square wave (never near zero) with silent gaps of known places.
std::vector<int64_t> WithGaps(size_t frames, const std::vector<std::pair<size_t, size_t>>& gaps, int64_t loud,
                              int64_t quiet = 0) {
  // The loud wave changes sign every 7 frames and jumps straight between -loud and loud, so it has
  // no quiet sample of its own. Both ends of a gap are inclusive, and its last frame must lie
  // inside the sound.
  std::vector<int64_t> v(frames);
  for (size_t i = 0; i < frames; ++i) v[i] = (i / 7) % 2 ? loud : -loud;
  for (auto [first, last] : gaps) {
    for (size_t i = first; i <= last; ++i) v[i] = (i % 2) ? quiet : -quiet;
  }
  return v;
}

}  // namespace

TEST(PcmSilence, FindsTheKnownGaps) {
  // Gaps of 500, 100 and 99 frames inside, and 50 at the end.
  Holder d(FromValues(k16s, 1, WithGaps(8000, {{1000, 1499}, {3000, 3099}, {5000, 5098}, {7950, 7999}}, 3000, 200)));
  // Threshold 16 on the 12-bit scale is 16 * 16 = 256 in 16 bits, above the gaps' 200 and far
  // below 3000. The 99-frame gap misses the minimum of 100, but the 50 frames at the end are kept:
  // a stretch that reaches the end is exempt from the minimum.
  I_SilenceList* list = d->DetectSilence(16, 100, 0);
  ASSERT_EQ(list, d->GetSilenceList());
  EXPECT_EQ(Segments(list), (std::vector<std::pair<uint32_t, uint32_t>>{{1000, 1499}, {3000, 3099}, {7950, 7999}}));
  EXPECT_EQ(list->GetAt(2)->GetLength(), 50u);
  EXPECT_EQ(list->GetAt(0)->GetLength(), 500u);
  // IDs count from 1 in list order, so ID 3 is the entry at index 2.
  EXPECT_EQ(list->FindByID(3)->GetStart(), 7950u);
  // A threshold beyond the 12-bit scale changes nothing.
  EXPECT_EQ(d->DetectSilence(2048, 1, 0), nullptr);
  EXPECT_EQ(list->GetCount(), 3);
  // Below the gaps' level, nothing is quiet.
  EXPECT_EQ(d->DetectSilence(12, 1, 0)->GetCount(), 0);
}

// The threshold is given on the 12-bit scale and compared with the mean of
// the channels: quiet from -threshold - 1 to threshold.
TEST(PcmSilence, ThresholdEdges) {
  struct Case {
    Format f;
    uint32_t threshold;
    int64_t level;
    bool quiet;
  };
  // The threshold is scaled to the sample's own bits first: 16 becomes 256 in 16 bits and 1 in 8
  // bits. The extra step on the negative side is one unit of that scale, so 8-bit samples are
  // quiet from -2 to 1 and 16-bit ones from -257 to 256.
  const Case cases[] = {
      {k12u, 10, -11, true},  {k12u, 10, -12, false}, {k12u, 10, 10, true},   {k12u, 10, 11, false},
      {k16s, 16, -257, true}, {k16s, 16, -258, false}, {k16s, 16, 256, true}, {k16s, 16, 257, false},
      {k8u, 16, 1, true},     {k8u, 16, 2, false},     {k8u, 16, -2, true},   {k8u, 16, -3, false},
      {k12u, 0, 0, true},     {k12u, 0, -1, true},     {k12u, 0, 1, false},   {k12u, 2047, 2047, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f.valid << " bits, threshold " << c.threshold << ", level " << c.level);
    // Half of the positive range, for example 1024 in 12 bits, which lies beyond every threshold
    // in the table except 2047.
    const int64_t loud = int64_t{1} << (c.f.valid - 2);
    std::vector<int64_t> v(300, c.level);
    // Filling from both ends makes frames 0 to 99 and 200 to 299 loud and leaves the level under
    // test in frames 100 to 199.
    for (size_t i = 0; i < 100; ++i) v[i] = v[299 - i] = (i % 2) ? loud : -loud;
    if (c.threshold == 2047) v.assign(300, c.level);  // nothing is loud on this scale
    Holder d(FromValues(c.f, 1, v));
    const auto segments = Segments(d->DetectSilence(c.threshold, 50, 0));
    if (c.threshold == 2047) {
      EXPECT_EQ(segments, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 299}}));
    } else if (c.quiet) {
      EXPECT_EQ(segments, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 199}}));
    } else {
      EXPECT_TRUE(segments.empty());
    }
  }
}

TEST(PcmSilence, MeanOfTheChosenChannelsAndRanges) {
  // Left and right in opposite phase: their mean is silent, each alone is not.
  const std::vector<int64_t> left = WithGaps(4000, {{2000, 2999}}, 5000);
  std::vector<int64_t> right(left.size());
  for (size_t i = 0; i < left.size(); ++i) right[i] = -left[i];
  right[2500] = 9000;  // a click on the right only
  Holder d(FromValues(k16s, 2, Interleave(left, right)));
  // The phases cancel everywhere except frame 2500, where the left is 0 and the right 9000. The
  // mean of 4500 splits the sound into two stretches.
  EXPECT_EQ(Segments(d->DetectSilence(16, 100, 0)), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2499}, {2501, 3999}}));
  RecordingProgress p;
  // The right channel alone is loud outside 2000 to 2999, and the click cuts that gap into 500 and
  // 499 frames, both above the minimum of 100.
  EXPECT_EQ(Segments(d->DetectSilenceInRange(16, 100, 0, 3999, 1, 1, &p)),
            (std::vector<std::pair<uint32_t, uint32_t>>{{2000, 2499}, {2501, 2999}}));
  EXPECT_TRUE(p.WellFormed());
  EXPECT_EQ(Segments(d->DetectSilenceInRange(16, 100, 2100, 2400, 0, 0, nullptr)),
            (std::vector<std::pair<uint32_t, uint32_t>>{{2100, 2400}}));
  // Each accepted run replaces the former list, so the numbering starts at 1 again.
  EXPECT_EQ(d->GetSilenceList()->ItemAt(0)->GetItemID(), 1);
  // A range outside the sound is refused and leaves the list.
  EXPECT_EQ(d->DetectSilenceInRange(16, 100, 0, 4000, 0, 1, nullptr), nullptr);
  EXPECT_EQ(d->DetectSilenceInRange(16, 100, 0, 3999, 0, 2, nullptr), nullptr);
  EXPECT_EQ(d->DetectSilenceInRange(16, 100, 10, 9, 0, 1, nullptr), nullptr);
  EXPECT_EQ(d->GetSilenceList()->GetCount(), 1);
  C_WavData empty;
  empty.SetFormat(8000, 0, 1, 16, 16, 1);
  // An empty sound is not a refusal: the result is a list with no entries.
  ASSERT_NE(empty.DetectSilence(16, 1, 0), nullptr);
  EXPECT_EQ(empty.GetSilenceList()->GetCount(), 0);
}

TEST(PcmSilence, CopyAndZeroTheListedStretches) {
  Holder d(FromValues(k12u, 2, {100, -100, 200, -200, 300, -300, 400, -400}));
  C_WavData other;
  other.SetFormat(8000, 0, 1, 16, 16, 1);
  C_SilenceList* list = other.GetSilenceList();
  list->Add(new C_SilenceSegment(1, 1));
  list->Add(new C_SilenceSegment(3, 50));  // beyond the end: cut there
  EXPECT_EQ(d->SetSilenceList(list), 2);
  // Passing the sound its own list must not clear the entries before they are copied.
  EXPECT_EQ(d->SetSilenceList(d->GetSilenceList()), 2);
  EXPECT_EQ(Segments(d->GetSilenceList()), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {3, 50}}));
  d->ZeroSilentFrames();
  // Frames 1 and 3 are set to the zero level 0x800 in both channels. The entry ending at 50 stays
  // as given in the list and is cut only while zeroing.
  EXPECT_EQ(ReadRaws(d.get()), (std::vector<uint32_t>{0x800 + 100, 0x800 - 100, 0x800, 0x800, 0x800 + 300,
                                                        0x800 - 300, 0x800, 0x800}));
  C_WavData none;
  // The return value is the number of entries copied, so 0 here means that an empty list has
  // replaced the old one.
  EXPECT_EQ(d->SetSilenceList(none.GetSilenceList()), 0);
  EXPECT_EQ(d->GetSilenceList()->GetCount(), 0);
  EXPECT_EQ(d->SetSilenceList(nullptr), 0);
}

// ---- Gain, normalising, DC offset ----

TEST(PcmGain, ConstantGainsAgainstValuesComputedHere) {
  const std::vector<int64_t> tone = Tone(3000, 12000, 37.3);
  for (double gain : {1.0, 0.5, -1.0, 3.0, 0.0, 1.7}) {
    SCOPED_TRACE(gain);
    Holder d(FromValues(k16s, 1, tone));
    EXPECT_EQ(d->ApplyGain(gain, gain, 0), 1);
    const std::vector<int64_t> got = ReadValues(d.get());
    for (size_t i = 0; i < tone.size(); ++i) {
      // The product is cut toward zero and then limited: at gain 3.0 a sample of 12000 would be
      // 36000 and ends at 32767.
      ASSERT_EQ(got[i], Clamp(static_cast<int64_t>(std::trunc(static_cast<double>(tone[i]) * gain)), 16)) << i;
    }
  }
}

TEST(PcmGain, RampsRangesAndRefusals) {
  // 0.0 to 1.0 over frames 0 to 10 of a constant 1000: frame i gets i / 10.
  Holder d(FromValues(k16s, 2, std::vector<int64_t>(2 * 12, 1000)));
  // Both ends of the range are included, so the step is 1.0 / 10 and frame 11 keeps its 1000.
  // Channel range 1 to 1 leaves the left side alone.
  EXPECT_EQ(d->ApplyGainInRange(0.0, 1.0, 0, 10, 1, 1, nullptr), 1);
  const std::vector<int64_t> got = ReadValues(d.get());
  for (size_t f = 0; f < 12; ++f) {
    EXPECT_EQ(got[2 * f], 1000) << f;  // left untouched
    const int64_t expected = f <= 10 ? static_cast<int64_t>(100 * f) : 1000;
    // Adding 0.1 eight times gives slightly less than 0.8, so 1000 times that can be cut to 799.
    // Hence the tolerance of one.
    EXPECT_NEAR(got[2 * f + 1], expected, 1) << f;  // the gain grows by additions
  }
  // Five additions of 0.1 come to exactly 0.5 in double arithmetic, so the middle frame can be
  // compared exactly.
  EXPECT_EQ(got[2 * 5 + 1], 500);

  const std::vector<uint32_t> before = ReadRaws(d.get());
  EXPECT_EQ(d->ApplyGainInRange(2.0, 2.0, 0, 12, 0, 1, nullptr), 0);
  EXPECT_EQ(d->ApplyGainInRange(2.0, 2.0, 0, 11, 0, 2, nullptr), 0);
  EXPECT_EQ(d->ApplyGainInRange(2.0, 2.0, 5, 4, 0, 1, nullptr), 0);
  EXPECT_EQ(d->ApplyGainInRange(1.0, 1.0, 0, 11, 0, 1, nullptr), 1);
  // Only frame 11 on the left is touched, which is index 2 * 11 = 22. Putting its old value back
  // afterwards lets one comparison cover the refused calls and the gain of 1.0 as well.
  EXPECT_EQ(d->ApplyGainInRange(NAN, NAN, 11, 11, 0, 0, nullptr), 1);
  std::vector<uint32_t> after = ReadRaws(d.get());
  EXPECT_EQ(after[22], 0u);  // no gain at all: silence, not an undefined value
  after[22] = before[22];
  EXPECT_EQ(after, before);

  // Offset data is clamped on its own scale and encoded back.
  Holder chip(FromValues(k12u, 1, {1500, -1500, 10}));
  // 1500 * 2 = 3000 is limited to 2047 and stored as 0xFFF, and -3000 to -2048, stored as 0.
  // Limiting after the offset is added would need different bounds.
  EXPECT_EQ(chip->ApplyGainInRange(2.0, 2.0, 0, 2, 0, 0, nullptr), 1);
  EXPECT_EQ(ReadRaws(chip.get()), (std::vector<uint32_t>{0xFFF, 0x000, 0x800 + 20}));
}

TEST(PcmGain, LongRampReportsProgressPerBlock) {
  const size_t frames = 5000;
  Holder d(FromValues(k16s, 1, std::vector<int64_t>(frames, 20000)));
  RecordingProgress p;
  EXPECT_EQ(d->ApplyGainInRange(1.0, 0.0, 0, frames - 1, 0, 0, &p), 1);
  EXPECT_TRUE(p.WellFormed());
  EXPECT_LE(p.percents.size(), 5u);
  const std::vector<int64_t> got = ReadValues(d.get());
  for (size_t f = 0; f < frames; f += 97) {
    // The range ends at frame 4999, where the gain reaches 0.0, so the divisor is frames - 1.
    const double gain = 1.0 - static_cast<double>(f) / static_cast<double>(frames - 1);
    EXPECT_NEAR(got[f], 20000.0 * gain, 1.0) << f;
  }
}

TEST(PcmGain, NormaliseToFullScale) {
  struct Case {
    Format f;
    std::vector<int64_t> values;
  };
  const Case cases[] = {
      {k16s, Tone(1000, 10000, 41.0)},
      {k16s, {100, -50, 25}},
      {k16s, {-16384, 8192, 3}},  // negative peak: maps to -32768
      {k16s, {32767, -5}},        // positive full scale gives 32768, clamped
      {k12u, {-300, 150, 7}},
      {k8u, {-10, 9, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f.valid << " bits, first " << c.values[0]);
    int64_t peak = 0;
    for (int64_t v : c.values) peak = std::max(peak, v < 0 ? -v : v);
    // The scale is 2 to the power of bits - 1: a peak of 16384 gives 32768 / 16384 = 2, which
    // takes -16384 to exactly -32768 and 3 to 6. A positive peak would land on 32768, one above
    // the limit.
    const double factor = std::ldexp(1.0, c.f.valid - 1) / static_cast<double>(peak);
    Holder d(FromValues(c.f, 1, c.values));
    EXPECT_EQ(d->Normalize(0), 1);
    const std::vector<int64_t> got = ReadValues(d.get());
    for (size_t i = 0; i < c.values.size(); ++i) {
      // The factor is computed once and then multiplied. Multiplying before dividing could round
      // differently and move a value across a whole number.
      ASSERT_EQ(got[i], Clamp(static_cast<int64_t>(static_cast<double>(c.values[i]) * factor), c.f.valid)) << i;
    }
  }
  Holder d(FromValues(k16s, 1, {0, 0, 0, 100}));
  EXPECT_EQ(d->NormalizeInRange(0, 4, 0, 0, 0), 0);
  // A range whose peak is 0 has no usable factor. It counts as done and is left as it is, while an
  // empty sound is refused.
  EXPECT_EQ(d->NormalizeInRange(0, 2, 0, 0, 0), 1);  // silent range stays silent
  EXPECT_EQ(d->NormalizeInRange(3, 3, 0, 0, 0), 1);
  EXPECT_EQ(ReadValues(d.get()), (std::vector<int64_t>{0, 0, 0, 32767}));
  C_WavData empty;
  EXPECT_EQ(empty.Normalize(0), 0);
}

TEST(PcmDcOffset, EachChannelLosesItsOwnOffset) {
  // 4410 frames hold 100 full periods of the left tone and 70 of the right, so each sine averages
  // out and the mean is close to the given offset.
  const size_t frames = 4410;
  const std::vector<int64_t> left = Tone(frames, 8000, 44.1, 300.0);
  std::vector<int64_t> right = Tone(frames, 8000, 63.0, -500.0);
  right[10] = -32768;  // clamps after the shift
  auto mean = [](const std::vector<int64_t>& v) {
    int64_t sum = 0;
    for (int64_t x : v) sum += x;
    // Integer division cuts toward zero, the same rule the 12-bit case below works out by hand.
    return sum / static_cast<int64_t>(v.size());
  };
  const int64_t leftOffset = mean(left);
  const int64_t rightOffset = mean(right);
  ASSERT_NEAR(leftOffset, 300, 5);
  // The single -32768 pulls the right mean down by about 9, which is why the tolerance is wider
  // than on the left.
  ASSERT_NEAR(rightOffset, -500, 20);

  Holder d(FromValues(k16s, 2, Interleave(left, right)));
  // The query reports the left channel's offset only, whereas removal works out one for each
  // channel.
  EXPECT_EQ(d->GetDCOffset(), leftOffset);
  d->RemoveDCOffset();
  const std::vector<int64_t> got = ReadValues(d.get());
  for (size_t f = 0; f < frames; ++f) {
    ASSERT_EQ(got[2 * f], Clamp(left[f] - leftOffset, 16)) << f;
    ASSERT_EQ(got[2 * f + 1], Clamp(right[f] - rightOffset, 16)) << f;
  }
  EXPECT_EQ(got[21], Clamp(-32768 - rightOffset, 16));
  EXPECT_NEAR(d->GetDCOffset(), 0, 1);

  Holder chip(FromValues(k12u, 1, {-2048, -2041, 2000, -2000}));
  EXPECT_EQ(chip->GetDCOffset(), -1022);  // -4089 / 4, truncated toward zero
  chip->RemoveDCOffset();
  // Subtracting -1022 adds 1022 to each sample: -2048 becomes -1026, and 2000 would become 3022
  // and is limited to 2047.
  EXPECT_EQ(ReadValues(chip.get()), (std::vector<int64_t>{-1026, -1019, 2047, -978}));
  C_WavData empty;
  // With no frames there is nothing to divide by, so the offset is 0.
  EXPECT_EQ(empty.GetDCOffset(), 0);
  empty.RemoveDCOffset();
}
