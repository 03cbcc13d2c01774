// The pins' level signals turned into action events, the family RBF
// writer, and the content manager that loads an IO-control sound.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "project/tessio_pin_map_info_mgr.h"
#include "resconv/iocontrol/tso_content_mgr.h"
#include "resconv/iocontrol/tso_file_converter.h"
#include "resconv/iocontrol/zel_rbf_file.h"
#include "resconv/res_output_file.h"
#include "tests/resconv/iocontrol/kio_chunks.h"
#include "tests/resconv/iocontrol/pin_map_module.h"
#include "tests/support/test_support.h"

using namespace kio_test;

namespace {

struct Ev {
  uint32_t sample;
  int type;
  int value;
  bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.sample << "," << e.type << "," << e.value << "}";
}

std::vector<Ev> Events(I_ActionEventMgr* mgr) {
  std::vector<Ev> out;
  I_ActionEventList* list = mgr->GetEventList();
  list->Reset();
  while (I_ActionEvent* e = list->GetNext()) out.push_back({e->GetSamplePos(), e->GetType(), e->GetValue()});
  return out;
}

// The adjust curve (0, 0) .. (255, 255): levels pass unchanged.
const S_TSOPinCurvePoint kStraight[] = {{0, 0}, {255, 255}};

S_TSOPinConvert Record(uint8_t event, uint16_t xres, uint8_t yres, uint8_t level,
                       const S_TSOPinCurvePoint* points = kStraight, uint32_t count = 2) {
  return S_TSOPinConvert{1, event, xres, yres, level, count, const_cast<S_TSOPinCurvePoint*>(points)};
}

// A sound of n samples and an agent prepared for it.
class IocontrolConvert : public testing::Test {
 protected:
  void Prepare(uint32_t n, uint32_t rate = 8000) {
    ASSERT_NE(sound.AllocData(n * 2), nullptr);
    sound.SetFormat(rate, n * 2, 1, 16, 16, 1);
    ASSERT_EQ(view.Attach(&sound), 0);
    ASSERT_EQ(agent.Prepare(), 0);
  }
  std::vector<Ev> ConvertOne(uint8_t pin, const S_TSOPinConvert& record) {
    C_ActionEventMgr events;
    events.SetSampleRate(sound.GetWavInfo()->GetSampleRate());
    EXPECT_EQ(C_TSOFileConverter().ConvertPin(&events, agent.GetPin(pin), record), 0);
    return Events(&events);
  }

  C_WavData sound;
  C_TSOWaveformPresentationData view;
  C_TSOCtrlCurveAgent agent{&view};
};

std::vector<int> LevelTable(uint8_t yres, uint8_t level) {
  uint8_t table[256];
  C_TSOFileConverter::MakeLevelTable(Record(0, 8000, yres, level), table);
  return std::vector<int>(table, table + 256);
}

std::vector<int> Bands(std::initializer_list<std::pair<int, int>> bands) {
  // {last index of the band, value}
  std::vector<int> out;
  for (const auto& b : bands) out.resize(b.first + 1, b.second);
  return out;
}

}  // namespace

TEST(IocontrolTables, LevelBandsAndAdjustCurve) {
  EXPECT_EQ(LevelTable(2, 255), Bands({{63, 0}, {191, 128}, {255, 255}}));
  EXPECT_EQ(LevelTable(1, 200), Bands({{127, 0}, {255, 200}}));
  EXPECT_EQ(LevelTable(3, 255), Bands({{42, 0}, {127, 85}, {212, 170}, {255, 255}}));
  // No steps: one band at level 0.
  EXPECT_EQ(LevelTable(0, 255), Bands({{255, 0}}));

  uint8_t table[256];
  ASSERT_TRUE(C_TSOFileConverter::MakeAdjustTable(Record(0, 8000, 1, 255), table));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i) << i;
  const S_TSOPinCurvePoint falling[] = {{0, 255}, {255, 0}};
  ASSERT_TRUE(C_TSOFileConverter::MakeAdjustTable(Record(0, 8000, 1, 255, falling), table));
  EXPECT_EQ(table[0], 255);
  EXPECT_EQ(table[255], 0);
  EXPECT_EQ(table[128], 127);
  // Points that do not span 0 .. 255, or none at all, still give a table.
  const S_TSOPinCurvePoint one[] = {{100, 7}};
  ASSERT_TRUE(C_TSOFileConverter::MakeAdjustTable(Record(0, 8000, 1, 255, one, 1), table));
  EXPECT_EQ(table[0], 7);
  ASSERT_TRUE(C_TSOFileConverter::MakeAdjustTable(Record(0, 8000, 1, 255, nullptr, 5), table));
  EXPECT_EQ(table[200], 0);
}

