#pragma once
// Reading a file whole within a size limit, and writing one whole or not at
// all (a failed write leaves what was at the path).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class E_WholeRead { kOk, kCannotOpen, kTooLarge, kNoMemory, kReadError };

// Regular files only; a file above limit bytes is refused before anything
// is allocated.
E_WholeRead ReadWholeFile(const char* path, size_t limit, std::vector<uint8_t>* bytes);

bool WriteWholeFile(const char* path, const uint8_t* bytes, size_t count);
inline bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

// The size of a regular file, -1 when there is none at the path.
int64_t RegularFileSize(const char* path);
