// The resource converter compiles its own copy of the sound classes; these
// are the checks its use of them rests on.
#include <gtest/gtest.h>

#include <vector>

#include "audio/wav_data.h"
#include "pcm_test_util.h"

using audio_test::Format;
using audio_test::FromValues;
using audio_test::Holder;
using audio_test::ReadRaws;
using audio_test::ReadValues;

static_assert(TN_RESCONV_BUILD == 1, "this test must be built against the resource converter's copy");
// Inside a template a missing member makes the requires-expression false; outside one it would be
// a compile error.
template <class T>
constexpr bool kHasGetSampleRate = requires(T& t) { t.GetSampleRate(); };
static_assert(!kHasGetSampleRate<I_ActionEventMgr>, "the resource converter's manager interface ends one slot earlier");

TEST(SonbayBuild, EventStepClearThenCopyFrom) {
  C_ActionEventMgr sound;
  sound.SetSampleRate(8000);
  sound.AddEventAtTime(1, 20, nullptr, 1);
  sound.AddEventAtTime(1, 10, nullptr, 2);
  sound.AddEventAtTime(1, 20, nullptr, 3);  // equal to the last: after it
  sound.AddEventAtSample(2, 12, nullptr, 4);  // 1 ms
  C_ActionEventMgr record;
  record.AddEventAtTime(9, 5, nullptr, 0);
  // Selecting before Clear leaves an earlier selection of type 9 behind, which must not show up in
  // the next lookup.
  record.SelectByType(9);
  record.Clear();
  EXPECT_EQ(record.SelectByType(9)->GetCount(), 0);
  EXPECT_EQ(record.CopyFrom(sound.GetEventList()), 1);
  std::vector<int> values;
  std::vector<uint32_t> times;
  for (int i = 0; i < record.GetCount(); ++i) {
    values.push_back(record.EventAt(i)->GetValue());
    times.push_back(record.EventAt(i)->GetTimeMs());
  }
  EXPECT_EQ(values, (std::vector<int>{4, 2, 1, 3}));
  EXPECT_EQ(times, (std::vector<uint32_t>{1, 10, 20, 20}));
  EXPECT_EQ(record.EventAt(0)->GetID(), 1);  // numbered in the order of the source list
  EXPECT_EQ(record.EventAt(3)->GetID(), 4);
  // The event at 10 ms, second in time order: 10 * 8000 / 1000 = 80.
  EXPECT_EQ(sound.EventAt(1)->GetSamplePos(), 80u);
}

TEST(SonbayBuild, ChipFormatConversionAndSilence) {
  Holder d(FromValues({16, 16, 1}, 1, {32767, -32768, -17, -1, 0, 0, 0, 0, 5000}));
  Holder chip(d->CreateConverted(12, 16, 0, nullptr));
  ASSERT_NE(chip.get(), nullptr);
  // Going to 12 bits divides by 16 toward zero and adds 2048: -17 becomes -1, stored as 0x7FF,
  // while -1 becomes 0, stored as 0x800. 5000 / 16 = 312.5 loses its half.
  EXPECT_EQ(ReadRaws(chip.get()), (std::vector<uint32_t>{0xFFF, 0x000, 0x7FF, 0x800, 0x800, 0x800, 0x800, 0x800,
                                                           0x800 + 312}));
  Holder back(chip->CreateConverted(16, 16, 1, nullptr));
  // The four dropped bits come back as zeros: 2047 * 16 = 32752, while -2048 * 16 is the full
  // -32768 again.
  EXPECT_EQ(ReadValues(back.get())[0], 32752);
  EXPECT_EQ(ReadValues(back.get())[1], -32768);
  I_SilenceList* list = chip->DetectSilence(0, 4, 0);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetAt(0)->GetStart(), 2u);  // -1 on the 12-bit scale counts as quiet
  // The end is inclusive: the loud sample at index 8 closes the run.
  EXPECT_EQ(list->GetAt(0)->GetEnd(), 7u);
}

TEST(SonbayBuild, DcOffsetPerChannelAndNormalise) {
  Holder d(FromValues({16, 16, 1}, 2, {110, -190, 90, -210, 100, -200}));
  d->RemoveDCOffset();
  // Each channel loses its own mean, 100 for the first and -200 for the second. One mean over
  // both, -50, would leave large offsets.
  EXPECT_EQ(ReadValues(d.get()), (std::vector<int64_t>{10, 10, -10, -10, 0, 0}));
  EXPECT_EQ(d->Normalize(0), 1);
  // The peaks 10 and -10 land on the two unequal ends of the 16-bit range, and zero stays zero.
  EXPECT_EQ(ReadValues(d.get()), (std::vector<int64_t>{32767, 32767, -32768, -32768, 0, 0}));
}
