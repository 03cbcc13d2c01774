#include "host/ini_profile_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/input_file.h"
#include "platform/sibling_file.h"

namespace host {
namespace {

// Folds ASCII letters only, whatever the locale, so the bytes of UTF-8 names stay as they are. The
// result serves for comparison; sections and keys keep the spelling they were first stored with.
std::string Fold(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasControl(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Names are written without quotes, so characters that would change how a line is read are
// refused: blanks at the ends would be trimmed, '=' would end a key early, and a leading '[' or
// ';' would turn a key into a header or a comment.
bool ValidName(const char* name, bool isSection) {
  if (!name || !*name) return false;
  const std::string_view text(name);
  if (HasControl(text) || IsBlank(text.front()) || IsBlank(text.back())) return false;
  if (isSection) return text.find(']') == std::string_view::npos;
  return text.find('=') == std::string_view::npos && text.front() != '[' && text.front() != ';';
}

// Dropping '\r' as well as blanks lets files with CRLF line ends read the same as those with LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

void AppendQuoted(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Other control bytes become two hexadecimal digits, so 0x1B is written as \x1B. Bytes
        // from 0x80 up pass unchanged, which keeps UTF-8 text readable.
        if (u < 0x20 || u == 0x7F) {
          out += "\\x";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a quoted text at the front of s and removes it from s.
bool ParseQuoted(std::string_view& s, std::string* text, std::string* error) {
  if (s.empty() || s.front() != '"') {
    *error = "a text must be in double quotes";
    return false;
  }
  s.remove_prefix(1);
  text->clear();
  while (!s.empty()) {
    const char c = s.front();
    s.remove_prefix(1);
    if (c == '"') return true;
    if (c != '\\') {
      *text += c;
      continue;
    }
    // A backslash as the last character leaves the loop and is reported as a text that is not
    // closed.
    if (s.empty()) break;
    const char e = s.front();
    s.remove_prefix(1);
    switch (e) {
      case '\\': *text += '\\'; break;
      case '"': *text += '"'; break;
      case 'n': *text += '\n'; break;
      case 'r': *text += '\r'; break;
      case 't': *text += '\t'; break;
      case 'x': {
        // Both digits must be present before either is used. For \x1B, hi is 1 and lo is 11,
        // giving 1 * 16 + 11 = 27.
        const int hi = s.size() >= 2 ? HexDigit(s[0]) : -1;
        const int lo = s.size() >= 2 ? HexDigit(s[1]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "\\x needs two hexadecimal digits";
          return false;
        }
        *text += static_cast<char>(hi * 16 + lo);
        s.remove_prefix(2);
        break;
      }
      default: *error = "unknown escape in a text"; return false;
    }
  }
  *error = "a text is not closed";
  return false;
}

// Accepts an optional '-' and decimal digits, nothing else; *value is left alone on failure, so
// callers can preset a default.
bool ParseInt(std::string_view s, int* value) {
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // Ten digits hold every 32-bit value and cannot overflow the long long below. Longer numbers are
  // refused even if the extra digits are leading zeros.
  if (s.empty() || s.size() > 10) return false;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  // Checked after the sign is applied, so -2147483648 is accepted while 2147483648 is not.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

// Returns a pointer into the store, so it must not be kept across a write or a load. The section's
// index maps the folded key to its position in keys.
const C_IniProfileStore::S_Value* C_IniProfileStore::Find(const char* section, const char* key) const {
  if (!section || !key) return nullptr;
  const std::string folded = Fold(section);
  for (const S_Section& s : m_sections) {
    if (Fold(s.name) != folded) continue;
    const auto it = s.index.find(Fold(key));
    return it == s.index.end() ? nullptr : &s.keys[it->second].value;
  }
  return nullptr;
}

// Returns 1 when stored and 0 for an invalid name. A new section or key goes to the end; an
// existing key gets the new value, whatever its kind, but keeps its place and spelling.
int C_IniProfileStore::Store(const char* section, const char* key, S_Value value) {
  if (!ValidName(section, true) || !ValidName(key, false)) return 0;
  const std::string folded = Fold(section);
  S_Section* target = nullptr;
  for (S_Section& s : m_sections) {
    if (Fold(s.name) == folded) {
      target = &s;
      break;
    }
  }
  if (!target) {
    m_sections.push_back(S_Section{section, {}, {}});
    target = &m_sections.back();
  }
  const std::string foldedKey = Fold(key);
  const auto it = target->index.find(foldedKey);
  if (it != target->index.end()) {
    target->keys[it->second].value = std::move(value);
    return 1;
  }
  // The index entry must be made before the push: size() is then the position the new key is about
  // to take.
  target->index.emplace(foldedKey, target->keys.size());
  target->keys.push_back(S_Key{key, std::move(value)});
  return 1;
}

// The text returned lives in m_lastText and lasts until the next ReadString. An integer is given
// as its decimal text; a list counts as missing and yields the default, or "" when that is null.
const char* C_IniProfileStore::ReadString(const char* section, const char* key, const char* defaultText, int) {
  const S_Value* value = Find(section, key);
  if (!value || value->kind == S_Value::kList) {
    m_lastText = defaultText ? defaultText : "";
  } else if (value->kind == S_Value::kInt) {
    m_lastText = std::to_string(value->number);
  } else {
    m_lastText = value->text;
  }
  return m_lastText.c_str();
}

// Unlike ReadString, this converts nothing: any kind but a list gives null. The list belongs to
// the store and is refilled by the next successful call, so callers must not release or keep it.
I_CUStringList* C_IniProfileStore::ReadStringList(const char* section, const char* key, int, int) {
  const S_Value* value = Find(section, key);
  if (!value || value->kind != S_Value::kList) return nullptr;
  m_lastList.RemoveAll();
  for (const std::string& text : value->list) m_lastList.Add(text.c_str());
  return &m_lastList;
}

int C_IniProfileStore::ReadInt(const char* section, const char* key, int defaultValue) {
  const S_Value* value = Find(section, key);
  if (!value) return defaultValue;
  if (value->kind == S_Value::kInt) return value->number;
  int number = defaultValue;
  // A text that is wholly a number also counts: "12" reads as 12, while "12a" gives the default.
  if (value->kind == S_Value::kString && ParseInt(value->text, &number)) return number;
  return defaultValue;
}

int C_IniProfileStore::WriteString(const char* section, const char* key, const char* text, int, int, int) {
  S_Value value;
  value.kind = S_Value::kString;
  value.text = text ? text : "";
  return Store(section, key, std::move(value));
}

// A null list is stored as an empty one and a null item as "", so the key exists afterwards either
// way.
int C_IniProfileStore::WriteStringList(const char* section, const char* key, I_CUStringList* list, int, int, int) {
  S_Value value;
  value.kind = S_Value::kList;
  if (list) {
    for (int i = 0; i < list->GetCount(); ++i) {
      const char* text = list->GetAt(i);
      value.list.emplace_back(text ? text : "");
    }
  }
  return Store(section, key, std::move(value));
}

int C_IniProfileStore::WriteInt(const char* section, const char* key, int number, int) {
  S_Value value;
  value.kind = S_Value::kInt;
  value.number = number;
  return Store(section, key, std::move(value));
}

// Integers are written bare, texts in quotes and lists in braces, for example a=5, b="x" and
// c={"x", "y"}. The first character of a value thus tells LoadText its kind. Escaped line breaks
// keep each key on one line.
std::string C_IniProfileStore::Text() const {
  std::string out = "; tonalis project information\n";
  for (const S_Section& s : m_sections) {
    out += "\n[" + s.name + "]\n";
    for (const S_Key& k : s.keys) {
      out += k.name + "=";
      switch (k.value.kind) {
        case S_Value::kInt: out += std::to_string(k.value.number); break;
        case S_Value::kString: AppendQuoted(out, k.value.text); break;
        case S_Value::kList:
          out += '{';
          for (size_t i = 0; i < k.value.list.size(); ++i) {
            if (i > 0) out += ", ";
            AppendQuoted(out, k.value.list[i]);
          }
          out += '}';
          break;
      }
      out += '\n';
    }
  }
  return out;
}

// Everything is parsed into a separate store first, so an error on any line leaves the current
// contents untouched. The error names the line, counted from 1.
bool C_IniProfileStore::LoadText(const std::string& text, std::string* error) {
  C_IniProfileStore parsed;
  std::string_view rest(text);
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first line.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  const char* section = nullptr;
  std::string sectionName;
  std::string reason;
  for (size_t lineNo = 1; !rest.empty(); ++lineNo) {
    const size_t end = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, end));
    // The last line may lack its newline; end is then npos and the rest is consumed whole.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    auto fail = [&](const std::string& why) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // This also stops a lone "[", so the line has at least two characters when the brackets are
      // cut off below.
      if (line.back() != ']') return fail("a section header must end in ']'");
      sectionName = std::string(Trim(line.substr(1, line.size() - 2)));
      if (!ValidName(sectionName.c_str(), true)) return fail("not a valid section name");
      // Taken again after each header, because assigning to sectionName may move its buffer.
      section = sectionName.c_str();
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected key=value");
    if (!section) return fail("a key before the first section");
    const std::string key(Trim(line.substr(0, eq)));
    if (!ValidName(key.c_str(), false)) return fail("not a valid key");
    // A section header may appear again and its keys join the earlier ones, but a key repeated in
    // either part is refused, also when only its case differs.
    if (parsed.Find(section, key.c_str())) return fail("key '" + key + "' given twice in [" + sectionName + "]");
    std::string_view v = Trim(line.substr(eq + 1));
    S_Value value;
    if (!v.empty() && v.front() == '"') {
      value.kind = S_Value::kString;
      if (!ParseQuoted(v, &value.text, &reason)) return fail(reason);
      if (!Trim(v).empty()) return fail("text after the closing quote");
    } else if (!v.empty() && v.front() == '{') {
      value.kind = S_Value::kList;
      v.remove_prefix(1);
      v = Trim(v);
      if (!v.empty() && v.front() == '}') {
        v.remove_prefix(1);
      } else {
        for (;;) {
          std::string item;
          if (!ParseQuoted(v, &item, &reason)) return fail(reason);
          value.list.push_back(std::move(item));
          v = Trim(v);
          if (v.empty()) return fail("a list is not closed");
          const char sep = v.front();
          v.remove_prefix(1);
          // After a comma the loop expects another quoted text, so {"a",} fails in ParseQuoted at
          // the brace.
          v = Trim(v);
          if (sep == '}') break;
          if (sep != ',') return fail("list items are separated by ','");
        }
      }
      if (!Trim(v).empty()) return fail("text after the closing '}'");
    } else {
      value.kind = S_Value::kInt;
      // An empty value, as in "key=", ends up here and is refused; an empty text has to be written
      // as "".
      if (!ParseInt(v, &value.number)) return fail("not a 32-bit integer, a quoted text or a list");
    }
    // Sections come into being with their first key, so a header without keys leaves nothing
    // behind.
    parsed.Store(section, key.c_str(), std::move(value));
  }
  m_sections = std::move(parsed.m_sections);
  return true;
}

bool C_IniProfileStore::LoadFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // A FIFO under the name is refused, never waited on.
  struct stat info{};
  const int fd = tn::OpenInputFile(path.c_str(), &info);
  if (fd < 0) return fail(errno == EINVAL || errno == EISDIR ? "not a regular file" : std::strerror(errno));
  if (static_cast<unsigned long long>(info.st_size) > kMaxFileSize) {
    close(fd);
    return fail("larger than " + std::to_string(kMaxFileSize >> 20) + " MiB");
  }
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int saved = errno;
      close(fd);
      return fail(std::strerror(saved));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(done);
  return LoadText(text, error);
}

bool C_IniProfileStore::SaveFile(const std::string& path, std::string* error) const {
  const std::string text = Text();
  tn::C_SiblingFile file;
  if (!file.Create(path)) {
    if (error) *error = std::string("cannot create: ") + std::strerror(errno);
    return false;
  }
  // Commit is reached only when the whole text was accepted by fwrite.
  if (std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size() || !file.Commit()) {
    if (error) *error = "cannot be written";
    return false;
  }
  return true;
}

}  // namespace host
