/*
 * Checks the C array text made from bytes, first as a string formatted in memory, then as headers
 * written beside files in a temporary folder. The two writers are compared by array name, output
 * path and refusals. The last test compiles a written header and runs the program, so the text is
 * also judged by the bytes a compiler reads from it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "convert/array_header.h"
#include "tests/support/test_support.h"

using tn_test::ReadFileText;

TEST(ArrayHeader, LayoutOfGroupsOfEight) {
  struct Case {
    size_t count;
    const char* body;
  } cases[] = {
      {0, ""},
      {1, "0x01"},
      {8, "0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08"},
      {10, "0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,\r\n0x09, 0x0A"},
  };
  unsigned char bytes[16];
  // Values run from 1, so a count of 10 must end in 0x0A: one row of eight, a comma before the
  // break, then two more.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  for (const auto& c : cases) {
    EXPECT_EQ(FormatArrayHeader("a_bin", bytes, c.count),
              std::string("const unsigned char g_abya_bin[] = \r\n{\r\n") + c.body + "\r\n};\r\n")
        << c.count;
  }
  const unsigned char high[] = {0xAB, 0x0F};
  EXPECT_NE(FormatArrayHeader("x", high, 2).find("0xAB, 0x0F"), std::string::npos);
}

TEST(ArrayHeader, NamesOfTheTwoWriters) {
  tn_test::TempDir dir;
  const std::string bin = dir.file("song.2.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(bin, {1, 2, 3}));
  EXPECT_TRUE(WriteArrayHeaderForBinary(bin.c_str()));
  // This writer keeps the extension: song.2.bin gives song_2_bin in song.2.bin.h. The other one
  // below drops it, so song.2.imf gives song_2 in song_2.h.
  EXPECT_EQ(ReadFileText(bin + ".h").rfind("const unsigned char g_abysong_2_bin[] = \r\n", 0), 0u);

  const std::string imf = dir.file("song.2.imf");
  ASSERT_TRUE(tn_test::WriteFileBytes(imf, {9}));
  EXPECT_TRUE(WriteArrayHeaderForFile(imf.c_str()));
  EXPECT_EQ(ReadFileText(dir.file("song_2.h")), "const unsigned char g_abysong_2[] = \r\n{\r\n0x09\r\n};\r\n");
}

TEST(ArrayHeader, MissingSourceOrUnwritableFolderWritesNothing) {
  tn_test::TempDir dir;
  EXPECT_FALSE(WriteArrayHeaderForBinary(dir.file("none.bin").c_str()));
  EXPECT_FALSE(tn_test::FileExists(dir.file("none.bin.h")));
  EXPECT_FALSE(WriteArrayHeaderForBinary(nullptr));
  EXPECT_FALSE(WriteArrayHeaderForFile("/nonexistent-folder/x.imf"));
  // A file named like its own header is left as it is.
  const std::string own = dir.file("song.h");
  ASSERT_TRUE(tn_test::WriteFileBytes(own, {1, 2}));
  EXPECT_FALSE(WriteArrayHeaderForFile(own.c_str()));
  EXPECT_EQ(tn_test::ReadFileBytes(own), (std::vector<uint8_t>{1, 2}));
}

TEST(ArrayHeader, CompilesAndHoldsTheBytes) {
  TN_REQUIRE_TOOL("g++");
  tn_test::TempDir dir;
  const std::string bin = dir.file("data.bin");
  std::vector<uint8_t> bytes;
  // The product wraps at 256, and 7 is odd, so 300 steps cover all byte values; the last row holds
  // only four.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  ASSERT_TRUE(tn_test::WriteFileBytes(bin, bytes));
  ASSERT_TRUE(WriteArrayHeaderForBinary(bin.c_str()));
  const std::string prog = dir.file("check.cpp");
  // The stream is a temporary, closed at the end of this statement, so g++ reads a complete
  // source.
  std::ofstream(prog) << "#include <cstdio>\n#include \"data.bin.h\"\n"
                         "int main(){ std::fwrite(g_abydata_bin, 1, sizeof g_abydata_bin, stdout); }\n";
  ASSERT_EQ(tn_test::Run("g++ -o " + tn_test::Quote(dir.file("check")) + " " + tn_test::Quote(prog)), 0);
  std::string out;
  ASSERT_EQ(tn_test::Run(tn_test::Quote(dir.file("check")), &out), 0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), bytes);
}
