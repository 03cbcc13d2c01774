// Sonbay's image writers, silence items, host records and message handler.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include "resconv/convert_message.h"
#include "resconv/cu_msg_handler.h"
#include "resconv/res_convert_context.h"
#include "tests/resconv/apm_stream_util.h"
#include "tests/resconv/window_recorder.h"
#include "tests/support/test_support.h"

using resconv_test::DumpedBytes;
using resconv_test::WindowRecorder;

namespace {

// The characters without a terminator, ready to compare with a file's contents.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
using tn_test::ReadFileText;

}  // namespace

TEST(ResconvSilence, ElevenBytesFromTheTitle) {
  tn_test::TempDir dir;
  const std::string out = dir.file("s.bin");
  // The resource path need not exist and may be a Windows one.
  ASSERT_TRUE(C_ResConvertContext::WriteSilenceResource("C:\\x\\{100}.SIL", out.c_str()));
  // The title's 100 is stored as 400, or 0190h, low byte first: 90h 01h in bytes 7 and 8.
  EXPECT_EQ(tn_test::ReadFileBytes(out),
            (std::vector<uint8_t>{'K', 'S', 'I', 'L', 0xA0, 0x0F, 0x04, 0x90, 0x01, 0xFF, 0x00}));

  // Braces are stripped only at the ends of the title, so "x{25}" starts with a letter and counts
  // as 0, as does an empty pair. The upper bound comes from the 16-bit field holding four times
  // the number: 16383 gives 65532, which fits, while 16384 would give 65536. Too large and
  // negative titles give -1.
  struct Case {
    const char* path;
    long n;
  } cases[] = {
      {"/r/{25}.SIL", 25}, {"/r/25.SIL", 25},       {"/r/x{25}.SIL", 0},       {"/r/{}.SIL", 0},
      {"/r/{{7}}.sil", 7}, {"/r/{16383}.SIL", 16383}, {"/r/{16384}.SIL", -1},   {"/r/-3.SIL", -1},
      {"/r/99999999999999999999.SIL", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(C_ResConvertContext::SilenceLength(c.path), c.n) << c.path;
    // The output of the previous case has to go first, or a refused title would still find a file
    // there.
    std::filesystem::remove(out);
    const bool written = C_ResConvertContext::WriteSilenceResource(c.path, out.c_str());
    // Zero is an accepted length and still produces a file; only -1 stops the write.
    EXPECT_EQ(written, c.n >= 0) << c.path;
    if (c.n >= 0) {
      const auto b = tn_test::ReadFileBytes(out);
      ASSERT_EQ(b.size(), 11u);
      EXPECT_EQ(b[7] | (b[8] << 8), c.n * 4) << c.path;
    } else {
      EXPECT_FALSE(tn_test::FileExists(out)) << c.path;
    }
  }
}

// The trim argument is a set of characters, not a prefix. With the set "ba", "abcab" loses its a
// and b and stops at c, leaving "cab"; a set that covers the whole string empties it.
TEST(ResconvSilence, TrimmingOfTheResourceConverterBuild) {
  C_CUString s = "{{12}}";
  s.TrimLeft('{');
  s.TrimRight('}');
  EXPECT_EQ(s, "12");
  C_CUString t = "abcab";
  t.TrimLeft("ba");
  EXPECT_EQ(t, "cab");
  t.TrimLeft("abc");
  EXPECT_EQ(t, "");
}

// The tag lookup is case-sensitive: "KMDM" and "KMdM" each get one zero byte, while "kmdm" falls
// to the two-byte terminator.
TEST(ResconvWriters, BinaryTerminatorFollowsTheTag) {
  tn_test::TempDir dir;
  const std::string out = dir.file("o.bin");
  const uint8_t data[3] = {1, 2, 3};
  struct Case {
    const char* tag;
    size_t zeros;
  } cases[] = {{"KMDM", 1}, {"KMdM", 1}, {"KEMM", 1}, {"KE2A", 1}, {"KPC8", 1}, {"KLP8", 1}, {"KP16", 1},
               {"KP10", 1}, {"KMD6", 1}, {"KS08", 1}, {"KS16", 1}, {"KSAM", 1}, {"KSMM", 1}, {"KTRX", 2},
               {"KPAM", 2}, {"KEAM", 2}, {"OSBC", 2}, {"K20M", 2}, {"kmdm", 2}};
  for (const Case& c : cases) {
    ASSERT_EQ(C_ResConvertContext::WriteBinary(c.tag, 0x1F40, data, 3, out.c_str()), 1) << c.tag;
    std::vector<uint8_t> want = Bytes(c.tag);
    // The rate 1F40h follows the four tag characters, low byte first, and the data comes straight
    // after it.
    want.insert(want.end(), {0x40, 0x1F, 1, 2, 3});
    want.insert(want.end(), c.zeros, 0);
    EXPECT_EQ(tn_test::ReadFileBytes(out), want) << c.tag;
  }
  // Empty data: nothing is created.
  std::filesystem::remove(out);
  EXPECT_EQ(C_ResConvertContext::WriteBinary("KMDM", 8000, data, 0, out.c_str()), 0);
  EXPECT_FALSE(tn_test::FileExists(out));
  // An output folder that does not exist.
  EXPECT_EQ(C_ResConvertContext::WriteBinary("KMDM", 8000, data, 3, dir.file("no/o.bin").c_str()), 0);
}

TEST(ResconvWriters, AssemblerHeaderLabelAndLines) {
  tn_test::TempDir dir;
  const std::string out = dir.file("o.asm");
  const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 0xAB, 0xCD};
  // The label is made from the file name alone: an underscore goes in front, each space becomes
  // "*" and each parenthesis becomes "_". The tag and rate take six bytes, so data bytes 0 and 1
  // complete the first line of eight and the other eight fill the second.
  ASSERT_EQ(C_ResConvertContext::WriteAsm("KMDM", 8000, data, 10, out.c_str(), "/res/my voice (1).mpm"), 1);
  EXPECT_EQ(ReadFileText(out),
            "\tSYMBOLS\r\n\tLINEAR ON\r\n\tPUBLIC\t_my*voice*_1_.mpm\r\nAUDIO_DATA:\tSECTION\r\n"
            "_my*voice*_1_.mpm:\r\n"
            "\tDB\t4bh, 4dh, 44h, 4dh, 40h, 1fh, 00h, 01h\r\n"
            "\tDB\t02h, 03h, 04h, 05h, 06h, 07h, abh, cdh\r\n"
            "\tDB\t00h\r\n");
  // A line break in a name would break the source: it becomes "_".
  ASSERT_EQ(C_ResConvertContext::WriteAsm("KMDM", 8000, data, 1, out.c_str(), "/res/a\nb.mpm"), 1);
  EXPECT_NE(ReadFileText(out).find("\tPUBLIC\t_a_b.mpm\r\n"), std::string::npos);
}