TEST_F(IocontrolConvert, PinEventsFollowTheWalk) {
  // Every sample visited: one event at the start, and the end marker.
  Prepare(1000);
  ASSERT_EQ(agent.GetPin(4)->AddLevel(0, 999, 255), 0);
  EXPECT_EQ(ConvertOne(4, Record(9, 8000, 1, 200)), (std::vector<Ev>{{0, 9, 200}}));

  // One sample in 80: a curve edge between two visited samples is seen late.
  Prepare(1000);
  ASSERT_EQ(agent.GetPin(4)->AddLevel(100, 199, 255), 0);
  EXPECT_EQ(ConvertOne(4, Record(9, 100, 1, 255)), (std::vector<Ev>{{0, 9, 0}, {160, 9, 255}, {240, 9, 0}}));
  // Landing on an edge marks it even without a change of level.
  Prepare(1000);
  ASSERT_EQ(agent.GetPin(4)->AddLevel(160, 199, 0), 0);
  EXPECT_EQ(ConvertOne(4, Record(9, 100, 1, 255)), (std::vector<Ev>{{0, 9, 0}, {160, 9, 0}}));

  // Inside a Flash every sample is visited (period 80: 20 on, 60 off). The
  // first step leaves the curve's first sample by the whole step.
  Prepare(400);
  ASSERT_EQ(agent.GetPin(4)->AddFlash(0, 399, 8000, 100, 25, 255, 0, 0, 0), 0);
  EXPECT_EQ(ConvertOne(4, Record(3, 100, 1, 255)),
            (std::vector<Ev>{{0, 3, 255}, {100, 3, 0}, {160, 3, 255}, {180, 3, 0}, {240, 3, 255}, {260, 3, 0},
                             {320, 3, 255}, {340, 3, 0}}));

  // A level step table over a ramp (which rounds 192.24 to 192 at sample
  // 193): 0, 128, 255 as it crosses the bands.
  Prepare(256);
  ASSERT_EQ(agent.GetPin(4)->AddRamp(0, 255, 0, 255), 0);
  EXPECT_EQ(ConvertOne(4, Record(1, 8000, 2, 255)), (std::vector<Ev>{{0, 1, 0}, {64, 1, 128}, {193, 1, 255}}));

  // X resolutions that name no step: none gives no events, a finer one than
  // the sound visits every sample.
  Prepare(100);
  ASSERT_EQ(agent.GetPin(4)->AddLevel(50, 99, 255), 0);
  EXPECT_EQ(ConvertOne(4, Record(1, 0, 1, 255)), (std::vector<Ev>{}));
  EXPECT_EQ(ConvertOne(4, Record(1, 65535, 1, 255)), (std::vector<Ev>{{0, 1, 0}, {50, 1, 255}}));
}

TEST_F(IocontrolConvert, OnlyPinsThatAreConvertedEnabledAndFilled) {
  Prepare(1000);
  // 100 ms: the copy goes through the event's time and comes back whole.
  sound.GetActionEventMgr()->AddEventAtSample(5, 800, nullptr, 6);
  S_TSOPinConvert pins[32] = {};
  C_TSOFileConverter converter;
  C_WavData out;
  // No pin is converted: the source's events only, no end marker.
  ASSERT_EQ(converter.ConvertEvents(&sound, &agent, pins, 0, &out), 0);
  EXPECT_EQ(Events(out.GetActionEventMgr()), (std::vector<Ev>{{800, 5, 6}}));
  EXPECT_EQ(out.GetDataLength(), sound.GetDataLength());

  pins[1] = Record(11, 8000, 1, 255);
  pins[2] = Record(12, 8000, 1, 255);
  pins[3] = Record(13, 8000, 1, 255);
  agent.GetPin(2)->SetEnabled(0);
  agent.GetPin(3)->Empty();
  ASSERT_EQ(agent.GetPin(1)->AddLevel(600, 999, 255), 0);
  C_WavData out2;
  ASSERT_EQ(converter.ConvertEvents(&sound, &agent, pins, 0, &out2), 0);
  EXPECT_EQ(Events(out2.GetActionEventMgr()),
            (std::vector<Ev>{{0, 255, 0}, {0, 11, 0}, {600, 11, 255}, {800, 5, 6}}));
}

