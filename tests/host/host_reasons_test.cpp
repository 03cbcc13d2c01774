// The host as a command-line tool, case by case: for each command line, its
// exit status, what it prints on which stream, and what it leaves. The
// inputs are made once; each case writes into a folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces a sanitizer through predefined macros. The main test leaves out its memory-limit
// case when this is set.
#define TN_HOST_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang answers through __has_feature instead. The question sits in an #if of its own because a
// preprocessor without __has_feature could not parse the call in the condition above.
#define TN_HOST_TEST_SANITIZED 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first, as RIFF stores numbers. Higher bits are dropped:
// 0x1F40 becomes 40 1F.
void PutU16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the four bytes are little-endian too: 8000 (0x1F40) becomes 40 1F 00 00.
void PutU32(Bytes& b, uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}

// A RIFF WAVE file of one channel at 8000 Hz in the given encoding; an
// extensible header carries the tag in its sub-format.
Bytes WavWithTag(uint16_t tag, bool extensible) {
  // The format chunk is built apart because its length has to be written before it: 16 bytes for a
  // plain header, 40 for an extensible one.
  Bytes fmt;
  // Only the tag differs between plain files. The fields after it always describe one channel of
  // 8-bit samples: 8000 frames a second at 1 byte each make 8000 bytes a second.
  PutU16(fmt, extensible ? 0xFFFE : tag);
  PutU16(fmt, 1);
  PutU32(fmt, 8000);
  PutU32(fmt, 8000);
  PutU16(fmt, 1);
  PutU16(fmt, 8);
  if (extensible) {
    // Counts the extension bytes that follow: 2 + 4 + 2 + 14 = 22. It must be changed along with
    // them.
    PutU16(fmt, 22);
    PutU16(fmt, 8);
    PutU32(fmt, 4);
    // The tag fills the first two bytes of the 16-byte sub-format and the fixed tail completes it,
    // so a reader has to look here for the encoding, not at the start of the chunk.
    PutU16(fmt, tag);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), tail, tail + 14);
  }
  // The four zeros after RIFF hold the place of the file length, which is known only at the end.
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutU32(b, static_cast<uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  // The stated length must match the 800 bytes appended next, a tenth of a second at 8000 bytes a
  // second.
  PutU32(b, 800);
  b.insert(b.end(), 800, 0x55);
  // The RIFF length leaves out its own 8-byte header. A plain file has 44 + 800 = 844 bytes, so
  // 836 (0x344) is stored as 44 03 00 00 over the zeros at offset 4.
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return b;
}

// A Standard MIDI file of one track; calls clip 1 when asked (a note on
// channel index 9 with key 96).
Bytes Midi(bool callsClip) {
  Bytes track;
  // Each event starts with its delta time: the note starts at 0 and its note off comes 0x60 = 96
  // ticks later, one quarter note at the header's 96 ticks per quarter.
  if (callsClip) track = {0, 0x99, 0x60, 0x64, 0x60, 0x89, 0x60, 0};
  // The end-of-track event closes the track in both variants; without the clip call it is all the
  // track holds.
  track.insert(track.end(), {0, 0xFF, 0x2F, 0});
  Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  // MIDI lengths are big-endian, unlike those in the WAV files above, so the highest byte goes
  // first: a track of 12 bytes gives 00 00 00 0C.
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(track.size() >> (8 * i)));
  b.insert(b.end(), track.begin(), track.end());
  return b;
}

// Reads the sample rate at offset 24, which holds only when the format chunk comes first in the
// file. Data shorter than 28 bytes gives 0, so the caller's comparison fails instead of reading
// past the end. The cast on the top byte keeps the shift by 24 out of the sign bit of an int.
uint32_t WavRate(const std::string& path) {
  const Bytes b = tn_test::ReadFileBytes(path);
  return b.size() < 28 ? 0 : b[24] | b[25] << 8 | b[26] << 16 | static_cast<uint32_t>(b[27]) << 24;
}

