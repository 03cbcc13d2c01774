/*
 * Gathers output in memory, handing it to the file whenever 64 KiB have collected and the rest at
 * commit. A failed write is remembered, so callers may test Commit alone. Create drops earlier
 * state and must come first.
 */
#include "resconv/res_output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  if (m_file.Create(path)) return true;
  m_error = errno;
  return false;
}

bool C_ResOutputFile::Flush() {
  const int fd = m_file.Descriptor();
  size_t done = 0;
  while (done < m_buffer.size()) {
    const ssize_t n = ::write(fd, m_buffer.data() + done, m_buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      m_error = errno;
      return false;
    }
    // Zero bytes taken without an error would loop for ever, so this counts as a full disk.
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
  if (m_file.Descriptor() < 0 || m_failed) return false;
  if (length == 0) return true;
  m_buffer.append(static_cast<const char*>(data), length);
  // A failed flush keeps its buffer, perhaps partly written; m_failed stops later calls from
  // sending those bytes twice.
  if (m_buffer.size() >= kFlushSize && !Flush()) m_failed = true;
  return !m_failed;
}

bool C_ResOutputFile::WriteText(const char* text) { return Write(text, std::strlen(text)); }

bool C_ResOutputFile::Commit() {
  // After a failed Create, m_error keeps its reason for the overload below.
  if (m_file.Descriptor() < 0) return false;
  bool ok = !m_failed && Flush();
  if (ok && !m_file.Commit()) {
    m_error = errno;
    ok = false;
  }
  if (!ok) {
    m_file.Discard();
    m_failed = true;
  }
  m_buffer.clear();
  return ok;
}

bool C_ResOutputFile::Commit(int* error) {
  const bool ok = Commit();
  if (error) *error = ok ? 0 : (m_error ? m_error : ENOENT);
  return ok;
}

void C_ResOutputFile::Discard() {
  m_file.Discard();
  m_buffer.clear();
}

// Compares device and inode, so links to one file match; a path that stat cannot reach, such as a
// new output, counts as different.
bool IsSameFile(const char* a, const char* b) {
  if (!a || !b) return false;
  struct stat sa {}, sb {};
  if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
