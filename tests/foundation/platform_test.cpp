// The Linux layer under the foundation: error numbers, full path names,
// temporary names, moving and deleting, file times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/file_time.h"
#include "platform/temp_file.h"
#include "tests/support/test_support.h"

namespace {

using tn::ErrnoContext;

// One errno can mean different things, so the caller's context takes part in the choice.
// EWOULDBLOCK and EAGAIN are the same number on Linux, and only the context separates a sharing
// conflict, 32, from a lock conflict, 33. EEXIST likewise gives 183 for a move and 80 otherwise.
TEST(PlatformError, ErrnoTable) {
  struct Case {
    int err;
    ErrnoContext context;
    uint32_t code;
  } cases[] = {
      {0, ErrnoContext::kGeneral, 0},
      {ENOENT, ErrnoContext::kGeneral, 2},
      {ENOTDIR, ErrnoContext::kGeneral, 3},
      {ENAMETOOLONG, ErrnoContext::kGeneral, 206},
      {EMFILE, ErrnoContext::kGeneral, 4},
      {ENFILE, ErrnoContext::kGeneral, 4},
      {EACCES, ErrnoContext::kGeneral, 5},
      {EPERM, ErrnoContext::kGeneral, 5},
      {EISDIR, ErrnoContext::kGeneral, 5},
      {EROFS, ErrnoContext::kGeneral, 19},
      {EBADF, ErrnoContext::kGeneral, 6},
      {ENOMEM, ErrnoContext::kGeneral, 8},
      {EXDEV, ErrnoContext::kGeneral, 17},
      {EBUSY, ErrnoContext::kGeneral, 32},
      {ETXTBSY, ErrnoContext::kGeneral, 32},
      {EWOULDBLOCK, ErrnoContext::kShareLock, 32},
      {EAGAIN, ErrnoContext::kRangeLock, 33},
      {EACCES, ErrnoContext::kRangeLock, 33},
      {ENOLCK, ErrnoContext::kRangeLock, 36},
      {EEXIST, ErrnoContext::kGeneral, 80},
      {EEXIST, ErrnoContext::kCreateNew, 80},
      {EEXIST, ErrnoContext::kMove, 183},
      {EINVAL, ErrnoContext::kGeneral, 87},
      {EINVAL, ErrnoContext::kSeek, 131},
      {ESPIPE, ErrnoContext::kSeek, 132},
      {ENOSPC, ErrnoContext::kGeneral, 112},
      {EDQUOT, ErrnoContext::kGeneral, 112},
      {ENOTEMPTY, ErrnoContext::kGeneral, 145},
      {ENOEXEC, ErrnoContext::kGeneral, 193},
      {EINTR, ErrnoContext::kGeneral, 995},
      {EIO, ErrnoContext::kGeneral, 1117},
      {EHOSTDOWN, ErrnoContext::kGeneral, 31},  // nothing closer: general failure
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tn::ErrnoToWinError(c.err, c.context), c.code) << "errno " << c.err << " context "
                                                             << static_cast<int>(c.context);
  }
}

TEST(PlatformError, TextsAndThreadLocality) {
  tn_test::TempDir dir;
  // The failed open is what sets the last error that is read below.
  EXPECT_EQ(tn::OpenFile(dir.file("x").c_str(), tn::FileAccess::kRead, 0, tn::FileCreation::kOpenExisting, false),
            tn::kInvalidFileHandle);
  EXPECT_EQ(tn::GetLastError(), 2u);
  EXPECT_EQ(tn::GetSystemErrorText(2), std::strerror(ENOENT));
  // This code has no matching strerror text in the check, so the layer supplies its own wording
  // until a caller stores a better one.
  EXPECT_EQ(tn::GetSystemErrorText(126), "The specified module could not be found.");
  EXPECT_EQ(tn::GetSystemErrorText(112), std::strerror(ENOSPC));
  EXPECT_EQ(tn::GetSystemErrorText(424242), "Unknown error 424242.");
  // Stores a text together with the number; asking for 126 now returns that text instead of the
  // standard one.
  tn::SetLastErrorWithText(126, "libX.so: cannot open shared object file");
  EXPECT_EQ(tn::GetSystemErrorText(126), "libX.so: cannot open shared object file");
  // Starting at 99 shows that the thread really wrote a value. A new thread begins with error 0,
  // and join completes the write before it is read.
  uint32_t other = 99;
  std::thread([&] { other = tn::GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(tn::GetLastError(), 126u);
}

// Paths are completed and tidied as text only, so they need not exist. A trailing slash is kept,
// going above the root stays at the root, and a backslash is an ordinary character.
TEST(PlatformFile, FullPathNames) {
  char cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  const std::string here = cwd;
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"/a/b/../c", "/a/c"},
      {"/a/./b//c/", "/a/b/c/"},
      {"/../..", "/"},
      {"/", "/"},
      {"/no/such/x.wav", "/no/such/x.wav"},
      {"x/y.wav", here + "/x/y.wav"},
      {"./x/../y.wav", here + "/y.wav"},
      {"dir\\x.bin", here + "/dir\\x.bin"},
  };
  for (const auto& c : cases) {
    std::string full;
    ASSERT_TRUE(tn::GetFullPathName(c.in, &full)) << c.in;
    EXPECT_EQ(full, c.out) << c.in;
  }
  std::string full;
  EXPECT_FALSE(tn::GetFullPathName("", &full));
  // An empty path is an invalid name, 123, and does not stand for the current folder.
  EXPECT_EQ(tn::GetLastError(), 123u);
}

