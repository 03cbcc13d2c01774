// File times and lengths through the file-attribute library (present,
// present without a procedure, absent) and through the fallback.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/attrion_loader.h"
#include "foundation/cu_file.h"
#include "foundation/cu_time.h"
#include "tests/support/test_support.h"

namespace {

// Both folders must end in a slash, because the tests and the expected box text append the
// library's name directly.
const std::string kLibDir = TN_LIBRARY_DIR;
const std::string kPartialDir = TN_PARTIAL_ATTRION_DIR;

// 2005-03-07 13:05:30 UTC (write) and 2004-12-31 23:59:00 UTC (access).
constexpr time_t kWriteTime = 1110200730;
constexpr time_t kAccessTime = 1104537540;

// The times are set after the content is written, as writing would replace the write time.
// utimensat takes the access time first. The creation time cannot be set this way, so tests can
// only check that there is one.
std::string MakeFile(const tn_test::TempDir& dir, const char* name, size_t length) {
  const std::string path = dir.file(name);
  EXPECT_TRUE(tn_test::WriteFileBytes(path, std::vector<uint8_t>(length, 0x5A)));
  const timespec times[2] = {{kAccessTime, 0}, {kWriteTime, 0}};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  return path;
}

// Compares times as text, which drops the seconds: 13:05:30 becomes "PM 01:05".
std::string TimeText(uint64_t fileTime) {
  C_CUTime t;
  t.SetFromFileTime(fileTime);
  return t.GetText();
}

// The library is present in kLibDir, so the version alone decides. Platform 1 needs 4.10 or later,
// where 5.0 passes although its minor number is smaller; platform 2 loads in each case tried, and
// platforms 0 and 3 do not, not even with 3.10 or 10.0.
TEST(AttrionLoader, VersionDecidesLoading) {
  struct Case {
    int platform, major, minor;
    bool loads;
  } cases[] = {
      {0, 3, 10, false}, {1, 4, 0, false}, {1, 4, 10, true}, {1, 4, 90, true}, {1, 5, 0, true},
      {2, 3, 51, true},  {2, 4, 0, true},  {2, 5, 1, true},  {3, 10, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
    EXPECT_EQ(C_AttrionLoader::VersionLoadsAttrion(c.platform, c.major, c.minor), c.loads);
    C_AttrionLoader loader;
    loader.Load(c.platform, c.major, c.minor, kLibDir.c_str());
    EXPECT_EQ(loader.IsLoaded(), c.loads);
    loader.Unload();
    EXPECT_FALSE(loader.IsLoaded());
  }
}

TEST(AttrionLoader, PresentAndAbsentAgree) {
  tn_test::TempDir dir;
  const std::string file = MakeFile(dir, "clip.wav", 1234);
  const std::string empty = MakeFile(dir, "empty.wav", 0);
  struct Road {
    const char* name;
    std::string folder;
    bool loaded;
  } roads[] = {{"present", kLibDir, true}, {"absent", dir.path() + "/", false}};
  // Both roads use a version that allows loading, so the only difference is whether the folder
  // holds the library. The same expectations then prove that the fallback gives the same answers.
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    tn_test::RecordingSink sink;
    C_AttrionLoader loader;
    loader.Load(2, 5, 1, road.folder.c_str());
    EXPECT_EQ(loader.IsLoaded(), road.loaded);

    uint64_t creation = 0, access = 0, write = 0;
    EXPECT_NE(loader.GetFileTimes(file.c_str(), &creation, &access, &write), 0);
    EXPECT_EQ(TimeText(write), "2005/03/07 PM 01:05");
    EXPECT_EQ(TimeText(access), "2004/12/31 PM 11:59");
    EXPECT_GT(creation, 0u);
    // A caller may pass null for the times it does not want.
    EXPECT_NE(loader.GetFileTimes(file.c_str(), nullptr, nullptr, &write), 0);
    EXPECT_EQ(loader.GetFileLen(file.c_str()), 1234);
    // An empty file must give 0, which keeps it apart from the -1 of a failed query.
    EXPECT_EQ(loader.GetFileLen(empty.c_str()), 0);

    // Missing files and folders fail on both roads.
    for (const std::string& bad : {dir.file("missing.wav"), dir.file("no/dir.wav"), dir.path()}) {
      EXPECT_EQ(loader.GetFileTimes(bad.c_str(), &creation, &access, &write), 0) << bad;
      EXPECT_EQ(loader.GetFileLen(bad.c_str()), -1) << bad;
    }
    EXPECT_EQ(loader.GetFileLen(nullptr), -1);
    EXPECT_TRUE(sink.messages().empty());  // a missing library is silent
    loader.Unload();
  }
}

// A library that loads but lacks a procedure is treated differently from one that is absent: the
// query fails instead of falling back, and the user is told.
TEST(AttrionLoader, MissingProcedureShowsABoxEachTime) {
  tn_test::TempDir dir;
  const std::string file = MakeFile(dir, "clip.wav", 99);
  tn_test::RecordingSink sink;
  C_AttrionLoader loader;
  loader.Load(2, 5, 1, kPartialDir.c_str());
  ASSERT_TRUE(loader.IsLoaded());

  // The procedure that is there is used (it answers 1, 2, 3).
  uint64_t creation = 0, access = 0, write = 0;
  EXPECT_EQ(loader.GetFileTimes(file.c_str(), &creation, &access, &write), 1);
  EXPECT_EQ(write, 3u);
  EXPECT_TRUE(sink.messages().empty());

  // The missing one fails the query, with no fallback, and a box each time.
  EXPECT_EQ(loader.GetFileLen(file.c_str()), -1);
  // Asked twice to show that the failure is reported anew and not just remembered after the first
  // box.
  EXPECT_EQ(loader.GetFileLen(file.c_str()), -1);
  ASSERT_EQ(sink.messages().size(), 2u);
  const auto& m = sink.messages()[0];
  EXPECT_EQ(m.caption, "Attrion");
  const std::string head =
      "Get 'GetFileLen()' address from '" + kPartialDir + "libAttrion.so' failed !\r\nError Code 127: ";
  // Only the head is compared, since the words after the error code come from the system's loader
  // and may differ.
  EXPECT_EQ(m.text.compare(0, head.size(), head), 0) << m.text;
  EXPECT_EQ(sink.messages()[1].text, m.text);
  loader.Unload();
}

TEST(AttrionLoader, QueriesGoThroughTheOneInstance) {
  tn_test::TempDir dir;
  const std::string file = MakeFile(dir, "clip.wav", 77);
  // The global loader is shared by the whole program, so the test needs it unloaded at the start
  // and must unload it again at the end, or later queries would go to the partial library.
  ASSERT_FALSE(g_attrionLoader.IsLoaded());  // only Tonalis' start-up loads it
  EXPECT_EQ(QueryFileLength(file.c_str()), 77);

  tn_test::RecordingSink sink;
  g_attrionLoader.Load(2, 5, 1, kPartialDir.c_str());
  uint64_t write = 0;
  // The partial library answers with its fixed 3, which proves that the query went through the
  // global loader and not to the file.
  EXPECT_EQ(QueryFileTimes(file.c_str(), nullptr, nullptr, &write), 1);
  EXPECT_EQ(write, 3u);
  EXPECT_EQ(QueryFileLength(file.c_str()), -1);
  EXPECT_EQ(sink.messages().size(), 1u);
  g_attrionLoader.Unload();
  // After Unload the fallback answers again with the real length.
  EXPECT_EQ(QueryFileLength(file.c_str()), 77);
}

TEST(AttrionLoader, LengthsAre64BitOnBothRoads) {
  tn_test::TempDir dir;
  const std::string path = dir.file("big.raw");
  // 4294967313 bytes: cut to 32 bits it would read as 17, so a narrow length anywhere on the way
  // shows up.
  const int64_t big = (1LL << 32) + 17;
  {
    // The inner block ends the file object's life before the length is asked for.
    C_CUFile f;
    ASSERT_EQ(f.Open(path.c_str(), C_CUFile::kCreate | C_CUFile::kAccessWrite, nullptr), 1);
    f.SetLength(big);
  }
  for (const std::string& folder : {kLibDir, dir.path() + "/"}) {
    C_AttrionLoader loader;
    loader.Load(2, 5, 1, folder.c_str());
    EXPECT_EQ(loader.GetFileLen(path.c_str()), big) << folder;
    loader.Unload();
  }
}

TEST(AttrionLoader, TonalisLoadsItAtStartUp) {
  const std::string attrion = kLibDir + "libAttrion.so";
  // RTLD_NOLOAD loads nothing; it gives a handle only if the library is already in the process.
  // Null here makes sure that a later hit is due to Tonalis.
  ASSERT_EQ(dlopen(attrion.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  void* tonalis = dlopen((kLibDir + "libTonalis.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(tonalis, nullptr) << dlerror();
  void* probe = dlopen(attrion.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(probe, nullptr);
  // A successful probe adds a reference of its own. Without this dlclose the library would stay
  // loaded after Tonalis is closed, and the last check would fail.
  if (probe) dlclose(probe);
  dlclose(tonalis);
  EXPECT_EQ(dlopen(attrion.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);  // and releases it at unload
}

TEST(FileExists, Cases) {
  tn_test::TempDir dir;
  const std::string file = MakeFile(dir, "a.wav", 3);
  const std::string locked = MakeFile(dir, "unreadable.wav", 3);
  // With no permissions left the file cannot be opened by an ordinary user, yet it must still
  // count as existing. Folders and the empty path must not.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  struct Case {
    std::string path;
    int exists;
  } cases[] = {
      {file, 1}, {locked, 1}, {dir.file("b.wav"), 0}, {dir.file("x/a.wav"), 0}, {dir.path(), 0}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << c.path;
  EXPECT_EQ(FileExists(nullptr), 0);
}

}  // namespace
