// IO-control sounds through ConvertResourceToBinaryByChipItemTSO, as a
// development environment calls it: its own pin map and module manager,
// ".kio" files with their info chunk, and the family RBF or the speech
// resource that comes out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project/module_stat_info_mgr.h"
#include "project/prj_stat_res_info.h"
#include "tests/resconv/iocontrol/kio_chunks.h"
#include "tests/resconv/sonbay_library.h"
#include "tests/resconv/window_recorder.h"
#include "tests/support/test_support.h"

using namespace kio_test;
using resconv_test::Sonbay;
using resconv_test::WindowRecorder;

namespace {

const char kPrefix[] = "Resource converter: ";
const S_TSOPinCurvePoint kStraight[] = {{0, 0}, {255, 255}};

struct Ev {
  uint32_t time;
  int type;
  int value;
  bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.time << "," << e.type << "," << e.value << "}";
}

uint32_t GetU32Le(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<int16_t> Tone(uint32_t n) {
  std::vector<int16_t> s(n);
  for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(9000.0 * std::sin(0.03 * i));
  return s;
}

class IocontrolExports : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // The library's working files go here, so the test can see them go.
    tmp = std::make_unique<tn_test::TempDir>();
    tmpEnv.emplace("TMPDIR", tmp->path());

    // Pin 2 turns each level into events of type 20, full scale (PWM type 1).
    S_TSOPinConvert convert{1, 20, 8000, 1, 0, 2, const_cast<S_TSOPinCurvePoint*>(kStraight)};
    ASSERT_EQ(module.TessioPinMapInfo().SetPin(2, 0, 0, 1, 0, 0, &convert), 1);
    module.OrvexInfo().SetSystemClockFrequency(8192000);
    module.OrvexInfo().SetClockDivider(3);
    param.record = &record;
    param.pinMapMgr = &module.TessioPinMapInfo();
    param.moduleMgr = &module;
  }
  void TearDown() override {
    if (tmp) {
      EXPECT_TRUE(std::filesystem::is_empty(tmp->path())) << "working files left behind";
    }
    tmpEnv.reset();
  }
  int Convert(const std::string& source, const std::string& out, int format, const char* chip = "Q730") {
    record.SetFormatID(format);
    return lib.ConvertResourceToBinaryByChipItemTSO(window.window(), chip, source.c_str(), out.c_str(), &param);
  }
  std::vector<Ev> RecordEvents() {
    std::vector<Ev> out;
    for (int i = 0; i < record.Events().GetCount(); ++i) {
      C_ActionEvent* e = record.Events().EventAt(i);
      out.push_back({e->GetTimeMs(), e->GetType(), e->GetValue()});
    }
    return out;
  }
  // The sound of most tests: 1000 samples at 8000 Hz, pin 2 high over
  // 100 .. 199, and an event of its own at 100 ms.
  std::string MakeKio(const std::string& name) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(WriteKio(path, Tone(1000), 8000, Encipher(InfoChunk({{2, {Level(100, 199, 255)}}})), {},
                         {{800, 4, 5}}));
    return path;
  }

  const Sonbay& lib = Sonbay::Get();
  tn_test::TempDir dir;
  WindowRecorder window;
  C_ModuleStatInfoMgr module;
  C_PrjStatResInfo record{"res", nullptr};
  S_TSOConvertParam param{};
  std::unique_ptr<tn_test::TempDir> tmp;
  std::optional<tn_test::ScopedEnv> tmpEnv;
};

}  // namespace

TEST_F(IocontrolExports, FamilyRbfCarriesThePinEvents) {
  const std::string kio = MakeKio("a.kio"), out = dir.file("a.bin");
  record.Events().AddEventAtTime(1, 5, "old", 1);
  ASSERT_EQ(Convert(kio, out, 45), 1);
  // Q730 takes the clock as it is: 8192000 Hz gives 4 ms units, 32 samples.
  // Events: the end marker and pin 2 at 0, pin 2 at 100 and 200, the
  // sound's own at 800; then 199 samples to the end.
  EXPECT_EQ(tn_test::ReadFileBytes(out), (std::vector<uint8_t>{'K', 'Z', 'E', 'L', 0, 255, 0, 0, 20, 0, 3, 20, 255, 3,
                                                                20, 0, 19, 4, 5, 0x80, 0x06, 0x80, 0x00}));
  // The family RBF is moved into place; the record keeps its events.
  EXPECT_EQ(RecordEvents(), (std::vector<Ev>{{5, 1, 1}}));
  EXPECT_EQ(window.texts(), (std::vector<std::string>{kio + " no event information"}));
}

TEST_F(IocontrolExports, ResourceCarriesThePinEvents) {
  const std::string kio = MakeKio("a.kio"), out = dir.file("a.bin");
  ASSERT_EQ(Convert(kio, out, 5), 1);
  const std::vector<uint8_t> image = tn_test::ReadFileBytes(out);
  ASSERT_GE(image.size(), 6u);
  EXPECT_EQ(image[4] | image[5] << 8, 8000);
  // The binary step hands the resource's events to the record.
  EXPECT_EQ(RecordEvents(), (std::vector<Ev>{{0, 255, 0}, {0, 20, 0}, {12, 20, 255}, {25, 20, 0}, {100, 4, 5}}));

  // The same sound as a plain wave file, or without the host's pin map, is
  // converted without the pins.
  const std::string wav = dir.file("a.wav");
  std::filesystem::copy_file(kio, wav);
  ASSERT_EQ(Convert(wav, out, 5), 1);
  EXPECT_EQ(RecordEvents(), (std::vector<Ev>{{100, 4, 5}}));
  param.pinMapMgr = nullptr;
  ASSERT_EQ(Convert(kio, out, 5), 1);
  EXPECT_EQ(RecordEvents(), (std::vector<Ev>{{100, 4, 5}}));
}

