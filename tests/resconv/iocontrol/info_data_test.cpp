// The IO-control info and wizard chunks: what each record puts on the pins
// or into the host's pin map, and that a damaged chunk is refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/wav_data.h"
#include "project/tessio_pin_map_info_mgr.h"
#include "resconv/iocontrol/tso_chunk_cipher.h"
#include "resconv/iocontrol/tso_info_file.h"
#include "resconv/iocontrol/tso_wizard_file.h"
#include "tests/resconv/iocontrol/kio_chunks.h"
#include "tests/resconv/iocontrol/pin_map_module.h"

using namespace kio_test;

namespace {

// A curve as the tests compare it: kind, stretch and its own fields.
struct Curve {
  int type;
  uint32_t start, end;
  std::vector<int> fields;
  bool operator==(const Curve&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Curve& c) {
  os << "{" << c.type << " " << c.start << ".." << c.end << " [";
  for (int f : c.fields) os << f << " ";
  return os << "]}";
}

// The casts are tried one after another and a kind that matches none of them keeps an empty field
// list. Spot has no branch of its own: its level comes through the Level cast. A polyline comes
// through the Spline cast, so the kind number alone (5 or 6) tells those two apart.
Curve Describe(C_TSOUnitCtrlCurve* c) {
  Curve d{c->GetType(), c->GetStart(), c->GetEnd(), {}};
  if (auto* l = dynamic_cast<C_TSOLevelCtrlCurve*>(c)) d.fields = {l->GetLevel()};
  if (auto* r = dynamic_cast<C_TSORampCtrlCurve*>(c)) d.fields = {r->GetStartLevel(), r->GetEndLevel()};
  if (auto* e = dynamic_cast<C_TSOEnvelopCtrlCurve*>(c)) d.fields = {e->GetWindow()};
  if (auto* f = dynamic_cast<C_TSOFlashCtrlCurve*>(c)) {
    d.fields = {static_cast<int>(f->GetSampleRate()), f->GetFrequency(), f->GetDuty(),         f->GetOnLevel(),
                f->GetOffLevel(),                     f->GetFraction(),  f->GetFractionDigits()};
  }
  if (auto* s = dynamic_cast<C_TSOSplineCtrlCurve*>(c)) {
    // Points are flattened into time, value, time, value, so {50, 10}, {60, 200} reads as 50, 10,
    // 60, 200 in the expected lists.
    for (const auto& p : s->Records()) {
      d.fields.push_back(static_cast<int>(p.value.time));
      d.fields.push_back(p.value.value);
    }
  }
  if (auto* f = dynamic_cast<C_TSOColorFlyerCtrlCurve*>(c)) d.fields = {f->GetMember(), f->GetGroupIndex()};
  return d;
}

std::vector<Curve> Curves(C_TSOPwmPinCtrlCurve* pin) {
  std::vector<Curve> out;
  for (int i = 0; i < pin->GetCount(); ++i) out.push_back(Describe(pin->ItemAt(i)));
  return out;
}

// Works as a chain: the sound holds the samples, the view presents the sound, and the agent builds
// its pins and group list over the view. A test loads a chunk into the agent and compares the
// curves that end up on the pins.
class IocontrolInfo : public testing::Test {
 protected:
  void SetUp() override { Prepare(500); }
  // Also called in the middle of a test to start again: it puts the pins back to their default
  // curve and empties the group list. It returns void because the ASSERT macros need that.
  void Prepare(uint32_t n, uint32_t rate = 16000) {
    // Samples are 16 bits wide, so n of them take n * 2 bytes.
    ASSERT_NE(sound.AllocData(n * 2), nullptr);
    sound.SetFormat(rate, n * 2, 1, 16, 16, 1);
    auto* s = reinterpret_cast<int16_t*>(sound.GetData());
    for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(12000.0 * std::sin(0.07 * i));
    // The view must hold the new sound before the agent is prepared, because the agent learns the
    // sound's length through the view and ends the default curves at n - 1.
    ASSERT_EQ(view.Attach(&sound), 0);
    ASSERT_EQ(agent.Prepare(), 0);
    n_ = n;
  }
  // Takes a plain chunk and enciphers it first, since the reader deciphers whatever it is given.
  // Results seen in these tests: 0 for a loaded chunk, 6 when no valid header comes out (cut
  // short, wrong magic, version or pass phrase), 2 when the header is good but a record is broken
  // or a pin refuses a curve.
  int Load(const std::vector<uint8_t>& plain) {
    const std::vector<uint8_t> coded = Encipher(plain);
    C_TSOInfoFile file(&agent, &view);
    return file.Load(coded.data(), static_cast<uint32_t>(coded.size()));
  }
  // Every pin holds only its default curve and every group list is empty.
  bool Untouched() {
    for (uint8_t p = 0; p < 32; ++p) {
      const std::vector<Curve> c = Curves(agent.GetPin(p));
      // The default curve is a Level (kind 1) of 0 over the whole sound, 0..499 for 500 samples.
      // Comparing the complete list means that one added curve is enough to fail, even if it
      // changes no level.
      if (c != std::vector<Curve>{{1, 0, n_ - 1, {0}}} || agent.GetPin(p)->GetEnabled() != 1) return false;
    }
    return agent.GetGroupList()->GetCount() == 0;
  }
  Curve Default() const { return {1, 0, n_ - 1, {0}}; }

