/*
 * Builds a message from a printf-style format and shows it in a box; the two entry points differ
 * in where the format comes from and meet in Show, which applies the length limit.
 */
#include "foundation/cu_msg_handler.h"

#include <cstdarg>

#include "foundation/cu_string.h"
#include "platform/module.h"

namespace {

int Show(const C_CUString& text, unsigned boxType) {
  const std::string caption = tn::GetMainProgramPath();
  return tn::ShowMessage(caption.c_str(), CutMessageText(text).c_str(), boxType);
}

}  // namespace

C_CUString CutMessageText(const C_CUString& text) {
  if (text.size() <= kMaxMessageText) return text;
  // n indexes the first byte dropped. If a three-byte character occupies 510 to 512, text[511] is
  // a continuation byte, so n steps back to 510 and the whole character goes.
  size_t n = kMaxMessageText;
  // Do not leave half a UTF-8 sequence at the end.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.Left(static_cast<int>(n));
}

int MessageBoxByID(unsigned stringId, unsigned boxType, ...) {
  C_CUString format;
  format.LoadString(stringId);
  C_CUString text;
  va_list args;
  va_start(args, boxType);
  text.FormatV(format.c_str(), args);
  va_end(args);
  return Show(text, boxType);
}

int MessageBoxFormat(const char* format, unsigned boxType, ...) {
  C_CUString text;
  va_list args;
  va_start(args, boxType);
  text.FormatV(format ? format : "", args);
  va_end(args);
  return Show(text, boxType);
}
