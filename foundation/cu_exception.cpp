/*
 * Turns system error numbers into file causes, throws them as exceptions and shows them to the
 * user. ThrowOsError maps the number through kCauseTable and throws the result with the file name.
 * ReportError later asks GetErrorMessage for a text, and shows a string chosen by id when there is
 * none.
 */
#include "foundation/cu_exception.h"

#include <algorithm>
#include <cstring>

#include "foundation/cu_msg_handler.h"

namespace {

void CopyCut(const C_CUString& text, char* buffer, unsigned maxLength) {
  if (!buffer || maxLength == 0) return;
  // One byte is kept for the terminator: a buffer of 512 takes at most 511 bytes of text.
  const size_t n = std::min<size_t>(text.size(), maxLength - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

struct S_CauseRow {
  int cause;
  int errors[20];  // 0-terminated (0 itself is its own row)
};

// Windows error number -> cause.
constexpr S_CauseRow kCauseTable[] = {
    {2, {2, 6, 18, 107}},
    {3, {3, 15, 17, 34, 52, 53, 55, 67, 70, 85, 111, 123, 124, 125, 144, 154, 161, 206, 208, 267}},
    {4, {4, 36, 68, 113}},
    {5, {5, 12, 19, 29, 54, 58, 64, 65, 71, 80, 82, 86, 170, 183, 999}},
    {6, {11, 26, 60, 66, 114, 182, 191, 193}},
    {7, {16, 145}},
    {8, {62}},
    {9, {24, 25, 27, 30, 131, 132}},
    {10, {20, 21, 22, 23, 57, 59, 88, 117, 995, 996, 997}},
    {11, {32}},
    {12, {33, 108, 167}},
    {13, {39, 112}},
    {14, {38}},
};

}  // namespace

int C_CUException::GetErrorMessage(char* buffer, unsigned maxLength, unsigned* helpId) const {
  if (helpId) *helpId = 0;
  if (buffer && maxLength > 0) buffer[0] = '\0';
  // The 0 says there is no text, which sends ReportError to its message id.
  return 0;
}

int C_CUException::ReportError(unsigned boxType, unsigned messageId) {
  char text[512];
  if (GetErrorMessage(text, sizeof text, nullptr)) {
    // The message is text, not a format: a "%" in a file name stays a "%".
    return MessageBoxFormat("%s", boxType, text);
  }
  return MessageBoxByID(messageId ? messageId : kIdsDefaultReport, boxType);
}

int C_CUFileException::GetErrorMessage(char* buffer, unsigned maxLength, unsigned* helpId) const {
  // The help id and the string id of the message are the same number, the cause plus the base.
  if (helpId) *helpId = static_cast<unsigned>(m_cause) + kIdsFileCauseBase;
  C_CUString name = m_fileName;
  if (name.empty()) name.LoadString(kIdsUnnamedFile);
  C_CUString format;
  format.LoadString(static_cast<unsigned>(m_cause) + kIdsFileCauseBase);
  C_CUString message;
  message.Format(format.c_str(), name.c_str());
  CopyCut(message, buffer, maxLength);
  return 1;
}

void ThrowFileException(int cause, int osError, const char* fileName) {
  // Throws a pointer to a heap object, so a handler has to catch the pointer type; catching by
  // reference does not match.
  throw new C_CUFileException(cause, osError, fileName, 1);
}

void ThrowOsError(int osError, const char* fileName) {
  // Error 0 returns normally, so the call can follow an operation without a test of its own.
  if (osError != 0) ThrowFileException(MapOsErrorToCause(osError), osError, fileName);
}

int MapOsErrorToCause(int osError) {
  if (osError == 0) return 0;
  for (const auto& row : kCauseTable) {
    for (int e : row.errors) {
      // Short rows are filled up with zeros, which end them. The row for cause 3 uses all 20
      // places and ends with the array.
      if (e == 0) break;
      if (e == osError) return row.cause;
    }
  }
  // Numbers outside the table get the general cause: 32 gives 11, but 7 is in no row and gives 1.
  return 1;
}