  C_WavData sound;
  C_TSOWaveformPresentationData view;
  // Declared after the view and the sound, so it is destroyed before them and does not outlive
  // what it points to.
  C_TSOCtrlCurveAgent agent{&view};
  uint32_t n_ = 0;
};

}  // namespace

TEST_F(IocontrolInfo, EveryKindReachesItsPin) {
  const Points points = {{50, 10}, {60, 200}, {80, 30}};
  const std::vector<uint8_t> chunk = InfoChunk(
      {{2,
        {Level(10, 20, 80), Ramp(30, 40, 5, 250), Flash(100, 180, 100, 25, 200, 10, 5, 1), Envelop(200, 260, 8),
         Spline(5, 50, 80, points), Spline(6, 55, 70, points), Spot(300, 77), ColorFlyer(400, 450, 0)}},
       // Bit 7: the pin has no data; its curves are read all the same.
       {0x80 | 9, {Level(0, 9, 1)}}},
      {Group(1, 380, 470, 2, 3, 4, {{400, 10, 20, 30, 1}, {460, 40, 50, 60, 0}})});
  ASSERT_EQ(Load(chunk), 0);
  // Curves are listed in the order of their records, after the default curve. Two values are not
  // in the records: the Flash rate of 16000 comes from the sound, and the ColorFlyer member 2 is
  // the number of the pin that holds the curve.
  EXPECT_EQ(Curves(agent.GetPin(2)),
            (std::vector<Curve>{Default(),
                                {1, 10, 20, {80}},
                                {3, 30, 40, {5, 250}},
                                {2, 100, 180, {16000, 100, 25, 200, 10, 5, 1}},
                                {4, 200, 260, {8}},
                                {5, 50, 80, {50, 10, 60, 200, 80, 30}},
                                {6, 55, 70, {50, 10, 60, 200, 80, 30}},
                                {7, 300, 300, {77}},
                                {129, 400, 450, {2, 0}}}));
  EXPECT_EQ(agent.GetPin(2)->GetEnabled(), 1);
  EXPECT_EQ(Curves(agent.GetPin(9)), (std::vector<Curve>{Default(), {1, 0, 9, {1}}}));
  // The pin byte 0x89 carries two things: the low bits choose pin 9 and bit 7 clears its enabled
  // state.
  EXPECT_EQ(agent.GetPin(9)->GetEnabled(), 0);
  ASSERT_EQ(agent.GetGroupList()->GetCount(), 1);
  auto* group = dynamic_cast<C_TSOGroupColorFlyerCtrlCurve*>(agent.GetGroupList()->GetAt(0));
  // The cast gives null for a group of another kind, so the test has to stop here before the
  // pointer is used.
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetMember(0), 2);
  EXPECT_EQ(group->GetMember(2), 4);
  ASSERT_EQ(group->GetKeyPointCount(), 2);
  // Channel 0 sits in the lowest byte: 10 + 20 * 256 + 30 * 65536 = 1971210, which is 0x1E140A.
  EXPECT_EQ(group->GetKeyPoints()[0].colour, 10u | 20u << 8 | 30u << 16);
  EXPECT_EQ(group->GetKeyPoints()[0].interpolate, 1u);
  EXPECT_EQ(group->GetKeyPoints()[1].interpolate, 0u);
  // The Level at 10..20 shows in the level signal.
  EXPECT_EQ(agent.GetPin(2)->GetLevels()[15], 80);
}