// Counts matches that do not overlap, since the search goes on behind each one: "aa" occurs twice
// in "aaaa". The part must not be empty, or the search would never advance.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A folder that the process cannot write in, even as root (sysfs refuses
// new files to everyone).
std::string UnwritableFolder(const std::string& own) {
  // Permission bits do not stop root, so for root nothing is created and /sys stands in. Any other
  // user gets a new folder with mode 0555, which can be read and entered but not written.
  if (geteuid() == 0) return "/sys";
  mkdir(own.c_str(), 0755);
  chmod(own.c_str(), 0555);
  return own;
}

// The rows of the table fill these fields by position, so a field added or moved here shifts the
// meaning of every row that reaches it. Fields with a default may be left off at the end of a row.
struct Case {
  const char* name;
  // The command line after "tonalis": {D} is the folder of the inputs, {O}
  // the case's own folder (made empty), {HOST} the host.
  std::string args;
  // In the table 0 is success, 1 a command line that is refused, and 2 a command that was accepted
  // but failed.
  int status;
  // What each stream must hold; "" means the stream stays empty.
  std::string out;
  // A text that is not empty only has to occur in the stream, which may hold more. The folder keys
  // are filled in here as they are in args.
  std::string err;
  // The environment it runs in (with the same keys), else TMPDIR set to a
  // folder of the test's own.
  std::string env = {};
  // What stdout must not hold, and whether err holds its text only once.
  std::string outLacks = {};
  // Needed because the search for err is also satisfied when the host prints the reason twice.
  bool errOnce = false;
  // Runs once the case's folder exists and before the host starts, to place files, links or locked
  // folders there.
  std::function<void(const std::string& folder)> setup = {};
  // Runs after the host has ended, to look at what it left in the folder.
  std::function<void(const std::string& folder)> check = {};
  // Runs the host under a limit on its address space; such a case is skipped in sanitizer builds.
  bool needsMemoryLimit = false;
};

