#pragma once
// The host's window as this system sees it: an opaque record of the host's
// with a procedure and a user pointer. Sending a message calls the procedure
// synchronously; a null window receives nothing. The record crosses the
// libraries' exports, so it is plain C.
#include <cstdint>

extern "C" {
struct S_HostWindow {
  intptr_t (*procedure)(void* user, unsigned message, uintptr_t wparam, intptr_t lparam);
  void* user;
};
}

namespace tn {

// The window's answer, or 0 for a null window (or one without a procedure).
inline intptr_t SendWindowMessage(S_HostWindow* window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (!window || !window->procedure) return 0;
  return window->procedure(window->user, message, wparam, lparam);
}

}  // namespace tn
