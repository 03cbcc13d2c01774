#include "resconv/res_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "foundation/cu_path.h"

namespace {

constexpr size_t kFlushSize = 1 << 16;

}  // namespace

bool C_ResOutputFile::Create(const char* path) {
  Discard();
  m_failed = false;
  m_error = 0;
  if (!path || !*path) {
    m_error = ENOENT;
    return false;
  }
  // The working file sits in the output's folder so that the final rename
  // never crosses file systems. It is created with the usual mode (the
  // process's umask applies), which the output then keeps.
  const C_CUString dir = C_CUPath(path).GetDriveDir();
  static std::atomic<unsigned> counter{0};
  std::mt19937 random(static_cast<unsigned>(std::random_device{}()) ^ static_cast<unsigned>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".sonbay-%08x%04x", static_cast<unsigned>(random()),
                  counter.fetch_add(1) & 0xFFFFu);
    const std::string work = std::string(dir.empty() ? "./" : dir.c_str()) + name;
    const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      m_fd = fd;
      m_path = path;
      m_workPath = work;
      m_buffer.clear();
      return true;
    }
    if (errno != EEXIST) {
      m_error = errno;
      return false;
    }
  }
  m_error = EEXIST;
  return false;
}

bool C_ResOutputFile::Flush() {
  size_t done = 0;
  while (done < m_buffer.size()) {
    const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      m_error = errno;
      return false;
    }
    if (n == 0) {
      m_error = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  m_buffer.clear();
  return true;
}

bool C_ResOutputFile::Write(const void* data, size_t length) {
  if (m_fd < 0 || m_failed) return false;
  if (length == 0) return true;
  m_buffer.append(static_cast<const char*>(data), length);
  if (m_buffer.size() >= kFlushSize && !Flush()) m_failed = true;
  return !m_failed;
}

bool C_ResOutputFile::WriteText(const char* text) { return Write(text, std::strlen(text)); }

bool C_ResOutputFile::Commit() {
  if (m_fd < 0) return false;
  bool ok = !m_failed && Flush();
  if (::close(m_fd) != 0 && ok) {
    m_error = errno;
    ok = false;
  }
  m_fd = -1;
  if (ok && ::rename(m_workPath.c_str(), m_path.c_str()) != 0) {
    m_error = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(m_workPath.c_str());
    m_failed = true;
  }
  m_workPath.clear();
  m_buffer.clear();
  return ok;
}

void C_ResOutputFile::Discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_workPath.empty()) {
    ::unlink(m_workPath.c_str());
    m_workPath.clear();
  }
  m_buffer.clear();
}

bool IsSameFile(const char* a, const char* b) {
  if (!a || !b) return false;
  struct stat sa {}, sb {};
  if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