TEST_F(IocontrolInfo, FlashTakesTheSoundsWholeRate) {
  // A rate above 16 bits is not cut (96000 would become 30464): the period
  // of a 1000 Hz flash stays 96 samples.
  Prepare(500, 96000);
  ASSERT_EQ(Load(InfoChunk({{3, {Flash(0, 499, 1000, 50, 255, 0)}}})), 0);
  ASSERT_EQ(Curves(agent.GetPin(3)).back(), (Curve{2, 0, 499, {96000, 1000, 50, 255, 0, 0, 0}}));
  const int16_t* levels = agent.GetPin(3)->GetLevels();
  // 96000 / 1000 gives 96 samples, and a duty of 50 keeps the first 48 on: 0 to 47 on, 48 to 95
  // off, on again at 96. With the rate cut to 30464 the period would be 30 samples, and sample 47,
  // 17 into the second period, would already be off.
  EXPECT_EQ(levels[47], 255);
  EXPECT_EQ(levels[48], 0);
  EXPECT_EQ(levels[95], 0);
  EXPECT_EQ(levels[96], 255);
}

TEST_F(IocontrolInfo, StretchesAreFittedToTheSound) {
  const std::vector<uint8_t> chunk = InfoChunk({{1,
                                                  {Level(100, 900, 50), Level(600, 700, 60),
                                                   // The form written before the frequency fraction existed.
                                                   Flash(0, 80, 100, 50, 9, 1, 0, 0, 17),
                                                   // An unknown kind is stepped over.
                                                   Head(42, 16, 0, 1).u8(1).u8(2).u8(3).u8(4)}},
                                                 // Both ColorFlyer curves find group 0: groups come first.
                                                 {3, {ColorFlyer(0, 10, 0)}},
                                                 {4, {ColorFlyer(0, 20, 0)}},
                                                 // No pin 40 exists: its record is left alone.
                                                 {40, {Level(0, 1, 1)}}},
                                                {Group(1, 0, 600, 3, 4, 5, {{0, 1, 2, 3, 0}})});
  ASSERT_EQ(Load(chunk), 0);
  // The sound ends at sample 499. The Level over 100..900 is shortened to 100..499, while the one
  // at 600..700 starts beyond the end and is dropped without failing the load. The short Flash
  // form gets a fraction and a digit count of 0.
  EXPECT_EQ(Curves(agent.GetPin(1)),
            (std::vector<Curve>{Default(), {1, 100, 499, {50}}, {2, 0, 80, {16000, 100, 50, 9, 1, 0, 0}}}));
  EXPECT_EQ(Curves(agent.GetPin(3)), (std::vector<Curve>{Default(), {129, 0, 10, {3, 0}}}));
  EXPECT_EQ(Curves(agent.GetPin(4)), (std::vector<Curve>{Default(), {129, 0, 20, {4, 0}}}));
  auto* group = agent.GetGroupList()->GetAt(0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetEnd(), 499u);
}

TEST_F(IocontrolInfo, GroupsKeepTheirPlaces) {
  // The first group lies beyond the sound. It keeps its place in the list,
  // so the curves that name the second group by its place still find it.
  const std::vector<uint8_t> chunk =
      InfoChunk({{6, {ColorFlyer(0, 99, 1)}}},
                {Group(1, 800, 900, 6, 7, 8, {{800, 1, 1, 1, 0}}), Group(1, 0, 99, 6, 7, 8, {{0, 200, 0, 0, 0}}),
                 Group(9, 0, 5000, 0, 0, 0, {})});
  ASSERT_EQ(Load(chunk), 0);
  ASSERT_EQ(agent.GetGroupList()->GetCount(), 3);
  // The group at 800..900 becomes an unknown group that holds index 0. Were it dropped instead,
  // index 1 would name the third group, which is of no known kind and would give pin 6 a level of
  // 0 rather than 200.
  EXPECT_EQ(agent.GetGroupList()->GetAt(0)->GetType(), C_TSOGroupUnitCtrlCurve::kUnknown);
  EXPECT_EQ(agent.GetGroupList()->GetAt(1)->GetType(), C_TSOGroupUnitCtrlCurve::kColorFlyer);
  EXPECT_EQ(agent.GetGroupList()->GetAt(2)->GetType(), C_TSOGroupUnitCtrlCurve::kUnknown);
  EXPECT_EQ(agent.GetGroupList()->GetAt(2)->GetEnd(), 499u);
  // Pin 6 follows channel 0 of the second group: 200 throughout.
  EXPECT_EQ(agent.GetPin(6)->GetLevels()[50], 200);
}

