#include "platform/file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/error.h"
#include "platform/file_time.h"

namespace tn {
namespace {

// Windows tells a missing file (2) from a missing folder on the way (3);
// Linux says ENOENT for both, so look at the folder.
void SetPathError(int err, const char* path, ErrnoContext context = ErrnoContext::kGeneral) {
  if (err == ENOENT && path && *path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastErrorAndErrno(kErrorPathNotFound, err);
      return;
    }
  }
  SetLastErrorFromErrno(err, context);
}

// A failed read or write on a handle that is open but lacks the access is a
// denied access on Windows, not an invalid handle.
void SetIoError(int err, FileHandle file) {
  if (err == EBADF && file >= 0 && fcntl(file, F_GETFD) != -1) {
    SetLastErrorAndErrno(kErrorAccessDenied, err);
    return;
  }
  SetLastErrorFromErrno(err);
}

int OpenRetry(const char* path, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseQuietly(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

// Share modes among the handles of this process, exactly as Windows keeps
// them: every open with read or write access is registered under its file
// (device and inode); handles made by DuplicateFile share one entry group,
// as they share one Windows file object.
struct S_ShareEntry {
  dev_t dev;
  ino_t ino;
  unsigned access;  // kShareRead / kShareWrite bits for read / write access
  unsigned share;
  uint64_t group;
};

// Unloading the library must destroy nothing of the register: a destructor
// run by the thread that unloads would touch it outside the lock, while a
// thread that has loaded the library again may already be opening files.
// So its storage has no destructor, and the map lives only while a handle is
// registered: made with the first entry and freed with the last, under the
// lock.
class C_ShareRegister {
 public:
  std::mutex& Mutex() { return m_mutex; }
  // The rest with the mutex held.
  const std::map<int, S_ShareEntry>* Entries() const { return m_entries; }
  const S_ShareEntry* Find(int fd) const {
    if (!m_entries) return nullptr;
    const auto it = m_entries->find(fd);
    return it == m_entries->end() ? nullptr : &it->second;
  }
  void Add(int fd, unsigned access, unsigned share, dev_t dev, ino_t ino) {
    Set(fd, S_ShareEntry{dev, ino, access, share, m_nextGroup++});
  }
  void Set(int fd, S_ShareEntry entry) {
    if (!m_entries) m_entries = new std::map<int, S_ShareEntry>;
    (*m_entries)[fd] = entry;
  }
  void Erase(int fd) {
    if (!m_entries) return;
    m_entries->erase(fd);
    if (m_entries->empty()) {
      delete m_entries;
      m_entries = nullptr;
    }
  }

 private:
  std::mutex m_mutex;
  std::map<int, S_ShareEntry>* m_entries = nullptr;  // by descriptor
  uint64_t m_nextGroup = 1;
};
static_assert(std::is_trivially_destructible_v<C_ShareRegister>);
constinit C_ShareRegister g_shares;

unsigned AccessBits(FileAccess access) {
  switch (access) {
    case FileAccess::kRead: return kShareRead;
    case FileAccess::kWrite: return kShareWrite;
    case FileAccess::kReadWrite: return kShareRead | kShareWrite;
    default: return 0;
  }
}

// Caller holds the register's mutex.
bool SharesWithOpenHandles(const struct stat& st, unsigned access, unsigned share) {
  if (!g_shares.Entries()) return true;
  for (const auto& [fd, e] : *g_shares.Entries()) {
    if (e.dev != st.st_dev || e.ino != st.st_ino) continue;
    if ((access & ~e.share) || (e.access & ~share)) return false;
  }
  return true;
}

// Between processes only "no sharing at all" can be kept: such an open
// holds an exclusive flock, every other open with access a shared one.
int ProcessShareLock(unsigned access, unsigned share) {
  if (access == 0) return 0;
  return (share & (kShareRead | kShareWrite)) == 0 ? LOCK_EX : LOCK_SH;
}

bool Writable(FileHandle file) {
  const int fl = fcntl(file, F_GETFL);
  return fl != -1 && (fl & O_PATH) == 0 && (fl & O_ACCMODE) != O_RDONLY;
}

bool RangeLock(FileHandle file, uint64_t offset, uint64_t length, bool lock) {
  if (length == 0) {
    SetLastError(kErrorSuccess);
    return true;
  }
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  struct flock fl{};
  fl.l_type = static_cast<short>(lock ? (Writable(file) ? F_WRLCK : F_RDLCK) : F_UNLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  // A range past the largest offset reaches to the end of all offsets (0).
  fl.l_len = length > static_cast<uint64_t>(INT64_MAX) - offset ? 0 : static_cast<off_t>(length);
  int rc = fcntl(file, F_OFD_SETLK, &fl);
  if (rc != 0 && errno == EINVAL) {
    // Kernels without descriptor locks: process locks are the next best.
    rc = fcntl(file, F_SETLK, &fl);
  }
  if (rc != 0) {
    if (errno == EBADF) SetIoError(errno, file);
    else SetLastErrorFromErrno(errno, ErrnoContext::kRangeLock);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool CopyFileInto(const char* from, const char* to, bool replace) {
  // Not blocking: a FIFO at the source is refused below instead of waited on.
  const int in = OpenRetry(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) {
    SetPathError(errno, from);
    return false;
  }
  struct stat st{};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Folders are not copied across file systems (Windows refuses too).
    const int err = errno;
    CloseQuietly(in);
    if (S_ISDIR(st.st_mode)) SetLastError(kErrorNotSameDevice);
    else SetLastErrorFromErrno(err ? err : EINVAL);
    return false;
  }
  // Copy into a fresh name beside the target, so the target is either the
  // whole copy or as it was.
  const std::string name = std::string(to) + ".mvXXXXXX";
  std::vector<char> tmpl(name.begin(), name.end());
  tmpl.push_back('\0');
  const int out = mkostemp(tmpl.data(), O_CLOEXEC);
  if (out < 0) {
    const int err = errno;
    CloseQuietly(in);
    SetPathError(err, to);
    return false;
  }
  bool ok = true;
  int err = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      err = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        err = errno;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    fchmod(out, st.st_mode & 07777);
    if (close(out) != 0) {
      ok = false;
      err = errno;
    }
  } else {
    close(out);
  }
  close(in);
  if (ok) {
    if (replace) {
      if (rename(tmpl.data(), to) != 0) {
        ok = false;
        err = errno;
      }
    } else if (link(tmpl.data(), to) != 0) {
      // link refuses an existing target, which rename would replace.
      ok = false;
      err = errno;
    }
  }
  if (!ok) {
    unlink(tmpl.data());
    SetLastErrorFromErrno(err, ErrnoContext::kMove);
    return false;
  }
  if (!replace) unlink(tmpl.data());
  if (unlink(from) != 0) {
    // The copy stands; the move did not finish.
    SetPathError(errno, from);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace

FileHandle OpenFile(const char* path, FileAccess access, unsigned share, FileCreation creation,
                    bool inheritable) {
  if (!path || !*path) {
    SetLastError(kErrorPathNotFound);
    return kInvalidFileHandle;
  }
  int mode;
  switch (access) {
    case FileAccess::kRead: mode = O_RDONLY; break;
    case FileAccess::kWrite: mode = O_WRONLY; break;
    case FileAccess::kReadWrite: mode = O_RDWR; break;
    default: mode = O_PATH; break;
  }
  if (!inheritable) mode |= O_CLOEXEC;
  // A FIFO is opened without waiting for its other end (cleared again below).
  if (!(mode & O_PATH)) mode |= O_NONBLOCK;
  const bool writable = access == FileAccess::kWrite || access == FileAccess::kReadWrite;
  if (creation == FileCreation::kTruncateExisting && !writable) {
    SetLastError(kErrorInvalidParameter);
    return kInvalidFileHandle;
  }
  // O_PATH cannot create; a file made for no access is created read-only first.
  const int createMode = (mode & O_PATH) ? (O_RDONLY | O_CLOEXEC) : mode;

  int fd = -1;
  bool existed = true;
  switch (creation) {
    case FileCreation::kOpenExisting:
    case FileCreation::kTruncateExisting:
      fd = OpenRetry(path, mode);
      break;
    case FileCreation::kCreateNew:
      fd = OpenRetry(path, createMode | O_CREAT | O_EXCL);
      existed = false;
      if (fd < 0) {
        SetPathError(errno, path, ErrnoContext::kCreateNew);
        return kInvalidFileHandle;
      }
      break;
    case FileCreation::kCreateAlways:
    case FileCreation::kOpenAlways:
      // Open first, create only when missing: the truncation of an existing
      // file waits until its share lock is held.
      for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        fd = OpenRetry(path, mode);
        if (fd >= 0 || errno != ENOENT) break;
        fd = OpenRetry(path, createMode | O_CREAT | O_EXCL);
        if (fd >= 0) existed = false;
        else if (errno != EEXIST) break;
      }
      break;
    default:
      SetLastError(kErrorInvalidParameter);
      return kInvalidFileHandle;
  }
  if (fd < 0) {
    SetPathError(errno, path);
    return kInvalidFileHandle;
  }
  if (!existed && (mode & O_PATH)) {
    close(fd);
    fd = OpenRetry(path, mode);
    if (fd < 0) {
      SetPathError(errno, path);
      return kInvalidFileHandle;
    }
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    SetLastErrorFromErrno(err);
    return kInvalidFileHandle;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastErrorAndErrno(kErrorAccessDenied, EISDIR);
    return kInvalidFileHandle;
  }
  if ((mode & O_NONBLOCK) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int err = errno;
    close(fd);
    SetLastErrorFromErrno(err);
    return kInvalidFileHandle;
  }
  const unsigned accessBits = AccessBits(access);
  std::unique_lock<std::mutex> shareLock(g_shares.Mutex());
  if (accessBits != 0) {
    if (!SharesWithOpenHandles(st, accessBits, share)) {
      close(fd);
      SetLastErrorAndErrno(kErrorSharingViolation, EBUSY);
      return kInvalidFileHandle;
    }
    int rc;
    do {
      rc = flock(fd, ProcessShareLock(accessBits, share) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int err = errno;
      close(fd);
      SetLastErrorFromErrno(err, ErrnoContext::kShareLock);
      return kInvalidFileHandle;
    }
  }
  const bool truncate = creation == FileCreation::kTruncateExisting ||
                        (creation == FileCreation::kCreateAlways && existed);
  if (truncate && st.st_size != 0) {
    int rc;
    if (writable) {
      rc = ftruncate(fd, 0);
    } else {
      // Windows truncates even when the handle only reads; that takes a
      // second, writing open (and so the permission to write).
      const int w = OpenRetry(path, O_WRONLY | O_CLOEXEC);
      rc = w < 0 ? -1 : ftruncate(w, 0);
      if (w >= 0) CloseQuietly(w);
    }
    if (rc != 0) {
      const int err = errno;
      close(fd);
      SetLastErrorFromErrno(err);
      return kInvalidFileHandle;
    }
  }
  // A number the kernel hands out again belonged to a handle closed behind
  // this layer's back: its entry is stale and is replaced.
  if (accessBits != 0) g_shares.Add(fd, accessBits, share, st.st_dev, st.st_ino);
  else g_shares.Erase(fd);
  shareLock.unlock();
  const bool reportExisting =
      existed && (creation == FileCreation::kCreateAlways || creation == FileCreation::kOpenAlways);
  SetLastError(reportExisting ? kErrorAlreadyExists : kErrorSuccess);
  return fd;
}

bool CloseFile(FileHandle file) {
  if (file < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_shares.Mutex());
  g_shares.Erase(file);
  // Linux releases the descriptor even when close reports an error.
  if (close(file) != 0 && errno != EINTR) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool ReadFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
  uint32_t total = 0;
  auto* p = static_cast<char*>(buffer);
  while (total < count) {
    const ssize_t n = read(file, p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetIoError(errno, file);
      if (done) *done = total;
      return false;
    }
    if (n == 0) break;
    total += static_cast<uint32_t>(n);
  }
  if (done) *done = total;
  SetLastError(kErrorSuccess);
  return true;
}

bool WriteFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* done) {
  uint32_t total = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (total < count) {
    const ssize_t n = write(file, p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetIoError(errno, file);
      if (done) *done = total;
      return false;
    }
    total += static_cast<uint32_t>(n);
  }
  if (done) *done = total;
  SetLastError(kErrorSuccess);
  return true;
}

int64_t SeekFile(FileHandle file, int64_t distance, int origin) {
  int whence;
  switch (origin) {
    case 0: whence = SEEK_SET; break;
    case 1: whence = SEEK_CUR; break;
    case 2: whence = SEEK_END; break;
    default:
      SetLastError(kErrorInvalidParameter);
      return -1;
  }
  const off_t pos = lseek(file, static_cast<off_t>(distance), whence);
  if (pos < 0) {
    SetLastErrorFromErrno(errno, ErrnoContext::kSeek);
    return -1;
  }
  SetLastError(kErrorSuccess);
  return pos;
}

int64_t GetFileSize(FileHandle file) {
  struct stat st{};
  if (fstat(file, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  SetLastError(kErrorSuccess);
  return st.st_size;
}

bool SetEndOfFile(FileHandle file) {
  const off_t pos = lseek(file, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(file, pos) != 0) {
    // ftruncate on an open descriptor without write access says EINVAL or EBADF.
    const int err = errno;
    if (!Writable(file) && fcntl(file, F_GETFD) != -1) SetLastErrorAndErrno(kErrorAccessDenied, err);
    else SetLastErrorFromErrno(err);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool FlushFile(FileHandle file) {
  // Devices and pipes have nothing to flush (EINVAL).
  if (fsync(file) != 0 && errno != EINVAL) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool LockFileRange(FileHandle file, uint64_t offset, uint64_t length) { return RangeLock(file, offset, length, true); }

bool UnlockFileRange(FileHandle file, uint64_t offset, uint64_t length) {
  return RangeLock(file, offset, length, false);
}

FileHandle DuplicateFile(FileHandle file) {
  std::lock_guard<std::mutex> lock(g_shares.Mutex());
  const int fd = fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return kInvalidFileHandle;
  }
  if (const S_ShareEntry* entry = g_shares.Find(file)) g_shares.Set(fd, *entry);
  else g_shares.Erase(fd);
  SetLastError(kErrorSuccess);
  return fd;
}

bool GetFileTimes(FileHandle file, uint64_t* creation, uint64_t* access, uint64_t* write) {
  struct statx sx{};
  if (statx(file, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    auto ft = [](const statx_timestamp& t) { return UnixTimeToFileTime(t.tv_sec, t.tv_nsec); };
    if (creation) *creation = (sx.stx_mask & STATX_BTIME) ? ft(sx.stx_btime) : ft(sx.stx_ctime);
    if (access) *access = ft(sx.stx_atime);
    if (write) *write = ft(sx.stx_mtime);
    SetLastError(kErrorSuccess);
    return true;
  }
  if (errno != ENOSYS) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  struct stat st{};
  if (fstat(file, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  if (creation) *creation = UnixTimeToFileTime(st.st_ctim);
  if (access) *access = UnixTimeToFileTime(st.st_atim);
  if (write) *write = UnixTimeToFileTime(st.st_mtim);
  SetLastError(kErrorSuccess);
  return true;
}

bool DeleteFile(const char* path) {
  if (!path || !*path) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  if (unlink(path) != 0) {
    SetPathError(errno, path);
    return false;
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool MoveFile(const char* from, const char* to, unsigned flags) {
  if (!from || !*from || !to || !*to) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  const bool replace = (flags & kMoveReplaceExisting) != 0;
  int rc;
  if (replace) {
    rc = rename(from, to);
  } else {
    rc = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // File systems without the no-replace rename: test, then rename.
      struct stat st{};
      if (lstat(to, &st) == 0) {
        SetLastError(kErrorAlreadyExists);
        return false;
      }
      rc = rename(from, to);
    }
  }
  if (rc == 0) {
    SetLastError(kErrorSuccess);
    return true;
  }
  if (errno == EXDEV) {
    if (flags & kMoveCopyAllowed) return CopyFileInto(from, to, replace);
    SetLastErrorAndErrno(kErrorNotSameDevice, EXDEV);
    return false;
  }
  SetPathError(errno, from, ErrnoContext::kMove);
  return false;
}

bool GetFullPathName(const char* path, std::string* full) {
  if (!path || !*path || !full) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  std::string text;
  if (path[0] != '/') {
    std::vector<char> cwd(PATH_MAX);
    while (!getcwd(cwd.data(), cwd.size())) {
      if (errno != ERANGE) {
        SetLastErrorFromErrno(errno);
        return false;
      }
      cwd.resize(cwd.size() * 2);
    }
    text = cwd.data();
    text += '/';
  }
  text += path;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('/', i);
    if (j == std::string::npos) j = text.size();
    const std::string part = text.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty() || text.back() == '/') out += '/';
  *full = out;
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace tn
