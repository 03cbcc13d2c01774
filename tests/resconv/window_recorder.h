/*
 * Hands out a host window whose procedure gets back to the recorder through the window's user
 * pointer and copies each convert message into a record. Messages of another id or shape are only
 * counted.
 */
#pragma once
// A host window that keeps every record sent to it.
#include <cstring>
#include <string>
#include <vector>

#include "platform/window.h"
#include "resconv/convert_message.h"

namespace resconv_test {

struct Record {
  int level;
  std::string fileName;
  int value;
  std::string text;
};

class WindowRecorder {
 public:
  WindowRecorder() : m_window{&Procedure, this} {}
  S_HostWindow* window() { return &m_window; }
  const std::vector<Record>& records() const { return m_records; }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const Record& r : m_records) t.push_back(r.text);
    return t;
  }
  void clear() { m_records.clear(); }
  unsigned otherMessages = 0;

 private:
  static intptr_t Procedure(void* user, unsigned message, uintptr_t wparam, intptr_t lparam) {
    auto* self = static_cast<WindowRecorder*>(user);
    if (message != kConvertMessageID || wparam != 0 || lparam == 0) {
      ++self->otherMessages;
      return 0;
    }
    const auto* r = reinterpret_cast<const S_ConvertMessage*>(lparam);
    // The copies outlive the sender's message, and strnlen stops at 256 characters when a field
    // has no terminator.
    self->m_records.push_back({r->level, std::string(r->fileName, strnlen(r->fileName, 256)), r->value,
                               std::string(r->text, strnlen(r->text, 256))});
    // A nonzero answer lets a test see that the sender passes the window's result back.
    return 7;
  }
  S_HostWindow m_window;
  std::vector<Record> m_records;
};

}  // namespace resconv_test
