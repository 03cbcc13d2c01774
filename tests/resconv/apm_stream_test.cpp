// The APM and AP6 chip streams, checked by parsing them back against the
// files they came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formats/wav_file_format.h"
#include "resconv/ap6_file_converter.h"
#include "resconv/apm_file_converter.h"
#include "tests/resconv/apm_stream_util.h"
#include "tests/resconv/fake_record.h"
#include "tests/resconv/window_recorder.h"
#include "tests/support/test_support.h"

using namespace resconv_test;

namespace {

// Where the commands of the content stand in its stream: those inside a
// silence at their own positions.
std::vector<uint32_t> CommandPlaces(const ApmContent& content) {
  // Sorted by position so that the places line up with the commands in stream order, whatever
  // order the content lists them in. The stable sort keeps events at one position in their given
  // order, and working on a copy leaves content as it was.
  std::vector<Event> events = content.events;
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.position < b.position; });
  std::vector<uint32_t> places;
  for (const Event& e : events) {
    uint32_t place = kNoPlace;
    // Only a position inside a silence is passed on; other commands keep kNoPlace, since a
    // borrowed sample may move them. The last sample does not count as inside: with silence 0-199,
    // an event at 199 gets kNoPlace.
    for (const Silence& s : content.silences) {
      if (e.position >= s.first && e.position < s.last) place = e.position;
    }
    places.push_back(place);
  }
  return places;
}

struct Result {
  bool ok = false;
  std::vector<uint8_t> bytes;
  Stream stream;
};

// Reads and writes with the converter and tags that content.sixBit selects. A non-empty file
// replaces the bytes MakeApm would build, while the command places still come from content. The
// record goes to ReadSegments alone, so its events are set while reading, not while writing.
Result Convert(const ApmContent& content, I_PrjStatResInfo* record = nullptr, const char* sourcePath = "/r/a.apm",
               std::vector<uint8_t> file = {}) {
  C_ApmSource source;
  source.Assign(file.empty() ? MakeApm(content) : file);
  C_ApmFileConverter apm;
  C_Ap6FileConverter ap6;
  C_ApmFileConverter& converter = content.sixBit ? ap6 : apm;
  const char* tag = content.sixBit ? "KAP6" : "KAPM";
  C_ApmCmdSegmentList list;
  Result r;
  // The && keeps WriteBinary from running on a list that ReadSegments failed to fill. APM is read
  // under the tag KAPM and written under KADM; AP6 uses KAP6 for both.
  r.ok = converter.ReadSegments(source, record, list, tag) &&
         converter.WriteBinary(source, list, r.bytes, sourcePath, content.sixBit ? "KAP6" : "KADM");
  if (r.ok) r.stream = ParseStream(r.bytes, content.sixBit, CommandPlaces(content));
  return r;
}

// Blocks, silence words and commands follow one another without overlap;
// gaps only before a command inside a silence; the sound is covered up to
// the samples an odd (APM) or short (AP6) end leaves out. Returns the end.
uint64_t CheckCoverage(const Stream& s, uint32_t samples, bool sixBit) {
  uint64_t reached = 0;
  for (const Element& e : s.elements) {
    if (e.kind == Element::kEnd) break;
    // The gap has to stay under 16 samples, the length of one silence unit, because a longer one
    // would have room for another unit.
    if (e.kind == Element::kCommand) {
      EXPECT_GE(e.position, reached);
      EXPECT_LT(e.position, reached + 16) << "gap before a command";
    } else {
      EXPECT_EQ(e.position, reached) << "element " << e.kind << " does not follow on";
    }
    if (e.kind == Element::kShort || e.kind == Element::kLong) {
      EXPECT_LE(e.position + e.samples, samples) << "block runs past the sound";
    }
    // A command counts as one sample: in PlayCommands the one at 40 and the nine units after it
    // end at 41 + 144 = 185, where the next block starts.
    reached = e.position + e.samples;
  }
  EXPECT_LE(reached, samples);
  // A block holds one sample plus its codes, two samples a byte in APM and four in AP6, so up to 1
  // or 3 samples at the end may fit no block. Adding on the left avoids an unsigned subtraction
  // that would wrap for a very short sound.
  EXPECT_GE(reached + (sixBit ? 3 : 1), samples);
  return reached;
}

std::vector<Element::Kind> Kinds(const Stream& s) {
  std::vector<Element::Kind> k;
  for (const Element& e : s.elements) k.push_back(e.kind);
  return k;
}