// Holds the input files that its tests share. They are made once for the suite and are meant to be
// read only; output goes to folders of the single tests.
class HostReasons : public testing::Test {
 protected:
  // A failed ASSERT returns from here at once, so the inputs after it are not made.
  static void SetUpTestSuite() {
    s_data = new tn_test::TempDir;
    const std::string d = s_data->path();
    const std::string host = tn_test::Quote(tn_test::OutDir() + "/tonalis");
    fs::copy_file(tn_test::SourceDir() + "/examples/hello.wav", d + "/hello.wav");
    // The order matters: good.apm is converted from hello.wav, and speech.xmf on the next line
    // from good.apm. Both steps use the host under test, so these two commands have to work before
    // any case can run.
    ASSERT_EQ(tn_test::Run(host + " -q wav-to-apm " + d + "/hello.wav " + d + "/good.apm " + d + "/good.bin"), 0);
    ASSERT_EQ(tn_test::Run(host + " -q wav-to-xmf " + d + "/good.apm " + d + "/speech.xmf"), 0);
    ASSERT_TRUE(tn_test::WriteFileBytes(d + "/notes.txt", {'t', 'o', ' ', 'd', 'o', '\n'}));
    // Just the start of an ID3 tag with no audio behind it: enough for the host to recognise the
    // kind of file and refuse it.
    ASSERT_TRUE(tn_test::WriteFileBytes(d + "/tune.mp3", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(tn_test::WriteFileBytes(d + "/song.mid", Midi(false)));
    struct {
      const char* file;
      uint16_t tag;
      bool extensible;
    } wavs[] = {{"float.wav", 3, false}, {"alaw.wav", 6, false},  {"mulaw.wav", 7, false},
                {"gsm.wav", 49, false},  {"xfloat.wav", 3, true}, {"xadpcm.wav", 2, true}};
    for (const auto& w : wavs) ASSERT_TRUE(tn_test::WriteFileBytes(d + "/" + w.file, WavWithTag(w.tag, w.extensible)));
  }
  // Clearing the pointer leaves the suite ready to be set up afresh, as when the tests are
  // repeated in one process.
  static void TearDownTestSuite() {
    delete s_data;
    s_data = nullptr;
  }

  static tn_test::TempDir* s_data;
};
tn_test::TempDir* HostReasons::s_data = nullptr;

std::string Expand(std::string text, const std::string& d, const std::string& o) {
  // Only the host's path is quoted for the shell. The folders go in bare, because the same values
  // must match the paths printed in messages; they must therefore need no quoting.
  const std::pair<std::string, std::string> keys[] = {
      {"{D}", d}, {"{O}", o}, {"{HOST}", tn_test::Quote(tn_test::OutDir() + "/tonalis")}};
  for (const auto& [key, value] : keys) {
    // The search resumes behind the inserted value, so a value that contained its own key could
    // not loop forever.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

TEST_F(HostReasons, EachCaseExitsPrintsAndLeavesWhatItShould) {
  // Has to name the same folder that UnwritableFolder provides, which is why it makes the same
  // choice by user. The {O} in it is filled in later, for each case.
  const std::string sys = geteuid() == 0 ? "/sys" : "{O}/locked";
  // Runs of {}, {}, false in a row only fill env, outLacks and errOnce to reach setup or check. In
  // the first row, 010000 must give a rate of 10000; read as octal it would be 4096.
  const Case cases[] = {
      // Numbers are decimal and range-checked.
      {"rate with a leading zero is decimal", "wav-resample {D}/hello.wav {O}/o.wav 010000", 0, "wrote {O}/o.wav\n", "",
       {}, {}, false, {}, [](const std::string& o) { EXPECT_EQ(WavRate(o + "/o.wav"), 10000u); }},
      {"rate beyond 32 bits", "wav-resample {D}/hello.wav {O}/o.wav 99999999999", 1, "",
       "error: RATE out of range: 99999999999 (must be 1 to 2147483647)\n"},
      {"rate zero", "wav-to-apm-with-resample {D}/hello.wav {O}/a.apm {O}/a.bin 0", 1, "",
       "error: RATE out of range: 0 (must be 1 to 2147483647)\n"},
      {"negative rate", "wav-resample {D}/hello.wav {O}/o.wav -8000", 1, "",
       "error: RATE out of range: -8000 (must be 1 to 2147483647)\n"},
      {"hexadecimal rate", "wav-resample {D}/hello.wav {O}/o.wav 0x1F40", 1, "",
       "error: RATE must be a decimal integer, not '0x1F40'\n"},
      {"codec value beyond 16 bits", "wav-to-orn {D}/hello.wav {O}/a.orn {O}/a.bin 0 70000 16000 1", 1, "",
       "error: CODEC out of range: 70000 (must be 0 to 65535)\n"},
      {"format id that is no number", "resource-to-binary --format-id=five {D}/good.apm {O}/x.bin", 1, "",
       "error: --format-id must be a decimal integer, not 'five'\n"},
      // Options.
      {"unknown option", "mp3-to-wav --bogus 3 {D}/tune.mp3 {O}/o.wav", 1, "",
       "error: unknown option --bogus for mp3-to-wav (see tonalis mp3-to-wav --help)\n"},
      {"unknown option before the command", "--bogus wav-to-apm", 1, "",
       "error: unknown option --bogus (see tonalis --help)\n"},
      {"quiet and verbose at once", "-q wav-to-apm -v {D}/hello.wav {O}/a.apm {O}/a.bin", 1, "",
       "error: -q and -v cannot be given together\n"},
      {"quiet prints nothing on success", "wav-to-apm -q {D}/hello.wav {O}/a.apm {O}/a.bin", 0, "", "", {}, {}, false, {},
       [](const std::string& o) { EXPECT_TRUE(tn_test::FileExists(o + "/a.bin.h")); }},
      {"every file written is announced, no raw result", "wav-to-apm {D}/hello.wav {O}/a.apm {O}/a.bin", 0,
       "wrote {O}/a.apm\nwrote {O}/a.bin\nwrote {O}/a.bin.h\n", "", {}, "ConvertWAVToAPM:"},
      {"verbose adds the raw result", "-v wav-to-apm {D}/hello.wav {O}/a.apm {O}/a.bin", 0, "ConvertWAVToAPM: 1\n",
       ""},
      {"verbose shows a failure's raw result too", "-v resource-to-binary {D}/gone.apm {O}/x.bin", 2,
       "ConvertResourceToBinary: 0\n", "does not exist or cannot be opened!!"},
      {"help COMMAND is COMMAND --help", "help wav-to-apm", 0, "usage: tonalis wav-to-apm IN OUT.apm OUT.bin", ""},
      {"help of an unknown command", "help no-such-command", 1, "", "error: unknown command 'no-such-command'"},
      // Reasons, one line each.
      {"missing input", "mp3-to-wav {D}/none.mp3 {O}/o.wav", 2, "", "error: {D}/none.mp3: No such file or directory\n"},
      {"input is a folder", "wav-to-apm {D} {O}/a.apm {O}/a.bin", 2, "", "error: {D}: is a folder, not a file\n"},
      {"output folder missing", "wav-to-apm {D}/hello.wav {O}/none/a.apm {O}/none/a.bin", 2, "",
       "error: {O}/none/a.apm: folder {O}/none does not exist; create it first\n"},
      {"output folder not writable", "wav-to-apm {D}/hello.wav " + sys + "/a.apm {O}/a.bin", 2, "",
       "error: " + sys + "/a.apm: cannot write in folder " + sys + ": Permission denied; choose another folder\n", {}, {},
       false, [](const std::string& o) { UnwritableFolder(o + "/locked"); }},
      {"output is a folder", "wav-to-apm {D}/hello.wav {O} {O}/a.bin", 2, "",
       "error: {O}: is a folder; name a file to write\n"},
      {"TMPDIR missing", "wav-to-apm-with-resample {D}/hello.wav {O}/a.apm {O}/a.bin 8000", 2, "",
       "error: TMPDIR {O}/none: No such file or directory; set TMPDIR to a writable folder\n", "TMPDIR={O}/none"},
      {"TMPDIR not writable", "wav-to-apm-with-resample {D}/hello.wav {O}/a.apm {O}/a.bin 8000", 2, "",
       "error: TMPDIR " + sys + ": cannot write in it: Permission denied; set TMPDIR to a writable folder\n",
       "TMPDIR=" + sys, {}, false, [](const std::string& o) { UnwritableFolder(o + "/locked"); }},
      {"memory ran out", "wav-resample {D}/hello.wav {O}/big.wav 400000000", 2, "",
       "error: memory ran out during wav-resample; try a shorter input or a lower rate, or allow the process more "
       "memory\n",
       {}, {}, false, {}, {}, true},
      {"not a sound", "wav-to-apm {D}/notes.txt {O}/a.apm {O}/a.bin", 2, "",
       "error: {D}/notes.txt: not a sound that tonalis reads (a WAV file or a speech resource)\n"},
      {"an MP3 where a sound belongs", "wav-to-apm {D}/tune.mp3 {O}/a.apm {O}/a.bin", 2, "",
       "error: {D}/tune.mp3: is an MP3 file, not a WAV file or a speech resource; convert it to WAV first\n"},
      {"a WAV where an MP3 belongs", "mp3-to-wav {D}/hello.wav {O}/o.wav", 2, "",
       "error: {D}/hello.wav: is a WAV file, not an MP3 file\n"},
      {"text where MIDI belongs", "mid-to-imf {D}/notes.txt {O}/m.imf", 2, "",
       "error: {D}/notes.txt: not a Standard MIDI file (no MThd header)\n"},
      {"a failed call leaves a link at its output", "mp3-to-wav {D}/notes.txt {O}/o.wav", 2, "",
       "error: {D}/notes.txt: not an MP3 file (no ID3 tag or MPEG audio frame at its start)\n", {}, {}, false,
       [](const std::string& o) { fs::create_symlink(o + "/none", o + "/o.wav"); },
       [](const std::string& o) { EXPECT_TRUE(fs::is_symlink(o + "/o.wav")); }},
      {"mdm-to-wav goes by the extension", "mdm-to-wav {D}/good.apm {O}/o.wav", 2, "",
       "error: {D}/good.apm: the resource is told by its extension; name it .mdm or .rbf\n"},
      // Sonbay: an output failure is named as such, and a reason once.
      {"Sonbay names the output it cannot write", "resource-to-binary {D}/good.apm {O}/none/x.bin", 2, "",
       "error: Resource converter: Error: {O}/none/x.bin cannot be written: No such file or directory!!\n"},
      {"Sonbay's reason once", "resource-to-binary {D}/gone.apm {O}/x.bin", 2, "",
       "error: Resource converter: Error: {D}/gone.apm does not exist or cannot be opened!!\n", {}, {}, true},
      {"XMF kind of a missing file fails", "get-xmf-resource-type {D}/none.xmf", 2, "",
       "error: {D}/none.xmf: No such file or directory\n"},
      {"XMF kind printed", "get-xmf-resource-type {D}/speech.xmf", 0, "5\n", ""},
      // Side outputs: announced, and a warning before one replaces a file.
      {"title header replaces a hand-written one", "mid-to-xmf {D}/song.mid {O}/song.xmf", 0,
       "wrote {O}/song.xmf\nwrote {O}/song.h\n",
       "warning: {O}/song.h exists and will be replaced by the array header of {O}/song.xmf\n", {}, {}, false,
       [](const std::string& o) { tn_test::WriteFileBytes(o + "/song.h", {'/', '/', '\n'}); }},
      {"quiet: no warning", "-q mid-to-xmf {D}/song.mid {O}/song.xmf", 0, "", "", {}, {}, false,
       [](const std::string& o) { tn_test::WriteFileBytes(o + "/song.h", {'/', '/', '\n'}); }},
      {"IMF melody's title header", "mid-to-imf {D}/song.mid {O}/tune.imf", 0, "wrote {O}/tune.imf\nwrote {O}/tune.h\n",
       ""},
      {"XMF of a resource with its header", "wav-to-xmf {D}/good.apm {O}/v.xmf", 0, "wrote {O}/v.xmf\nwrote {O}/v.h\n",
       ""},
      {"clip files left beside the clip", "mid-to-xmf {O}/call.mid {O}/call.xmf", 0,
       "wrote {O}/call.xmf\nwrote {O}/call.h\nwrote {O}/call_1.wav.tmp\nwrote {O}/call_1.bin\n", "", {}, {}, false,
       [](const std::string& o) {
         // The song calls clip 1, which is looked up beside it under the song's name with _1. Both
         // lie in the case's own folder because the conversion leaves further files next to the
         // clip.
         tn_test::WriteFileBytes(o + "/call.mid", Midi(true));
         fs::copy_file(tn_test::SourceDir() + "/examples/hello.wav", o + "/call_1.wav");
       }},
  };
  const std::string d = s_data->path();
  // Also serves as the default TMPDIR of the cases, apart from the shared inputs.
  tn_test::TempDir cases_root;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef TN_HOST_TEST_SANITIZED
    // The sanitizer reserves more address space than any limit allows.
    if (c.needsMemoryLimit) continue;
#endif
    // A new folder for each case keeps the output of one from being found by the next.
    const std::string o = cases_root.file("case" + std::to_string(++n));
    fs::create_directory(o);
    if (c.setup) c.setup(o);
    // A variable put before a command in the shell holds for that command only, so no case changes
    // the environment of another.
    const std::string env = c.env.empty() ? "TMPDIR=" + tn_test::Quote(cases_root.path()) : Expand(c.env, d, o);
    // The shell counts this limit in units of 1024 bytes, so it allows about 1 GB of address
    // space.
    const std::string limit = c.needsMemoryLimit ? "ulimit -v 1000000; " : "";
    // Lies beside the case's folder, not in it, so that the folder holds only what the setup and
    // the host put there.
    const std::string errFile = o + ".err";
    std::string out;
    // The parentheses start a subshell, which confines the memory limit to this case. Standard
    // error goes to the file and standard output to the string, so each stream can be judged by
    // itself.
    const int status = tn_test::Run("(" + limit + env + " " + Expand("{HOST} " + c.args, d, o) + " 2>" +
                                        tn_test::Quote(errFile) + ")",
                                    &out);
    const std::string err = tn_test::ReadFileText(errFile);
    // The checks are EXPECTs, so one failing case does not keep the later ones from running.
    EXPECT_EQ(status, c.status) << out << err;
    const std::string wantOut = Expand(c.out, d, o), wantErr = Expand(c.err, d, o);
    // An empty expectation is strict: the stream must hold nothing at all. It cannot go through
    // the search below, since an empty text is found in any output.
    if (wantOut.empty()) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find(wantOut), std::string::npos) << out;
    }
    if (wantErr.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(wantErr), std::string::npos) << err;
    }
    // Shows that something is absent, which the search above cannot: without -v, the raw result
    // line must not appear among the announced files.
    if (!c.outLacks.empty()) {
      EXPECT_EQ(out.find(c.outLacks), std::string::npos) << out;
    }
    if (c.errOnce) {
      EXPECT_EQ(Count(err, wantErr), 1u) << err;
    }
    if (c.check) c.check(o);
  }
}