TEST_F(IocontrolInfo, RefusedCurveEndsTheLoadAndKeepsWhatCameBefore) {
  // A Spot beyond the sound is handed to the pin, which refuses it.
  const std::vector<uint8_t> chunk = InfoChunk({{0, {Level(0, 9, 9)}}, {1, {Level(5, 6, 7), Spot(500, 1), Level(1, 2, 3)}}});
  // Sample 500 is one past the last. Unlike a damaged record, which is found before anything is
  // applied, a refusal by the pin comes while curves are being added. So pin 0 and the first Level
  // of pin 1 stay, and the Level after the Spot is not reached.
  EXPECT_EQ(Load(chunk), 2);
  EXPECT_EQ(Curves(agent.GetPin(0)), (std::vector<Curve>{Default(), {1, 0, 9, {9}}}));
  EXPECT_EQ(Curves(agent.GetPin(1)), (std::vector<Curve>{Default(), {1, 5, 6, {7}}}));
  // A Flash duty above 100 is refused the same way.
  Prepare(500);
  EXPECT_EQ(Load(InfoChunk({{1, {Flash(0, 9, 10, 101, 1, 0)}}})), 2);
}

// Each case spoils one thing in a copy of a good chunk. Besides the result code, the agent must be
// untouched, which holds only if the reader checks the whole chunk before it adds the first curve
// or group.
TEST_F(IocontrolInfo, DamagedChunksChangeNothing) {
  const Bytes good = InfoChunk({{2, {Level(10, 20, 80), Spline(5, 50, 80, {{50, 1}, {80, 2}})}}, {3, {Ramp(0, 9, 1, 2)}}},
                               {Group(1, 0, 99, 1, 2, 3, {{0, 1, 2, 3, 1}, {50, 4, 5, 6, 0}})});
  // Where the records sit in the good chunk.
  const size_t pin2 = GetU32(good.data() + 32), pin3 = GetU32(good.data() + 36);
  // A pin record opens with 3 bytes, the pin byte and a 16-bit curve count, and the Level record
  // after it takes 13, so the Spline starts 16 bytes in. Within a curve or group record the 16-bit
  // length is at offset 1. The point count of a Spline is at 12, the key point count of a group at
  // 15.
  const size_t spline = pin2 + 3 + 13, group = GetU32(good.data() + 20);
  // Some sizes are chosen right at a limit: 31 is one byte less than the header, 12 one less than
  // a Level record, 16 one less than a group's head. The "short Flash" case changes the kind byte
  // of the Level to 2, so its 13 bytes are read as a Flash, whose shortest accepted form here has
  // 17.
  struct Case {
    std::string name;
    std::function<void(Bytes&)> damage;
    int result;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, 6},
      {"header cut short", [](Bytes& b) { b.resize(31); }, 6},
      {"magic", [](Bytes& b) { b[2] = 'X'; }, 6},
      {"major version 2", [](Bytes& b) { b[5] = 2; }, 6},
      {"minor version 1", [](Bytes& b) { b[6] = 1; }, 6},
      {"pin table beyond the end", [](Bytes& b) { b.set32(9, 0xFFFFFFF0u); }, 2},
      {"more pins than the table holds", [&](Bytes& b) { b[8] = 200; }, 2},
      {"pin record beyond the end", [](Bytes& b) { b.set32(36, static_cast<uint32_t>(b.size())); }, 2},
      {"more curves than there are", [&](Bytes& b) { b.set16(pin3 + 1, 3); }, 2},
      {"curve length 0", [&](Bytes& b) { b.set16(pin2 + 3 + 1, 0); }, 2},
      {"curve shorter than its fields", [&](Bytes& b) { b.set16(pin2 + 3 + 1, 12); }, 2},
      {"curve longer than the chunk", [&](Bytes& b) { b.set16(pin2 + 3 + 1, 0xFFFF); }, 2},
      {"spline points beyond its record", [&](Bytes& b) { b.set16(spline + 12, 3); }, 2},
      {"short Flash", [&](Bytes& b) { b[pin2 + 3] = 2; }, 2},
      {"more groups than there are", [](Bytes& b) { b.set16(18, 2); }, 2},
      {"group offset beyond the end", [](Bytes& b) { b.set32(20, 0x7FFFFFFF); }, 2},
      {"key points beyond the group", [&](Bytes& b) { b.set16(group + 15, 3); }, 2},
      {"group shorter than its head", [&](Bytes& b) { b.set16(group + 1, 16); }, 2},
  };
  for (const Case& c : cases) {
    Prepare(500);
    Bytes bad = good;
    c.damage(bad);
    EXPECT_EQ(Load(bad), c.result) << c.name;
    EXPECT_TRUE(Untouched()) << c.name;
  }
  // Every chunk cut short of its end is refused whole.
  for (size_t size = 0; size < good.size(); ++size) {
    // A fresh agent for each size keeps one failing cut from showing up again in the sizes after
    // it.
    Prepare(500);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    const int result = Load(cut);
    // Which code comes back depends on whether the cut falls within the header or in the records
    // behind it, so both are accepted.
    EXPECT_TRUE(result == 2 || result == 6) << size;
    EXPECT_TRUE(Untouched()) << size;
  }
  Prepare(500);
  // The undamaged chunk must load, or the refusals above would prove nothing about the damage.
  EXPECT_EQ(Load(good), 0);
}

