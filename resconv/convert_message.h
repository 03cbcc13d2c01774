#pragma once
// The records Sonbay sends to the host window: message 0x464, second
// parameter the address of one S_ConvertMessage that lives on the sender's
// stack, so the message is only ever sent synchronously. The record, its
// levels and the message number are declared in the public header, whose
// layout the host reads field by field.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window.h"
#include "tonalis/sonbay.h"

// The library's own texts by string id. There is no string table on this
// platform, so they are written here:
//   10008  "Error: %s does not exist or cannot be opened!!" (argument: the path)
//   40960  "Resource converter: "  (put before the text of every error record)
//   40961  "Resource converter: "  (put before the text of every warning record)
// Any other id gives the empty text.
enum : unsigned {
  kStrResourceMissing = 10008,
  kStrErrorPrefix = 40960,
  kStrWarningPrefix = 40961,
};
const char* LoadResString(unsigned id);

// Fills a record (level, the level's prefix and the text cut to 255 bytes,
// the file name cut to 255 bytes or empty, the value) and sends it. Returns
// the window's answer; a null window receives nothing and gives 0.
intptr_t SendConvertMessage(S_HostWindow* window, int level, const char* text, const char* fileName, int value);

// The text of the string id filled with the arguments (at most 511 bytes),
// sent as above with no file name and value 0.
intptr_t SendStringMessage(S_HostWindow* window, int level, unsigned id, ...);

// The text of a failure to create or write an output: it names the output
// and the system's reason for the error number (none given: "it cannot be
// created"), so that a host never reads it as a fault of the resource.
std::string OutputFailureText(const char* outputPath, int error);

// Cuts a text to at most max bytes without splitting a UTF-8 sequence.
size_t CutTextLength(const char* text, size_t max);
