/*
 * Checks the command-line host from its command tables outward to the built program. The table
 * tests walk both libraries' command lists and compare names, argument kinds and help texts with
 * each other, so a row added to either list is checked without a new test. The last tests run the
 * tonalis executable from the output folder through shell commands, so it and the C example must
 * be built first. No test depends on another having run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <set>
#include <sstream>

#include "host/commands.h"
#include "host/help.h"
#include "host/project_info_commands.h"
#include "host/side_files.h"
#include "tests/support/test_support.h"

// A leading "Convert" is dropped and a run of capitals stays one word, its last capital starting
// the next word: WAVResample splits into WAV and Resample.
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
  // One set serves both lists, so a name shared between the two libraries fails as well as a
  // repeat within one.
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
        // The signature "pppnnnn" must leave three p and four n here; any letter let through
        // besides those two can match nothing in given.
        if (host::IsPositional(*p)) declared += *p;
      }
      std::string given;
      // Every kind but a number counts as p, so the comparison catches a number swapped with a
      // path, but not two paths swapped.
      for (const auto& a : c.args) given += a.kind == host::E_Arg::kNumber ? 'n' : 'p';
      EXPECT_EQ(given, declared) << c.exported.name;
      EXPECT_EQ(c.exported.positionalCount, declared.size()) << c.exported.name;
    }
  }
  // Literal signatures pin what the loop above can only compare with the tables.
  EXPECT_STREQ(TN_TONALIS_EXPORT(ConvertWAVToORN).signature, "pppnnnn");
  EXPECT_STREQ(TN_SONBAY_EXPORT(ConvertResourceToBinaryByChipItemTSO).signature, "WpppT");
}

// Every help text fits 80 columns, and every description is written alike:
// a capital first, no full stop.
TEST(HostHelp, FitsEightyColumnsInOneStyle) {
  // The assertion returns from the lambda alone: an empty text skips front() and back(), and the
  // remaining texts are still checked.
  auto describe = [](const std::string& what, const std::string& text) {
    ASSERT_FALSE(text.empty()) << what;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text.front()))) << what << ": " << text;
    EXPECT_NE(text.back(), '.') << what << ": " << text;
  };
  std::vector<std::string> texts = {host::ProgramHelp()};
  for (const auto* list : {&host::TonalisCommands(), &host::SonbayCommands()}) {
    for (const auto& c : *list) {
      texts.push_back(host::CommandHelp(c));
      describe(c.exported.name, c.summary);
      for (const auto& a : c.args) describe(std::string(c.exported.name) + " " + a.name, a.help);
      // Every file it writes is named under "files written:".
      const std::string& help = texts.back();
      // help refers into texts, so nothing may be pushed until this command's checks are done.
      const size_t written = help.find("\nfiles written:\n");
      for (const auto& a : c.args) {
        if (a.kind != host::E_Arg::kOutput) continue;
        ASSERT_NE(written, std::string::npos) << c.exported.name;
        // The heading's own final newline serves the first entry's match, and the trailing space
        // keeps a name from matching a longer one.
        EXPECT_NE(help.find(std::string("\n  ") + a.name + " ", written), std::string::npos) << a.name;
      }
      for (const auto& [name, text] : host::SideFileHelp(c)) {
        describe(name, text);
        ASSERT_NE(written, std::string::npos) << c.exported.name;
        EXPECT_NE(help.find("\n  " + name + " ", written), std::string::npos) << name;
      }
    }
  }
  for (const auto& c : host::ProjectInfoCommands()) {
    texts.push_back(host::ProjectInfoHelp(c.name));
    describe(c.name, c.summary);
  }
  for (const std::string& text : texts) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      // Columns, not bytes: the help is UTF-8.
      size_t columns = 0;
      // UTF-8 continuation bytes have the top bits 10 and are skipped: C3 A9 counts as one column.
      for (unsigned char ch : line) columns += (ch & 0xC0) != 0x80;
      EXPECT_LE(columns, host::kHelpWidth) << line;
      // A tab would count as one column above yet show wider.
      EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
  }
}

TEST(HostProgram, HelpAndVersionExitZero) {
  const std::string exe = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  std::string out;
  EXPECT_EQ(tn_test::Run(exe + " --help", &out), 0);
  EXPECT_NE(out.find("usage: tonalis [-q | -v] COMMAND"), std::string::npos);
  out.clear();
  EXPECT_EQ(tn_test::Run(exe + " --version", &out), 0);
  // rfind from position 0 is a prefix test.
  EXPECT_EQ(out.rfind("tonalis ", 0), 0u);
  EXPECT_EQ(tn_test::Run(exe + " no-such-command 2>/dev/null"), 1);
  EXPECT_EQ(tn_test::Run(exe + " 2>/dev/null >/dev/null"), 1);
}

// The C example and the host make the same binary of the bundled phrase.
TEST(HostProgram, CExampleGivesTheHostsBinary) {
  tn_test::TempDir dir;
  const std::string wav = tn_test::SourceDir() + "/examples/hello.wav";
  const std::string exe = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  ASSERT_EQ(tn_test::Run(tn_test::Quote(TN_C_EXAMPLE) + " " + tn_test::Quote(wav) + " " +
                         tn_test::Quote(dir.file("c.apm")) + " " + tn_test::Quote(dir.file("c.bin")) + " >/dev/null"),
            0);
  // The rate is given only here, so the files match only while the example's own choice amounts to
  // 8000.
  ASSERT_EQ(tn_test::Run(exe + " wav-to-apm-with-resample " + tn_test::Quote(wav) + " " +
                         tn_test::Quote(dir.file("h.apm")) + " " + tn_test::Quote(dir.file("h.bin")) + " 8000 >/dev/null"),
            0);
  const auto binary = tn_test::ReadFileBytes(dir.file("c.bin"));
  // Two empty results would compare equal below.
  EXPECT_FALSE(binary.empty());
  EXPECT_EQ(binary, tn_test::ReadFileBytes(dir.file("h.bin")));
  EXPECT_EQ(tn_test::ReadFileBytes(dir.file("c.apm")), tn_test::ReadFileBytes(dir.file("h.apm")));
  EXPECT_TRUE(tn_test::FileExists(dir.file("c.bin.h")));
}