TEST_F(IocontrolInfo, PassPhraseIsASetting) {
  const Bytes plain = InfoChunk({{2, {Level(10, 20, 80)}}});
  C_TSOInfoFile file(&agent, &view);
  const std::vector<uint8_t> other = Encipher(plain, "another phrase");
  // With the wrong phrase the deciphered bytes show no valid header, hence 6 and not 2. The same
  // file object succeeds after the setting changes, so the phrase is looked up at each load and
  // not kept from construction.
  EXPECT_EQ(file.Load(other.data(), static_cast<uint32_t>(other.size())), 6);
  setenv("TONALIS_IOCONTROL_PHRASE", "another phrase", 1);
  EXPECT_EQ(GetIOControlPassPhraseSetting(), "another phrase");
  EXPECT_EQ(file.Load(other.data(), static_cast<uint32_t>(other.size())), 0);
  // The environment belongs to the whole process. Left set, it would make later tests fail, since
  // they encipher with the default phrase.
  unsetenv("TONALIS_IOCONTROL_PHRASE");
  EXPECT_EQ(GetIOControlPassPhraseSetting(), kPhrase);
}

TEST_F(IocontrolInfo, WritersMakeTheRecordsTheReaderTakes) {
  // Curves on a source agent, written record by record, read back.
  C_TSOPwmPinCtrlCurve* pin = agent.GetPin(5);
  const tagTSOCurveCtrlPoint points[] = {{40, 0}, {70, 255}, {90, 20}};
  ASSERT_EQ(pin->AddLevel(1, 2, 3), 0);
  ASSERT_EQ(pin->AddRamp(4, 50, 6, 7), 0);
  // The rate of 16000 is given to the curve but has no place in the Flash record. The curves
  // compare equal after reading because the second sound has the same rate.
  ASSERT_EQ(pin->AddFlash(60, 99, 16000, 30, 40, 50, 60, 70, 2), 0);
  ASSERT_EQ(pin->AddEnvelop(100, 199, 9, view.GetSamples()), 0);
  ASSERT_EQ(pin->AddSpline(40, 90, points, 3), 0);
  ASSERT_EQ(pin->AddPolyline(45, 85, points, 3), 0);
  ASSERT_EQ(pin->AddSpot(222, 33), 0);
  const S_TSOColorKeyPoint keys[] = {{10, 0x030201, 1}, {90, 0x060504, 0}};
  // The group goes in before the curve that names it by index 0, as a ColorFlyer curve is valid
  // only with an existing group. In the record the colour 0x030201 becomes the channel bytes 1, 2,
  // 3, lowest byte first.
  ASSERT_EQ(agent.GetGroupList()->AddColorFlyerGroup(5, 6, 7, 10, 300, keys, 2), 0);
  ASSERT_EQ(pin->AddColorFlyer(20, 30, 5, 0, agent.GetGroupList()), 0);
  pin->SetEnabled(0);

  C_TSOInfoFileDataV1_00 data(&agent, &view);
  // The records of pin 5 (its default curve included).
  Bytes records;
  for (int i = 0; i < pin->GetCount(); ++i) ASSERT_TRUE(data.WriteCurve(&records, pin->ItemAt(i)));
  Bytes groups;
  ASSERT_TRUE(data.WriteGroup(&groups, agent.GetGroupList()->GetAt(0)));
  S_TSOInfoHeader header;
  header.pinCount = 1;
  header.pinTableOffset = 32;
  header.firstPinOffset = 36;
  header.groupCount = 1;
  // The group follows the 32-byte header, one 4-byte pin table entry, the 3-byte pin head and the
  // curve records. Their size has to be known here, which is why the curves were written to a
  // buffer of their own before the header.
  header.groupOffset = static_cast<uint32_t>(36 + 3 + records.size());
  data.SetHeader(header);
  Bytes chunk;
  ASSERT_TRUE(data.WriteHeader(&chunk));
  ASSERT_EQ(chunk.size(), 32u);
  // This is the pin table itself: one entry, giving the offset of the only pin record.
  chunk.u32(36);
  ASSERT_TRUE(data.WritePinHeader(&chunk, 5, pin->GetEnabled(), static_cast<uint16_t>(pin->GetCount())));
  chunk.add(records).add(groups);

  // The same records as the layout describes them byte by byte.
  const Bytes expected = [&] {
    Bytes b = InfoChunk({{0x80 | 5,
                          {Level(0, 499, 0), Level(1, 2, 3), Ramp(4, 50, 6, 7), Flash(60, 99, 30, 40, 50, 60, 70, 2),
                           Envelop(100, 199, 9), Spline(5, 40, 90, {{40, 0}, {70, 255}, {90, 20}}),
                           Spline(6, 45, 85, {{40, 0}, {70, 255}, {90, 20}}), Spot(222, 33), ColorFlyer(20, 30, 0)}}},
                        {Group(1, 10, 300, 5, 6, 7, {{10, 1, 2, 3, 1}, {90, 4, 5, 6, 0}})});
    b[13] = 0;  // the kept byte of the header written above
    return b;
  }();
  EXPECT_EQ(chunk, expected);

  // Taken before the agent is prepared again, since that clears the curves being compared.
  const std::vector<Curve> written = Curves(pin);
  Prepare(500);
  ASSERT_EQ(Load(chunk), 0);
  // The first record is the writer's default curve, read on top of the new one.
  std::vector<Curve> read = Curves(agent.GetPin(5));
  ASSERT_FALSE(read.empty());
  read.erase(read.begin());
  EXPECT_EQ(read, written);
  EXPECT_EQ(agent.GetPin(5)->GetEnabled(), 0);
  EXPECT_EQ(agent.GetGroupList()->GetCount(), 1);
}

