// Sonbay through its exports, as Tonalis and a development environment
// call it: records of the project model, a host window, and the messages
// and results of each road.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "project/prj_stat_res_info.h"
#include "tests/resconv/apm_stream_util.h"
#include "tests/resconv/sonbay_library.h"
#include "tests/resconv/window_recorder.h"
#include "tests/support/test_support.h"

using namespace resconv_test;

namespace {

// Not every message carries this: the tests expect the "no event information" and "Invalid APM
// file format" texts without it.
const char kPrefix[] = "Resource converter: ";

// The std::string around "Error: " is needed, as two character arrays cannot be added.
std::string Missing(const std::string& p) {
  return kPrefix + std::string("Error: ") + p + " does not exist or cannot be opened!!";
}
std::string Failed(const std::string& p) { return kPrefix + std::string("Error: ") + p + " resource convert failed!!"; }

// Gives each test a fresh record, window and folders. The test's own files live in dir and the
// library's working files in tmp, so the check for leftovers in TearDown sees only the latter.
class ResconvExports : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here leaves tmp null and skips the test body, but TearDown still runs, which
    // is why it tests tmp first.
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    // The library's working files go here, so the test can see them go.
    tmp = std::make_unique<tn_test::TempDir>();
    tmpEnv.emplace("TMPDIR", tmp->path());
  }
  void TearDown() override {
    if (tmp) {
      // Runs after every test, so failing conversions are held to the same cleanup as successful
      // ones.
      EXPECT_TRUE(std::filesystem::is_empty(tmp->path())) << "working files left behind";
    }
    tmpEnv.reset();
  }
  std::vector<int> Levels() const {
    std::vector<int> l;
    for (const Record& r : window.records()) l.push_back(r.level);
    return l;
  }

  const Sonbay& lib = Sonbay::Get();
  tn_test::TempDir dir;
  WindowRecorder window;
  C_PrjStatResInfo record{"res", nullptr};
  std::unique_ptr<tn_test::TempDir> tmp;
  // Declared after tmp, so it is also destroyed before the folder that it points to.
  std::optional<tn_test::ScopedEnv> tmpEnv;
};

}  // namespace

// A conversion export runs two steps, the conversion and the reading of events, and each reports
// the missing file. GetResourceEventInfo has only the second step, hence its single message.
TEST_F(ResconvExports, MissingFileIsReportedByBothSteps) {
  const std::string p = dir.file("gone.apm"), out = dir.file("o.bin");
  EXPECT_EQ(lib.ConvertResourceToBinary(window.window(), p.c_str(), out.c_str(), &record), 0);
  EXPECT_EQ(window.texts(), (std::vector<std::string>{Missing(p), Missing(p)}));
  EXPECT_EQ(Levels(), (std::vector<int>{3, 3}));
  window.clear();
  EXPECT_EQ(lib.ConvertResource(window.window(), p.c_str(), out.c_str(), &record), 0);
  EXPECT_EQ(window.texts(), (std::vector<std::string>{Missing(p), Missing(p)}));
  window.clear();
  EXPECT_EQ(lib.GetResourceEventInfo(window.window(), p.c_str(), &record), 0);
  EXPECT_EQ(window.texts(), (std::vector<std::string>{Missing(p)}));
  EXPECT_FALSE(tn_test::FileExists(out));
}

TEST_F(ResconvExports, TypeWithoutConverter) {
  const std::string p = dir.file("song.MID"), out = dir.file("o.bin");
  // The fourteen bytes of a standard MIDI header chunk: format 0, one track, 96 ticks a quarter
  // note. The file therefore exists and is refused for its type, not as missing.
  ASSERT_TRUE(tn_test::WriteFileBytes(p, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}));
  EXPECT_EQ(lib.ConvertResourceToBinary(window.window(), p.c_str(), out.c_str(), &record), 0);
  EXPECT_EQ(window.texts(), (std::vector<std::string>{kPrefix + std::string("Error: No support resource converter for ") + p,
                                                      p + " no event information"}));
  // The refused conversion is an error at level 3; the absent event information is only a notice
  // at level 1.
  EXPECT_EQ(Levels(), (std::vector<int>{3, 1}));
  window.clear();
  // The assembler step names it twice.
  EXPECT_EQ(lib.ConvertResource(window.window(), p.c_str(), out.c_str(), &record), 0);
  EXPECT_EQ(window.texts(), (std::vector<std::string>{kPrefix + std::string("Error: ") + p +
                                                          " not the acceptable speech format",
                                                      Failed(p), p + " no event information"}));
  EXPECT_FALSE(tn_test::FileExists(out));
}

