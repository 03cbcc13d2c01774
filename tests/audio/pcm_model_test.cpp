/*
 * Checks how samples are decoded, stored, walked and copied, and who owns the block that holds
 * them. Sounds are built from stored patterns with FromRaw or from sample values with FromValues,
 * and ReadRaws shows the stored patterns again, so decoding and encoding are judged separately.
 * The buffer and its iterator read whatever block the data object holds at that moment, so
 * allocating or attaching memory changes what they see. Later tests cover borrowed blocks, missing
 * blocks and blocks shorter than their format claims.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/wav_data.h"
#include "pcm_test_util.h"

using audio_test::Format;
using audio_test::FromRaw;
using audio_test::FromValues;
using audio_test::Holder;
using audio_test::ReadRaws;

namespace {
// The fields are valid bits, container bits and a signed flag. Unsigned forms store the value plus
// half the scale, so silence is 0x0800 in k12u and 0x80 in k8u.
constexpr Format k16s{16, 16, 1};
constexpr Format k12u{12, 16, 0};
constexpr Format k8u{8, 8, 0};
}  // namespace

TEST(WavDataBuffer, DecodesEveryContainerAndEncoding) {
  struct Case {
    Format f;
    uint32_t raw;
    int32_t value;
  };
  // Signed patterns take their sign from the top valid bit: 0xF800 in the signed 12-bit form has
  // low bits 0x800 and gives -2048. Unsigned patterns lose half the scale: 0x8001 with 16 valid
  // bits gives 0x8001 - 0x8000 = 1.
  const Case cases[] = {
      {k16s, 0x8000, -32768},        {k16s, 0x7FFF, 32767},        {k16s, 0xFFFF, -1},
      {k12u, 0x0000, -2048},         {k12u, 0x0FFF, 2047},         {k12u, 0x0800, 0},
      {k12u, 0xF0FF, 0x0FF - 2048},  // bits above the valid ones are ignored
      {{12, 16, 1}, 0xF800, -2048},  {{12, 16, 1}, 0x07FF, 2047},
      {k8u, 0x80, 0},                {k8u, 0x00, -128},            {k8u, 0xFF, 127},
      {{8, 8, 1}, 0x80, -128},       {{32, 32, 1}, 0x80000000u, INT32_MIN},
      {{32, 32, 0}, 0x00000000u, INT32_MIN}, {{32, 32, 0}, 0xFFFFFFFFu, INT32_MAX},
      {{24, 32, 1}, 0xFF800000u, -8388608},  {{16, 32, 0}, 0x00008001u, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f.valid << "/" << c.f.container << (c.f.isSigned ? "s " : "u ") << std::hex
                                    << c.raw);
    Holder d(FromRaw(c.f, 1, {c.raw}));
    EXPECT_EQ(d->GetDataBuffer()->GetSample(0, 0), c.value);
    I_WavDataBufferIterator* it = d->GetDataBuffer()->CreateIterator(0, 0);
    EXPECT_EQ(it->GetValue(), c.value);
  }
}

// SetSample adds the offset and keeps the low container bits, while the iterator first limits the
// value to the valid range. Swapping one for the other changes what an oversized sample turns
// into.
TEST(WavDataBuffer, SetSampleWrapsWhileTheIteratorClamps) {
  struct Case {
    Format f;
    int32_t value;
    uint32_t bySetSample;
    uint32_t byIterator;
  };
  // For 8 bits, 200 + 128 = 328 = 0x148 wraps to 0x48, while the iterator stops at 127 and stores
  // 0xFF. The 12-bit wrap happens at the 16-bit container, so 0xFC48 has bits set above the valid
  // ones.
  const Case cases[] = {
      {k16s, 40000, 40000 & 0xFFFF, 0x7FFF},
      {k16s, -40000, static_cast<uint32_t>(-40000) & 0xFFFF, 0x8000},
      {k12u, -2048, 0x0000, 0x0000},
      {k12u, 2047, 0x0FFF, 0x0FFF},
      {k12u, -3000, 0xFC48, 0x0000},  // -3000 + 2048 in the low 16 bits
      {k8u, 0, 0x80, 0x80},
      {k8u, 200, 0x48, 0xFF},
      {{32, 32, 1}, INT32_MIN, 0x80000000u, 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f.valid << "/" << c.f.container << " " << c.value);
    Holder d(FromRaw(c.f, 1, {0}));
    d->GetDataBuffer()->SetSample(0, c.value, 0);
    EXPECT_EQ(ReadRaws(d.get())[0], c.bySetSample);
    d->GetDataBuffer()->CreateIterator(0, 0)->SetValue(c.value);
    EXPECT_EQ(ReadRaws(d.get())[0], c.byIterator);
  }
}

TEST(WavDataBuffer, IteratorWalksOneChannel) {
  Holder d(FromValues(k16s, 2, {1, -1, 2, -2, 3, -3}));
  C_WavDataBuffer* b = d->GetDataBuffer();
  I_WavDataBufferIterator* first = b->CreateIterator(0, 0);
  EXPECT_EQ(first->GetValue(), 1);
  I_WavDataBufferIterator* it = b->CreateIterator(0, 1);  // the first one is gone
  std::vector<int> right;
  for (int i = 0; i < 3; ++i) {
    right.push_back(it->GetValue());
    // A move returns the byte distance between frames, two channels of two bytes. The third move
    // does so too, although it leaves the cursor one past the last frame.
    EXPECT_EQ(it->MoveNext(), 4);
  }
  EXPECT_EQ(right, (std::vector<int>{-1, -2, -3}));
  EXPECT_EQ(it->GetValue(), 0);  // past the end: nothing read
  it->SetValue(99);              // and nothing written
  EXPECT_EQ(it->MovePrev(), 4);
  it->SetValue(-7);
  EXPECT_EQ(b->GetSample(2, 1), -7);
  it->Seek(1);
  EXPECT_EQ(it->GetValue(), -2);
  // A block replaced under the cursor is read through the new block.
  d->AllocData(12);
  // The new block has the same 12 bytes but is zero-filled, so frame 1 reads 0 instead of -2. A
  // pointer kept into the old block would be stale here.
  EXPECT_EQ(it->GetValue(), 0);
  EXPECT_EQ(b->GetSample(99, 0), 0);
  b->SetSample(99, 5, 0);
}

TEST(WavDataBuffer, UnsupportedContainerReadsZero) {
  auto* d = new C_WavData;
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  d->SetData(bytes, 6);
  d->SetFormat(8000, 6, 1, 24, 24, 1);
  EXPECT_EQ(d->GetDataBuffer()->GetSample(0, 0), 0);
  d->GetDataBuffer()->SetSample(0, 5, 0);
  EXPECT_EQ(std::memcmp(d->GetData(), bytes, 6), 0);
  d->Release();
}

TEST(WavDataBuffer, PeakOverInclusiveRanges) {
  Holder d(FromValues(k16s, 2, {10, -20, 30, 5, -40, 7, 3, -32768}));
  C_WavDataBuffer* b = d->GetDataBuffer();
  // The arguments are first and last frame, then first and last channel. The result is a
  // magnitude, so -32768 comes back as 32768 and -1 stays free to mean a refused range.
  EXPECT_EQ(b->GetPeak(0, 3, 0, 1), 32768);
  EXPECT_EQ(b->GetPeak(0, 2, 0, 0), 40);
  EXPECT_EQ(b->GetPeak(0, 1, 1, 1), 20);
  EXPECT_EQ(b->GetPeak(3, 3, 0, 0), 3);  // ends on the last frame
  EXPECT_EQ(b->GetPeak(0, 4, 0, 1), -1);
  EXPECT_EQ(b->GetPeak(0, 3, 0, 2), -1);
  C_WavDataBuffer unbound;
  EXPECT_EQ(unbound.GetPeak(0, 0, 0, 0), -1);
  Holder wide(FromRaw({32, 32, 1}, 1, {0x80000000u}));
  // The magnitude of INT32_MIN does not fit int32_t, so it is limited to INT32_MAX.
  EXPECT_EQ(wide->GetDataBuffer()->GetPeak(0, 0, 0, 0), INT32_MAX);
}

namespace {
int g_destroyed = 0;
struct CountedData : C_WavData {
  ~CountedData() override { ++g_destroyed; }
};
}  // namespace

TEST(WavData, ReferenceCountStartsAtZero) {
  g_destroyed = 0;
  (new CountedData)->Release();
  EXPECT_EQ(g_destroyed, 1);
  auto* d = new CountedData;
  // Two AddRef calls need three Release calls: the second brings the count to 0 and leaves the
  // object alive, and the one made at zero deletes it. Whoever creates the object therefore owes
  // one Release beyond those that balance AddRef.
  EXPECT_EQ(d->AddRef(), 1);
  EXPECT_EQ(d->AddRef(), 2);
  EXPECT_EQ(d->Release(), 1);
  EXPECT_EQ(d->Release(), 0);
  EXPECT_EQ(g_destroyed, 1);
  d->Release();
  EXPECT_EQ(g_destroyed, 2);
}

TEST(WavData, FreshDataAndFormatQueries) {
  C_WavData d;
  C_WavInfo* info = d.GetWavInfo();
  EXPECT_EQ(d.GetData(), nullptr);
  EXPECT_EQ(info->IsSigned(), 1);
  EXPECT_EQ(info->GetFrameCount(), 0u);
  EXPECT_EQ(info->GetDurationMs(), 0.0);
  EXPECT_EQ(d.GetOwnerTag(), 0);
  EXPECT_EQ(d.GetActionEventMgr()->GetCount(), 0);
  void* chunk = &d;
  EXPECT_EQ(d.GetChunkInfo(6, &chunk), 0);
  EXPECT_EQ(chunk, nullptr);
  EXPECT_EQ(d.GetChunkInfo(0, &chunk), 0);
  EXPECT_EQ(d.GetChunkInfo(1, &chunk), 1);
  // The query hands out an interface address as a void pointer, which can differ from the object's
  // own address. Hence the cast before comparing, and a caller must cast back to that same
  // interface type.
  EXPECT_EQ(chunk, static_cast<I_WavDataCueInfo*>(d.CueInfo()));
  EXPECT_EQ(d.GetChunkInfo(3, &chunk), 1);
  EXPECT_EQ(chunk, static_cast<I_WavDataSamplerInfo*>(d.SamplerInfo()));
  EXPECT_EQ(d.GetChunkInfo(5, &chunk), 1);
  EXPECT_EQ(static_cast<I_WavDataExtraChunkInfo*>(chunk)->GetCount(), 0);

  // A frame is two 16-bit containers, 4 bytes, so 16000 bytes make 4000 frames or 500 ms. No block
  // exists here: these figures come from the format alone.
  d.SetFormat(8000, 16000, 2, 12, 16, 0);
  EXPECT_EQ(info->GetFrameCount(), 4000u);
  EXPECT_DOUBLE_EQ(info->GetDurationMs(), 500.0);
  EXPECT_EQ(info->GetBytesPerSample(), 2);
  S_PcmWaveFormat wf{};
  info->ToWaveFormat(&wf);
  EXPECT_EQ(wf.formatTag, 1);
  EXPECT_EQ(wf.channels, 2);
  EXPECT_EQ(wf.samplesPerSec, 8000u);
  EXPECT_EQ(wf.blockAlign, 4);
  EXPECT_EQ(wf.avgBytesPerSec, 32000u);
  EXPECT_EQ(wf.bitsPerSample, 12);
  static_assert(sizeof(S_PcmWaveFormat) == 16);
  // The events follow the format's rate.
  EXPECT_EQ(d.GetActionEventMgr()->AddEventAtTime(1, 10, nullptr, 0)->GetSamplePos(), 80u);
}

TEST(WavData, AllocDataIsZeroFilled) {
  C_WavData d;
  d.SetFormat(8000, 0, 1, 16, 16, 1);
  // The rounds matter because an allocator may hand back the block just released, still filled
  // with 0xA5.
  for (int round = 0; round < 3; ++round) {
    uint8_t* block = d.AllocData(1 << 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(d.GetDataLength(), 1u << 16);
    size_t nonZero = 0;
    for (size_t i = 0; i < (1u << 16); ++i) nonZero += block[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    std::memset(block, 0xA5, 1 << 16);  // dirty memory for the next round
  }
}

TEST(WavData, BorrowedBlocksAreNeverReplacedOrFreed) {
  std::vector<uint8_t> mine = {1, 0, 2, 0};
  C_WavData d;
  d.SetFormat(8000, 0, 1, 16, 16, 1);
  EXPECT_EQ(d.DetachData(), nullptr);  // nothing borrowed
  d.AllocData(8);
  EXPECT_EQ(d.DetachData(), nullptr);  // owned: stays
  EXPECT_NE(d.GetData(), nullptr);

  d.AttachData(mine.data(), 4);
  EXPECT_EQ(d.GetData(), mine.data());
  EXPECT_EQ(d.GetDataLength(), 4u);
  EXPECT_EQ(d.GetDataBuffer()->GetSample(1, 0), 2);
  const uint8_t other[2] = {9, 9};
  // While a block is borrowed, calls that would have to replace it are refused. MonoToStereo gives
  // no result to test, so the channel count further down shows that it changed nothing.
  EXPECT_EQ(d.SetData(other, 2), nullptr);
  EXPECT_EQ(d.GetData(), mine.data());
  EXPECT_EQ(d.GetDataLength(), 4u);
  Holder src(FromValues(k16s, 1, {5}));
  EXPECT_EQ(d.CopyFrom(src.get()), 0);
  EXPECT_EQ(d.ConvertFormat(12, 16, 0, nullptr), 0);
  d.MixToMono();
  d.MonoToStereo();
  EXPECT_EQ(d.MonoToStereoOneSided(0), 0);
  EXPECT_EQ(d.GetWavInfo()->GetChannels(), 1);
  EXPECT_EQ(d.DetachData(), mine.data());
  EXPECT_EQ(d.GetData(), nullptr);
  // AllocData forgets a borrowed block without freeing it.
  d.AttachData(mine.data(), 4);
  // Unlike SetData, AllocData does not refuse. Had it reused the borrowed memory, the zero fill
  // would show in the vector.
  EXPECT_NE(d.AllocData(2), mine.data());
  EXPECT_EQ(mine, (std::vector<uint8_t>{1, 0, 2, 0}));
}

TEST(WavData, CopyFromReportsAFailedCopy) {
  // A source whose format names samples that are not there.
  C_WavData empty;
  // The format claims 1000 bytes while no block exists. The copy must fail without touching the
  // target, whose block and length still have to match.
  empty.SetFormat(8000, 1000, 1, 16, 16, 1);
  Holder d(FromValues(k16s, 1, {1, 2, 3}));
  EXPECT_EQ(d->CopyFrom(&empty), 0);
  EXPECT_EQ(d->GetDataLength(), 6u);
  EXPECT_EQ(d->GetWavInfo()->GetDataLength(), 6u);
  EXPECT_EQ(audio_test::ReadValues(d.get()), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(d->CopyFrom(nullptr), 0);
  EXPECT_EQ(empty.Clone(), nullptr);
}

TEST(WavData, CopyAndCloneTakeSamplesAndFormatOnly) {
  Holder src(FromValues(k12u, 2, {-2048, 2047, 0, 5}, 11025));
  src->SetOwnerTag(77);
  src->GetActionEventMgr()->AddEventAtTime(1, 10, nullptr, 0);
  // With threshold 0, a mean from -1 to 0 is quiet. The first frame's mean is (-2048 + 2047) / 2 =
  // -0.5 and the second's is 2.5, so one stretch is found.
  src->DetectSilence(0, 1, 0);
  ASSERT_EQ(src->GetSilenceList()->GetCount(), 1);

  Holder clone(src->Clone());
  ASSERT_NE(clone.get(), nullptr);
  EXPECT_NE(clone->GetData(), src->GetData());
  EXPECT_EQ(ReadRaws(clone.get()), ReadRaws(src.get()));
  EXPECT_EQ(clone->GetWavInfo()->GetSampleRate(), 11025u);
  EXPECT_EQ(clone->GetWavInfo()->GetValidBits(), 12);
  EXPECT_EQ(clone->GetWavInfo()->IsSigned(), 0);
  EXPECT_EQ(clone->GetOwnerTag(), 0);
  EXPECT_EQ(clone->GetActionEventMgr()->GetCount(), 0);
  EXPECT_EQ(clone->GetSilenceList()->GetCount(), 0);

  C_WavData empty;  // copying an empty sound is a success
  // Here the format's length is zero too, so no sample is missing and the target simply becomes
  // empty.
  EXPECT_EQ(clone->CopyFrom(&empty), 1);
  EXPECT_EQ(clone->GetData(), nullptr);
  EXPECT_EQ(clone->GetDataLength(), 0u);
  EXPECT_EQ(src->CopyFrom(src.get()), 1);
  EXPECT_EQ(ReadRaws(src.get()).size(), 4u);
}

TEST(WriteWavParam, FlagsStayUntilReset) {
  C_WriteWavParam p;
  EXPECT_EQ(p.HasOutputFormat(), 0);
  p.SetOutputFormat(12, 16, 0);
  p.SetSilenceParams(100, 16);
  p.SetHeaderVariant(1);
  p.SetCodecOption(0x1234);
  uint16_t vb = 0, cb = 0;
  uint32_t sg = 9, len = 0, thr = 0;
  p.GetOutputFormat(&vb, &cb, &sg);
  p.GetSilenceParams(&len, &thr);
  EXPECT_EQ(vb, 12);
  EXPECT_EQ(cb, 16);
  EXPECT_EQ(sg, 0u);
  EXPECT_EQ(len, 100u);
  EXPECT_EQ(thr, 16u);
  EXPECT_EQ(p.HasOutputFormat(), 1);
  EXPECT_EQ(p.HasSilenceParams(), 1);
  EXPECT_EQ(p.GetHeaderVariant(), 1u);
  EXPECT_EQ(p.GetCodecOption(), 0x1234u);
  p.Reset();
  EXPECT_EQ(p.HasOutputFormat(), 0);
  EXPECT_EQ(p.HasSilenceParams(), 0);
  EXPECT_EQ(p.GetCodecOption(), 0u);
  p.GetOutputFormat(&vb, &cb, &sg);
  EXPECT_EQ(vb + cb + sg, 0u);
}

// A format that names far more samples than the block holds (as a bad file
// header would): every operation stays inside the block.
TEST(WavData, AFormatLongerThanTheBlockNeverOverruns) {
  Holder d(FromValues(k16s, 2, {100, -100, 200, -200}));
  // The block holds 8 bytes, two frames, while the format now claims a million frames. Calls for
  // the whole sound work on the two real frames; calls with an explicit range are refused once it
  // goes past them.
  d->SetFormat(8000, 4000000, 2, 16, 16, 1);
  EXPECT_EQ(d->FrameCount(), 2u);
  EXPECT_EQ(d->GetDataBuffer()->GetPeak(0, 1, 0, 1), 200);
  EXPECT_EQ(d->GetDataBuffer()->GetPeak(0, 2, 0, 1), -1);
  EXPECT_EQ(d->ApplyGainInRange(2.0, 2.0, 0, 1000, 0, 1, nullptr), 0);
  EXPECT_EQ(d->ApplyGain(2.0, 2.0, 0), 1);
  EXPECT_EQ(d->DetectSilenceInRange(10, 1, 0, 1000, 0, 1, nullptr), nullptr);
  EXPECT_NE(d->DetectSilence(10, 1, 0), nullptr);
  // The gain of 2 has made the left samples 200 and 400, whose mean is 300.
  EXPECT_EQ(d->GetDCOffset(), 300);
  d->RemoveDCOffset();
  EXPECT_EQ(d->ExtractChannel(0, 0, 3), nullptr);
  Holder left(d->ExtractChannel(0, 0, 2));
  ASSERT_NE(left.get(), nullptr);
  EXPECT_EQ(left->GetDataLength(), 4u);
  Holder converted(d->CreateConverted(12, 16, 0, nullptr));
  ASSERT_NE(converted.get(), nullptr);
  EXPECT_EQ(converted->GetDataLength(), 8u);
  Holder clone(d->Clone());
  ASSERT_NE(clone.get(), nullptr);
  EXPECT_EQ(clone->FrameCount(), 2u);
  d->MonoToStereoOneSided(1);
  d->MixToMono();
  EXPECT_EQ(d->GetDataLength(), 4u);
  d->MonoToStereo();
  EXPECT_EQ(d->GetDataLength(), 8u);
}
