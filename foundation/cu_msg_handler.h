#pragma once
// Message boxes of the shared code. Both functions format into a text of at
// most 511 characters, take the full path of the process's main program (the
// host application) as the caption, show the box through the message sink
// (platform/message_sink.h) and return its answer.
#include "foundation/cu_string.h"
#include "platform/message_sink.h"

// Box texts hold at most this many characters; longer ones are cut.
constexpr size_t kMaxMessageText = 511;
// The text cut to kMaxMessageText bytes, never inside a UTF-8 sequence.
C_CUString CutMessageText(const C_CUString& text);

// The text is the string with that id from the string table, formatted with
// the arguments; these libraries carry no string table, so it is empty.
int MessageBoxByID(unsigned stringId, unsigned boxType, ...);
int MessageBoxFormat(const char* format, unsigned boxType, ...) __attribute__((format(printf, 1, 3)));

#if !TN_RESCONV_BUILD
// Tonalis' message handler: one instance for the whole library (created at
// load, see convert/tonalis_entry.cpp), empty; the two functions above belong
// to it. Sonbay's build has a form of its own that talks to the host window.
class C_CUMsgHandler {
 public:
  C_CUMsgHandler() = default;
  virtual ~C_CUMsgHandler() = default;

 private:
  [[maybe_unused]] int m_reserved = 0;  // always 0
};
#endif