// ---- wizard data ----

namespace {

// The field order matters to the tests that fill this by position: yres stands before xres here,
// while a WizardPin lists the x resolution first.
struct PinSettings {
  uint16_t outPort = 0;
  uint8_t outPortPin = 0, pwm = 0, stop = 0, keep = 0;
  uint8_t flag = 0, event = 0, yres = 0;
  uint16_t xres = 0;
  std::vector<std::pair<int32_t, uint8_t>> points;
  bool operator==(const PinSettings&) const = default;
};

// The port settings come back through the out parameters and the convert record as the return
// value, which is used without a null check, so the pin must be one the map has (0 to 31 here).
// Points are copied, so a snapshot stays as it was when the map changes later.
PinSettings Settings(C_TessioPinMapInfoMgr& map, uint16_t pin) {
  PinSettings s;
  const S_TSOPinConvert* c = map.GetPin(pin, &s.outPort, &s.outPortPin, &s.pwm, &s.stop, &s.keep);
  s.flag = c->convertFlag;
  s.event = c->mapEventIndex;
  s.xres = c->xResolution;
  s.yres = c->yResolution;
  for (uint32_t i = 0; i < c->pointCount; ++i) {
    // Copied out first: the packed fields cannot be bound to references.
    const int32_t x = c->points[i].x;
    const uint8_t y = c->points[i].y;
    s.points.push_back({x, y});
  }
  return s;
}

std::vector<PinSettings> AllSettings(C_TessioPinMapInfoMgr& map) {
  std::vector<PinSettings> all;
  for (uint16_t p = 0; p < 32; ++p) all.push_back(Settings(map, p));
  return all;
}

// Wraps the map in a host module and enciphers the plain chunk, as the reader expects. Results
// seen here: 0 for success, 6 for a bad header, 2 for a bad record, 4 when the module has no pin
// map.
int LoadWizard(C_TessioPinMapInfoMgr* map, const std::vector<uint8_t>& plain) {
  PinMapModule module(map);
  const std::vector<uint8_t> coded = Encipher(plain);
  C_TSOWizardFile file(&module);
  return file.Load(coded.data(), static_cast<uint32_t>(coded.size()));
}

// The pins share one list of points, handed out in record order by each record's count. If the
// single point of pin 7 were not counted off, pin 9 would take {5, 5} and {0, 10} in place of its
// own two.
const std::vector<WizardPin> kWizardPins = {
    {3, 1, 2, 5, 1, 0, 1, 9, 4000, 4, 99, {{0, 0}, {128, 200}, {255, 255}}},
    // Not a pin with a convert record: its point is stepped over.
    {7, 0, 1, 1, 1, 1, 1, 1, 8000, 1, 1, {{5, 5}}},
    {9, 1, 4, 0, 2, 1, 0, 12, 8000, 2, 0, {{0, 10}, {255, 240}}},
    // There is no pin 40.
    {40, 1, 4, 0, 2, 1, 0, 12, 8000, 2, 0, {}},
};

}  // namespace