TEST(PlatformFile, TemporaryNames) {
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer from getenv. The pointer itself
  // is later tested only for null.
  const std::string savedValue = saved ? saved : "";
  tn_test::TempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  // The result ends with one slash: it is added when missing, and the third setting below shows
  // that it is not doubled. An empty variable counts as unset.
  EXPECT_EQ(tn::GetTempPath(), dir.path() + "/");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(tn::GetTempPath(), "/tmp/");
  setenv("TMPDIR", (dir.path() + "/").c_str(), 1);
  EXPECT_EQ(tn::GetTempPath(), dir.path() + "/");

  std::string a, b;
  // A null folder means the temporary folder, which is dir at this point, so both names can be
  // checked against the same path.
  ASSERT_TRUE(tn::GetTempFileName(nullptr, "vcd", &a));
  ASSERT_TRUE(tn::GetTempFileName(dir.path().c_str(), "vcd", &b));
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    // The four extra characters are the slash and vcd; six more generated ones follow, as the next
    // check shows.
    EXPECT_EQ(name.compare(0, dir.path().size() + 4, dir.path() + "/vcd"), 0) << name;
    EXPECT_EQ(name.size(), dir.path().size() + 4 + 6);
    struct stat st{};
    // The name is reserved by creating the file, so a later call cannot be given the same one.
    ASSERT_EQ(stat(name.c_str(), &st), 0);  // created, empty
    EXPECT_EQ(st.st_size, 0);
  }
  std::string c;
  ASSERT_TRUE(tn::GetTempFileName(nullptr, "", &c));
  EXPECT_EQ(c.size(), dir.path().size() + 1 + 6);
  // A prefix with a slash could place the file outside the chosen folder, so it is refused with
  // 87.
  EXPECT_FALSE(tn::GetTempFileName(nullptr, "../x", &c));
  EXPECT_EQ(tn::GetLastError(), 87u);
  EXPECT_FALSE(tn::GetTempFileName(dir.file("missing").c_str(), "tmp", &c));
  EXPECT_EQ(tn::GetLastError(), 3u);

  std::string priv;
  ASSERT_TRUE(tn::CreateTempDirectory("tn", &priv));
  struct stat st{};
  ASSERT_EQ(stat(priv.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may list, enter or change the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  rmdir(priv.c_str());

  // A variable that was not set must be removed again, since setting it to an empty text would be
  // a different state for other tests.
  if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST(PlatformFile, DeleteAndMove) {
  tn_test::TempDir dir;
  const std::string a = dir.file("a"), b = dir.file("b");
  ASSERT_TRUE(tn_test::WriteFileBytes(a, {'A'}));
  ASSERT_TRUE(tn_test::WriteFileBytes(b, {'B'}));

  // Without the replace flag an existing target stops the move, and the next checks show that b
  // keeps its content.
  EXPECT_FALSE(tn::MoveFile(a.c_str(), b.c_str(), 0));
  EXPECT_EQ(tn::GetLastError(), 183u);
  EXPECT_EQ(tn_test::ReadFileBytes(b), std::vector<uint8_t>{'B'});
  EXPECT_TRUE(tn::MoveFile(a.c_str(), b.c_str(), tn::kMoveReplaceExisting));
  EXPECT_EQ(tn_test::ReadFileBytes(b), std::vector<uint8_t>{'A'});
  // The earlier move took a away, so now the source is missing: error 2, even with replacing
  // allowed.
  EXPECT_FALSE(tn::MoveFile(a.c_str(), b.c_str(), tn::kMoveReplaceExisting));
  EXPECT_EQ(tn::GetLastError(), 2u);
  EXPECT_TRUE(tn::MoveFile(b.c_str(), a.c_str(), 0));

  struct Case {
    std::string path;
    // A missing file gives 2, a missing folder on the way 3, and a folder as the target 5.
    uint32_t error;
  } cases[] = {{dir.file("missing"), 2}, {dir.file("no/file"), 3}, {dir.path(), 5}};
  for (const auto& c : cases) {
    EXPECT_FALSE(tn::DeleteFile(c.path.c_str())) << c.path;
    EXPECT_EQ(tn::GetLastError(), c.error) << c.path;
  }
  EXPECT_TRUE(tn::DeleteFile(a.c_str()));
  EXPECT_FALSE(tn_test::FileExists(a));
}

TEST(PlatformFile, MoveAcrossFileSystems) {
  tn_test::TempDir dir;
  struct stat here{}, shm{};
  // Different device numbers mean two file systems, where a plain rename fails with EXDEV. On a
  // single file system the copy path would not be tested, so the test is skipped.
  if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to move to";
  }
  const std::string src = dir.file("src.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(src, {1, 2, 3, 4}));
  // The first entry is the access time, the second the modification time. Both lie in the past, so
  // a time set by copying could not be mistaken for them.
  const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
  // The process id keeps test runs that overlap from using the same target.
  const std::string dst = "/dev/shm/tn_move_" + std::to_string(getpid());

  // Without kMoveCopyAllowed the move fails with 17 and the source stays in place.
  EXPECT_FALSE(tn::MoveFile(src.c_str(), dst.c_str(), 0));
  EXPECT_EQ(tn::GetLastError(), 17u);
  EXPECT_TRUE(tn_test::FileExists(src));

  ASSERT_TRUE(tn_test::WriteFileBytes(dst, {9}));
  // Permission to copy does not include permission to replace, so both files must be unchanged.
  EXPECT_FALSE(tn::MoveFile(src.c_str(), dst.c_str(), tn::kMoveCopyAllowed));
  EXPECT_EQ(tn::GetLastError(), 183u);
  EXPECT_EQ(tn_test::ReadFileBytes(dst), std::vector<uint8_t>{9});
  EXPECT_TRUE(tn_test::FileExists(src));

  // With both flags the content is copied over the target and the source is removed.
  EXPECT_TRUE(tn::MoveFile(src.c_str(), dst.c_str(), tn::kMoveCopyAllowed | tn::kMoveReplaceExisting));
  EXPECT_FALSE(tn_test::FileExists(src));
  EXPECT_EQ(tn_test::ReadFileBytes(dst), (std::vector<uint8_t>{1, 2, 3, 4}));
  struct stat st{};
  ASSERT_EQ(stat(dst.c_str(), &st), 0);
  // The copy carries the source's modification time, as a rename would.
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
  // The target lies outside dir, so it has to be removed here.
  unlink(dst.c_str());
}

TEST(PlatformFile, TimesAndAccess) {
  // File times count 100-nanosecond steps from 1601. One second and 999 nanoseconds add 10000000 +
  // 9, with the rest cut off. A time before 1601 gives 0 instead of wrapping around.
  EXPECT_EQ(tn::UnixTimeToFileTime(0, 0), 116444736000000000ULL);
  EXPECT_EQ(tn::UnixTimeToFileTime(1, 999), 116444736010000009ULL);
  EXPECT_EQ(tn::UnixTimeToFileTime(-11644473601LL, 0), 0u);

  tn_test::TempDir dir;
  const std::string path = dir.file("t.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(path, {1}));
  // Both fractions are whole multiples of 100 nanoseconds, so the conversion loses nothing and the
  // times can be compared exactly.
  const timespec times[2] = {{1104537540, 5000}, {1110200730, 123456700}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const tn::FileHandle w = tn::OpenFile(path.c_str(), tn::FileAccess::kWrite, tn::kShareRead | tn::kShareWrite,
                                        tn::FileCreation::kOpenExisting, false);
  ASSERT_NE(w, tn::kInvalidFileHandle);
  uint64_t creation = 0, access = 0, write = 0;
  ASSERT_TRUE(tn::GetFileTimes(w, &creation, &access, &write));
  EXPECT_EQ(write, tn::UnixTimeToFileTime(1110200730, 123456700));
  EXPECT_EQ(access, tn::UnixTimeToFileTime(1104537540, 5000));
  // utimensat sets only the access and modification times, so the creation time stays later than
  // both.
  EXPECT_GT(creation, tn::UnixTimeToFileTime(1110200730, 0));  // made today

  // Reading through a write-only handle is a denied access, not a bad handle.
  char c;
  // The 7 must be gone afterwards: a failed read also reports 0 bytes.
  uint32_t done = 7;
  EXPECT_FALSE(tn::ReadFile(w, &c, 1, &done));
  EXPECT_EQ(tn::GetLastError(), 5u);
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(tn::CloseFile(w));
  EXPECT_FALSE(tn::CloseFile(tn::kInvalidFileHandle));
  EXPECT_EQ(tn::GetLastError(), 6u);

  // kCreateNew refuses an existing file; kOpenAlways reports that it existed.
  EXPECT_EQ(tn::OpenFile(path.c_str(), tn::FileAccess::kWrite, 0, tn::FileCreation::kCreateNew, false),
            tn::kInvalidFileHandle);
  EXPECT_EQ(tn::GetLastError(), 80u);
  const tn::FileHandle o = tn::OpenFile(path.c_str(), tn::FileAccess::kRead, tn::kShareRead,
                                        tn::FileCreation::kOpenAlways, false);
  ASSERT_NE(o, tn::kInvalidFileHandle);
  // The open succeeded, and 183 only tells that the file was there before. It has to be read
  // before another call can change the last error.
  EXPECT_EQ(tn::GetLastError(), 183u);
  tn::CloseFile(o);
}

}  // namespace