TEST_F(IocontrolExports, TheOtherSpeechTargets) {
  const std::string kio = MakeKio("a.KIO"), wav = dir.file("plain.wav"), out = dir.file("a.bin");
  ASSERT_TRUE(WriteKio(wav, Tone(1000), 8000, {}));
  int tried = 0;
  for (int target : {15, 43, 44}) {
    record.SetFormatID(target);
    // A format of this build that is not there yet fails for any wave source.
    if (!lib.ConvertResourceToBinary(nullptr, wav.c_str(), out.c_str(), &record)) continue;
    ++tried;
    std::filesystem::remove(out);
    ASSERT_EQ(Convert(kio, out, target), 1) << target;
    EXPECT_TRUE(tn_test::FileExists(out)) << target;
    bool high = false;
    for (const Ev& e : RecordEvents()) high = high || (e.type == 20 && e.value == 255);
    EXPECT_TRUE(high) << target;
  }
  if (tried == 0) GTEST_SKIP() << "no converter for types 15, 43 and 44 in this build yet";
}

TEST_F(IocontrolExports, ClockRule) {
  // No info chunk: every pin at its default level, so pin 2 gives one event
  // at 0, then comes the end marker; the rest is one delay over 8000
  // samples, 1 s.
  const std::string kio = dir.file("quiet.kio"), out = dir.file("q.bin");
  ASSERT_TRUE(WriteKio(kio, Tone(8001), 8000, {}));
  struct Case {
    const char* chip;
    int divider;
    std::vector<uint8_t> delay;
  } cases[] = {
      {"Q730", 3, {0x80, 0xFA}},      // the clock as it is: 4 ms, 250 units
      {"q740c-ab", 1, {0x80, 0xFA}},  // halved, then doubled
      {"q740c-ab", 3, {0x80, 0x7D}},  // a quarter, doubled: 8 ms units
      {"Q750T", 0, {0x81, 0xF4}},     // doubled: 2 ms units
      {"Q740J", 0, {0x81, 0xF4}},
      {"Q740D", 7, {0x80, 0x3E}},     // 16 ms units: 62.5
      {"Q740", 3, {0x80, 0xFA}},      // not one of the four
      {"", 3, {0x80, 0xFA}},
  };
  for (const Case& c : cases) {
    module.OrvexInfo().SetClockDivider(c.divider);
    ASSERT_EQ(Convert(kio, out, 45, c.chip), 1) << c.chip;
    std::vector<uint8_t> expected = {'K', 'Z', 'E', 'L', 0, 20, 0, 0, 255, 0};
    expected.insert(expected.end(), c.delay.begin(), c.delay.end());
    expected.insert(expected.end(), {0x80, 0x00});
    EXPECT_EQ(tn_test::ReadFileBytes(out), expected) << c.chip << " " << c.divider;
  }
  // A null chip name is an empty one.
  record.SetFormatID(45);
  ASSERT_EQ(lib.ConvertResourceToBinaryByChipItemTSO(nullptr, nullptr, kio.c_str(), out.c_str(), &param), 1);
}

TEST_F(IocontrolExports, RefusedConversionsWriteNothing) {
  const std::string kio = MakeKio("a.kio"), out = dir.file("a.bin");
  auto expectFailure = [&](const std::string& source, int format, const char* chip, const std::string& reason) {
    window.clear();
    EXPECT_EQ(Convert(source, out, format, chip), 0) << reason;
    EXPECT_FALSE(tn_test::FileExists(out)) << reason;
    std::vector<std::string> texts;
    if (!reason.empty()) texts.push_back(kPrefix + reason);
    texts.push_back(kPrefix + std::string("Error: ") + source + " resource convert failed!!");
    texts.push_back(source + " no event information");
    EXPECT_EQ(window.texts(), texts) << reason;
  };
  // The family RBF needs the chip's clock.
  param.moduleMgr = nullptr;
  expectFailure(kio, 45, "Q730", "Error: " + kio + " needs the project's system clock (no module manager)!!");
  param.moduleMgr = &module;
  module.OrvexInfo().SetSystemClockFrequency(0);
  expectFailure(kio, 45, "Q730", "Error: " + kio + " system clock gives no delay unit!!");
  module.OrvexInfo().SetSystemClockFrequency(8192000);
  // Divider + 1 wraps to 0 for these chips: there is no rate.
  module.OrvexInfo().SetClockDivider(-1);
  expectFailure(kio, 45, "Q740C", "Error: " + kio + " system clock gives no delay unit!!");
  module.OrvexInfo().SetClockDivider(3);

  // Info chunks that cannot be read, and a curve that the pin refuses.
  const Bytes good = InfoChunk({{2, {Level(100, 199, 255)}}});
  Bytes version = good, counts = good;
  version[5] = 2;
  counts.set16(GetU32Le(good, 32) + 1, 9);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks = {
      {"version", Encipher(version)},
      {"truncated", Encipher(std::vector<uint8_t>(good.begin(), good.end() - 1))},
      {"counts", Encipher(counts)},
      {"plain", good},
      {"refused", Encipher(InfoChunk({{2, {Spot(5000, 1)}}}))},
  };
  for (const auto& [name, chunk] : chunks) {
    const std::string bad = dir.file(name + ".kio");
    ASSERT_TRUE(WriteKio(bad, Tone(1000), 8000, chunk));
    for (int format : {5, 45}) expectFailure(bad, format, "Q730", "");
  }
}
