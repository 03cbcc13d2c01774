#include "convert/melody_work_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/whole_file.h"
#include "foundation/cu_path.h"

namespace {

// What the melody libraries write is a melody or a bundle of clips: far
// below this.
constexpr size_t kMaxDeliveredBytes = 256u << 20;

// Creates the file only when nothing (not even a dangling link) is there.
bool CreateExclusive(const std::string& path) {
  // O_EXCL makes the check and the creation one step, so a file that appears in between is not
  // opened.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

C_MelodyWorkFiles::~C_MelodyWorkFiles() {
  for (const S_File& f : m_files) {
    // A removed entry is skipped, since its name may by now belong to someone else's file.
    if (!f.kept && !f.removed) unlink(f.path.c_str());
  }
  // The private folder goes with everything in it.
}

C_MelodyWorkFiles::S_File* C_MelodyWorkFiles::Find(const std::string& path) {
  for (S_File& f : m_files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

std::string C_MelodyWorkFiles::Claim(const std::string& wanted) {
  if (wanted.empty()) return {};
  for (S_File& f : m_files) {
    if (f.wanted != wanted) continue;
    // Claimed before: the same file again, made anew when it was removed.
    if (f.removed) {
      if (!CreateExclusive(f.path)) break;
      f.removed = false;
      f.kept = false;
    }
    return f.path;
  }
  // Room comes before the file exists, so that growing the list cannot fail with a file on disk
  // that no entry records.
  m_files.reserve(m_files.size() + 1);
  if (CreateExclusive(wanted)) {
    m_files.push_back({wanted, wanted});
    return wanted;
  }
  return ClaimPrivate(wanted);
}

std::string C_MelodyWorkFiles::ClaimPrivate(const std::string& wanted) {
  if (wanted.empty() || !m_private.Create()) return {};
  m_files.reserve(m_files.size() + 1);
  // A new number per claim keeps equal file names apart: a/song.imf and b/song.imf become
  // 1/song.imf and 2/song.imf.
  const std::string folder = m_private.Path() + "/" + std::to_string(++m_folders);
  if (mkdir(folder.c_str(), 0700) != 0) return {};
  const std::string path = folder + "/" + std::string(C_CUPath(wanted.c_str()).GetFileName());
  if (!CreateExclusive(path)) return {};
  m_files.push_back({wanted, path});
  return path;
}

void C_MelodyWorkFiles::Keep(const std::string& path) {
  if (S_File* f = Find(path)) f->kept = true;
}

void C_MelodyWorkFiles::Remove(const std::string& path) {
  S_File* f = Find(path);
  if (!f || f->removed) return;
  unlink(f->path.c_str());
  // The entry stays in the list, so that a later Claim of the same name can create the same path
  // again.
  f->removed = true;
  f->kept = false;
}

std::string C_MelodyWorkFiles::FreshPathFor(const std::string& target) {
  // Never the target itself: a foreign library opens the path by name and
  // follows whatever link someone put there since the name was claimed.
  return target.empty() ? std::string() : PrivateName("out");
}

bool C_MelodyWorkFiles::Deliver(const std::string& fresh, const std::string& target, bool mayBeEmpty) {
  if (fresh.empty()) return false;
  std::vector<uint8_t> bytes;
  const int64_t size = RegularFileSize(fresh.c_str());
  const bool ok = (size > 0 || (mayBeEmpty && size == 0)) &&
                  ReadWholeFile(fresh.c_str(), kMaxDeliveredBytes, &bytes) == E_WholeRead::kOk &&
                  WriteWholeFile(target.c_str(), bytes);
  unlink(fresh.c_str());
  m_private.RemoveIfEmpty();
  return ok;
}

std::string C_MelodyWorkFiles::PrivateName(const char* prefix) {
  if (!m_private.Create()) return {};
  return m_private.UniqueName(prefix);
}