// A damaged APM file is still an APM file: it is reported as an invalid one
// by the converter, and its events cannot be read (the record keeps its own).
TEST_F(ResconvExports, DamagedApmIsAnInvalidApmFile) {
  // The event makes MakeApm write a command section, so the intact file has events that could be
  // read.
  ApmContent content;
  content.samples = 2000;
  content.events = {{100, 1, 2}};
  const std::vector<uint8_t> good = MakeApm(content);
  struct Case {
    const char* name;
    // The header of both cut files still describes all the sections. The full file has 11152
    // bytes, so the second case ends at 5576, inside the step indices, which run from 5076 to
    // 7076.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 76)},
      {"sections cut", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = dir.file("bad.apm"), out = dir.file("o.bin");
    ASSERT_TRUE(tn_test::WriteFileBytes(p, c.bytes));
    // The record is shared by the cases, so each one starts again from a single event.
    record.Events().Clear();
    record.Events().AddEventAtTime(9, 1000, "old", 1);
    EXPECT_EQ(lib.ConvertResourceToBinary(window.window(), p.c_str(), out.c_str(), &record), 0);
    // Three reports in this order: the APM reader's own at level 0, the failed conversion, then
    // the failed event step, which runs although the conversion has already failed.
    EXPECT_EQ(window.texts(), (std::vector<std::string>{"Invalid APM file format (" + p + ")!!", Failed(p),
                                                        kPrefix + std::string("Error: ") + p +
                                                            " get resource event information failed!!"}));
    EXPECT_EQ(Levels(), (std::vector<int>{0, 3, 3}));
    EXPECT_FALSE(tn_test::FileExists(out));
    EXPECT_EQ(record.Events().GetCount(), 1);
    window.clear();
    EXPECT_EQ(lib.GetResourceEventInfo(window.window(), p.c_str(), &record), 0);
    EXPECT_EQ(record.Events().GetCount(), 1);
    window.clear();
  }
}

// An output that cannot be written has its own record, naming the output
// and the reason, on every road: the resource is not blamed for it.
TEST_F(ResconvExports, UnwritableOutputIsNamedNotTheResource) {
  const std::string apm = dir.file("good.apm"), mpm = dir.file("good.mpm"), sil = dir.file("{25}.SIL");
  ASSERT_TRUE(MakeSound(apm, 5, 2000, {}));
  ASSERT_TRUE(MakeSound(mpm, 6, 2000, {}));
  const std::string out = dir.file("none/o.bin");
  const std::string cannot = kPrefix + std::string("Error: ") + out + " cannot be written: No such file or directory!!";
  struct Case {
    const char* name;
    std::string resource;
    int formatID;
    bool assembler;
  } cases[] = {
      {"APM stream", apm, 0, false},
      {"MPM image", mpm, 0, false},
      {"MPM assembler", mpm, 0, true},
      {"silence item", sil, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.clear();
    record.SetFormatID(c.formatID);
    const int result = c.assembler ? lib.ConvertResource(window.window(), c.resource.c_str(), out.c_str(), &record)
                                   : lib.ConvertResourceToBinary(window.window(), c.resource.c_str(), out.c_str(),
                                                                 &record);
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(window.texts().empty());
    EXPECT_EQ(window.texts()[0], cannot);
    EXPECT_EQ(window.records()[0].level, kMsgError);
    for (const std::string& text : window.texts()) EXPECT_EQ(text.find("Invalid"), std::string::npos) << text;
  }
  record.SetFormatID(0);
}

// SetFormatID is not called, so the record still has the format it was constructed with and names
// no type to convert the wave to.
TEST_F(ResconvExports, WaveWithFormatZeroFails) {
  const std::string p = dir.file("t.wav"), out = dir.file("o.bin");
  ASSERT_TRUE(MakeSound(p, 2, 800, {}));
  EXPECT_EQ(lib.ConvertResourceToBinary(window.window(), p.c_str(), out.c_str(), &record), 0);
  EXPECT_EQ(window.texts(), (std::vector<std::string>{Failed(p), p + " no event information"}));
  EXPECT_FALSE(tn_test::FileExists(out));
}

// A wave is converted to the type named by the record's format, and the resulting tag shows which
// one was used. The wave's events must arrive in the record along the way.
TEST_F(ResconvExports, WaveConvertedFirstThenTheChipStream) {
  const std::string p = dir.file("t.wav");
  ASSERT_TRUE(MakeSound(p, 2, 2000, {{400, 1, 2}, {1600, 3, 4}}));
  struct Case {
    int format;
    const char* tag;
  } cases[] = {{5, "KADM"}, {14, "KAP6"}};
  for (const Case& c : cases) {
    // Old events of the host's record do not pile up.
    record.Events().Clear();
    // Five events with times far from the expected ones: if they were kept, the count below would
    // be 7 instead of 2.
    for (int i = 0; i < 5; ++i) record.Events().AddEventAtTime(9, 1000u + i, "old", i);
    record.SetFormatID(c.format);
    const std::string bin = dir.file("o.bin"), asmPath = dir.file("o.asm");
    EXPECT_EQ(lib.ConvertResourceToBinary(window.window(), p.c_str(), bin.c_str(), &record), 1) << c.format;
    const std::vector<uint8_t> b = tn_test::ReadFileBytes(bin);
    // Must be fatal, because the tag and rate bytes are indexed next.
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), c.tag);
    EXPECT_EQ(b[4] | (b[5] << 8), 8000);
    ASSERT_EQ(record.Events().GetCount(), 2) << c.format;
    // Sample 400 at 8000 Hz is 50 ms, and sample 1600 is 200 ms.
    EXPECT_EQ(record.Events().EventAt(0)->GetTimeMs(), 50u);
    EXPECT_EQ(record.Events().EventAt(1)->GetTimeMs(), 200u);
    // The event step finds nothing to read in the wave itself, yet the two events set by the
    // conversion stay in the record.
    EXPECT_EQ(window.texts(), (std::vector<std::string>{p + " no event information"}));
    window.clear();
    EXPECT_EQ(lib.ConvertResource(window.window(), p.c_str(), asmPath.c_str(), &record), 1);
    const std::vector<uint8_t> text = tn_test::ReadFileBytes(asmPath);
    // The public label is an underscore and the file name with its extension.
    EXPECT_NE(std::string(text.begin(), text.end()).find("\tPUBLIC\t_t.wav\r\n"), std::string::npos);
    window.clear();
  }
}

