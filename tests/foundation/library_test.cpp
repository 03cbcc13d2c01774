// Message boxes, run-time library loading with its failure boxes, the
// module holder and the version query.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/cu_msg_handler.h"
#include "foundation/library_loader.h"
#include "foundation/os_version.h"
#include "platform/error.h"
#include "platform/module.h"
#include "tests/support/test_support.h"

namespace {

const std::string kLibDir = TN_LIBRARY_DIR;
// The file name is appended directly, so TN_LIBRARY_DIR must end with a slash.
const std::string kAttrion = kLibDir + "libAttrion.so";

// compare clips the range to the length of s, so a text shorter than the prefix gives false and
// does not throw.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

TEST(MessageBoxes, FormatCaptionAndLimit) {
  tn_test::RecordingSink sink(7);
  // Only the format is expanded. The %s inside the argument stays as it is, and the box's answer,
  // 7, is returned.
  EXPECT_EQ(MessageBoxFormat("%s: %d%%", tn::kMbYesNo, "file 100%s.wav", 5), 7);
  EXPECT_EQ(MessageBoxByID(0xE001, tn::kMbOk, "ignored"), 7);
  // The text is limited to 511 bytes: the x and 510 of the 600 letters remain.
  const std::string longArg(600, 'a');
  MessageBoxFormat("x%s", tn::kMbOk, longArg.c_str());
  // A two-byte character straddling the cut is dropped whole.
  const std::string utf8 = std::string(510, 'b') + "\xC3\xA9" + "tail";
  MessageBoxFormat("%s", tn::kMbOk, utf8.c_str());

  ASSERT_EQ(sink.messages().size(), 4u);
  EXPECT_EQ(sink.messages()[0].caption, tn::GetMainProgramPath());
  EXPECT_EQ(sink.messages()[0].text, "file 100%s.wav: 5%");
  EXPECT_EQ(sink.messages()[0].type, tn::kMbYesNo);
  EXPECT_EQ(sink.messages()[1].text, "");  // no string table
  EXPECT_EQ(sink.messages()[2].text, "x" + std::string(510, 'a'));
  EXPECT_EQ(sink.messages()[3].text, std::string(510, 'b'));
}

// A name ending in .dll, in either case, gets the lib prefix and the .so ending. Only the last
// path part changes, so the folder x.dll keeps its name. Names without that ending, or with
// nothing before it, come back unchanged.
TEST(LoadLibraryWithMessage, MapsWindowsNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Attrion.dll", "libAttrion.so"},
      {"Sonbay.DLL", "libSonbay.so"},
      {"/opt/tn/Pavorel.dll", "/opt/tn/libPavorel.so"},
      {"/opt/x.dll/Q740x.dll", "/opt/x.dll/libQ740x.so"},
      {"libZUKCodec.so", "libZUKCodec.so"},
      {"/opt/tn/", "/opt/tn/"},
      {".dll", ".dll"},
  };
  for (const auto& c : cases) EXPECT_EQ(tn::MapLibraryName(c.in), c.out) << c.in;
}

TEST(LoadLibraryWithMessage, FailuresAndBoxes) {
  tn_test::TempDir dir;
  // Junk.dll maps to this file, which exists but is no ELF library. That separates a bad format,
  // 193, from a missing file, 126.
  ASSERT_TRUE(tn_test::WriteFileBytes(dir.file("libJunk.so"), {'n', 'o', 't', ' ', 'E', 'L', 'F'}));
  struct Case {
    std::string name;
    const char* caption;
    uint32_t error;
    const char* shownCaption;
  } cases[] = {
      {dir.file("Nope.dll"), nullptr, 126, "Load Dll Library"},
      {"NoSuchSibling.dll", "Resource converter", 126, "Resource converter"},  // from this module's folder only
      {dir.file("Junk.dll"), "Sonkit", 193, "Sonkit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tn_test::RecordingSink sink;
    // With the show flag 0 the call still sets the last error, but shows no box.
    EXPECT_EQ(LoadLibraryWithMessage(c.name.c_str(), c.caption, nullptr, 0), nullptr);
    EXPECT_EQ(tn::GetLastError(), c.error);
    EXPECT_TRUE(sink.messages().empty());

    EXPECT_EQ(LoadLibraryWithMessage(c.name.c_str(), c.caption, nullptr, 1), nullptr);
    ASSERT_EQ(sink.messages().size(), 1u);
    const auto& m = sink.messages()[0];
    EXPECT_EQ(m.caption, c.shownCaption);
    EXPECT_EQ(m.type, tn::kMbOk);
    // The text quotes the name as the caller passed it, not the mapped file name.
    const std::string head = "Load '" + c.name + "' failed !\r\nError Code " + std::to_string(c.error) + ": ";
    EXPECT_TRUE(StartsWith(m.text, head)) << m.text;
    EXPECT_GT(m.text.size(), head.size());  // the loader's own text follows
  }
}

TEST(LoadLibraryWithMessage, LoadsAndLooksUp) {
  tn_test::RecordingSink sink;
  void* lib = LoadLibraryWithMessage((kLibDir + "Attrion.dll").c_str(), nullptr, nullptr, 1);
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(GetProcAddressWithMessage(lib, "GetFileLen", nullptr, nullptr, 1), nullptr);
  // The module path shows that the Windows name led to the mapped file.
  EXPECT_EQ(tn::GetModuleFileName(lib), kAttrion);

  EXPECT_EQ(GetProcAddressWithMessage(lib, "NoSuchProc", nullptr, nullptr, 0), nullptr);
  EXPECT_TRUE(sink.messages().empty());
  EXPECT_EQ(GetProcAddressWithMessage(lib, "NoSuchProc", nullptr, nullptr, 1), nullptr);
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].caption, "Get Procedure Address");
  const std::string head = "Get 'NoSuchProc()' address from '" + kAttrion + "' failed !\r\nError Code 127: ";
  EXPECT_TRUE(StartsWith(sink.messages()[0].text, head)) << sink.messages()[0].text;
  // The search starts behind the head, which already holds the name, so a match must come from the
  // loader's own text.
  EXPECT_NE(sink.messages()[0].text.find("NoSuchProc", head.size()), std::string::npos);

  // A null module gives null at once, whatever the show flag.
  EXPECT_EQ(GetProcAddressWithMessage(nullptr, "GetFileLen", "Attrion", nullptr, 1), nullptr);
  EXPECT_EQ(sink.messages().size(), 1u);
  // This gives up the reference so that the library can unload; the next test begins by asserting
  // that it is not loaded.
  tn::FreeLibrary(lib);
}

