/*
 * Adds trimming, formatting, substrings and caseless comparison to std::string, working byte by
 * byte. Case changes touch ASCII letters alone, so UTF-8 sequences pass through them intact.
 */
#include "foundation/cu_string.h"

#include <cstdio>
#include <cstring>
#include <vector>

void C_CUString::TrimRight(const char* set) {
  if (!set) set = "";
  // strchr also finds the set's terminator, so without the '\0' test a zero byte at the end would
  // be trimmed with any set.
  size_t n = size();
  while (n > 0 && std::strchr(set, (*this)[n - 1]) != nullptr && (*this)[n - 1] != '\0') --n;
  resize(n);
}

void C_CUString::TrimRight() { TrimRight(" \t\n"); }

#if TN_RESCONV_BUILD
void C_CUString::TrimRight(char c) {
  const char set[2] = {c, '\0'};
  TrimRight(set);
}

void C_CUString::TrimLeft(const char* set) {
  if (!set) set = "";
  size_t n = 0;
  while (n < size() && (*this)[n] != '\0' && std::strchr(set, (*this)[n]) != nullptr) ++n;
  erase(0, n);
}

void C_CUString::TrimLeft(char c) {
  const char set[2] = {c, '\0'};
  TrimLeft(set);
}
#endif

void C_CUString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void C_CUString::FormatV(const char* format, va_list args) {
  if (!format) {
    clear();
    return;
  }
  char small[512];
  // vsnprintf uses up the list it is given, so the first try works on a copy and keeps args for a
  // second pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) {
    clear();
    return;
  }
  // n excludes the terminator: 511 characters fit in small, while 512 need the second pass with a
  // 513-byte buffer.
  if (static_cast<size_t>(n) < sizeof small) {
    assign(small, static_cast<size_t>(n));
    return;
  }
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  assign(buf.data(), static_cast<size_t>(n));
}

int C_CUString::Replace(char oldChar, char newChar) {
  int count = 0;
  for (char& c : *this) {
    if (c == oldChar) {
      c = newChar;
      ++count;
    }
  }
  return count;
}

void C_CUString::MakeUpper() {
  for (char& c : *this) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

bool C_CUString::LoadString(unsigned) {
  clear();
  return false;
}

// Out-of-range counts are tolerated here, unlike a start beyond the end in Mid: negative gives an
// empty string, too large the whole.
C_CUString C_CUString::Left(int count) const {
  if (count <= 0) return C_CUString();
  if (static_cast<size_t>(count) >= size()) return *this;
  return C_CUString(substr(0, static_cast<size_t>(count)));
}

C_CUString C_CUString::Mid(size_t start) const { return C_CUString(substr(start)); }

C_CUString C_CUString::Mid(size_t start, size_t count) const { return C_CUString(substr(start, count)); }

int CompareNoCase(const char* left, const char* right) {
  if (!left) left = "";
  if (!right) right = "";
  for (;; ++left, ++right) {
    // Unsigned values make bytes from 0x80 up sort after ASCII.
    unsigned char a = static_cast<unsigned char>(*left);
    unsigned char b = static_cast<unsigned char>(*right);
    // Folding to lower case also fixes the order: "_" (0x5F) sorts before "Z", which compares as
    // 0x7A. Folding upward would reverse them and disturb name-ordered lists.
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return a < b ? -1 : 1;
    // Both strings ended together. If just one ends, its 0 is the smaller byte, so "ab" precedes
    // "abc".
    if (a == 0) return 0;
  }
}