TEST(IocontrolEventOrder, AllAtOnceIsOneByOne) {
  // Events put in place at once land exactly where adding them one by one
  // puts them, ties among equal positions included, with the sound's own
  // events (kept by time) among them.
  struct Full {
    int mode;
    uint32_t position;
    int type, value;
    bool operator==(const Full&) const = default;
  };
  auto all = [](C_ActionEventMgr& m) {
    std::vector<Full> out;
    for (int i = 0; i < m.GetCount(); ++i) {
      C_ActionEvent* e = m.EventAt(i);
      const bool sample = e->GetPositionMode() == C_ActionEvent::kSampleMode;
      out.push_back({e->GetPositionMode(), sample ? e->GetSamplePos() : e->GetTimeMs(), e->GetType(), e->GetValue()});
    }
    return out;
  };
  uint32_t seed = 7;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (uint32_t rate : {8000u, 11025u, 700u}) {
    for (uint32_t spread : {3u, 40u, 5000u}) {
      C_ActionEventMgr one, once;
      one.SetSampleRate(rate);
      once.SetSampleRate(rate);
      for (int i = 0; i < 50; ++i) {
        const uint32_t t = next(spread);
        one.AddEventAtTime(1, t, "own", i);
        once.AddEventAtTime(1, t, "own", i);
      }
      std::vector<C_TSOFileConverter::S_PinEvent> pending;
      for (int pin = 0; pin < 8; ++pin) {
        uint32_t at = next(4);
        for (int i = 0; i < 60; ++i, at += next(spread / 3 + 2)) pending.push_back({at, 20 + pin, i});
      }
      pending.push_back({0, 255, 0});
      for (const auto& e : pending) one.AddEventAtSample(e.type, e.position, nullptr, e.value);
      ASSERT_TRUE(C_TSOFileConverter::AddInOrder(&once, pending));
      EXPECT_EQ(all(once), all(one)) << rate << " " << spread;
    }
  }
}

// ---- the family RBF ----

namespace {

// The family RBF as its layout defines it, for a list of events.
std::vector<uint8_t> ReferenceRbf(const std::vector<Ev>& events, uint32_t rate, uint32_t samples, double unit) {
  std::vector<uint8_t> out = {'K', 'Z', 'E', 'L'};
  auto delay = [&out](uint64_t n) {
    for (; n >= 32767; n -= 32767) out.insert(out.end(), {0xFF, 0xFF});
    if (n > 0) out.insert(out.end(), {static_cast<uint8_t>(0x80 + (n >> 8)), static_cast<uint8_t>(n)});
  };
  double carry = 0;
  uint32_t previous = 0;
  for (const Ev& e : events) {
    const double t = static_cast<double>(e.sample - previous) / rate * 1000.0 / unit + carry;
    const uint64_t d = static_cast<uint64_t>(t);
    carry = t - static_cast<double>(d);
    if (d > 127) delay(d - 127);
    out.insert(out.end(), {static_cast<uint8_t>(d > 127 ? 127 : d), static_cast<uint8_t>(e.type),
                           static_cast<uint8_t>(e.value)});
    previous = e.sample;
  }
  if (samples > previous + 1) {
    const uint64_t d = static_cast<uint64_t>(static_cast<double>(samples - previous - 1) / rate * 1000.0 / unit + carry);
    if (d > 0) delay(d);
  }
  out.insert(out.end(), {0x80, 0x00});
  return out;
}

std::vector<uint8_t> Rbf(const std::vector<Ev>& events, uint32_t rate, uint32_t samples, double unit,
                         const std::string& path) {
  C_WavData sound;
  sound.SetFormat(rate, samples * 2, 1, 16, 16, 1);
  for (const Ev& e : events) sound.GetActionEventMgr()->AddEventAtSample(e.type, e.sample, nullptr, e.value);
  C_ZelRbfFile file;
  if (file.Save("Q730", &sound, unit, path.c_str()) != 1) return {};
  return tn_test::ReadFileBytes(path);
}

std::vector<uint8_t> Delay(uint64_t units) {
  tn_test::TempDir dir;
  C_ResOutputFile out;
  const std::string path = dir.file("d");
  EXPECT_TRUE(out.Create(path.c_str()));
  EXPECT_EQ(C_ZelRbfFile::WriteDelay(out, units), 1);
  EXPECT_TRUE(out.Commit());
  return tn_test::ReadFileBytes(path);
}

}  // namespace

