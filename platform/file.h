#pragma once
// File services with the Windows model the rest of the system is written
// against: access, share and creation modes, 64-bit positions, byte-range
// locks, times as Windows file times. Every call sets the thread's last error
// (platform/error.h): 0 on success, the Windows number on failure.
//
// Share modes: Linux has no mandatory share modes. Among the handles of this
// process they hold exactly as on Windows (a register of open handles per
// file: an open fails with 32 when its access is not shared by a handle
// already open, or when it does not share the access of one). Between
// processes only "no sharing at all" is kept, with a non-blocking flock:
// exclusive for such an open, shared for every other open with access. A
// refused open leaves the file untouched (truncation waits for the checks).
// What cannot be had: programs that do not open through this layer are never
// refused, a file can always be deleted or renamed while open, and an open
// for no access is never refused and refuses nothing (Windows does not check
// such opens against share modes either).
//
// Byte-range locks are advisory open-file-description locks: they hold
// between handles (also in one process) that lock through this layer, but
// they do not stop reads and writes, a handle may lock a range it already
// holds, and unlocking a range that is not locked succeeds. A read-only
// handle takes a shared lock (fcntl needs write access for an exclusive one),
// so two read-only handles may lock the same range.
#include <cstdint>
#include <string>

namespace tn {

using FileHandle = int;
constexpr FileHandle kInvalidFileHandle = -1;

enum class FileAccess { kNone, kRead, kWrite, kReadWrite };

// Share bits (Windows values).
enum : unsigned { kShareRead = 0x1, kShareWrite = 0x2 };

// Creation dispositions (Windows values).
enum class FileCreation {
  kCreateNew = 1,         // fails with 80 when the file exists
  kCreateAlways = 2,      // creates or truncates
  kOpenExisting = 3,      // fails with 2 (or 3 for a missing folder) when missing
  kOpenAlways = 4,        // opens or creates
  kTruncateExisting = 5,  // must exist; needs write access
};

// Opens a regular file. Folders are refused with 5, as on Windows. On
// success the last error is 0, or 183 when kCreateAlways / kOpenAlways found
// an existing file. The handle is closed in child processes unless inheritable.
FileHandle OpenFile(const char* path, FileAccess access, unsigned share, FileCreation creation,
                    bool inheritable);
bool CloseFile(FileHandle file);

// Reads up to count bytes; fewer only at the end of the file. done gets the
// count read (also on failure).
bool ReadFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done);
// Writes all count bytes or fails; done gets the count written.
bool WriteFile(FileHandle file, const void* buffer, uint32_t count, uint32_t* done);

// Origin 0 start, 1 current position, 2 end (Windows values). Returns the new
// position, or -1 (a position before the start gives 131).
int64_t SeekFile(FileHandle file, int64_t distance, int origin);
// The size in bytes, or -1.
int64_t GetFileSize(FileHandle file);
// Sets the end of the file at the current position (growing fills with zeros).
bool SetEndOfFile(FileHandle file);
bool FlushFile(FileHandle file);

// Byte-range locks (see above). A zero-length range locks nothing and succeeds.
// A range held by another handle gives 33.
bool LockFileRange(FileHandle file, uint64_t offset, uint64_t length);
bool UnlockFileRange(FileHandle file, uint64_t offset, uint64_t length);

// A second handle on the same open file (same access, shared position and
// locks), not inherited by child processes.
FileHandle DuplicateFile(FileHandle file);

// Creation, last-access and last-write times as Windows file times (UTC).
// Creation is the birth time where the file system records one, else the
// status-change time. A null output is skipped.
bool GetFileTimes(FileHandle file, uint64_t* creation, uint64_t* access, uint64_t* write);

// Deletes a file (a folder is refused with 5). Open handles keep working.
bool DeleteFile(const char* path);

enum : unsigned { kMoveReplaceExisting = 0x1, kMoveCopyAllowed = 0x2 };
// Renames a file or folder. Without kMoveReplaceExisting an existing target
// gives 183. Across file systems a file is copied (into a temporary name
// beside the target, then renamed into place, times and mode kept) and the
// source deleted when kMoveCopyAllowed is given; otherwise that gives 17.
bool MoveFile(const char* from, const char* to, unsigned flags);

// The absolute form of a path: relative paths are taken from the current
// folder, and ".", ".." and repeated "/" are resolved by the text alone (the
// path need not exist; symbolic links are not followed). A trailing "/" stays.
bool GetFullPathName(const char* path, std::string* full);

}  // namespace tn