// A WAV's encoding is named by its format tag, with what is supported.
TEST_F(HostReasons, UnsupportedWavEncodingsAreNamed) {
  const std::string host = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  const std::string d = s_data->path();
  struct {
    const char* file;
    const char* encoding;
  } cases[] = {{"float.wav", "float (3)"},
               {"alaw.wav", "A-law (6)"},
               {"mulaw.wav", "\xC2\xB5-law (7)"},
               {"gsm.wav", "GSM (49)"},
               {"xfloat.wav", "float (3) in an extensible header"},
               {"xadpcm.wav", "Microsoft ADPCM (2) in an extensible header"}};
  tn_test::TempDir out;
  for (const auto& c : cases) {
    std::string text;
    const std::string wav = d + "/" + c.file;
    // Both streams are merged into one text, and the comparison below is exact. The error line
    // must therefore be all that the host prints on either stream.
    EXPECT_EQ(tn_test::Run(host + " wav-to-apm " + wav + " " + out.file("a.apm") + " " + out.file("a.bin") + " 2>&1",
                           &text),
              2);
    EXPECT_EQ(text, "error: " + wav + ": WAV encoding " + c.encoding +
                        " is not supported; use PCM (1), Microsoft ADPCM (2) or IMA ADPCM (17), for example: sox " +
                        wav + " -b 16 -e signed-integer OUT.wav\n");
  }
}

