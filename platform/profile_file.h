#pragma once
// Reading a value from a profile file (an INI-style text of "[section]"
// headers and "key=value" lines), the way the Windows profile-string service
// reads one:
// - lines may end in "\r\n" or "\n"; a UTF-8 byte-order mark at the start is
//   skipped; lines that begin with ';' and lines without '=' are ignored;
// - section names (between '[' and the first ']') and keys (before the first
//   '=') are trimmed of spaces and tabs and compared without case: ASCII
//   letters fold, bytes of 0x80 and above compare as they are;
// - only the first section of a name is searched, and in it the first key of
//   that name counts;
// - the value is the rest of the line trimmed of spaces and tabs; one pair of
//   matching quotes (' or ") around it is removed.
#include <cstddef>
#include <string>

namespace tn {

// The value of the key in the section of the profile text; false when the
// section or key is not there.
bool FindProfileValue(const char* text, size_t size, const char* section, const char* key, std::string* value);

// Copies the value (or, when the file, section or key is missing, the
// default) into the buffer, cut to size - 1 bytes and zero-terminated, and
// returns the number of bytes copied. A file larger than kMaxProfileFileSize
// is not read. Nothing is copied into a buffer of size 0.
constexpr size_t kMaxProfileFileSize = 4u << 20;
size_t ReadProfileString(const char* path, const char* section, const char* key, const char* defaultValue, char* buffer,
                         size_t size);

}  // namespace tn
