/*
 * Keeps one last-error record per thread and turns errno values into Windows error numbers and
 * readable text. The setters overwrite the number, the errno and the text together, so nothing
 * from an earlier failure can leak into a later message. GetSystemErrorText reads the same record,
 * but only when asked about the number it holds; for other numbers it falls back on the two
 * constant tables.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tn {
namespace {

// Trivially destructible on purpose: a thread-local with a destructor would
// keep the library that holds it from being unloaded until the thread ends.
struct S_LastError {
  uint32_t code = 0;
  int err = 0;          // the errno behind the code, 0 when none
  char text[1024] = {};  // a text of its own, empty when none (cut to fit)
};

thread_local S_LastError t_last;

// errno -> Windows number, for the general context. The first entry for a
// Windows number also supplies that number's text when no errno is kept.
struct S_ErrnoEntry {
  int err;
  uint32_t code;
};
constexpr S_ErrnoEntry kErrnoTable[] = {
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EMFILE, kErrorTooManyOpenFiles},
    {ENFILE, kErrorTooManyOpenFiles},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},  // Windows refuses to open a folder as a file
    {EBADF, kErrorInvalidHandle},
    {ESTALE, kErrorInvalidHandle},
    {ENOMEM, kErrorNotEnoughMemory},
    {ENOBUFS, kErrorNotEnoughMemory},
    {EXDEV, kErrorNotSameDevice},
    {EROFS, kErrorWriteProtect},
    {ENODEV, kErrorBadUnit},
    {ENOMEDIUM, kErrorNotReady},
    {EMEDIUMTYPE, kErrorNotReady},
    {EBUSY, kErrorSharingViolation},
    {ETXTBSY, kErrorSharingViolation},
    {ENOLCK, kErrorSharingBufferExceeded},
    {ENOSYS, kErrorNotSupported},
    {EOPNOTSUPP, kErrorNotSupported},
    {ENXIO, kErrorDevNotExist},
    {EEXIST, kErrorFileExists},
    {EINVAL, kErrorInvalidParameter},
    {EDOM, kErrorInvalidParameter},
    {E2BIG, kErrorInvalidParameter},
    {EPIPE, kErrorBrokenPipe},
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {ERANGE, kErrorInsufficientBuffer},
    {ECHILD, kErrorWaitNoChildren},
    {ESPIPE, kErrorSeekOnDevice},
    {ENOTEMPTY, kErrorDirNotEmpty},
    {EAGAIN, kErrorBusy},
    {ENOEXEC, kErrorBadExeFormat},
    {ENAMETOOLONG, kErrorFilenameExcedRange},
    {EFBIG, kErrorFileTooLarge},
    {EOVERFLOW, kErrorArithmeticOverflow},
    {EINTR, kErrorOperationAborted},
    {ECANCELED, kErrorOperationAborted},
    {EFAULT, kErrorNoAccess},
    {EILSEQ, kErrorNoUnicodeTranslation},
    {EIO, kErrorIoDevice},
    {EDEADLK, kErrorPossibleDeadlock},
    {EMLINK, kErrorTooManyLinks},
    {ETIMEDOUT, kErrorTimeout},
    {ELOOP, kErrorCantResolveFilename},
    {ENOTTY, kErrorInvalidFunction},
};

// Texts for numbers that no errno stands behind.
struct S_TextEntry {
  uint32_t code;
  const char* text;
};
constexpr S_TextEntry kOwnTexts[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorGenFailure, "A device attached to the system is not functioning."},
    {kErrorLockViolation, "Another process has locked a portion of the file."},
    {kErrorSharingViolation, "The file is in use by another handle that does not share it."},
    {kErrorHandleEof, "Reached the end of the file."},
    {kErrorInvalidName, "The file name, directory name, or volume label syntax is incorrect."},
    {kErrorModNotFound, "The specified module could not be found."},
    {kErrorProcNotFound, "The specified procedure could not be found."},
    {kErrorNegativeSeek, "An attempt was made to move the file pointer before the beginning of the file."},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
};

}  // namespace

// The context cases come first and catch only the errno values whose meaning depends on the
// operation; the rest break out to the general table. EAGAIN, which equals EWOULDBLOCK on Linux,
// thus gives 32 for a share lock, 33 for a range lock and 170 in general, and EINVAL gives 131 for
// a seek but 87 otherwise.
uint32_t ErrnoToWinError(int err, ErrnoContext context) {
  // Zero has no table entry, so without this test it would end as 31, a general failure.
  if (err == 0) return kErrorSuccess;
  switch (context) {
    case ErrnoContext::kShareLock:
      if (err == EWOULDBLOCK) return kErrorSharingViolation;
      break;
    case ErrnoContext::kRangeLock:
      if (err == EAGAIN || err == EACCES) return kErrorLockViolation;
      break;
    case ErrnoContext::kCreateNew:
      if (err == EEXIST) return kErrorFileExists;
      break;
    case ErrnoContext::kMove:
      if (err == EEXIST) return kErrorAlreadyExists;
      break;
    case ErrnoContext::kSeek:
      if (err == EINVAL) return kErrorNegativeSeek;
      break;
    case ErrnoContext::kGeneral:
      break;
  }
  for (const auto& e : kErrnoTable) {
    if (e.err == err) return e.code;
  }
  return kErrorGenFailure;
}

uint32_t GetLastError() { return t_last.code; }

void SetLastError(uint32_t code) {
  t_last.code = code;
  t_last.err = 0;
  t_last.text[0] = '\0';
}

// The errno is kept because the mapping loses detail: EMFILE and ENFILE both become 4, yet the
// text can still tell them apart.
uint32_t SetLastErrorFromErrno(int err, ErrnoContext context) {
  t_last.code = ErrnoToWinError(err, context);
  t_last.err = err;
  t_last.text[0] = '\0';
  return t_last.code;
}

void SetLastErrorAndErrno(uint32_t code, int err) {
  t_last.code = code;
  t_last.err = err;
  t_last.text[0] = '\0';
}

void SetLastErrorWithText(uint32_t code, const std::string& text) {
  t_last.code = code;
  t_last.err = 0;
  // The copy stops at 1023 bytes plus the terminator. Passing the text through "%s" keeps percent
  // signs in it from being read as format directives. An empty text counts as none, so lookups
  // then go to the tables.
  std::snprintf(t_last.text, sizeof t_last.text, "%s", text.c_str());
}

std::string GetSystemErrorText(uint32_t code) {
  // The kept details describe only the stored number; a text of its own wins over the errno.
  if (code == t_last.code) {
    if (t_last.text[0]) return t_last.text;
    if (t_last.err != 0) return std::strerror(t_last.err);
  }
  // Searched before the errno table, so 32 gets the sharing text here and not the one for EBUSY.
  for (const auto& t : kOwnTexts) {
    if (t.code == code) return t.text;
  }
  // The first match decides: 5 is described as EACCES, not as EPERM or EISDIR.
  for (const auto& e : kErrnoTable) {
    if (e.code == code) return std::strerror(e.err);
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "Unknown error %u.", static_cast<unsigned>(code));
  return buf;
}

}  // namespace tn
