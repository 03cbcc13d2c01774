#pragma once
// Helpers of the tests that run the converter's rows on saved resources:
// the standard sound (a tone, a gap, a second tone), a resource saved by
// this build with events at samples, the chip image the converter should
// write, and the events a record should hold afterwards.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/wav_data.h"
#include "formats/res_type.h"
#include "resconv/res_convert_context.h"
#include "tests/resconv/fake_record.h"
#include "tests/resconv/window_recorder.h"
#include "tests/support/test_support.h"

namespace resconv_test {

struct SampleEvent {
  int type;
  uint32_t sample;
  int value;
};

// 3000 samples of 440 Hz, `gap` samples of silence, 3000 of 900 Hz: speech
// and silence records both.
inline std::vector<int16_t> ToneGapTone(uint32_t rate, size_t gap) {
  std::vector<int16_t> a = tn_test::Sine(440, rate, 3000, 0.4);
  const std::vector<int16_t> b = tn_test::Sine(900, rate, 3000, 0.3);
  a.resize(a.size() + gap, 0);
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Saved by this build as the type, as a wave pre-conversion would save it;
// with the given silences (none given: the save finds its own).
inline bool SaveResource(E_ResType type, const std::string& path, const std::vector<int16_t>& samples, uint32_t rate,
                         const std::vector<SampleEvent>& events,
                         const std::vector<std::pair<uint32_t, uint32_t>>& silences = {}) {
  C_WavData* data = new C_WavData;
  data->SetFormat(rate, 0, 1, 16, 16, 1);
  data->SetData(samples.data(), static_cast<uint32_t>(samples.size() * 2));
  if (!silences.empty()) {
    C_SilenceList list;
    for (auto [first, last] : silences) list.Add(new C_SilenceSegment(first, last));
    data->SetSilenceList(&list);
  }
  data->GetActionEventMgr()->SetSampleRate(rate);
  for (const SampleEvent& e : events) data->GetActionEventMgr()->AddEventAtSample(e.type, e.sample, nullptr, e.value);
  const int saved = data->SaveAs(type, path.c_str());
  data->Release();
  return saved == 1;
}

// The chip image: the tag, the rate, the data, then `zeros` zero bytes.
inline std::vector<uint8_t> Image(const char* tag, uint32_t rate, const std::vector<uint8_t>& data, size_t zeros = 0) {
  std::vector<uint8_t> out(tag, tag + 4);
  out.push_back(static_cast<uint8_t>(rate));
  out.push_back(static_cast<uint8_t>(rate >> 8));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), zeros, 0);
  return out;
}

// The record holds the events, at their times in whole milliseconds.
inline void ExpectEvents(FakeRecord& record, const std::vector<SampleEvent>& events, uint32_t rate,
                         const std::string& what) {
  ASSERT_EQ(record.events.GetCount(), static_cast<int>(events.size())) << what;
  for (size_t i = 0; i < events.size(); ++i) {
    C_ActionEvent* e = record.events.EventAt(static_cast<int>(i));
    EXPECT_EQ(e->GetType(), events[i].type) << what;
    EXPECT_EQ(e->GetValue(), events[i].value) << what;
    EXPECT_EQ(e->GetTimeMs(), events[i].sample * 1000 / rate) << what;
  }
}

// Five events of the record's own, to see whether a step replaces them.
inline void FillWithOldEvents(FakeRecord& record) {
  record.events.Clear();
  for (int i = 0; i < 5; ++i) record.events.AddEventAtTime(9, 10u * i, "old", i);
}

// A folder for the resources and a converter that reports to a recorded
// host window.
class C_AdapterTest : public ::testing::Test {
 protected:
  tn_test::TempDir dir;
  WindowRecorder window;
  C_ResConvertContext context{window.window()};
};

}  // namespace resconv_test