TEST(IocontrolWizard, SetsTheHostsPinMap) {
  C_TessioPinMapInfoMgr map;
  const std::vector<PinSettings> before = AllSettings(map);
  ASSERT_EQ(LoadWizard(&map, WizardChunk("T1", 40000, 100, 32, kWizardPins)), 0);
  EXPECT_STREQ(map.GetFirmwarePWMTimer(), "T1");
  EXPECT_EQ(map.GetFirmwarePWMFrequency(), 40000);
  EXPECT_EQ(map.GetUsedRAMSize(), 100);
  EXPECT_EQ(map.GetUsedStackSize(), 32);
  // Starting from the state before the load makes the comparison cover the other 30 pins too: the
  // records for pins 7 and 40 must leave no trace.
  std::vector<PinSettings> expected = before;
  expected[3] = {2, 5, 1, 0, 1, 1, 9, 4, 4000, {{0, 0}, {128, 200}, {255, 255}}};
  expected[9] = {4, 0, 2, 1, 0, 1, 12, 2, 8000, {{0, 10}, {255, 240}}};
  EXPECT_EQ(AllSettings(map), expected);
}

TEST(IocontrolWizard, DamagedChunksChangeNothing) {
  const Bytes good = WizardChunk("T1", 40000, 100, 32, kWizardPins);
  // The offsets follow from the layout: a 32-byte header, a 16-byte global record whose last two
  // bytes (46) are the pin count, then pin records of 17 bytes from 48. Four of them put the
  // points at 48 + 68 = 116. The point count is at offset 15 of a pin record, so 48 + 34 + 15 is
  // that of the third record, pin 9.
  struct Case {
    std::string name;
    std::function<void(Bytes&)> damage;
    int result;
  } cases[] = {
      {"header cut short", [](Bytes& b) { b.resize(20); }, 6},
      {"magic", [](Bytes& b) { b[0] = 'X'; }, 6},
      {"major version 2", [](Bytes& b) { b[5] = 2; }, 6},
      {"global record beyond the end", [](Bytes& b) { b.set32(7, static_cast<uint32_t>(b.size()) - 4); }, 2},
      {"more pin records than there are", [](Bytes& b) { b.set16(46, 9); }, 2},
      {"pin record shorter than its fields", [](Bytes& b) { b.set16(48, 16); }, 2},
      {"more points than there are", [](Bytes& b) { b.set16(48 + 17 * 2 + 15, 40); }, 2},
      {"point record of size 0", [](Bytes& b) { b.set16(48 + 17 * 4, 0); }, 2},
      {"points beyond the end", [](Bytes& b) { b.set32(15, 0xFFFFFFFFu); }, 2},
  };
  C_TessioPinMapInfoMgr map;
  // A known timer text makes a global record that was applied too early visible, which the pin
  // settings alone would not show. The map is not reset between cases, because no case may change
  // it.
  map.SetFirmwarePWMTimer("OLD");
  const std::vector<PinSettings> before = AllSettings(map);
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    EXPECT_EQ(LoadWizard(&map, bad), c.result) << c.name;
    EXPECT_EQ(AllSettings(map), before) << c.name;
    EXPECT_STREQ(map.GetFirmwarePWMTimer(), "OLD") << c.name;
  }
  for (size_t size = 0; size < good.size(); ++size) {
    const int result = LoadWizard(&map, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)));
    EXPECT_TRUE(result == 2 || result == 6) << size;
    EXPECT_EQ(AllSettings(map), before) << size;
  }
  // Without a pin map there is nothing to set.
  EXPECT_EQ(LoadWizard(nullptr, good), 4);
  // A timer text that fills its field is taken from the field alone.
  Bytes full = good;
  // Four characters fill the field and leave no room for a terminating zero, so reading on until a
  // zero would take in the bytes that follow the field.
  for (int i = 0; i < 4; ++i) full[34 + i] = 'A' + i;
  EXPECT_EQ(LoadWizard(&map, full), 0);
  EXPECT_STREQ(map.GetFirmwarePWMTimer(), "ABCD");
}