using K = Element::Kind;

}  // namespace

TEST(ResconvApmStream, ThousandSamplesWithoutSegments) {
  // Without commands, the stream has to be the same whether or not the file has a command section.
  for (bool section : {true, false}) {
    ApmContent content;
    content.samples = 1000;
    content.commandSection = section;
    const Result r = Convert(content);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.stream.error, "");
    EXPECT_EQ(r.stream.tag, "KADM");
    EXPECT_EQ(r.stream.rate, 8000);
    ASSERT_EQ(Kinds(r.stream), (std::vector<K>{K::kLong, K::kShort, K::kEnd}));
    // The long block takes 1 + 2 * 256 = 513 samples, which leaves 487 = 1 + 2 * 243.
    EXPECT_EQ(r.stream.elements[1].size, 243);  // 487 samples
    EXPECT_EQ(r.stream.endZeros, 2u);
    EXPECT_EQ(CheckBlocks(r.stream, false), "");
    EXPECT_EQ(CheckCoverage(r.stream, 1000, false), 1000u);
    EXPECT_EQ(r.bytes.size(), 6u + 3 + 256 + 4 + 243 + 2);
  }
}

TEST(ResconvApmStream, SilenceWordsAndTheirRest) {
  // 0-99: six units; samples 96-99 go out with the next data.
  ApmContent content;
  content.samples = 1000;
  // Both bounds of a silence are inclusive, so this is 100 samples: 6 * 16 = 96, and 4 are left
  // over.
  content.silences = {{0, 99}};
  Result r = Convert(content);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.stream.error, "");
  ASSERT_EQ(Kinds(r.stream), (std::vector<K>{K::kSilence, K::kLong, K::kShort, K::kEnd}));
  EXPECT_EQ(r.stream.elements[0].units, 6u);
  EXPECT_EQ(r.stream.elements[1].position, 96u);
  EXPECT_EQ(CheckBlocks(r.stream, false), "");
  CheckCoverage(r.stream, 1000, false);

  // 100000 silent samples: 4095 units, then 2155.
  for (bool sixBit : {false, true}) {
    ApmContent all;
    all.sixBit = sixBit;
    all.samples = 100000;
    all.silences = {{0, 99999}};
    r = Convert(all);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(Kinds(r.stream), (std::vector<K>{K::kSilence, K::kSilence, K::kEnd}));
    // The run is 100000 / 16 = 6250 units, more than one silence word takes, so it splits into
    // 4095 + 2155. Nothing is left over, so no block follows in either format.
    EXPECT_EQ(r.stream.elements[0].units, 4095u);
    EXPECT_EQ(r.stream.elements[1].units, 2155u);
    EXPECT_EQ(CheckCoverage(r.stream, 100000, sixBit), 100000u);
  }
}

TEST(ResconvApmStream, FiveHundredTwelveSampleStretchIsALongBlock) {
  // A 512-sample stretch borrows one sample and makes a whole long block (a
  // short block's size byte cannot say 256).
  struct Case {
    // The first case traced: the stretch 0-511 becomes a block of 513, the silence then runs from
    // 513 as 30 units up to 993, and the last 7 samples form a short block. In the second case a
    // full block of 513 comes first and leaves another stretch of 512.
    uint32_t samples, silenceStart;
    std::vector<K> kinds;
  } cases[] = {
      {1000, 512, {K::kLong, K::kSilence, K::kShort, K::kEnd}},
      {2000, 1025, {K::kLong, K::kLong, K::kSilence, K::kShort, K::kEnd}},
  };
  for (const Case& c : cases) {
    ApmContent content;
    content.samples = c.samples;
    content.silences = {{c.silenceStart, c.samples - 1}};
    const Result r = Convert(content);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.stream.error, "");
    EXPECT_EQ(Kinds(r.stream), c.kinds) << c.samples;
    EXPECT_EQ(CheckBlocks(r.stream, false), "");
    CheckCoverage(r.stream, c.samples, false);
  }
}