// Installed, the host finds the libraries in ../lib; without them it names
// the file it looked for and the folders.
TEST(HostLibraries, FoundInTheInstalledLayoutAndNamedWhenMissing) {
  tn_test::TempDir dir;
  const std::string bin = dir.file("bin"), lib = dir.file("lib");
  fs::create_directories(bin);
  fs::create_directories(lib);
  // Only the program is copied at first, so the first run has to miss its libraries. The copy
  // keeps the file's permissions and can be executed.
  fs::copy_file(tn_test::OutDir() + "/tonalis", bin + "/tonalis");
  const std::string host = tn_test::Quote(bin + "/tonalis");
  const std::string wav = tn_test::SourceDir() + "/examples/hello.wav";
  // The same command line is run twice, so only the files added to lib in between can account for
  // the different results.
  const std::string convert = host + " wav-to-apm " + tn_test::Quote(wav) + " " + dir.file("a.apm") + " " +
                              dir.file("a.bin") + " 2>&1";
  std::string text;
  EXPECT_EQ(tn_test::Run(convert, &text), 2);
  // The message must name both folders in the order bin, then lib, and nothing else may be
  // printed.
  EXPECT_EQ(text, "error: libTonalis.so.1 not found in " + bin + "/ or " + lib +
                      "/; install the libraries beside tonalis or in ../lib\n");
  for (const char* f : {"libTonalis.so.1", "libSonbay.so", "libAttrion.so"}) {
    fs::copy_file(tn_test::OutDir() + "/" + f, lib + "/" + f);
  }
  text.clear();
  EXPECT_EQ(tn_test::Run(convert, &text), 0) << text;
  // The header is the last of the three files this command announces, so its presence shows that
  // the conversion went through, not just that the libraries were found.
  EXPECT_TRUE(tn_test::FileExists(dir.file("a.bin.h")));
}

}  // namespace
