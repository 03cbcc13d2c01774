#pragma once
// The byte string of the system: every path, name, message and label is one.
#include <cstdarg>
#include <string>

class C_CUString : public std::string {
 public:
  C_CUString() = default;
  C_CUString(const C_CUString&) = default;
  C_CUString(C_CUString&&) noexcept = default;
  C_CUString(const char* text) : std::string(text ? text : "") {}  // NOLINT: implicit by design
  C_CUString(const std::string& text) : std::string(text) {}       // NOLINT
  C_CUString(std::string&& text) : std::string(std::move(text)) {}  // NOLINT
  virtual ~C_CUString() = default;

  C_CUString& operator=(const C_CUString&) = default;
  C_CUString& operator=(C_CUString&&) noexcept = default;
  C_CUString& operator=(const char* text) {
    assign(text ? text : "");
    return *this;
  }
  C_CUString& operator=(const std::string& text) {
    assign(text);
    return *this;
  }

  // Removes from the end every character that occurs in the set.
  void TrimRight(const char* set);
  // Trims space, tab and line feed (a carriage return stays).
  void TrimRight();
#if TN_RESCONV_BUILD
  // The resource converter's build also trims single characters and from
  // the start (its silence items are named like "{100}").
  void TrimRight(char c);
  // Removes from the start every character that occurs in the set.
  void TrimLeft(const char* set);
  void TrimLeft(char c);
#endif
  // printf-style; the result has no length limit.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  // Replaces every occurrence of one byte; returns the count.
  int Replace(char oldChar, char newChar);
  // ASCII upper-casing; bytes of 0x80 and above stay as they are.
  void MakeUpper();
  // There is no string table in these libraries: the contents become empty
  // and the result is false.
  bool LoadString(unsigned id);
  C_CUString Left(int count) const;
  // Both raise std::out_of_range when start lies beyond the end.
  C_CUString Mid(size_t start) const;
  C_CUString Mid(size_t start, size_t count) const;
};

inline C_CUString operator+(const C_CUString& left, const C_CUString& right) {
  return C_CUString(static_cast<const std::string&>(left) + static_cast<const std::string&>(right));
}
inline C_CUString operator+(const C_CUString& left, const char* right) {
  return right ? C_CUString(static_cast<const std::string&>(left) + right) : left;
}

// The one case-folding rule of the system: ASCII letters compare without
// case; bytes of 0x80 and above compare as they are. Every comparison that
// "ignores case" (string-list searches, name-ordered lists) goes through here.
int CompareNoCase(const char* left, const char* right);
inline bool EqualsNoCase(const char* left, const char* right) { return CompareNoCase(left, right) == 0; }