TEST(ResconvApmStream, PlayCommands) {
  // On its own: the stretch before it borrows a sample, so the command
  // moves one on and carries that sample's value.
  ApmContent content;
  content.samples = 300;
  // The 100 samples before the command are an even number, so the block takes 101 and the command
  // stands at 101. Of the 198 samples after it, a block can hold 197; CheckCoverage accepts the
  // one left out.
  content.events = {{100, 7, 200}};
  Result r = Convert(content);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.stream.error, "");
  ASSERT_EQ(Kinds(r.stream), (std::vector<K>{K::kShort, K::kCommand, K::kShort, K::kEnd}));
  EXPECT_EQ(r.stream.elements[1].type, 7);
  EXPECT_EQ(r.stream.elements[1].value, 200);
  EXPECT_EQ(CheckBlocks(r.stream, false), "");
  CheckCoverage(r.stream, 300, false);

  // Inside a silence: two units, the command at 40, then the rest in units.
  content = ApmContent();
  content.samples = 400;
  content.silences = {{0, 199}};
  // Traced: two units cover 0-31, samples 32-39 are the gap that CheckCoverage allows, the command
  // takes 40, and nine units run from 41 to 184. The block from 185 includes the silence's last 15
  // samples.
  content.events = {{40, 1, 2}};
  r = Convert(content);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.stream.error, "");
  ASSERT_EQ(Kinds(r.stream), (std::vector<K>{K::kSilence, K::kCommand, K::kSilence, K::kShort, K::kEnd}));
  EXPECT_EQ(r.stream.elements[0].units, 2u);
  EXPECT_EQ(r.stream.elements[1].position, 40u);
  EXPECT_EQ(r.stream.elements[2].units, 9u);
  EXPECT_EQ(r.stream.elements[3].position, 185u);
  EXPECT_EQ(CheckBlocks(r.stream, false), "");
  CheckCoverage(r.stream, 400, false);

  // A value the command cannot carry fails the conversion.
  content.events = {{40, 1, 300}};
  EXPECT_FALSE(Convert(content).ok);
  // A type of 256 fails like a value of 300: neither fits in one byte.
  content.events = {{40, 256, 1}};
  EXPECT_FALSE(Convert(content).ok);
}

TEST(ResconvApmStream, EventsReplaceTheRecordsInTimeOrder) {
  FakeRecord record;
  for (int i = 0; i < 5; ++i) record.events.AddEventAtTime(9, 10u * i, "old", i);
  ApmContent content;
  content.samples = 16000;
  content.events = {{8000, 2, 20}, {4000, 1, 10}, {12, 3, 30}};
  ASSERT_TRUE(Convert(content, &record).ok);
  ASSERT_EQ(record.events.GetCount(), 3);
  const uint32_t times[] = {1, 500, 1000};  // 12 / 8000 s is 1.5 ms, truncated
  const int types[] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(record.events.EventAt(i)->GetTimeMs(), times[i]);
    EXPECT_EQ(record.events.EventAt(i)->GetType(), types[i]);
  }
  // A file without events empties the record.
  content.events.clear();
  ASSERT_TRUE(Convert(content, &record).ok);
  EXPECT_EQ(record.events.GetCount(), 0);
}

TEST(ResconvApmStream, EndMarkByTheSourceName) {
  ApmContent content;
  content.samples = 100;
  // The file bytes are the same in each call; only the source name passed to WriteBinary differs,
  // and with it the number of zero bytes at the end. A name without an extension gets two, like
  // .apm.
  EXPECT_EQ(Convert(content, nullptr, "/r/x.MPM").stream.endZeros, 1u);
  EXPECT_EQ(Convert(content, nullptr, "/r/x.pc8").stream.endZeros, 1u);
  EXPECT_EQ(Convert(content, nullptr, "/r/x.apm").stream.endZeros, 2u);
  EXPECT_EQ(Convert(content, nullptr, "/tmp/rscAb12Cd").stream.endZeros, 2u);
}

