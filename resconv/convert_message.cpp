/*
 * Builds the converter's message texts and sends them to a host window as a fixed-size record.
 * Texts are looked up by id, given a prefix for their level, cut to fit their field and passed on
 * by pointer for the length of the call.
 */
#include "resconv/convert_message.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

const char* LoadResString(unsigned id) {
  switch (id) {
    case kStrResourceMissing:
      return "Error: %s does not exist or cannot be opened!!";
    case kStrErrorPrefix:
    case kStrWarningPrefix:
      return "Resource converter: ";
    default:
      return "";
  }
}

std::string OutputFailureText(const char* outputPath, int error) {
  // An error of 0 means no system reason is known, so a fixed text replaces strerror.
  return std::string("Error: ") + (outputPath ? outputPath : "") + " cannot be written: " +
         (error ? std::strerror(error) : "it cannot be created") + "!!";
}

size_t CutTextLength(const char* text, size_t max) {
  size_t n = std::strlen(text);
  if (n <= max) return n;
  // For the bytes 61 C3 A9 and max 2, text[2] is a continuation byte, so the length drops to 1 and
  // the split character goes whole.
  n = max;
  // Never end on half a character: step back over continuation bytes.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

namespace {

void CopyCut(char (&field)[256], const char* text) {
  const size_t n = CutTextLength(text, sizeof field - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace

intptr_t SendConvertMessage(S_HostWindow* window, int level, const char* text, const char* fileName, int value) {
  S_ConvertMessage record;
  // Leaves fileName an empty string when none is given.
  std::memset(&record, 0, sizeof record);
  record.level = level;
  if (fileName) CopyCut(record.fileName, fileName);
  record.value = value;
  std::string full;
  if (level == kMsgError) full = LoadResString(kStrErrorPrefix);
  else if (level == kMsgWarning) full = LoadResString(kStrWarningPrefix);
  full += text ? text : "";
  CopyCut(record.text, full.c_str());
  // The record is a local variable, so the receiver must copy what it wants to keep.
  return tn::SendWindowMessage(window, kConvertMessageID, 0, reinterpret_cast<intptr_t>(&record));
}

intptr_t SendStringMessage(S_HostWindow* window, int level, unsigned id, ...) {
  char buffer[512];
  va_list args;
  va_start(args, id);
  // The format is one of this library's own texts, never a caller's.
  std::vsnprintf(buffer, sizeof buffer, LoadResString(id), args);
  va_end(args);
  buffer[CutTextLength(buffer, sizeof buffer - 1)] = '\0';
  return SendConvertMessage(window, level, buffer, nullptr, 0);
}
