/*
 * Create opens the new file, the caller writes through Stream, and Commit or Discard ends it. A
 * non-empty m_temp marks a file still to be removed; both endings clear it, so the destructor's
 * Discard then does nothing. One object can serve several targets in turn.
 */
#include "platform/sibling_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace tn {

namespace {

std::string RandomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 rng{std::random_device{}() ^ static_cast<uint64_t>(getpid())};
  std::string s(8, 'x');
  for (char& c : s) c = kChars[rng() % (sizeof(kChars) - 1)];
  return s;
}

}  // namespace

C_SiblingFile::~C_SiblingFile() { Discard(); }

bool C_SiblingFile::Create(const std::string& target) {
  Discard();
  if (target.empty()) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = target + "." + RandomSuffix();
    // O_EXCL refuses a name that exists, so no other file is opened; a clash just draws a new
    // suffix.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    m_stream = fdopen(fd, "wb");
    if (!m_stream) {
      close(fd);
      unlink(name.c_str());
      return false;
    }
    m_temp = std::move(name);
    m_target = target;
    return true;
  }
  return false;
}

bool C_SiblingFile::Commit() {
  if (!m_stream) return false;
  // ferror also catches a write that failed earlier, even if this flush succeeds.
  const bool flushed = fflush(m_stream) == 0 && !ferror(m_stream);
  // The stream is closed even after a failed flush, so the descriptor is not leaked.
  const bool closed = fclose(m_stream) == 0;
  m_stream = nullptr;
  if (!flushed || !closed || rename(m_temp.c_str(), m_target.c_str()) != 0) {
    unlink(m_temp.c_str());
    m_temp.clear();
    return false;
  }
  m_temp.clear();
  return true;
}

void C_SiblingFile::Discard() {
  if (m_stream) fclose(m_stream);
  m_stream = nullptr;
  if (!m_temp.empty()) unlink(m_temp.c_str());
  m_temp.clear();
}

}  // namespace tn
