/*
 * Runs a file through a single platform handle: Open translates the flag word into platform values
 * and stores the handle, the transfer and position calls use it, and a failed platform call
 * becomes an exception built from the thread's last error. m_closeOnDestroy records ownership, so
 * the destructor closes what Open obtained and leaves an attached handle alone. Close and Abort
 * both return the object to its empty state, ready for another Open. The stored path serves name
 * queries and the errors thrown by Write; the other operations on the handle report no name.
 */
#include "foundation/cu_file.h"

#include "foundation/cu_path.h"
#include "platform/error.h"

namespace {

// The thread's last error, never 0 after a failed call: a failure must not
// pass for success.
int FailureError() {
  const uint32_t e = tn::GetLastError();
  return e ? static_cast<int>(e) : static_cast<int>(tn::kErrorGenFailure);
}

[[noreturn]] void ThrowLastError(const char* fileName) {
  const int e = FailureError();
  ThrowFileException(MapOsErrorToCause(e), e, fileName);
}

// The field holds a number, not independent bits: 2 alone means read and write, 3 means neither.
// For flags 0x1022 the access is 0x1022 & 3 = 2 (read and write), the sharing is 0x20 (read), and
// kCreate without kNoTruncate gives kCreateAlways.
tn::FileAccess AccessOf(unsigned flags) {
  switch (flags & C_CUFile::kAccessMask) {
    case C_CUFile::kAccessRead: return tn::FileAccess::kRead;
    case C_CUFile::kAccessWrite: return tn::FileAccess::kWrite;
    case C_CUFile::kAccessReadWrite: return tn::FileAccess::kReadWrite;
    default: return tn::FileAccess::kNone;
  }
}

// Compare the masked field as a whole: kShareWrite (0x30) contains the bit of kShareRead (0x20)
// but does not let others read. Values without a case share nothing.
unsigned ShareOf(unsigned flags) {
  switch (flags & C_CUFile::kShareMask) {
    case C_CUFile::kShareRead: return tn::kShareRead;
    case C_CUFile::kShareWrite: return tn::kShareWrite;
    case C_CUFile::kShareReadWrite: return tn::kShareRead | tn::kShareWrite;
    default: return 0;
  }
}

// kNoTruncate counts only together with kCreate; alone it still opens just an existing file.
tn::FileCreation CreationOf(unsigned flags) {
  if (!(flags & C_CUFile::kCreate)) return tn::FileCreation::kOpenExisting;
  return (flags & C_CUFile::kNoTruncate) ? tn::FileCreation::kOpenAlways : tn::FileCreation::kCreateAlways;
}

}  // namespace

C_CUFile::C_CUFile() : m_handle(tn::kInvalidFileHandle), m_closeOnDestroy(0) {}

C_CUFile::C_CUFile(tn::FileHandle handle) : m_handle(handle), m_closeOnDestroy(0) {}

C_CUFile::~C_CUFile() {
  // Abort rather than Close, because Close can throw. During destruction the virtual call reaches
  // this class's Abort, not an override.
  if (m_handle != tn::kInvalidFileHandle && m_closeOnDestroy) Abort();
}

int64_t C_CUFile::GetPosition() const {
  // Moving by 0 from the current place reports the position without changing it.
  const int64_t pos = tn::SeekFile(m_handle, 0, kCurrent);
  if (pos < 0) ThrowLastError(nullptr);
  return pos;
}

C_CUString C_CUFile::GetFileName() const {
  const C_CUString path = GetFilePath();
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) start = i + 1;
  }
  // With no separator start is 0 and the whole path is returned; after a trailing separator start
  // equals the size, which Mid accepts and answers with an empty string.
  return path.Mid(start);
}

C_CUString C_CUFile::GetFilePath() const {
  std::string full;
  if (!tn::GetFullPathName(m_path.c_str(), &full)) return C_CUString();
  return full;
}

void C_CUFile::SetFilePath(const char* path) { m_path = path; }