TEST(ResconvWriters, AssemblerBytesEqualBinaryBytes) {
  tn_test::TempDir dir;
  const std::string bin = dir.file("o.bin"), asmPath = dir.file("o.asm");
  std::vector<uint8_t> data(1000);
  // Multiplying by 7, an odd number, makes the low byte pass through all 256 values before it
  // repeats, so 1000 bytes put each value through the hex text at least once.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // The two terminator rules: the binary by tag, the assembler by the name's
  // extension, and they differ for these.
  struct Case {
    const char* tag;
    const char* label;
    size_t binZeros;
    const char* asmEnd;
  } cases[] = {
      {"KPAM", "/r/a.PAM", 2, "\tDB\t00h"},   {"KEAM", "/r/a.eam", 2, "\tDB\t00h"},
      {"KE2A", "/r/a.AD4", 1, "\tDW\t0000h"}, {"KMdM", "/r/a.MD5", 1, "\tDW\t0000h"},
      {"KMdM", "/r/a.wav", 1, "\tDW\t0000h"}, {"KTRX", "/r/a.trx", 2, "\tDW\t0000h"},
      {"KMDM", "/r/a.mpm", 1, "\tDB\t00h"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(C_ResConvertContext::WriteBinary(c.tag, 16000, data.data(), 1000, bin.c_str()), 1);
    ASSERT_EQ(C_ResConvertContext::WriteAsm(c.tag, 16000, data.data(), 1000, asmPath.c_str(), c.label), 1);
    std::vector<uint8_t> binary = tn_test::ReadFileBytes(bin);
    ASSERT_GE(binary.size(), c.binZeros);
    // The zeros are checked first and then cut off, because the two forms agree only on the bytes
    // before their terminators.
    EXPECT_EQ(std::count(binary.end() - static_cast<long>(c.binZeros), binary.end(), 0), static_cast<long>(c.binZeros));
    binary.resize(binary.size() - c.binZeros);
    std::string terminator;
    std::vector<size_t> perLine;
    const std::string text = ReadFileText(asmPath);
    EXPECT_EQ(DumpedBytes(text, true, &terminator, &perLine), binary) << c.label;
    EXPECT_EQ(terminator, c.asmEnd) << c.label;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << c.label;
    // Tag, rate and data come to 1006 bytes, which is 125 lines of eight and one of six, so the
    // last line is left out of the check.
    for (size_t i = 0; i + 1 < perLine.size(); ++i) EXPECT_EQ(perLine[i], 8u);
  }
}

TEST(ResconvWriters, FailedWriteLeavesNoPartialOutput) {
  tn_test::TempDir dir;
  const std::string out = dir.file("o.bin");
  // The data alone is larger than the 100 KiB limit set below, and the assembler text is longer
  // still, since each byte is spelled out in hex.
  std::vector<uint8_t> data(256 * 1024, 0x55);
  ASSERT_TRUE(tn_test::WriteFileBytes(out, Bytes("old output")));
  // A file size limit makes the writes fail part way.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process can raise the
  // soft one again afterwards.
  small.rlim_cur = 100 * 1024;
  // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal ignored,
  // the write call fails instead and the writers get to handle the error.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int binary = C_ResConvertContext::WriteBinary("KMDM", 8000, data.data(), static_cast<uint32_t>(data.size()),
                                                      out.c_str());
  const int assembler = C_ResConvertContext::WriteAsm("KMDM", 8000, data.data(), static_cast<uint32_t>(data.size()),
                                                      out.c_str(), "/r/a.mpm");
  // The limit and the signal handler are put back before any result is checked, so a failed
  // expectation can still write its report and later tests run under normal conditions.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(binary, 0);
  EXPECT_EQ(assembler, 0);
  // The output that was there stays, and no working file is left.
  EXPECT_EQ(tn_test::ReadFileBytes(out), Bytes("old output"));
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // The single entry is the old output itself; a leftover working file would make it two.
  EXPECT_EQ(files, 1u);
}

