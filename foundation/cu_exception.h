#pragma once
// Exceptions of the file object. Failures are thrown as a pointer to a heap
// object (ThrowFileException), which the catcher deletes; Open with a record
// and the short write throw a C_CUFileException by value instead.
#include "foundation/cu_string.h"
#include "platform/message_sink.h"

class C_CUException {
 public:
  // A thrown heap object carries 1: the catcher deletes it.
  explicit C_CUException(int autoDelete = 0) : m_autoDelete(autoDelete) {}
  C_CUException(const C_CUException&) = default;
  C_CUException& operator=(const C_CUException&) = default;
  virtual ~C_CUException() = default;

  // The base has no message: help id 0 (when asked), an empty buffer, result 0.
  virtual int GetErrorMessage(char* buffer, unsigned maxLength, unsigned* helpId) const;
  // Shows the error's message, or the string with messageId (0xE001 when 0)
  // when there is none; returns the box's answer.
  virtual int ReportError(unsigned boxType = tn::kMbOk, unsigned messageId = 0);

  int IsAutoDelete() const { return m_autoDelete; }

 private:
  int m_autoDelete;
};

class C_CUFileException : public C_CUException {
 public:
  // Causes (the portable reasons; MapOsErrorToCause gives them).
  enum : int {
    kNone = 0,
    kGeneric = 1,
    kFileNotFound = 2,
    kBadPath = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidFile = 6,
    kRemoveCurrentDir = 7,
    kDirectoryFull = 8,
    kBadSeek = 9,
    kHardIO = 10,
    kSharingViolation = 11,
    kLockViolation = 12,
    kDiskFull = 13,
    kEndOfFile = 14,
  };

  explicit C_CUFileException(int cause = kNone, int osError = -1, const char* fileName = nullptr, int autoDelete = 0)
      : C_CUException(autoDelete), m_cause(cause), m_osError(osError), m_fileName(fileName) {}

  // Help id cause + 0xE006; the text of that string id formatted with the file
  // name (or the text of 0xE015 for a file without a name). Always 1.
  int GetErrorMessage(char* buffer, unsigned maxLength, unsigned* helpId) const override;

  int GetCause() const { return m_cause; }
  int GetOsError() const { return m_osError; }
  const C_CUString& GetFileName() const { return m_fileName; }
  void Set(int cause, int osError, const char* fileName) {
    m_cause = cause;
    m_osError = osError;
    m_fileName = fileName;
  }

 private:
  int m_cause;
  int m_osError;
  C_CUString m_fileName;
};

// Throws a new heap C_CUFileException (auto-delete 1) as a pointer.
[[noreturn]] void ThrowFileException(int cause, int osError, const char* fileName);
// Throws for a nonzero Windows error number; returns for 0.
void ThrowOsError(int osError, const char* fileName);
// The cause for a Windows error number (1 for numbers not in the table).
int MapOsErrorToCause(int osError);

// String ids of the file messages.
enum : unsigned {
  kIdsDefaultReport = 0xE001,
  kIdsFileCauseBase = 0xE006,  // + cause
  kIdsUnnamedFile = 0xE015,
};
