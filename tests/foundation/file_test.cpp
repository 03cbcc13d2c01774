// The file object on real files in a temporary folder: open modes, share
// modes, truncation, locks, 64-bit lengths and the exceptions it throws.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/attrion_loader.h"
#include "foundation/cu_file.h"
#include "tests/support/test_support.h"

namespace {

using tn_test::ReadFileBytes;
using tn_test::TempDir;
using tn_test::WriteFileBytes;

// The byte at offset n is the digit n, so text read back shows which offsets it came from.
const std::vector<uint8_t> kTen = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Runs a call that must throw a heap C_CUFileException; returns it (owned).
template <typename F>
std::unique_ptr<C_CUFileException> CatchHeap(F&& f) {
  // Only a thrown pointer is caught here; an exception thrown as an object passes through. A null
  // result means that nothing was thrown, which LockRanges uses as its sign of success.
  try {
    f();
  } catch (C_CUFileException* e) {
    return std::unique_ptr<C_CUFileException>(e);
  }
  return nullptr;
}

// Open reports failure in two ways, chosen by its last argument. With null it returns 0; with a
// record it fills the record and throws an exception object that carries the same details.
TEST(CUFile, OpenMissingFileFails) {
  TempDir dir;
  struct Case {
    std::string path;
    unsigned flags;
    int osError;
    int cause;
  } cases[] = {
      {dir.file("missing.bin"), 0, 2, 2},
      {dir.file("missing.bin"), 0x8000, 2, 2},  // other bits are ignored
      {dir.file("missing.bin"), C_CUFile::kAccessReadWrite | C_CUFile::kShareReadWrite, 2, 2},
      {dir.file("no/such/folder.bin"), 0, 3, 3},
      {dir.file("no/such/folder.bin"), C_CUFile::kCreate | C_CUFile::kAccessWrite, 3, 3},
      {dir.path(), 0, 5, 5},  // a folder is not a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    C_CUFile f;
    // Without a record the caller learns only that the open failed, not why.
    EXPECT_EQ(f.Open(c.path.c_str(), c.flags, nullptr), 0);
    EXPECT_FALSE(f.IsOpen());

    C_CUFileException record;
    C_CUFile g;
    try {
      g.Open(c.path.c_str(), c.flags, &record);
      ADD_FAILURE() << "no exception";
    } catch (const C_CUFileException& thrown) {
      EXPECT_EQ(thrown.GetOsError(), c.osError);
      EXPECT_EQ(thrown.GetCause(), c.cause);
      EXPECT_EQ(thrown.GetFileName(), c.path);
      // This exception is caught by reference and not as a heap pointer, so the flag is 0 and the
      // handler must not delete it.
      EXPECT_EQ(thrown.IsAutoDelete(), 0);
    }
    EXPECT_EQ(record.GetOsError(), c.osError);
    EXPECT_EQ(record.GetCause(), c.cause);
    EXPECT_EQ(record.GetFileName(), c.path);
    EXPECT_FALSE(g.IsOpen());
  }
}

TEST(CUFile, NullPathRecordHoldsEmptyName) {
  // The record starts with an old name, so the check below proves that a failed open replaces it
  // instead of leaving stale text.
  C_CUFileException record(0, -1, "old");
  C_CUFile f;
  EXPECT_THROW(f.Open(nullptr, 0, &record), C_CUFileException);
  EXPECT_EQ(record.GetFileName(), "");
  // A null path counts as a bad path, cause 3, and not as a missing file, cause 2.
  EXPECT_EQ(record.GetCause(), 3);
}

// An existing file is emptied by kCreate unless kNoTruncate is set as well. Without kCreate the
// ten bytes stay. A file that does not exist starts at length 0 whatever the truncation flag says.
TEST(CUFile, CreateAndTruncate) {
  struct Case {
    unsigned flags;
    bool exists;
    size_t lengthAfter;  // of a ten-byte file
  } cases[] = {
      {C_CUFile::kCreate | C_CUFile::kAccessReadWrite, true, 0},
      {C_CUFile::kCreate | C_CUFile::kAccessWrite, true, 0},
      {C_CUFile::kCreate | C_CUFile::kAccessRead, true, 0},  // truncates even when only reading
      {C_CUFile::kCreate | C_CUFile::kNoTruncate | C_CUFile::kAccessReadWrite, true, 10},
      {C_CUFile::kAccessReadWrite, true, 10},
      {C_CUFile::kCreate | C_CUFile::kAccessWrite, false, 0},
      {C_CUFile::kCreate | C_CUFile::kNoTruncate | C_CUFile::kAccessWrite, false, 0},
      {C_CUFile::kCreate | C_CUFile::kAccessNone, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " exists " << c.exists);
    // A new folder for each case keeps the file of one case from being found by the next, which
    // matters for the rows that need it absent.
    TempDir dir;
    const std::string path = dir.file("f.bin");
    if (c.exists) {
      ASSERT_TRUE(WriteFileBytes(path, kTen));
    }
    C_CUFile f;
    ASSERT_EQ(f.Open(path.c_str(), c.flags, nullptr), 1);
    EXPECT_TRUE(f.IsOpen());
    // The length is checked through the open object and again on disk after closing, so truncation
    // has to show in both places.
    EXPECT_EQ(f.GetLength(), static_cast<int64_t>(c.lengthAfter));
    f.Close();
    EXPECT_EQ(ReadFileBytes(path).size(), c.lengthAfter);
  }
}

TEST(CUFile, ReadWriteSeekAndLength) {
  TempDir dir;
  const std::string path = dir.file("rw.bin");
  C_CUFile f;
  ASSERT_EQ(f.Open(path.c_str(), C_CUFile::kCreate | C_CUFile::kAccessReadWrite, nullptr), 1);
  f.Write(kTen.data(), 10);
  f.Write(nullptr, 0);  // nothing
  EXPECT_EQ(f.GetPosition(), 10);
  EXPECT_EQ(f.GetLength(), 10);
  EXPECT_EQ(f.GetPosition(), 10);  // the length leaves the position where it was

  // Seek returns the new absolute position: 10 - 4 = 6. Four bytes are left, so a read of 8
  // returns 4, and one more read returns 0 instead of throwing.
  EXPECT_EQ(f.Seek(-4, C_CUFile::kEnd), 6);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 8), 4u);  // up to the end
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(f.Read(buf, 8), 0u);
  EXPECT_EQ(f.Seek(2, C_CUFile::kBegin), 2);
  // An offset from the current position: 2 + 3 = 5.
  EXPECT_EQ(f.Seek(3, C_CUFile::kCurrent), 5);

  // SetLength also moves the position to the new end, here from 5 to 4.
  f.SetLength(4);
  EXPECT_EQ(f.GetPosition(), 4);
  EXPECT_EQ(f.GetLength(), 4);
  // Growing from 4 to 12 keeps bytes 0 to 3 and fills 4 to 11 with zeros; the two byte checks at
  // the end look at both parts.
  f.SetLength(12);  // grows with zeros
  f.Flush();
  f.Close();
  const auto bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 12u);
  EXPECT_EQ(bytes[3], '3');
  EXPECT_EQ(bytes[11], 0);
}

