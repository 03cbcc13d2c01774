/*
 * Checks how command names are derived from export names, then runs the built program through the
 * shell. The program tests look at the exit status and the printed text: 0 for help and version, 1
 * for a wrong command line, 2 for a call that failed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "host/commands.h"
#include "tests/support/test_support.h"

TEST(HostCommandNames, FollowTheNamingRule) {
  struct Case {
    const char* exportName;
    const char* command;
  } cases[] = {
      {"ConvertWAVToAPMWithResample", "wav-to-apm-with-resample"},
      {"WAVResample", "wav-resample"},
      {"CheckSupportWavFile", "check-support-wav-file"},
      {"ConvertResourceToBinary", "resource-to-binary"},
      {"GetResourceEventInfo", "get-resource-event-info"},
      {"ConvertMP3ToWAV", "mp3-to-wav"},
      {"ConvertXMFToMIDAndDLSForPlay", "xmf-to-mid-and-dls-for-play"},
      {"ConvertResourceToBinaryByChipItemTSO", "resource-to-binary-by-chip-item-tso"},
      {"RbfCutToFitSize", "rbf-cut-to-fit-size"},
      {"GetXMFResourceType", "get-xmf-resource-type"},
      {"ConvertMIDToIMFByChipItem", "mid-to-imf-by-chip-item"},
      {"ConvertResource", "resource"},
  };
  // A leading "Convert" is dropped, other verbs stay, and a run of capitals counts as one word
  // together with its digits: "ConvertMP3ToWAV" becomes "mp3-to-wav".
  for (const auto& c : cases) EXPECT_EQ(host::CommandName(c.exportName), c.command) << c.exportName;
}

TEST(HostCommandNames, AreUnique) {
  // One set serves both lists, so a name used by both libraries fails just like a repeat within
  // one list.
  std::set<std::string> seen;
  for (const auto* list : {&host::TonalisCommands(), &host::SonbayCommands()})
    for (const auto& c : *list) EXPECT_TRUE(seen.insert(host::CommandName(c.exportName)).second) << c.exportName;
}

TEST(HostProgram, HelpAndVersionExitZero) {
  const std::string exe = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  std::string out;
  EXPECT_EQ(tn_test::Run(exe + " --help", &out), 0);
  EXPECT_NE(out.find("usage: tonalis COMMAND"), std::string::npos);
  out.clear();
  EXPECT_EQ(tn_test::Run(exe + " --version", &out), 0);
  // A match at position 0 means that the output begins with the program name.
  EXPECT_EQ(out.rfind("tonalis ", 0), 0u);
  EXPECT_EQ(tn_test::Run(exe + " no-such-command 2>/dev/null"), 1);
  EXPECT_EQ(tn_test::Run(exe + " 2>/dev/null >/dev/null"), 1);
}

TEST(HostProgram, AFailedCallNamesAMissingInput) {
  const std::string exe = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  const std::string missing = "/nonexistent-folder-of-tonalis-tests/in.mp3";
  const std::string out = testing::TempDir() + "tonalis_host_missing_out.wav";
  std::string text;
  // The error text goes to the error stream, so it is merged into the captured output here.
  EXPECT_EQ(tn_test::Run(exe + " mp3-to-wav " + tn_test::Quote(missing) + " " + tn_test::Quote(out) + " 2>&1", &text), 2);
  EXPECT_NE(text.find("error: mp3-to-wav failed"), std::string::npos) << text;
  EXPECT_NE(text.find("error: " + missing + ": No such file or directory"), std::string::npos) << text;
  // A failed conversion must not leave an output file behind.
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}