TEST(ModuleHandleHolder, FreesTheLibrary) {
  // RTLD_NOLOAD returns a handle only for a library that is already in memory, so null proves that
  // the holder starts with nothing loaded.
  ASSERT_EQ(dlopen(kAttrion.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  {
    C_ModuleHandleHolder holder;
    EXPECT_EQ(holder.GetHandle(), nullptr);
    // The holder takes over this reference and releases it when the block ends.
    holder.SetHandle(LoadLibraryWithMessage((kLibDir + "Attrion.dll").c_str(), nullptr, nullptr, 0));
    ASSERT_NE(holder.GetHandle(), nullptr);
    void* probe = dlopen(kAttrion.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(probe, nullptr);
    // A successful probe adds a reference of its own. Without this dlclose the library would stay
    // loaded and the check after the block would fail.
    if (probe) dlclose(probe);
  }
  EXPECT_EQ(dlopen(kAttrion.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  C_ModuleHandleHolder empty;  // a null handle frees nothing
}

TEST(OSVersion, AnswersNT) {
  int platform = -1, major = -1, minor = -1;
  char text[128];
  ASSERT_EQ(GetOSVersionInfo(&platform, text, sizeof text, &major, &minor), 1);
  EXPECT_EQ(platform, 2);
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 1);
  // The two spaces before the bracket surround an empty service pack text.
  EXPECT_STREQ(text, "Microsoft Windows 2000 version 5.1  (Build 2600)\n");
  // Only the platform is asked for here; the other outputs may be null.
  EXPECT_EQ(GetOSVersionInfo(&platform, nullptr, 0, nullptr, nullptr), 1);

  // A short buffer is cut and terminated, never overrun.
  char small[12];
  std::fill(std::begin(small), std::end(small), '#');
  // The call is told 10 of the 12 bytes: nine letters and the terminator fill them, and index 10
  // must keep its mark.
  ASSERT_EQ(GetOSVersionInfo(&platform, small, 10, nullptr, nullptr), 1);
  EXPECT_STREQ(small, "Microsoft");
  EXPECT_EQ(small[10], '#');
}

// The product type is compared without regard to case, and an unlisted type such as LanmanNT adds
// no word. For major version 6 the leading product name is left out, but the type still appears.
TEST(OSVersion, Texts) {
  struct Case {
    uint32_t platform, major, minor, build;
    const char* servicePack;
    const char* productType;
    const char* text;
  } cases[] = {
      {0, 3, 10, 0, "", nullptr, "Microsoft Win32s version 3.10  (Build 0)\n"},
      {1, 4, 0, 0x040003B6, "", nullptr, "Microsoft Windows 95 version 4.0  (Build 950)\n"},
      {1, 4, 10, 0x040A07CE, " A ", nullptr, "Microsoft Windows 98 version 4.10  A  (Build 1998)\n"},
      {2, 4, 0, 1381, "Service Pack 6", "WINNT", "Microsoft Windows NT Workstation version 4.0 Service Pack 6 (Build 1381)\n"},
      {2, 5, 0, 2195, "", "servernt", "Microsoft Windows 2000 Server version 5.0  (Build 2195)\n"},
      {2, 5, 1, 2600, "", "LanmanNT", "Microsoft Windows 2000 version 5.1  (Build 2600)\n"},
      {2, 6, 0, 6000, "", "WinNT", "Workstation version 6.0  (Build 6000)\n"},
  };
  for (const auto& c : cases) {
    tn::S_OSVersionInfo info{c.major, c.minor, c.build, c.platform, c.servicePack};
    EXPECT_EQ(FormatOSVersionText(info, c.productType), c.text);
  }
}

}  // namespace
