#pragma once
// Sonbay's message handler: besides message boxes it can send a record to
// the host window or print to the console, chosen per message by its kind.
// The library holds one handler for its whole life whose window is never
// set; the APM and AP6 converters carry their own, which do get a window.
#include <cstdint>

#include "platform/window.h"

enum E_MessageKind : int {
  kMsgKindNone = 0,     // shows nothing, answers 0
  kMsgKindBox = 1,      // a message box (the style argument is the box type)
  kMsgKindWindow = 2,   // a record to the window (the style argument is the level)
  kMsgKindConsole = 3,  // standard output, after the level's prefix
};

class C_CUMsgHandler {
 public:
  C_CUMsgHandler() = default;
  C_CUMsgHandler(const C_CUMsgHandler&) = delete;
  C_CUMsgHandler& operator=(const C_CUMsgHandler&) = delete;
  virtual ~C_CUMsgHandler() = default;

  void SetWindow(S_HostWindow* window) { m_window = window; }
  S_HostWindow* GetWindow() const { return m_window; }

  // Fills the format with the arguments (at most 511 bytes) and shows it by
  // kind. A finished text that may hold "%" (a path) goes in as the argument
  // of the format "%s".
  intptr_t ShowMessage(int kind, const char* caption, const char* format, unsigned style, ...)
      __attribute__((format(printf, 4, 6)));

 private:
  S_HostWindow* m_window = nullptr;
};
