// Reading values from profile files the way the development system's
// "Kide.cfg" is read.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile_file.h"
#include "tests/support/test_support.h"

TEST(ProfileFile, FindsValuesAsTheProfileServiceDoes) {
  // The text mixes a byte order mark, CRLF and LF line ends, and blanks around names and values.
  // The semicolon also ends the last hex escape; a hex digit in its place would be read as part of
  // it. [Other] comes first with the same key, so a search that ignored sections would find
  // "wrong".
  const std::string text =
      "\xEF\xBB\xBF; development system\r\n"
      "[Other]\r\n"
      "QVSVersion=wrong\r\n"
      "[ idesystem ]\r\n"
      "Comment line without equals\r\n"
      ";QVSVersion=commented\r\n"
      "  qvsversion  =  \"3.2.1 beta\"  \r\n"
      "QVSVersion=second\r\n"
      "Single='x'\n"
      "Lone=\"\n"
      "Mixed=\"a'\n"
      "Empty=\n"
      "Inner = a = b\n"
      "[IDESystem]\n"
      "Later=only in the second section\n";
  // The first matching key wins, so "second" is not returned. Quotes are removed only as a
  // matching pair: 'x' gives x, while a lone quote and "a' stay whole. A line splits at its first
  // equals sign, so Inner gives "a = b". An empty value still counts as found.
  const struct {
    const char* section;
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"IDESystem", "QVSVersion", true, "3.2.1 beta"},
      {"IDESYSTEM", "QVSVERSION", true, "3.2.1 beta"},
      {"IDESystem", "Single", true, "x"},
      {"IDESystem", "Lone", true, "\""},
      {"IDESystem", "Mixed", true, "\"a'"},
      {"IDESystem", "Empty", true, ""},
      {"IDESystem", "Inner", true, "a = b"},
      {"IDESystem", "Later", false, ""},  // only the first section of a name counts
      {"IDESystem", "Comment line without equals", false, ""},
      {"Other", "QVSVersion", true, "wrong"},
      {"Missing", "QVSVersion", false, ""},
  };
  for (const auto& c : cases) {
    std::string value;
    EXPECT_EQ(tn::FindProfileValue(text.data(), text.size(), c.section, c.key, &value), c.found)
        << c.section << "/" << c.key;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.key;
    }
  }
}

TEST(ProfileFile, ReadsAFileIntoABoundedBuffer) {
  tn_test::TempDir dir;
  const std::string path = dir.file("Kide.cfg");
  // The value is longer than the buffer on purpose: of 300 characters 127 fit beside the
  // terminator, and the result counts only those 127.
  const std::string longValue(300, 'v');
  const std::string text = "[IDESystem]\nQVSVersion=" + longValue + "\nShort=ok\n";
  ASSERT_TRUE(tn_test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
  char buffer[128];
  EXPECT_EQ(tn::ReadProfileString(path.c_str(), "IDESystem", "QVSVersion", "", buffer, sizeof buffer), 127u);
  EXPECT_EQ(std::string(buffer), longValue.substr(0, 127));
  EXPECT_EQ(tn::ReadProfileString(path.c_str(), "IDESystem", "Short", "", buffer, sizeof buffer), 2u);
  EXPECT_STREQ(buffer, "ok");
  // A missing key copies the default, and the result is the default's length.
  EXPECT_EQ(tn::ReadProfileString(path.c_str(), "IDESystem", "None", "dflt", buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(tn::ReadProfileString(dir.file("absent.cfg").c_str(), "IDESystem", "QVSVersion", "", buffer, 8), 0u);
  EXPECT_STREQ(buffer, "");
  // A folder, or a FIFO that nobody writes to, reads as a missing file.
  EXPECT_EQ(tn::ReadProfileString(dir.path().c_str(), "IDESystem", "Short", "d", buffer, 8), 1u);
  // Opening a FIFO for reading normally waits for a writer, so the call returning at all is part
  // of what is checked here.
  const std::string fifo = dir.file("fifo.cfg");
  ASSERT_EQ(tn_test::Run("mkfifo " + tn_test::Quote(fifo)), 0);
  EXPECT_EQ(tn::ReadProfileString(fifo.c_str(), "IDESystem", "Short", "d", buffer, 8), 1u);
  // With size 0 there is no room even for a terminator, and the result is 0 although the key
  // exists.
  EXPECT_EQ(tn::ReadProfileString(path.c_str(), "IDESystem", "Short", "", buffer, 0), 0u);
}