TEST(CUFile, CountZeroTouchesNothing) {
  // No system call: even a closed object does not throw.
  C_CUFile f;
  // With a count of zero the buffer pointer is not needed, so null is accepted.
  EXPECT_EQ(f.Read(nullptr, 0), 0u);
  EXPECT_NO_THROW(f.Write(nullptr, 0));
  EXPECT_NO_THROW(f.Flush());
  // Close and Abort may be called on an object that was never opened, so cleanup code needs no
  // IsOpen test first.
  EXPECT_NO_THROW(f.Close());
  EXPECT_NO_THROW(f.Abort());
}

// Once a file is open, failing calls throw a heap exception that the catcher owns. The write
// failure carries the path; the seek failure checked here has an empty name.
TEST(CUFile, FailuresThrowHeapExceptions) {
  TempDir dir;
  const std::string path = dir.file("ro.bin");
  ASSERT_TRUE(WriteFileBytes(path, kTen));
  C_CUFile f;
  ASSERT_EQ(f.Open(path.c_str(), C_CUFile::kAccessRead, nullptr), 1);

  // Writing through a read-only handle names the file.
  auto e = CatchHeap([&] { f.Write(kTen.data(), 10); });
  ASSERT_TRUE(e);
  // The refused write gives access denied, 5, rather than bad handle, 6, because the handle itself
  // is valid.
  EXPECT_EQ(e->GetOsError(), 5);
  EXPECT_EQ(e->GetCause(), 5);
  EXPECT_EQ(e->GetFileName(), path);
  EXPECT_EQ(e->IsAutoDelete(), 1);

  // A position before the start is a bad seek; the other slots give no name.
  e = CatchHeap([&] { f.Seek(-1, C_CUFile::kBegin); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetOsError(), 131);
  EXPECT_EQ(e->GetCause(), 9);
  EXPECT_EQ(e->GetFileName(), "");

  // 7 is none of the three seek origins. It gives 87, which has no cause of its own and so maps to
  // the generic cause 1.
  e = CatchHeap([&] { f.Seek(0, 7); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetOsError(), 87);
  EXPECT_EQ(e->GetCause(), 1);

  e = CatchHeap([&] { f.SetLength(2); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetCause(), 5);
  // The refused SetLength must leave all ten bytes on disk.
  EXPECT_EQ(ReadFileBytes(path).size(), 10u);

  f.Close();
  // After Close there is no handle left, so even a plain query throws error 6.
  e = CatchHeap([&] { f.GetPosition(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetOsError(), 6);
  // Duplicate throws before delete runs; the delete only frees the result if the call should
  // wrongly succeed.
  e = CatchHeap([&] { delete f.Duplicate(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetOsError(), 6);
}

TEST(CUFile, FullDiskNamesTheFile) {
  // On Linux a write to /dev/full fails with ENOSPC, which tests a full disk without filling one.
  // The error becomes 112 and the cause 13.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  C_CUFile f;
  ASSERT_EQ(f.Open("/dev/full", C_CUFile::kAccessWrite | C_CUFile::kShareReadWrite, nullptr), 1);
  auto e = CatchHeap([&] { f.Write(kTen.data(), 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetOsError(), 112);
  EXPECT_EQ(e->GetCause(), 13);
  EXPECT_EQ(e->GetFileName(), "/dev/full");
  EXPECT_NO_THROW(f.Flush());  // a device has nothing to flush
}

TEST(CUFile, LengthsAndPositionsAre64Bit) {
  TempDir dir;
  const std::string path = dir.file("big.bin");
  // This is 5368709123. Cut to 32 bits it would become 1073741827, so a narrow type anywhere on
  // the way would show up in the checks below.
  const int64_t big = (5LL << 30) + 3;  // past both 2 GiB and 4 GiB
  C_CUFile f;
  ASSERT_EQ(f.Open(path.c_str(), C_CUFile::kCreate | C_CUFile::kAccessReadWrite, nullptr), 1);
  f.SetLength(big);  // sparse
  EXPECT_EQ(f.GetLength(), big);
  EXPECT_EQ(f.Seek(0, C_CUFile::kEnd), big);
  // Three bytes before the end, so writing three bytes ends exactly at the old length and the file
  // does not grow.
  EXPECT_EQ(f.Seek(-3, C_CUFile::kCurrent), big - 3);
  f.Write("xyz", 3);
  EXPECT_EQ(f.GetPosition(), big);
  f.Close();
  EXPECT_EQ(QueryFileLength(path.c_str()), big);
}

// A second open succeeds when both sides agree: the first must share what the second wants to do,
// and the second must share what the first is already doing. For R|SW then W|SR both hold. For
// W|SR then R|SR the second does not allow the writer that is already there, so it is refused.
TEST(CUFile, ShareModes) {
  constexpr unsigned R = C_CUFile::kAccessRead, W = C_CUFile::kAccessWrite, RW = C_CUFile::kAccessReadWrite,
                     N = C_CUFile::kAccessNone;
  constexpr unsigned SR = C_CUFile::kShareRead, SW = C_CUFile::kShareWrite, SRW = C_CUFile::kShareReadWrite;
  struct Case {
    unsigned first;
    unsigned second;
    bool secondOpens;
  } cases[] = {
      {R | SRW, RW | SRW, true},
      {RW | SRW, R | SRW, true},
      {R | SR, R | SR, true},
      {R | SR, R | SRW, true},
      {R | SR, W | SRW, false},
      {R | SR, R, false},
      {R, R | SRW, false},  // flags 0: no sharing at all
      {0x10 | R, R | SRW, false},  // 0x10 is no sharing as well
      {RW | SW, R | SRW, false},  // others may only write
      {R | SW, W | SR, true},
      {W | SR, R | SR, false},
      {R, N | SR, true},  // an open for no access is never refused
      {R, C_CUFile::kCreate | RW | SRW, false},  // and does not truncate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
    TempDir dir;
    const std::string path = dir.file("s.bin");
    // The ten bytes let a refused kCreate show that it did not truncate the file.
    ASSERT_TRUE(WriteFileBytes(path, kTen));
    C_CUFile a, b;
    ASSERT_EQ(a.Open(path.c_str(), c.first, nullptr), 1);
    if (c.secondOpens) {
      EXPECT_EQ(b.Open(path.c_str(), c.second, nullptr), 1);
    } else {
      C_CUFileException record;
      EXPECT_THROW(b.Open(path.c_str(), c.second, &record), C_CUFileException);
      // A sharing conflict is error 32, cause 11, which differs from a range lock conflict, 33 and
      // cause 12.
      EXPECT_EQ(record.GetOsError(), 32);
      EXPECT_EQ(record.GetCause(), 11);
      EXPECT_EQ(ReadFileBytes(path).size(), 10u);
      // Once the first is closed, the second gets in.
      a.Close();
      // The object whose open was just refused can be used again; the failure leaves nothing
      // behind that blocks it.
      EXPECT_EQ(b.Open(path.c_str(), c.second, nullptr), 1);
    }
  }
}

// The share rules must also hold between processes, so a forked child keeps the file open while
// the parent tries. Two pipes keep them in step: ready carries the child's open result, and done
// tells the child that it may end.
TEST(CUFile, NoSharingHoldsAcrossProcesses) {
  TempDir dir;
  const std::string path = dir.file("p.bin");
  ASSERT_TRUE(WriteFileBytes(path, kTen));
  struct Case {
    unsigned holder, other;  // the holder is another process
    int otherOpens;
  } cases[] = {
      {C_CUFile::kAccessRead, C_CUFile::kAccessRead | C_CUFile::kShareReadWrite, 0},
      {C_CUFile::kAccessRead | C_CUFile::kShareReadWrite, C_CUFile::kAccessRead, 0},
      {C_CUFile::kAccessRead | C_CUFile::kShareRead, C_CUFile::kAccessRead | C_CUFile::kShareReadWrite, 1},
      {C_CUFile::kAccessRead, C_CUFile::kAccessNone, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.holder << " / " << c.other);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      C_CUFile held;
      // Open returns 1 or 0, so the result fits in the one byte that is sent.
      const char ok = static_cast<char>(held.Open(path.c_str(), c.holder, nullptr));
      char byte;
      // The read blocks, which keeps the file held until the parent has made its attempt. _exit
      // ends the child without running the exit handlers and stream flushes it inherited from the
      // test program.
      if (write(ready[1], &ok, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(2);
      _exit(0);
    }
    char ok = 0;
    // Waiting for this byte ensures that the child's open is finished before the parent opens the
    // file; without it the result would depend on timing.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    C_CUFile f;
    EXPECT_EQ(f.Open(path.c_str(), c.other, nullptr), c.otherOpens);
    // Releases the child only after the parent's open has been judged.
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Both ends of both pipes are still open in the parent, so each case would otherwise use up
    // four descriptors.
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  }
}

TEST(CUFile, FileExistsWhileHeldWithoutSharing) {
  TempDir dir;
  const std::string path = dir.file("held.bin");
  ASSERT_TRUE(WriteFileBytes(path, kTen));
  C_CUFile a;
  ASSERT_EQ(a.Open(path.c_str(), C_CUFile::kAccessReadWrite, nullptr), 1);
  // The file is held for reading and writing with nothing shared, yet the query still answers 1:
  // existence does not depend on share modes.
  EXPECT_EQ(FileExists(path.c_str()), 1);
}

TEST(CUFile, LockRanges) {
  TempDir dir;
  const std::string path = dir.file("lock.bin");
  ASSERT_TRUE(WriteFileBytes(path, kTen));
  // Both objects share everything, so a refusal below can only come from the range lock and not
  // from the open.
  const unsigned flags = C_CUFile::kAccessReadWrite | C_CUFile::kShareReadWrite;
  C_CUFile a, b;
  ASSERT_EQ(a.Open(path.c_str(), flags, nullptr), 1);
  ASSERT_EQ(b.Open(path.c_str(), flags, nullptr), 1);

  // Locks bytes 0 to 9. The range 9+100 still touches byte 9 and is refused, while 10+10 starts
  // just behind and is granted. Ranges may lie far past the end of the file, and a count of zero
  // conflicts with nothing.
  a.LockRange(0, 10);
  struct Case {
    uint64_t position, count;
    bool locks;
  } cases[] = {
      {5, 5, false}, {0, 1, false}, {9, 100, false}, {10, 10, true}, {1ULL << 40, 1, true}, {3, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "+" << c.count);
    // Both objects are in one process and still conflict, so a lock belongs to the open file.
    // Classic POSIX record locks belong to the process and would let b through.
    auto e = CatchHeap([&] { b.LockRange(c.position, c.count); });
    if (c.locks) {
      EXPECT_FALSE(e);
      // Gives the range back so that one case does not influence the next.
      b.UnlockRange(c.position, c.count);
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetOsError(), 33);
      EXPECT_EQ(e->GetCause(), 12);
    }
  }
  a.UnlockRange(0, 10);
  // Bytes 5 to 9 were refused in the loop and are free now that a has unlocked.
  EXPECT_NO_THROW(b.LockRange(5, 5));
  // A lock does not survive its handle.
  b.Close();
  EXPECT_NO_THROW(a.LockRange(0, 10));
}

TEST(CUFile, DuplicateSharesTheFile) {
  TempDir dir;
  const std::string path = dir.file("dup.bin");
  C_CUFile f;
  ASSERT_EQ(f.Open(path.c_str(), C_CUFile::kCreate | C_CUFile::kAccessReadWrite, nullptr), 1);
  f.Write(kTen.data(), 4);
  // Duplicate returns a new heap object that the caller must delete. It refers to the same open
  // file, but it does not take over the path.
  std::unique_ptr<C_CUFile> d(f.Duplicate());
  EXPECT_EQ(d->GetPosition(), 4);  // one position for both
  EXPECT_EQ(d->GetFilePath(), "");
  d->Write(kTen.data() + 4, 6);
  // The duplicate wrote six bytes after the first four, and the original's position moved along: 4
  // + 6 = 10.
  EXPECT_EQ(f.GetPosition(), 10);
  f.Close();
  EXPECT_EQ(d->GetLength(), 10);  // the duplicate lives on
  d.reset();                      // and, owned, closes its handle
  EXPECT_EQ(ReadFileBytes(path), kTen);
}

TEST(CUFile, GivenHandleIsNotClosedOnDestroy) {
  TempDir dir;
  const std::string path = dir.file("h.bin");
  ASSERT_TRUE(WriteFileBytes(path, kTen));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    // An object built from an existing handle only borrows it, so the caller keeps the duty to
    // close it.
    C_CUFile f(fd);
    EXPECT_EQ(f.GetLength(), 10);
    std::unique_ptr<C_CUFile> d(f.Duplicate());  // same flag: not owned either
  }
  // F_GETFD gives -1 for a closed descriptor, so any other result proves that fd outlived the
  // object.
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  close(fd);
}

TEST(CUFile, ReopenReleasesTheFirstFile) {
  TempDir dir;
  const std::string first = dir.file("1.bin"), second = dir.file("2.bin");
  ASSERT_TRUE(WriteFileBytes(first, kTen));
  ASSERT_TRUE(WriteFileBytes(second, kTen));
  C_CUFile f, g;
  ASSERT_EQ(f.Open(first.c_str(), C_CUFile::kAccessRead, nullptr), 1);
  // Opening again lets go of the first file. Neither open shares anything, so g could not get the
  // first file below if f still held it.
  ASSERT_EQ(f.Open(second.c_str(), C_CUFile::kAccessRead, nullptr), 1);
  EXPECT_EQ(g.Open(first.c_str(), C_CUFile::kAccessRead, nullptr), 1);
}

TEST(CUFile, PathsAndNames) {
  TempDir dir;
  char real[PATH_MAX];
  // The temporary folder may be reached through a symbolic link, while the current folder is
  // reported resolved. Resolving it here lets the full paths below be compared as text.
  ASSERT_TRUE(realpath(dir.path().c_str(), real));
  const std::string base = real;

  // Backslashes separate names too (here they are part of one Linux name).
  const std::string odd = base + "/dir\\sub\\x.bin";
  ASSERT_TRUE(WriteFileBytes(odd, kTen));
  C_CUFile f;
  ASSERT_EQ(f.Open(odd.c_str(), 0, nullptr), 1);
  // The name starts after the last slash or backslash, so only x.bin is left, while GetFilePath
  // keeps the whole path.
  EXPECT_EQ(f.GetFileName(), "x.bin");
  EXPECT_EQ(f.GetFilePath(), odd);
  f.Close();
  EXPECT_EQ(f.GetFilePath(), "");  // closing forgets the name

  // A relative name is completed from the current folder when opened.
  char cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(base.c_str()), 0);
  C_CUFile g;
  const int opened = g.Open("rel.bin", C_CUFile::kCreate | C_CUFile::kAccessWrite, nullptr);
  // The old folder is restored before the open result is asserted, so a failed open does not leave
  // later tests in a temporary folder.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(g.GetFilePath(), base + "/rel.bin");
  EXPECT_EQ(g.GetFileName(), "rel.bin");

  C_CUFile h;
  // The path is tidied as text: b/.. drops out. The file is not opened for this.
  h.SetFilePath("/a/b/../c.txt");
  EXPECT_EQ(h.GetFilePath(), "/a/c.txt");
  h.SetFilePath(nullptr);
  EXPECT_EQ(h.GetFilePath(), "");
}

}  // namespace