TEST(ResconvApmStream, RefusedFiles) {
  // Both patch helpers take the file by value, so good stays whole for the next case, and both
  // write the low byte first.
  auto withU16 = [](std::vector<uint8_t> f, size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
    return f;
  };
  auto withU32 = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return f;
  };
  ApmContent base;
  base.samples = 200;
  base.silences = {{10, 50}};
  base.events = {{100, 1, 1}};
  const std::vector<uint8_t> good = MakeApm(base);
  // The unpatched base converts, so a refusal below comes from what its case changes.
  ASSERT_TRUE(Convert(base).ok);

  struct Case {
    const char* name;
    ApmContent content;
    std::vector<uint8_t> file;
  };
  auto content = [&](std::vector<Silence> s, std::vector<Event> e) {
    ApmContent x = base;
    x.silences = std::move(s);
    x.events = std::move(e);
    return x;
  };
  // Two cases sit right on the edge: base has samples 0-199, so a silence whose last sample is 200
  // and an event at 200 are each one too far. The patches use fixed offsets into good, so a change
  // to base or to MakeApm's layout means working them out again.
  std::vector<Case> cases = {
      {"zero rate", base, withU16(good, 12, 0)},
      {"silence ends before it starts", content({{50, 10}}, {}), {}},
      {"silence past the sound", content({{150, 200}}, {}), {}},
      {"overlapping silences", content({{10, 50}, {40, 60}}, {}), {}},
      {"event past the sound", content({}, {{200, 1, 1}}), {}},
      {"wrong tag", base, withU32(good, 0, 0x36504B41)},
      {"codes past the file", base, withU32(good, 30, 0x7FFFFFFF)},
      {"preview past the file", base, withU32(good, 36, static_cast<uint32_t>(good.size()))},
      {"command section past the file", base, withU32(good, 66, static_cast<uint32_t>(good.size()) - 4)},
      {"silence count past the file", base, withU32(good, 76 + 100 + 400 + 200 + 400 + 24 + 12, 0x10000000)},
      {"cut off", base, std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"header only", base, std::vector<uint8_t>(good.begin(), good.begin() + 40)},
  };
  for (Case& c : cases) {
    FakeRecord record;
    EXPECT_FALSE(Convert(c.content, &record, "/r/a.apm", c.file).ok) << c.name;
  }
}

TEST(ResconvAp6Stream, BlocksNeverReachPastTheSound) {
  // Sizes follow samples = 1 + 4 * size: 121 for 485, 3 for 13, 2 for 9. In the 20-sample case the
  // 18 samples before the command would grow to 21, past the end, so the block shrinks to 17, size
  // 4.
  struct Case {
    uint32_t samples;
    std::vector<Silence> silences;
    std::vector<Event> events;
    std::vector<K> kinds;
    std::vector<uint8_t> sizes;  // of the short blocks
  } cases[] = {
      // 487 after the long block: shortened to 485 at the end.
      {1000, {}, {}, {K::kLong, K::kShort, K::kEnd}, {121}},
      // Before a silence the rest is lengthened (10 -> 13); at the end shortened (11 -> 9).
      {600, {{10, 599}}, {}, {K::kShort, K::kSilence, K::kShort, K::kEnd}, {3, 2}},
      // Two samples at the end make no block.
      {515, {}, {}, {K::kLong, K::kEnd}, {}},
      // Lengthening before a command near the end would pass the sound.
      {20, {}, {{18, 1, 1}}, {K::kShort, K::kCommand, K::kEnd}, {4}},
      {6, {}, {}, {K::kShort, K::kEnd}, {1}},
  };
  for (const Case& c : cases) {
    ApmContent content;
    content.sixBit = true;
    content.samples = c.samples;
    content.silences = c.silences;
    content.events = c.events;
    const Result r = Convert(content);
    ASSERT_TRUE(r.ok) << c.samples;
    ASSERT_EQ(r.stream.error, "") << c.samples;
    EXPECT_EQ(r.stream.tag, "KAP6");
    EXPECT_EQ(Kinds(r.stream), c.kinds) << c.samples;
    std::vector<uint8_t> sizes;
    for (const Element& e : r.stream.elements)
      if (e.kind == K::kShort) sizes.push_back(e.size);
    EXPECT_EQ(sizes, c.sizes) << c.samples;
    EXPECT_EQ(CheckBlocks(r.stream, true), "") << c.samples;
    CheckCoverage(r.stream, c.samples, true);
  }
}

TEST(ResconvAp6Stream, StepIndexHighBitsInTheStartByte) {
  ApmContent content;
  content.sixBit = true;
  content.samples = 2000;
  const Result r = Convert(content);
  ASSERT_TRUE(r.ok);
  bool high = false;
  // An index of 64 or more needs a seventh bit. Without such a block the CheckBlocks call below
  // could pass and say nothing about that bit.
  for (const Element& e : r.stream.elements) high = high || e.step >= 64;
  EXPECT_TRUE(high);  // the pattern reaches step indices above 63
  EXPECT_EQ(CheckBlocks(r.stream, true), "");
}

