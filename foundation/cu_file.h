#pragma once
// A handle-based file that reports failures by throwing C_CUFileException
// (see foundation/cu_exception.h for who deletes what). Positions and
// lengths are 64-bit.
#include <cstdint>

#include "foundation/cu_exception.h"
#include "foundation/cu_string.h"
#include "platform/file.h"

class C_CUFile {
 public:
  // Open flags: access in the low two bits, sharing in 0x70, then the rest.
  enum : unsigned {
    kAccessRead = 0x0000,
    kAccessWrite = 0x0001,
    kAccessReadWrite = 0x0002,
    kAccessNone = 0x0003,
    kAccessMask = 0x0003,
    kShareNone = 0x0000,
    kShareRead = 0x0020,       // others may read
    kShareWrite = 0x0030,      // others may write
    kShareReadWrite = 0x0040,  // others may read and write
    kShareMask = 0x0070,
    kNoInherit = 0x0080,
    kCreate = 0x1000,      // create, truncating an existing file...
    kNoTruncate = 0x2000,  // ...or, with kCreate, open it as it is
  };
  enum : int { kBegin = 0, kCurrent = 1, kEnd = 2 };

  C_CUFile();
  // Over an existing handle, which the object does not close on destruction.
  explicit C_CUFile(tn::FileHandle handle);
  C_CUFile(const C_CUFile&) = delete;
  C_CUFile& operator=(const C_CUFile&) = delete;

  // Closes an open handle that the object owns; a failure here is ignored
  // (a destructor cannot throw).
  virtual ~C_CUFile();
  virtual int64_t GetPosition() const;
  // The part of GetFilePath after its last "/" or "\".
  virtual C_CUString GetFileName() const;
  // The full path of the stored name; empty when it cannot be made.
  virtual C_CUString GetFilePath() const;
  // Stores the path (null stores ""); opens nothing.
  virtual void SetFilePath(const char* path);
  // 1 on success. On failure 0, or, with a record, the record is filled
  // (Windows error, its cause, the path) and a copy of it thrown.
  virtual int Open(const char* path, unsigned flags, C_CUFileException* record);
  // A new object on a duplicate of the handle, same close-on-destroy flag, empty path.
  virtual C_CUFile* Duplicate() const;
  // Origin kBegin, kCurrent or kEnd; returns the new position.
  virtual int64_t Seek(int64_t distance, int origin);
  // Moves to length and ends the file there.
  virtual void SetLength(int64_t length);
  // The length; the position stays.
  virtual int64_t GetLength() const;
  // The number of bytes read; count 0 reads nothing and returns 0.
  virtual uint32_t Read(void* buffer, uint32_t count);
  // All count bytes; count 0 does nothing.
  virtual void Write(const void* buffer, uint32_t count);
  virtual void LockRange(uint64_t position, uint64_t count);
  virtual void UnlockRange(uint64_t position, uint64_t count);
  // Closes, ignoring failure; never throws.
  virtual void Abort();
  // Nothing when no file is open.
  virtual void Flush();
  virtual void Close();

  tn::FileHandle GetHandle() const { return m_handle; }
  bool IsOpen() const { return m_handle != tn::kInvalidFileHandle; }

 private:
  tn::FileHandle m_handle;
  int32_t m_closeOnDestroy;
  C_CUString m_path;
};
