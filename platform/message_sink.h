#pragma once
// Message boxes of the system go to one sink. The default prints
// "caption: text" to stderr (and, when TONALIS_MESSAGE_LOG names a file,
// appends the same line there) and answers as if OK was pressed. It never
// blocks and never reads standard input.

namespace tn {

// Box types and answers keep the Windows values, since callers compare them.
enum : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

using MessageSink = int (*)(void* user, const char* caption, const char* text, unsigned type);

// Installs a sink for the whole process; a null sink restores the default.
void SetMessageSink(MessageSink sink, void* user);

// Shows one message; a null caption or text is taken as empty. Returns the answer.
int ShowMessage(const char* caption, const char* text, unsigned type);

}  // namespace tn
