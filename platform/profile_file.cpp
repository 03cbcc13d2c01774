#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/input_file.h"

namespace tn {
namespace {

// '\r' counts as blank, which is how trimming a line also drops the first half of "\r\n".
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The system's case rule: ASCII letters without case, other bytes as they are.
bool EqualNoCase(std::string_view a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Folding is done by hand so that the process locale cannot change which names match.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads a regular file of at most kMaxProfileFileSize bytes. Opened without
// blocking, so a FIFO or device under the name cannot stall the caller.
bool ReadSmallFile(const char* path, std::string* text) {
  if (!path) return false;
  struct stat info{};
  const int fd = OpenInputFile(path, &info);
  if (fd < 0) return false;
  bool ok = static_cast<unsigned long long>(info.st_size) <= kMaxProfileFileSize;
  if (ok) {
    text->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < text->size()) {
      const ssize_t n = read(fd, text->data() + done, text->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrank while being read is taken as far as it went.
    text->resize(done);
  }
  close(fd);
  return ok;
}

}  // namespace

bool FindProfileValue(const char* text, size_t size, const char* section, const char* key, std::string* value) {
  if (!text || !section || !key) return false;
  std::string_view rest(text, size);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  bool inSection = false;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    // The last line may lack '\n'; then the rest is used up, which ends the loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without ']' is skipped and does not end the current section.
      if (close == std::string_view::npos) continue;
      // Only the first section of the name is searched.
      if (inSection) return false;
      // "[ Main ] x" gives "Main": the text after the bracket is ignored.
      inSection = EqualNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    // The first '=' splits the line, so "a = b=c" has key "a" and value "b=c".
    if (eq == std::string_view::npos || !EqualNoCase(Trim(line.substr(0, eq)), key)) continue;
    std::string_view found = Trim(line.substr(eq + 1));
    // Trimming came first, so blanks inside the quotes survive. The length test keeps a lone quote
    // as it is.
    if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') && found.back() == found.front()) {
      found = found.substr(1, found.size() - 2);
    }
    // With a null value pointer the call only tells whether the key exists.
    if (value) value->assign(found);
    return true;
  }
  return false;
}

size_t ReadProfileString(const char* path, const char* section, const char* key, const char* defaultValue, char* buffer,
                         size_t size) {
  std::string value = defaultValue ? defaultValue : "";
  std::string text;
  if (ReadSmallFile(path, &text)) {
    std::string found;
    // A key with an empty value counts as found and overrides the default.
    if (FindProfileValue(text.data(), text.size(), section, key, &found)) value = found;
  }
  if (!buffer || size == 0) return 0;
  // One byte is kept for the terminator: "hello" with size 4 is cut to "hel" and returns 3.
  const size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return n;
}

}  // namespace tn
