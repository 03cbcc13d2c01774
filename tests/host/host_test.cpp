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
  for (const auto& c : cases) EXPECT_EQ(host::CommandName(c.exportName), c.command) << c.exportName;
}

TEST(HostCommandNames, AreUnique) {
  std::set<std::string> seen;
  for (const auto* list : {&host::TonalisCommands(), &host::SonbayCommands()})
    for (const auto& c : *list) EXPECT_TRUE(seen.insert(host::CommandName(c.exported.name)).second) << c.exported.name;
}

// Each row's arguments are the positional parameters of the export as its
// public header declares them: paths and texts, then numbers, in order.
TEST(HostCommands, ArgumentsAreTheExportsDeclaredParameters) {
  for (const auto* list : {&host::TonalisCommands(), &host::SonbayCommands()}) {
    for (const auto& c : *list) {
      std::string declared;
      for (const char* p = c.exported.signature; *p; ++p) {
        if (host::IsPositional(*p)) declared += *p;
      }
      std::string given;
      for (const auto& a : c.args) given += a.kind == host::E_Arg::kNumber ? 'n' : 'p';
      EXPECT_EQ(given, declared) << c.exported.name;
      EXPECT_EQ(c.exported.positionalCount, declared.size()) << c.exported.name;
    }
  }
  EXPECT_STREQ(TN_TONALIS_EXPORT(ConvertWAVToORN).signature, "pppnnnn");
  EXPECT_STREQ(TN_SONBAY_EXPORT(ConvertResourceToBinaryByChipItemTSO).signature, "WpppT");
}

TEST(HostProgram, HelpAndVersionExitZero) {
  const std::string exe = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  std::string out;
  EXPECT_EQ(tn_test::Run(exe + " --help", &out), 0);
  EXPECT_NE(out.find("usage: tonalis COMMAND"), std::string::npos);
  out.clear();
  EXPECT_EQ(tn_test::Run(exe + " --version", &out), 0);
  EXPECT_EQ(out.rfind("tonalis ", 0), 0u);
  EXPECT_EQ(tn_test::Run(exe + " no-such-command 2>/dev/null"), 1);
  EXPECT_EQ(tn_test::Run(exe + " 2>/dev/null >/dev/null"), 1);
}

TEST(HostProgram, AFailedCallNamesAMissingInput) {
  const std::string exe = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  const std::string missing = "/nonexistent-folder-of-tonalis-tests/in.mp3";
  const std::string out = testing::TempDir() + "tonalis_host_missing_out.wav";
  std::string text;
  EXPECT_EQ(tn_test::Run(exe + " mp3-to-wav " + tn_test::Quote(missing) + " " + tn_test::Quote(out) + " 2>&1", &text), 2);
  EXPECT_NE(text.find("error: mp3-to-wav failed"), std::string::npos) << text;
  EXPECT_NE(text.find("error: " + missing + ": No such file or directory"), std::string::npos) << text;
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

// The C example and the host make the same binary of the bundled phrase.
TEST(HostProgram, CExampleGivesTheHostsBinary) {
  tn_test::TempDir dir;
  const std::string wav = tn_test::SourceDir() + "/examples/hello.wav";
  const std::string exe = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  ASSERT_EQ(tn_test::Run(tn_test::Quote(TN_C_EXAMPLE) + " " + tn_test::Quote(wav) + " " +
                         tn_test::Quote(dir.file("c.apm")) + " " + tn_test::Quote(dir.file("c.bin")) + " >/dev/null"),
            0);
  ASSERT_EQ(tn_test::Run(exe + " wav-to-apm-with-resample " + tn_test::Quote(wav) + " " +
                         tn_test::Quote(dir.file("h.apm")) + " " + tn_test::Quote(dir.file("h.bin")) + " 8000 >/dev/null"),
            0);
  const auto binary = tn_test::ReadFileBytes(dir.file("c.bin"));
  EXPECT_FALSE(binary.empty());
  EXPECT_EQ(binary, tn_test::ReadFileBytes(dir.file("h.bin")));
  EXPECT_EQ(tn_test::ReadFileBytes(dir.file("c.apm")), tn_test::ReadFileBytes(dir.file("h.apm")));
  EXPECT_TRUE(tn_test::FileExists(dir.file("c.bin.h")));
}