TEST(IocontrolRbf, DelaysAndRecords) {
  EXPECT_EQ(Delay(0), (std::vector<uint8_t>{}));
  EXPECT_EQ(Delay(1), (std::vector<uint8_t>{0x80, 0x01}));
  EXPECT_EQ(Delay(300), (std::vector<uint8_t>{0x81, 0x2C}));
  EXPECT_EQ(Delay(32767), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(Delay(32768), (std::vector<uint8_t>{0xFF, 0xFF, 0x80, 0x01}));
  EXPECT_EQ(Delay(3 * 32767ull + 5), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x05}));

  tn_test::TempDir dir;
  const std::string path = dir.file("o.rbf");
  // 200 units (8000 Hz, 1 ms units): a delay item of 73, then a record with 127.
  EXPECT_EQ(Rbf({{1600, 7, 0x1FF}}, 8000, 1601, 1.0, path),
            (std::vector<uint8_t>{'K', 'Z', 'E', 'L', 0x80, 0x49, 127, 7, 0xFF, 0x80, 0x00}));
  // Events 1.5 units apart: the fractions carry, 1, 2, 1, 2 ...
  EXPECT_EQ(Rbf({{12, 1, 1}, {24, 1, 2}, {36, 1, 3}, {48, 1, 4}}, 8000, 49, 1.0, path),
            (std::vector<uint8_t>{'K', 'Z', 'E', 'L', 1, 1, 1, 2, 1, 2, 1, 1, 3, 2, 1, 4, 0x80, 0x00}));
  // No events: one delay over the sound's N - 1 samples.
  EXPECT_EQ(Rbf({}, 8000, 8001, 4.0, path), (std::vector<uint8_t>{'K', 'Z', 'E', 'L', 0x80, 0xFA, 0x80, 0x00}));
  EXPECT_EQ(Rbf({}, 8000, 1, 4.0, path), (std::vector<uint8_t>{'K', 'Z', 'E', 'L', 0x80, 0x00}));
  // A longer list against the layout's own rule.
  std::vector<Ev> many;
  for (uint32_t i = 0; i < 60; ++i) many.push_back({i * i * 37, static_cast<int>(i), static_cast<int>(300 - i)});
  EXPECT_EQ(Rbf(many, 22050, 140000, 1.0 / 3, path), ReferenceRbf(many, 22050, 140000, 1.0 / 3));
}