int C_CUFile::Open(const char* path, unsigned flags, C_CUFileException* record) {
  // An owned handle still open would otherwise be lost (and keep its share
  // lock) when the object is reused.
  if (m_handle != tn::kInvalidFileHandle && m_closeOnDestroy) tn::CloseFile(m_handle);
  // Reset before the attempt, so a failed Open leaves the object closed, though m_path then
  // already names the file that was tried.
  m_handle = tn::kInvalidFileHandle;
  m_closeOnDestroy = 0;
  m_path.clear();

  if (path && IsAbsolutePath(path)) {
    m_path = path;
  } else if (path && *path) {
    std::string full;
    m_path = tn::GetFullPathName(path, &full) ? full : std::string(path);
  }

  // The platform gets the path as the caller wrote it; m_path is only the stored form. Inheritance
  // is on unless kNoInherit is set.
  const tn::FileHandle h =
      tn::OpenFile(path, AccessOf(flags), ShareOf(flags), CreationOf(flags), (flags & kNoInherit) == 0);
  if (h != tn::kInvalidFileHandle) {
    m_handle = h;
    m_closeOnDestroy = 1;
    return 1;
  }
  if (!record) return 0;
  const int e = FailureError();
  record->Set(MapOsErrorToCause(e), e, path ? path : "");
  throw C_CUFileException(*record);
}

C_CUFile* C_CUFile::Duplicate() const {
  auto* copy = new C_CUFile();
  const tn::FileHandle h = tn::DuplicateFile(m_handle);
  if (h == tn::kInvalidFileHandle) {
    // The error is saved before the delete, since cleanup may change the thread's last error. The
    // copy holds no handle yet, so deleting it closes nothing.
    const int e = FailureError();
    delete copy;
    ThrowFileException(MapOsErrorToCause(e), e, nullptr);
  }
  copy->m_handle = h;
  copy->m_closeOnDestroy = m_closeOnDestroy;
  return copy;
}

int64_t C_CUFile::Seek(int64_t distance, int origin) {
  const int64_t pos = tn::SeekFile(m_handle, distance, origin);
  if (pos < 0) ThrowLastError(nullptr);
  return pos;
}

void C_CUFile::SetLength(int64_t length) {
  // A failed seek throws before the size is touched. On success the position is left at the new
  // end, not where it was.
  Seek(length, kBegin);
  if (!tn::SetEndOfFile(m_handle)) ThrowLastError(nullptr);
}

int64_t C_CUFile::GetLength() const {
  const int64_t size = tn::GetFileSize(m_handle);
  if (size < 0) ThrowLastError(nullptr);
  return size;
}

uint32_t C_CUFile::Read(void* buffer, uint32_t count) {
  if (count == 0) return 0;
  uint32_t done = 0;
  if (!tn::ReadFile(m_handle, buffer, count, &done)) ThrowLastError(nullptr);
  // Fewer bytes than requested is a normal result, not an error, so callers that need an exact
  // amount must compare.
  return done;
}

void C_CUFile::Write(const void* buffer, uint32_t count) {
  if (count == 0) return;
  uint32_t done = 0;
  if (!tn::WriteFile(m_handle, buffer, count, &done)) ThrowLastError(m_path.c_str());
  // A call that succeeds but stores too little also counts as failure: count 4096 with done 1000
  // throws, without retrying the other 3096 bytes.
  if (done < count) {
    const int e = static_cast<int>(tn::GetLastError());
    throw C_CUFileException(MapOsErrorToCause(e), e, m_path.c_str());
  }
}

void C_CUFile::LockRange(uint64_t position, uint64_t count) {
  if (!tn::LockFileRange(m_handle, position, count)) ThrowLastError(nullptr);
}

void C_CUFile::UnlockRange(uint64_t position, uint64_t count) {
  if (!tn::UnlockFileRange(m_handle, position, count)) ThrowLastError(nullptr);
}

void C_CUFile::Abort() {
  if (m_handle != tn::kInvalidFileHandle) tn::CloseFile(m_handle);
  m_handle = tn::kInvalidFileHandle;
  m_closeOnDestroy = 0;
  m_path.clear();
}

void C_CUFile::Flush() {
  if (m_handle == tn::kInvalidFileHandle) return;
  if (!tn::FlushFile(m_handle)) ThrowLastError(nullptr);
}

void C_CUFile::Close() {
  bool failed = false;
  if (m_handle != tn::kInvalidFileHandle) failed = !tn::CloseFile(m_handle);
  // The state is cleared before any throw, so after a failed Close the destructor does not close
  // the same handle again.
  m_handle = tn::kInvalidFileHandle;
  m_closeOnDestroy = 0;
  m_path.clear();
  // ThrowOsError returns for 0, so FailureError's nonzero guarantee is what makes a failed close
  // throw.
  if (failed) ThrowOsError(FailureError(), nullptr);
}