// Tells two outcomes apart that both return 1: a recognised file without events empties the
// record, while an unrecognised file leaves it untouched.
TEST_F(ResconvExports, EventStepReplacesTheRecordsEvents) {
  const std::string three = dir.file("three.apm"), none = dir.file("none.apm");
  ASSERT_TRUE(MakeSound(three, 5, 4000, {{100, 1, 1}, {800, 2, 2}, {2400, 3, 3}}));
  ASSERT_TRUE(MakeSound(none, 5, 4000, {}));
  for (int i = 0; i < 5; ++i) record.Events().AddEventAtTime(9, i, nullptr, i);
  EXPECT_EQ(lib.GetResourceEventInfo(window.window(), three.c_str(), &record), 1);
  ASSERT_EQ(record.Events().GetCount(), 3);
  // Sample 2400 at 8000 Hz is 300 ms.
  EXPECT_EQ(record.Events().EventAt(2)->GetTimeMs(), 300u);
  EXPECT_EQ(lib.GetResourceEventInfo(window.window(), none.c_str(), &record), 1);
  EXPECT_EQ(record.Events().GetCount(), 0);
  EXPECT_TRUE(window.records().empty());
  // A file no probe accepts: information only, record left as it was.
  record.Events().AddEventAtTime(9, 1, nullptr, 1);
  const std::string junk = dir.file("junk.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(junk, {1, 2, 3}));
  EXPECT_EQ(lib.GetResourceEventInfo(window.window(), junk.c_str(), &record), 1);
  EXPECT_EQ(record.Events().GetCount(), 1);
  EXPECT_EQ(window.texts(), (std::vector<std::string>{junk + " no event information"}));
}

// The file is never created: the length comes from the braces in the name, and the record's format
// is set to 11 for the conversion.
TEST_F(ResconvExports, SilenceItems) {
  const std::string p = dir.file("{100}.SIL"), out = dir.file("s.bin");
  record.SetFormatID(11);
  // One event to start with, so that the count below would reveal a cleared record.
  record.Events().AddEventAtTime(1, 1, nullptr, 1);
  // No file is needed, and the event step leaves the record alone.
  EXPECT_EQ(lib.ConvertResourceToBinary(window.window(), p.c_str(), out.c_str(), &record), 1);
  EXPECT_EQ(tn_test::ReadFileBytes(out),
            (std::vector<uint8_t>{'K', 'S', 'I', 'L', 0xA0, 0x0F, 0x04, 0x90, 0x01, 0xFF, 0x00}));
  EXPECT_EQ(record.Events().GetCount(), 1);
  // A name without braces and with a lower-case extension is enough for the event step, which
  // reports no missing file.
  EXPECT_EQ(lib.GetResourceEventInfo(window.window(), dir.file("x.sil").c_str(), &record), 1);
  EXPECT_TRUE(window.records().empty());
  // A length the item cannot carry.
  const std::string big = dir.file("{20000}.SIL");
  // The earlier output has to go, or the last check would find it and not the result of this call.
  std::filesystem::remove(out);
  EXPECT_EQ(lib.ConvertResourceToBinary(window.window(), big.c_str(), out.c_str(), &record), 0);
  EXPECT_EQ(window.texts(),
            (std::vector<std::string>{kPrefix + std::string("Error: ") + big + " silence length out of range (0 to 16383)!!",
                                      Failed(big)}));
  EXPECT_FALSE(tn_test::FileExists(out));
}

TEST_F(ResconvExports, RefusedArguments) {
  const std::string p = dir.file("a.apm"), out = dir.file("o.bin");
  ASSERT_TRUE(MakeSound(p, 5, 1000, {}));
  // Expects exactly one message and clears it for the next call. A refused argument thus ends the
  // export before its two steps, which would otherwise each add a report.
  auto one = [&](const std::string& text) {
    EXPECT_EQ(window.texts(), (std::vector<std::string>{kPrefix + text}));
    window.clear();
  };
  S_HostWindow* w = window.window();
  EXPECT_EQ(lib.ConvertResourceToBinary(w, p.c_str(), out.c_str(), nullptr), 0);
  one("Error: " + p + " has no resource record!!");
  EXPECT_EQ(lib.ConvertResource(w, nullptr, out.c_str(), &record), 0);
  one("Error: no resource file was given!!");
  EXPECT_EQ(lib.ConvertResourceByChipItem(w, 0, p.c_str(), nullptr, &record), 0);
  one("Error: no output file was given for " + p + "!!");
  EXPECT_EQ(lib.ConvertResourceToBinaryByChipItem(w, 3, p.c_str(), out.c_str(), nullptr), 0);
  one("Error: " + p + " has no resource record!!");
  EXPECT_EQ(lib.GetResourceEventInfo(w, p.c_str(), nullptr), 0);
  one("Error: " + p + " has no resource record!!");
  EXPECT_EQ(lib.GetResourceEventInfo(w, nullptr, &record), 0);
  one("Error: no resource file was given!!");
  EXPECT_EQ(lib.ConvertResourceToBinaryByChipItemTSO(w, "chip", p.c_str(), out.c_str(), nullptr), 0);
  one("Error: " + p + " has no convert parameter record!!");
  // Zero initialisation leaves param.record null, so the parameter block is accepted and the
  // record inside it is what gets refused.
  S_TSOConvertParam param{};
  EXPECT_EQ(lib.ConvertResourceToBinaryByChipItemTSO(w, "chip", p.c_str(), out.c_str(), &param), 0);
  one("Error: " + p + " has no resource record!!");
  EXPECT_FALSE(tn_test::FileExists(out));

  // The output may not be the resource itself.
  const std::vector<uint8_t> before = tn_test::ReadFileBytes(p);
  // Here both steps do report, unlike the refusals above: two messages a call, four in all. The
  // bytes are compared afterwards because opening the output for writing could already have
  // emptied the resource.
  EXPECT_EQ(lib.ConvertResourceToBinary(w, p.c_str(), p.c_str(), &record), 0);
  EXPECT_EQ(lib.ConvertResource(w, p.c_str(), p.c_str(), &record), 0);
  EXPECT_EQ(tn_test::ReadFileBytes(p), before);
  // Fatal, so the indexed reads below cannot run past the list.
  ASSERT_EQ(window.texts().size(), 4u);
  EXPECT_EQ(window.texts()[0], kPrefix + std::string("Error: output ") + p + " is the resource file itself!!");
  EXPECT_EQ(window.texts()[1], Failed(p));
}

// Runs each source through the equivalent exports, with a window and with a null one, and requires
// the same result and the same bytes from all of them.
TEST_F(ResconvExports, AllFormsAgreeWithOrWithoutAWindow) {
  const std::string apm = dir.file("a.apm"), wav = dir.file("w.wav");
  ASSERT_TRUE(MakeSound(apm, 5, 3000, {{10, 1, 1}}));
  ASSERT_TRUE(MakeSound(wav, 2, 3000, {}));
  struct Case {
    const char* name;
    // A reference to the local paths above, which outlive the table.
    const std::string& source;
    int format;
    bool asmForm;
    int result;
  } cases[] = {
      {"apm", apm, 0, false, 1}, {"apm asm", apm, 0, true, 1}, {"wav", wav, 0, false, 0},
      {"wav to apm", wav, 5, false, 1}, {"wav to kam (no chip form)", wav, 3, false, 0},
  };
  for (const Case& c : cases) {
    record.SetFormatID(c.format);
    std::vector<std::vector<uint8_t>> outputs;
    // The cast gives both list entries one type, without which the loop's list could not be
    // deduced.
    for (S_HostWindow* w : {window.window(), static_cast<S_HostWindow*>(nullptr)}) {
      // The assembler form has two exports to compare and the binary form three, so a successful
      // case collects four or six outputs.
      for (int form = 0; form < (c.asmForm ? 2 : 3); ++form) {
        const std::string out = dir.file("o" + std::to_string(form));
        // The same names come round again for the null window and the next case; without this a
        // stale file would pass for a new output.
        std::filesystem::remove(out);
        int r = 0;
        S_TSOConvertParam param{};
        // This export takes no record argument; it gets the record through the parameter block.
        param.record = &record;
        if (c.asmForm) {
          r = form == 0 ? lib.ConvertResource(w, c.source.c_str(), out.c_str(), &record)
                        : lib.ConvertResourceByChipItem(w, 77, c.source.c_str(), out.c_str(), &record);
        } else if (form == 0) {
          r = lib.ConvertResourceToBinary(w, c.source.c_str(), out.c_str(), &record);
        } else if (form == 1) {
          r = lib.ConvertResourceToBinaryByChipItem(w, 77, c.source.c_str(), out.c_str(), &record);
        } else {
          // A null chip name is an empty one; no pin map, so ".kio" is not special.
          r = lib.ConvertResourceToBinaryByChipItemTSO(w, nullptr, c.source.c_str(), out.c_str(), &param);
        }
        EXPECT_EQ(r, c.result) << c.name << " form " << form;
        EXPECT_EQ(tn_test::FileExists(out), c.result == 1) << c.name << " form " << form;
        // Only successful outputs are kept, so for a case expected to fail the comparison below
        // has nothing to go through.
        if (r) outputs.push_back(tn_test::ReadFileBytes(out));
      }
    }
    for (const auto& o : outputs) EXPECT_EQ(o, outputs.front()) << c.name;
    window.clear();
  }
}

TEST_F(ResconvExports, EventStepFailureFailsAWrittenConversion) {
  // The chip stream skips a silence part that its directory marks absent;
  // the event reader still looks there and finds nothing to read. The binary
  // is written, yet the export fails.
  ApmContent content;
  content.samples = 500;
  // At least one event is needed, or MakeApm would write no command directory to patch. It also
  // writes a silence part, with a count of zero.
  content.events = {{100, 1, 1}};
  std::vector<uint8_t> file = MakeApm(content);
  // Header offset 66 holds the directory's offset, low byte first. With 500 samples it is 76 + 250
  // + 1000 + 500 + 1000 = 2826. The top byte is widened before its shift so that it cannot reach
  // an int's sign bit.
  const size_t dirAt = file[66] | (file[67] << 8) | (file[68] << 16) | (static_cast<size_t>(file[69]) << 24);
  // The directory keeps the silence part's offset at 12 and its flag at 16. The new offset is over
  // two billion, far beyond the end of this 2902-byte file.
  for (size_t i = 0; i < 4; ++i) file[dirAt + 12 + i] = 0x7F;  // the silence part's offset
  file[dirAt + 16] = file[dirAt + 17] = 0;                   // its flag
  const std::string p = dir.file("odd section.apm"), out = dir.file("o.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(p, file));
  EXPECT_EQ(lib.ConvertResourceToBinary(window.window(), p.c_str(), out.c_str(), &record), 0);
  // A return of 0 therefore does not mean that no output was written.
  EXPECT_TRUE(tn_test::FileExists(out));
  EXPECT_EQ(window.texts(),
            (std::vector<std::string>{kPrefix + std::string("Error: ") + p + " get resource event information failed!!"}));
  // The record keeps what the conversion put there (the file's one event).
  EXPECT_EQ(record.Events().GetCount(), 1);
}
