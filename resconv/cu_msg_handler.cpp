/*
 * Formats a message once into a local buffer and routes it by kind to a message box, the host
 * window or standard output.
 */
#include "resconv/cu_msg_handler.h"

#include <cstdarg>
#include <cstdio>

#include "platform/message_sink.h"
#include "resconv/convert_message.h"

intptr_t C_CUMsgHandler::ShowMessage(int kind, const char* caption, const char* format, unsigned style, ...) {
  // Unknown kinds leave here, so the default branch below can only mean the console.
  if (kind != kMsgKindBox && kind != kMsgKindWindow && kind != kMsgKindConsole) return 0;
  char text[512] = {};
  if (format) {
    va_list args;
    va_start(args, style);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  text[CutTextLength(text, sizeof text - 1)] = '\0';
  switch (kind) {
    case kMsgKindBox:
      return tn::ShowMessage(caption, text, style);
    case kMsgKindWindow:
      return SendConvertMessage(m_window, static_cast<int>(style), text, nullptr, 0);
    default: {
      // The console line needs its prefix added here; for the window kind SendConvertMessage adds
      // it.
      const char* prefix = style == kMsgError ? LoadResString(kStrErrorPrefix)
                           : style == kMsgWarning ? LoadResString(kStrWarningPrefix)
                                                  : "";
      std::fprintf(stdout, "%s%s\n", prefix, text);
      std::fflush(stdout);
      return 1;
    }
  }
}
