#pragma once
// Windows-style error numbers. Every call of this layer leaves one in a
// thread-local "last error" (0 on success), so the callers can keep their
// Windows error handling (the file exception's cause table, the numbers shown
// in message boxes). The originating errno, or a text such as the dynamic
// loader's message, is kept alongside for the error's system text.
#include <cstdint>
#include <string>

namespace tn {

// The numbers this layer produces (Windows values).
enum : uint32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorNotSameDevice = 17,
  kErrorWriteProtect = 19,
  kErrorBadUnit = 20,
  kErrorNotReady = 21,
  kErrorGenFailure = 31,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorSharingBufferExceeded = 36,
  kErrorHandleEof = 38,
  kErrorNotSupported = 50,
  kErrorDevNotExist = 55,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInsufficientBuffer = 122,
  kErrorInvalidName = 123,
  kErrorModNotFound = 126,
  kErrorProcNotFound = 127,
  kErrorWaitNoChildren = 128,
  kErrorNegativeSeek = 131,
  kErrorSeekOnDevice = 132,
  kErrorDirNotEmpty = 145,
  kErrorBusy = 170,
  kErrorAlreadyExists = 183,
  kErrorBadExeFormat = 193,
  kErrorFilenameExcedRange = 206,
  kErrorFileTooLarge = 223,
  kErrorArithmeticOverflow = 534,
  kErrorOperationAborted = 995,
  kErrorNoAccess = 998,
  kErrorNoUnicodeTranslation = 1113,
  kErrorIoDevice = 1117,
  kErrorPossibleDeadlock = 1131,
  kErrorTooManyLinks = 1142,
  kErrorTimeout = 1460,
  kErrorCantResolveFilename = 1921,
};

// What the failing call was doing; a few errno values mean different things
// to Windows depending on it (EACCES from a byte-range lock is a lock
// violation, not a denied access).
enum class ErrnoContext {
  kGeneral,
  kShareLock,  // taking the lock that stands for a share mode: busy -> 32
  kRangeLock,  // locking a byte range: busy or denied -> 33
  kCreateNew,  // creating a file that must not exist: EEXIST -> 80
  kMove,       // renaming: EEXIST / ENOTEMPTY on the target -> 183
  kSeek,       // seeking: EINVAL (before the start) -> 131
};

// The Windows number for an errno value. Unknown values give 31 (general failure).
uint32_t ErrnoToWinError(int err, ErrnoContext context = ErrnoContext::kGeneral);

uint32_t GetLastError();
// Sets the number with no errno or text behind it.
void SetLastError(uint32_t code);
// Sets the number mapped from errno and keeps errno for the text; returns the number.
uint32_t SetLastErrorFromErrno(int err, ErrnoContext context = ErrnoContext::kGeneral);
// Sets a number chosen by the caller and keeps errno for the text.
void SetLastErrorAndErrno(uint32_t code, int err);
// Sets the number with a text of its own (for example the dynamic loader's message).
void SetLastErrorWithText(uint32_t code, const std::string& text);

// The system's text for an error number: the kept text or errno text when the
// number is the thread's last error, else the text of the errno that maps to
// it, else a text of the layer's own.
std::string GetSystemErrorText(uint32_t code);

}  // namespace tn