TEST(IocontrolWizard, WritersMakeTheRecordsTheReaderTakes) {
  C_TessioPinMapInfoMgr map;
  map.SetFirmwarePWMTimer("T2");
  map.SetFirmwarePWMFrequency(31250);
  map.SetUsedRAMSize(7);
  map.SetUsedStackSize(8);
  const S_TSOPinCurvePoint points[] = {{0, 0}, {255, 255}};
  S_TSOPinConvert convert{1, 9, 4000, 4, 0, 2, const_cast<S_TSOPinCurvePoint*>(points)};
  ASSERT_EQ(map.SetPin(3, 2, 5, 1, 0, 1, &convert), 1);
  // The same variable is filled again for pin 9. Pin 3 still has its own values in the chunk
  // expected below, so the map does not keep a pointer to this record. A count of 0 goes with null
  // points.
  convert = {1, 12, 8000, 2, 0, 0, nullptr};
  ASSERT_EQ(map.SetPin(9, 4, 0, 2, 1, 0, &convert), 1);
  map.GetConvertTable();  // derives the levels the pin records carry

  PinMapModule module(&map);
  C_TSOWizardFileDataV1_00 data(&module);
  // Two pins with a convert record at 17 bytes each, and two points, both of pin 3, at 8 bytes
  // each.
  EXPECT_EQ(data.GetPinRecordsSize(), 34u);
  EXPECT_EQ(data.GetPointRecordsSize(), 16u);
  S_TSOWizardHeader header;
  header.globalOffset = 32;
  header.pinOffset = 48;
  header.pointOffset = 48 + 34;
  data.SetHeader(header);
  Bytes chunk, pins, pointRecords;
  ASSERT_TRUE(data.WriteHeader(&chunk));
  ASSERT_TRUE(data.WriteGlobal(&chunk));
  // Pins and points go to separate buffers because the point records stand behind the last pin
  // record, at 48 + 34 = 82, yet both are produced in the same pass over the pins.
  ASSERT_TRUE(data.WritePins(&pins, &pointRecords));
  chunk.add(pins).add(pointRecords);
  EXPECT_EQ(chunk, WizardChunk("T2", 31250, 7, 8,
                               {{3, 1, 2, 5, 1, 0, 1, 9, 4000, 4, 255, {{0, 0}, {255, 255}}},
                                {9, 1, 4, 0, 2, 1, 0, 12, 8000, 2, 2, {}}}));

  C_TessioPinMapInfoMgr copy;
  ASSERT_EQ(LoadWizard(&copy, chunk), 0);
  // The second map began with default settings, so equal snapshots show that the chunk carried
  // what was set on the first. The snapshots leave out the timer text, which is compared on its
  // own.
  EXPECT_EQ(AllSettings(copy), AllSettings(map));
  EXPECT_STREQ(copy.GetFirmwarePWMTimer(), "T2");
}