TEST(ResconvMessages, RecordLayoutCutAndPrefixes) {
  WindowRecorder w;
  const std::string longText(300, 'x');
  // The 300 characters are cut to 255, and a null file name arrives as an empty string. The result
  // 7 is the recorder's own answer, handed back by the sender.
  EXPECT_EQ(SendConvertMessage(w.window(), kMsgInformation, longText.c_str(), nullptr, 0), 7);
  ASSERT_EQ(w.records().size(), 1u);
  EXPECT_EQ(w.records()[0].text, std::string(255, 'x'));
  EXPECT_EQ(w.records()[0].fileName, "");
  EXPECT_EQ(w.records()[0].value, 0);
  EXPECT_EQ(w.records()[0].level, kMsgInformation);
  w.clear();
  // Errors and warnings get the converter's prefix, whereas the plain level sends its text
  // unchanged.
  SendConvertMessage(w.window(), kMsgError, "e", nullptr, 0);
  SendConvertMessage(w.window(), kMsgWarning, "w", nullptr, 0);
  SendConvertMessage(w.window(), kMsgPlain, "p", nullptr, 0);
  EXPECT_EQ(w.texts(), (std::vector<std::string>{"Resource converter: e", "Resource converter: w", "p"}));
  // A null window receives nothing.
  EXPECT_EQ(SendConvertMessage(nullptr, kMsgError, "e", nullptr, 0), 0);
}

TEST(ResconvMessages, PathsAreArgumentsNeverFormats) {
  WindowRecorder w;
  // The path contains conversions of its own. Used as a format it would read arguments that were
  // not passed, and %n would even write through one, so the text has to arrive with them intact.
  SendStringMessage(w.window(), kMsgError, kStrResourceMissing, "/r/%s%n%d.apm");
  ASSERT_EQ(w.records().size(), 1u);
  EXPECT_EQ(w.records()[0].text, "Resource converter: Error: /r/%s%n%d.apm does not exist or cannot be opened!!");
  EXPECT_EQ(w.records()[0].level, kMsgError);
  // An id without a text sends an empty one.
  w.clear();
  SendStringMessage(w.window(), kMsgInformation, 1, "x");
  ASSERT_EQ(w.records().size(), 1u);
  EXPECT_EQ(w.records()[0].text, "");
}

TEST(ResconvMessages, HandlerKinds) {
  WindowRecorder w;
  // The box answers 6 and the window 7, so the returned value alone shows which route a message
  // took.
  tn_test::RecordingSink sink(6);
  C_CUMsgHandler handler;
  handler.SetWindow(w.window());
  // Kind none and the unknown kind 9 both return 0 and reach neither the window nor the box.
  EXPECT_EQ(handler.ShowMessage(kMsgKindNone, "cap", "%s", 0, "t"), 0);
  EXPECT_EQ(handler.ShowMessage(9, "cap", "%s", 0, "t"), 0);
  EXPECT_TRUE(w.records().empty());
  EXPECT_TRUE(sink.messages().empty());
  // The formatted text is itself "50%"; it must not be used as a format a second time on its way
  // to the window.
  EXPECT_EQ(handler.ShowMessage(kMsgKindWindow, "cap", "%s", kMsgWarning, "50%"), 7);
  ASSERT_EQ(w.records().size(), 1u);
  EXPECT_EQ(w.records()[0].text, "Resource converter: 50%");
  EXPECT_EQ(w.records()[0].level, kMsgWarning);
  // A box receives the caption and the type value as given, and its text has no converter prefix.
  EXPECT_EQ(handler.ShowMessage(kMsgKindBox, "cap", "%s", 0x30, "boxed %d"), 6);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].caption, "cap");
  EXPECT_EQ(sink.messages()[0].text, "boxed %d");
  EXPECT_EQ(sink.messages()[0].type, 0x30u);
  testing::internal::CaptureStdout();
  // The console route returns 1, adds the prefix and ends the line.
  EXPECT_EQ(handler.ShowMessage(kMsgKindConsole, "cap", "%s", kMsgError, "on the console"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resource converter: on the console\n");
  // Without a window the record reaches no one.
  handler.SetWindow(nullptr);
  EXPECT_EQ(handler.ShowMessage(kMsgKindWindow, "cap", "%s", 3, "x"), 0);
}