// Through the files, as the dispatcher calls the converters.
class ResconvApmFiles : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running. Both rows are needed, as each test of this
  // fixture uses both converters.
  void SetUp() override {
    if (!FindWavFileFormatRow(kResApm) || !FindWavFileFormatRow(kResAp6))
      GTEST_SKIP() << "APM file classes not in the registry";
  }
  tn_test::TempDir dir;
  WindowRecorder window;
};

TEST_F(ResconvApmFiles, BinaryAndAssemblerHoldTheSameStream) {
  for (bool sixBit : {false, true}) {
    ApmContent content;
    content.sixBit = sixBit;
    content.samples = 1500;
    content.silences = {{100, 700}};
    content.events = {{50, 3, 4}, {300, 5, 6}};
    const std::string source = dir.file(sixBit ? "my voice (2).ap6" : "my voice (1).apm");
    ASSERT_TRUE(tn_test::WriteFileBytes(source, MakeApm(content)));
    const std::string bin = dir.file("o.bin"), asmPath = dir.file("o.asm");
    C_ApmFileConverter apm;
    C_Ap6FileConverter ap6;
    C_ApmFileConverter& c = sixBit ? ap6 : apm;
    FakeRecord record;
    ASSERT_TRUE(c.ConvertToBinary(window.window(), source.c_str(), bin.c_str(), kMsgKindWindow, &record));
    EXPECT_EQ(record.events.GetCount(), 2);
    ASSERT_TRUE(c.ConvertToAsm(window.window(), source.c_str(), asmPath.c_str(), source.c_str(), kMsgKindWindow,
                               &record));
    EXPECT_TRUE(window.records().empty());
    const std::vector<uint8_t> binary = tn_test::ReadFileBytes(bin);
    const Stream s = ParseStream(binary, sixBit, CommandPlaces(content));
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(CheckBlocks(s, sixBit), "");
    const std::vector<uint8_t> text = tn_test::ReadFileBytes(asmPath);
    const std::string t(text.begin(), text.end());
    // In the label a space becomes an asterisk and a parenthesis an underscore, while the dot
    // stays.
    const std::string label = sixBit ? "my*voice*_2_.ap6" : "my*voice*_1_.apm";
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this header.
    EXPECT_EQ(t.rfind("\tSYMBOLS\r\n\tLINEAR ON\r\n\tPUBLIC\t_" + label + "\r\nAUDIO_DATA:\tSECTION\r\n_" + label + ":\r\n",
                      0),
              0u);
    // The stream's own end is in the dump; no terminator line is added.
    EXPECT_EQ(DumpedBytes(t, false), binary);
    // The working binary beside the source is gone.
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);
    // The next pass uses another source name, so without this cleanup its count would find four
    // files instead of three.
    std::filesystem::remove(source);
    std::filesystem::remove(bin);
    std::filesystem::remove(asmPath);
  }
}

TEST_F(ResconvApmFiles, InvalidFileMessage) {
  // The %s in the name has to come back unchanged in the message; a path used as a format string
  // would not keep it.
  const std::string source = dir.file("50%s.apm");
  ApmContent content;
  content.sixBit = true;  // an AP6 file is not an APM file
  content.samples = 100;
  ASSERT_TRUE(tn_test::WriteFileBytes(source, MakeApm(content)));
  C_ApmFileConverter apm;
  EXPECT_FALSE(apm.ConvertToBinary(window.window(), source.c_str(), dir.file("o.bin").c_str(), kMsgKindWindow, nullptr));
  ASSERT_EQ(window.records().size(), 1u);
  EXPECT_EQ(window.records()[0].text, "Invalid APM file format (" + source + ")!!");
  EXPECT_EQ(window.records()[0].level, 0);
  EXPECT_FALSE(tn_test::FileExists(dir.file("o.bin")));
  // A null window: nothing reaches anyone, the result is the same.
  EXPECT_FALSE(apm.ConvertToBinary(nullptr, source.c_str(), dir.file("o.bin").c_str(), kMsgKindWindow, nullptr));
  // Emptied so that the last check sees only what the AP6 converter reports. That converter
  // accepts the same file, so the refusal above was about the format and not about damage.
  window.clear();
  C_Ap6FileConverter ap6;
  EXPECT_TRUE(ap6.ConvertToBinary(window.window(), source.c_str(), dir.file("o.bin").c_str(), kMsgKindWindow, nullptr));
  EXPECT_TRUE(window.records().empty());
}
