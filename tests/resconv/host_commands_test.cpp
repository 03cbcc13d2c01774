// The host's commands for Sonbay: the window's records on stderr, results
// and events on stdout, exit codes.
#include <gtest/gtest.h>

#include "tests/resconv/sonbay_library.h"
#include "tests/support/test_support.h"

using namespace resconv_test;

namespace {

struct Output {
  int status;
  std::string out, err;
};

// Runs the host through the shell with args pasted in as they stand, so callers quote each path
// themselves. Standard error goes through a file in dir because Run hands back standard output
// alone; each run overwrites that file, so its text is copied into the result before returning.
Output RunHost(const tn_test::TempDir& dir, const std::string& args) {
  Output o;
  const std::string errFile = dir.file("stderr.txt");
  o.status = tn_test::Run(tn_test::Quote(tn_test::OutDir() + "/tonalis") + " " + args + " 2>" + tn_test::Quote(errFile),
                          &o.out);
  const auto e = tn_test::ReadFileBytes(errFile);
  o.err.assign(e.begin(), e.end());
  return o;
}

}  // namespace

TEST(ResconvHost, RecordsGoToStderr) {
  tn_test::TempDir dir;
  const std::string gone = dir.file("gone.apm");
  Output o = RunHost(dir, "resource-to-binary " + tn_test::Quote(gone) + " " + tn_test::Quote(dir.file("o.bin")));
  EXPECT_EQ(o.status, 2);
  const std::string missing = "error: Resource converter: Error: " + gone + " does not exist or cannot be opened!!\n";
  // Both of Sonbay's steps report the missing file; the host prints it once.
  EXPECT_EQ(o.err, missing);

  const std::string mid = dir.file("a.MID");
  ASSERT_TRUE(tn_test::WriteFileBytes(mid, {'M', 'T', 'h', 'd'}));
  o = RunHost(dir, "resource-to-binary-by-chip-item 4 " + tn_test::Quote(mid) + " " + tn_test::Quote(dir.file("o.bin")));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "error: Resource converter: Error: No support resource converter for " + mid + "\ninfo: " + mid +
                       " no event information\n");
  EXPECT_FALSE(tn_test::FileExists(dir.file("o.bin")));
}

TEST(ResconvHost, ConversionsAndEvents) {
  tn_test::TempDir dir;
  const std::string sil = dir.file("{100}.SIL"), out = dir.file("s.bin");
  Output o = RunHost(dir, "resource-to-binary-by-chip-item-tso CHIP " + tn_test::Quote(sil) + " " + tn_test::Quote(out) +
                              " --format-id 11");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(tn_test::ReadFileBytes(out).size(), 11u);

  const std::string wav = dir.file("t.wav"), apm = dir.file("t.apm");
  ASSERT_TRUE(MakeSound(wav, 2, 1600, {}));
  ASSERT_TRUE(MakeSound(apm, 5, 16000, {{8, 2, 3}, {8000, 4, 5}}));
  o = RunHost(dir, "resource --format-id=14 " + tn_test::Quote(wav) + " " + tn_test::Quote(dir.file("t.asm")));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "info: " + wav + " no event information\n");
  EXPECT_TRUE(tn_test::FileExists(dir.file("t.asm")));

  o = RunHost(dir, "get-resource-event-info " + tn_test::Quote(apm));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "1\t2\t3\t\n1000\t4\t5\t\n");
  EXPECT_EQ(o.err, "");
  o = RunHost(dir, "-v get-resource-event-info " + tn_test::Quote(apm));
  EXPECT_EQ(o.out, "GetResourceEventInfo: 1\n1\t2\t3\t\n1000\t4\t5\t\n");
}

TEST(ResconvHost, BadCommandLines) {
  tn_test::TempDir dir;
  const std::string apm = dir.file("t.apm");
  ASSERT_TRUE(MakeSound(apm, 5, 1000, {}));
  // Kept so that the next run, which names one file as both source and target, can be shown to
  // leave it untouched.
  const auto before = tn_test::ReadFileBytes(apm);
  EXPECT_EQ(RunHost(dir, "resource-to-binary " + tn_test::Quote(apm) + " " + tn_test::Quote(apm)).status, 1);
  EXPECT_EQ(tn_test::ReadFileBytes(apm), before);
  EXPECT_EQ(RunHost(dir, "resource-to-binary --colour 3 " + tn_test::Quote(apm) + " x.bin").status, 1);
  EXPECT_EQ(RunHost(dir, "resource-to-binary --format-id five " + tn_test::Quote(apm) + " x.bin").status, 1);
  EXPECT_EQ(RunHost(dir, "get-resource-event-info").status, 1);
  // A relative name is looked up in the working directory, not in dir, so a leftover x.bin there
  // would fail this check.
  EXPECT_FALSE(tn_test::FileExists("x.bin"));
}
