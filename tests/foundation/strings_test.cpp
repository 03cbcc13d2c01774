/*
 * Runs the string and path helpers on literal inputs and compares whole results, so a change at an
 * edge shows up directly. The string tests call C_CUString methods on short values and on one long
 * text. The path tests build a C_CUPath, read its parts back and compare them with the input.
 * Where a table drives a test, the input is usually added to the failure message to tell which row
 * broke.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/cu_path.h"
#include "foundation/cu_string.h"

TEST(CUString, TrimRight) {
  struct Case {
    const char* in;
    const char* set;  // null: the default set
    const char* out;
  } cases[] = {
      {"abc \t\n", nullptr, "abc"},
      {" \t \t", nullptr, ""},
      {"a\r\n", nullptr, "a\r"},
      {"", nullptr, ""},
      {"xxaxx", "x", "xxa"},
      {"abc", "", "abc"},
  };
  // The default set holds space, tab and newline but not carriage return: "a\r\n" loses its
  // newline and then stops at the "\r".
  for (const auto& c : cases) {
    C_CUString s(c.in);
    // Null and "" are different cases: null calls the overload without an argument, while an empty
    // set trims nothing.
    if (c.set) s.TrimRight(c.set);
    else s.TrimRight();
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(CUString, LeftMidReplace) {
  C_CUString s("abc");
  // Left limits its count to the text: -5 gives an empty string and 100 gives all of "abc".
  EXPECT_EQ(s.Left(0), "");
  EXPECT_EQ(s.Left(-5), "");
  EXPECT_EQ(s.Left(2), "ab");
  EXPECT_EQ(s.Left(100), "abc");
  EXPECT_EQ(s.Mid(1), "bc");
  EXPECT_EQ(s.Mid(1, 1), "b");
  EXPECT_EQ(s.Mid(1, 10), "bc");
  EXPECT_EQ(s.Mid(3), "");
  // A start equal to the size (3) still gives an empty string; only a start beyond it throws.
  EXPECT_THROW(s.Mid(4), std::out_of_range);

  C_CUString b("banana");
  EXPECT_EQ(b.Replace('a', 'b'), 3);
  EXPECT_EQ(b, "bbnbnb");
  EXPECT_EQ(b.Replace('z', 'y'), 0);
}

TEST(CUString, FormatHasNoLengthLimit) {
  C_CUString s;
  s.Format("%s_%d.wav", "/tmp/x", 8000);
  EXPECT_EQ(s, "/tmp/x_8000.wav");
  // The 20000 characters plus two brackets give 20002, and checking the last character shows that
  // the end was not cut off.
  const std::string longText(20000, 'q');
  s.Format("<%s>", longText.c_str());
  EXPECT_EQ(s.size(), 20002u);
  EXPECT_EQ(s.front(), '<');
  EXPECT_EQ(s.back(), '>');
  s.Format("%s", "");
  EXPECT_TRUE(s.empty());
}

TEST(CUString, UpperCaseAndCompareAreAscii) {
  C_CUString s("abc\xe4xyz");
  s.MakeUpper();
  EXPECT_EQ(s, "ABC\xe4XYZ");
  EXPECT_EQ(CompareNoCase("Hello", "hELLO"), 0);
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_NE(CompareNoCase("\xe4", "\xc4"), 0);  // no folding above 0x7F
  EXPECT_EQ(CompareNoCase(nullptr, ""), 0);
}

TEST(CUString, LoadStringFindsNothing) {
  // Starts with text so that the test can tell a cleared string from an untouched one.
  C_CUString s("keep");
  EXPECT_FALSE(s.LoadString(10008));
  EXPECT_TRUE(s.empty());
}

TEST(CUPath, Split) {
  struct Case {
    const char* path;
    const char* dir;
    const char* title;
    const char* ext;
  } cases[] = {
      {"\\dir\\name.ext", "\\dir\\", "name", ".ext"},
      {"/dir/name.ext", "/dir/", "name", ".ext"},
      {"/a\\b/x.tar.gz", "/a\\b/", "x.tar", ".gz"},
      {"name", "", "name", ""},
      {"dir.old\\file", "dir.old\\", "file", ""},
      {"dir.old/file", "dir.old/", "file", ""},
      {"/only/dir/", "/only/dir/", "", ""},
      {"C:x.wav", "", "C:x", ".wav"},  // no drive letters on this platform
  };
  // Both slashes end a directory, and only the last dot after the last separator starts the
  // extension: "x.tar.gz" splits into "x.tar" and ".gz", while "dir.old/file" has none.
  for (const auto& c : cases) {
    C_CUPath p(c.path);
    EXPECT_EQ(p.GetDrive(), "") << c.path;
    EXPECT_EQ(p.GetDir(), c.dir) << c.path;
    EXPECT_EQ(p.GetFileTitle(), c.title) << c.path;
    EXPECT_EQ(p.GetExt(), c.ext) << c.path;
    EXPECT_EQ(p.GetPath(), c.path);
  }
  C_CUPath p("/dir/name.ext");
  EXPECT_EQ(p.GetPathWithoutExt(), "/dir/name");
  EXPECT_EQ(p.GetFileName(), "name.ext");
  EXPECT_EQ(p.GetDriveDir(), "/dir/");
  // A null path acts as an empty one, and the parts of the former path must go with it.
  p.SetPath(nullptr);
  EXPECT_EQ(p.GetPath(), "");
  EXPECT_EQ(p.GetFileTitle(), "");
  p.SetPath("");
  EXPECT_EQ(p.GetDir(), "");
}

TEST(CUPath, LongPartsAreKeptWhole) {
  const std::string title(300, 't');
  const std::string path = "/d/" + title + ".wav";
  C_CUPath p(path.c_str());
  EXPECT_EQ(p.GetFileTitle(), title);
  EXPECT_EQ(p.GetPathWithoutExt() + p.GetExt(), path);
}

TEST(CUPath, IsAbsolutePath) {
  EXPECT_EQ(IsAbsolutePath("\\x.wav"), 1);
  EXPECT_EQ(IsAbsolutePath("/x.wav"), 1);
  EXPECT_EQ(IsAbsolutePath("x.wav"), 0);
  EXPECT_EQ(IsAbsolutePath("dir\\x.wav"), 0);
  EXPECT_EQ(IsAbsolutePath(""), 0);
  EXPECT_EQ(IsAbsolutePath(nullptr), 0);
}

TEST(CUPath, ModuleDirectoryKeepsCaseAndEndsInSlash) {
  const C_CUString withSep = GetModuleDirectory(1);
  const C_CUString without = GetModuleDirectory(0);
  ASSERT_FALSE(withSep.empty());
  EXPECT_EQ(withSep.front(), '/');
  EXPECT_EQ(withSep.back(), '/');
  EXPECT_EQ(without + "/", withSep);
  // The test program lives in tests-bin, spelled in lower case.
  EXPECT_NE(withSep.find("tests-bin"), std::string::npos) << withSep;
}
