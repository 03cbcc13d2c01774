#include "platform/sibling_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/temp_file.h"

namespace tn {

namespace {

constexpr char kTag[] = ".tn";
constexpr size_t kRandomLength = 10;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kLetterCount = sizeof(kLetters) - 1;

std::string RandomLetters() {
  unsigned char bytes[kRandomLength];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof bytes) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string s;
  for (unsigned char b : bytes) s += kLetters[b % kLetterCount];
  return s;
}

std::string WorkName(const std::string& target) {
  return target + kTag + std::to_string(static_cast<long>(getpid())) + "-" + RandomLetters();
}

// The existing output's permission bits, and its owner and group where this
// process may give them (never the set-id bits, which a write clears too).
bool KeepAttributes(int fd, const struct stat& existing) {
  if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
      fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    // Not permitted: the group alone, else the new file stays this process's own.
    const int groupOnly = fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    static_cast<void>(groupOnly);
  }
  return fchmod(fd, existing.st_mode & 0777) == 0;
}

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// A file without a name in the temporary folder, gone with its descriptor.
int CreateUnnamedFile() {
  const std::string folder = GetTempPath();
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name;
  fd = CreateTempFile(folder.c_str(), "tn", &name);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

C_SiblingFile::~C_SiblingFile() { Discard(); }

int C_SiblingFile::Descriptor() const { return m_stream ? fileno(m_stream) : -1; }

bool C_SiblingFile::Create(const std::string& target) {
  Discard();
  if (target.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st {};
  if (stat(target.c_str(), &st) != 0) return CreateBeside(target, nullptr);
  if (S_ISREG(st.st_mode)) return CreateBeside(target, &st);
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // Never truncated, never created: what is there is written into.
  int into;
  do {
    into = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (into < 0 && errno == EINTR);
  if (into < 0) return false;
  if (fstat(into, &st) != 0 || S_ISREG(st.st_mode)) {
    // Replaced by a regular file meanwhile: that one is replaced as usual.
    close(into);
    return stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && CreateBeside(target, &st);
  }
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    close(into);
    errno = EINVAL;
    return false;
  }
  const int flags = fcntl(into, F_GETFL);
  if (flags == -1 || fcntl(into, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    close(into);
    errno = err;
    return false;
  }
  return CreateInto(target, into);
}

bool C_SiblingFile::CreateBeside(const std::string& target, const struct stat* existing) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = WorkName(target);
    // An existing output's bits are given before anything is written.
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existing ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if ((existing && !KeepAttributes(fd, *existing)) || !(m_stream = fdopen(fd, "w+b"))) {
      const int err = errno;
      close(fd);
      unlink(name.c_str());
      errno = err;
      return false;
    }
    m_temp = std::move(name);
    m_target = target;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool C_SiblingFile::CreateInto(const std::string& target, int into) {
  const int fd = CreateUnnamedFile();
  if (fd < 0 || !(m_stream = fdopen(fd, "w+b"))) {
    const int err = errno;
    if (fd >= 0) close(fd);
    close(into);
    errno = err;
    return false;
  }
  m_into = into;
  m_target = target;
  return true;
}

bool C_SiblingFile::Finish() {
  if (m_finished) return true;
  if (!m_stream) return false;
  bool ok = fflush(m_stream) == 0 && !ferror(m_stream);
  if (m_into < 0) {
    // The last write can still fail at the close (a full disk, a quota).
    ok = fclose(m_stream) == 0 && ok;
    m_stream = nullptr;
  }
  if (!ok) {
    const int err = errno;
    Discard();
    errno = err;
    return false;
  }
  m_finished = true;
  return true;
}

bool C_SiblingFile::CopyInto() {
  const int fd = fileno(m_stream);
  std::vector<char> buffer(1 << 16);
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(m_into, buffer.data(), static_cast<size_t>(n))) return false;
    at += n;
  }
}

bool C_SiblingFile::Commit() {
  if (!Finish()) return false;
  bool ok;
  if (m_into >= 0) {
    ok = CopyInto();
    ok = close(m_into) == 0 && ok;
    m_into = -1;
  } else {
    ok = rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (ok) m_temp.clear();
  }
  const int err = errno;
  Discard();
  errno = err;
  return ok;
}

void C_SiblingFile::Discard() {
  if (m_stream) fclose(m_stream);
  m_stream = nullptr;
  if (m_into >= 0) close(m_into);
  m_into = -1;
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_temp.clear();
  m_target.clear();
  m_finished = false;
}

bool IsSiblingWorkName(const std::string& name, long pid) {
  const std::string tag = kTag + std::to_string(pid) + "-";
  if (name.size() <= tag.size() + kRandomLength) return false;
  const size_t at = name.size() - kRandomLength - tag.size();
  if (name.compare(at, tag.size(), tag) != 0) return false;
  for (size_t i = name.size() - kRandomLength; i < name.size(); ++i) {
    if (!std::strchr(kLetters, name[i]) || name[i] == '\0') return false;
  }
  return true;
}

}  // namespace tn
