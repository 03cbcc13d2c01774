#pragma once
// The host's window as this system sees it: the host's record with a
// procedure and a user pointer (S_HostWindow, declared with Sonbay's exports
// in the public header). Sending a message calls the procedure
// synchronously; a null window receives nothing.
#include <cstdint>

#include "tonalis/sonbay.h"

namespace tn {

// The window's answer, or 0 for a null window (or one without a procedure).
inline intptr_t SendWindowMessage(S_HostWindow* window, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (!window || !window->procedure) return 0;
  return window->procedure(window->user, message, wparam, lparam);
}

}  // namespace tn