TEST(IocontrolRbf, WritesWholeOrNothing) {
  tn_test::TempDir dir;
  C_WavData sound;
  sound.SetFormat(8000, 2000, 1, 16, 16, 1);
  C_ZelRbfFile file;
  // A folder that does not exist, a rate or a unit that gives no delays.
  EXPECT_EQ(file.Save(nullptr, &sound, 1.0, dir.file("no/such/o.rbf").c_str()), 0);
  EXPECT_EQ(file.GetChipName(), "");
  EXPECT_EQ(file.Save("Q730", &sound, 0.0, dir.file("o.rbf").c_str()), 0);
  EXPECT_EQ(file.Save("Q730", &sound, std::nan(""), dir.file("o.rbf").c_str()), 0);
  EXPECT_EQ(file.Save("Q730", &sound, 1e-300, dir.file("o.rbf").c_str()), 0);
  C_WavData silent;
  silent.SetFormat(0, 2000, 1, 16, 16, 1);
  EXPECT_EQ(file.Save("Q730", &silent, 1.0, dir.file("o.rbf").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(file.Save("Q730", &sound, 1.0, dir.file("o.rbf").c_str()), 1);
  EXPECT_EQ(file.GetChipName(), "Q730");
}

// ---- the content manager ----

namespace {

std::vector<int16_t> Tone(uint32_t n) {
  std::vector<int16_t> s(n);
  for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(9000.0 * std::sin(0.03 * i));
  return s;
}

}  // namespace

TEST(IocontrolContent, LoadsTheSoundAndItsCurves) {
  tn_test::TempDir dir;
  const std::string kio = dir.file("a.kio");
  ASSERT_TRUE(WriteKio(kio, Tone(1000), 8000, Encipher(InfoChunk({{2, {Level(100, 199, 255)}}}))));
  C_TSOContentMgr content;
  EXPECT_EQ(content.ConvertToResource(kResApm, dir.file("x.apm").c_str(), nullptr, 0), 7);
  EXPECT_EQ(content.Load(dir.file("missing.kio").c_str(), 0, 0, 0, nullptr), 4);
  ASSERT_EQ(content.Load(kio.c_str(), 0, 0, 0, nullptr), 0);
  EXPECT_EQ(content.GetSourceView()->GetSampleCount(), 1000u);
  EXPECT_EQ(content.GetAgent()->GetPin(2)->GetLevels()[150], 255);
  EXPECT_EQ(content.GetAgent()->GetPin(2)->GetCount(), 2);

  // Trimming never reads the info data; first 10 and last 5 cut nothing.
  ASSERT_EQ(content.Load(kio.c_str(), 1, 10, 5, nullptr), 0);
  EXPECT_EQ(content.GetSourceView()->GetSampleCount(), 1000u);
  EXPECT_EQ(content.GetAgent()->GetPin(2)->GetCount(), 1);
  ASSERT_EQ(content.Load(kio.c_str(), 1, 10, 19, nullptr), 0);
  EXPECT_EQ(content.GetSourceView()->GetSampleCount(), 10u);
  EXPECT_EQ(content.GetSourceView()->GetSamples()[0], Tone(1000)[10]);
  ASSERT_EQ(content.Load(kio.c_str(), 1, 990, 5000, nullptr), 0);
  EXPECT_EQ(content.GetSourceView()->GetSampleCount(), 10u);

  // Another sound starts over; a sound without samples is no sound.
  const std::string other = dir.file("b.kio"), empty = dir.file("e.kio");
  ASSERT_TRUE(WriteKio(other, Tone(300), 8000, {}));
  ASSERT_EQ(content.Load(other.c_str(), 0, 0, 0, nullptr), 0);
  EXPECT_EQ(content.GetSourceView()->GetSampleCount(), 300u);
  EXPECT_EQ(content.GetAgent()->GetPin(2)->GetCount(), 1);
  ASSERT_TRUE(WriteKio(empty, {}, 8000, {}));
  EXPECT_EQ(content.Load(empty.c_str(), 0, 0, 0, nullptr), 7);
  EXPECT_EQ(content.GetSound(), nullptr);
  EXPECT_EQ(content.ConvertToFamilyRbf(dir.file("x.rbf").c_str(), nullptr, 0, "", 1.0), 7);

  // A damaged info chunk fails the load, and leaves no sound to convert.
  const std::string bad = dir.file("bad.kio");
  Bytes chunk = InfoChunk({{2, {Level(100, 199, 255)}}});
  chunk[5] = 2;
  ASSERT_TRUE(WriteKio(bad, Tone(1000), 8000, Encipher(chunk)));
  EXPECT_EQ(content.Load(bad.c_str(), 0, 0, 0, nullptr), 6);
  EXPECT_EQ(content.ConvertToResource(kResApm, dir.file("x.apm").c_str(), nullptr, 0), 7);
  EXPECT_FALSE(tn_test::FileExists(dir.file("x.apm")));
}

TEST(IocontrolContent, WizardDataClearsThenSetsThePinMap) {
  tn_test::TempDir dir;
  C_TessioPinMapInfoMgr map;
  PinMapModule module(&map);
  // Pin 5 is converted now; the sound's wizard data names pin 3 only.
  const S_TSOPinCurvePoint points[] = {{0, 0}, {255, 255}};
  S_TSOPinConvert convert{1, 4, 2000, 3, 0, 2, const_cast<S_TSOPinCurvePoint*>(points)};
  ASSERT_EQ(map.SetPin(5, 6, 7, 1, 1, 1, &convert), 1);
  const Bytes wizard = WizardChunk("T0", 1000, 1, 2, {{3, 1, 2, 5, 1, 0, 1, 9, 4000, 4, 0, {{0, 0}, {255, 255}}}});

  // A wizard chunk that cannot be read leaves the pin map as it was.
  Bytes damaged = wizard;
  damaged.resize(damaged.size() - 1);
  const std::string bad = dir.file("bad.kio");
  ASSERT_TRUE(WriteKio(bad, Tone(100), 8000, {}, Encipher(damaged)));
  C_TSOContentMgr content;
  EXPECT_EQ(content.Load(bad.c_str(), 0, 0, 0, &module), 2);
  EXPECT_EQ(map.GetPin(5, nullptr, nullptr, nullptr, nullptr, nullptr)->convertFlag, 1);

  const std::string kio = dir.file("w.kio");
  ASSERT_TRUE(WriteKio(kio, Tone(100), 8000, {}, Encipher(wizard)));
  ASSERT_EQ(content.Load(kio.c_str(), 0, 0, 0, &module), 0);
  uint16_t port = 0;
  uint8_t portPin = 0, pwm = 0, stop = 0, keep = 0;
  const S_TSOPinConvert* five = map.GetPin(5, &port, &portPin, &pwm, &stop, &keep);
  EXPECT_EQ(five->convertFlag, 0);
  EXPECT_EQ(five->pointCount, 0u);
  EXPECT_EQ(port, 6);
  EXPECT_EQ(portPin, 7);
  const S_TSOPinConvert* three = map.GetPin(3, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(three->convertFlag, 1);
  EXPECT_EQ(three->xResolution, 4000);
  EXPECT_STREQ(map.GetFirmwarePWMTimer(), "T0");
  // Without a pin map the wizard data cannot be applied.
  PinMapModule none(nullptr);
  EXPECT_EQ(content.Load(kio.c_str(), 0, 0, 0, &none), 4);
}

TEST(IocontrolContent, ConvertsToAResourceWithThePinEvents) {
  tn_test::TempDir dir;
  const std::string kio = dir.file("a.kio"), apm = dir.file("a.apm");
  ASSERT_TRUE(WriteKio(kio, Tone(4000), 8000, Encipher(InfoChunk({{2, {Level(1000, 1999, 255)}}})), {},
                       {{3000, 4, 5}}));
  S_TSOPinConvert pins[32] = {};
  pins[2] = Record(20, 8000, 1, 255);
  C_TSOContentMgr content;
  ASSERT_EQ(content.Load(kio.c_str(), 0, 0, 0, nullptr), 0);
  ASSERT_EQ(content.ConvertToResource(kResApm, apm.c_str(), pins, 0), 0);
  // Read back through the APM class of this build.
  C_WavFile* file = CreateWavFileForSave(kResApm);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->OpenAndLoad(apm.c_str(), 1));
  std::vector<Ev> events = Events(file->GetWavData()->GetActionEventMgr());
  file->Release();
  EXPECT_EQ(events, (std::vector<Ev>{{0, 255, 0}, {0, 20, 0}, {1000, 20, 255}, {2000, 20, 0}, {3000, 4, 5}}));
  // A target without a class writes nothing.
  EXPECT_EQ(content.ConvertToResource(kResMidi, dir.file("a.mid").c_str(), pins, 0), 5);
  EXPECT_FALSE(tn_test::FileExists(dir.file("a.mid")));
}

TEST(IocontrolContent, ClockRule) {
  // The unit comes from the host's script settings; here a module manager
  // without them.
  PinMapModule module(nullptr);
  double unit = 0;
  EXPECT_EQ(C_TSOContentMgr::FamilyRbfUnit("Q730", &module, &unit), C_TSOContentMgr::kUnitNoClockInfo);
  EXPECT_EQ(C_TSOContentMgr::FamilyRbfUnit("Q730", nullptr, &unit), C_TSOContentMgr::kUnitNoClockInfo);
}
