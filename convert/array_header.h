#pragma once
// Array header files: the bytes of a binary once more as a C array that a
// firmware build can include.
#include <cstddef>
#include <string>
#include <vector>

// Far above any chip binary: the limit only keeps a runaway file out of
// memory when a binary is read to become a header.
constexpr size_t kMaxArrayHeaderSourceBytes = size_t{1} << 30;

// The array header of a chip binary: "<binary path>.h".
std::string ArrayHeaderPathForBinary(const char* binaryPath);
// Writes ArrayHeaderPathForBinary with the array g_aby<file name with '.'
// as '_'>. Returns true when the header was written whole.
bool WriteArrayHeaderForBinary(const char* binaryPath);
// Writes the bytes to the binary path and their array header beside it;
// both are written whole before either replaces what was there. True when
// both were written.
bool WriteBinaryWithArrayHeader(const char* binaryPath, const std::vector<unsigned char>& bytes);

// Writes "<folder><file title with '.' as '_'>.h" for a melody or XMF file,
// with the array g_aby<that title>. False, nothing written, for a file that
// would be its own header ("song.h").
bool WriteArrayHeaderForFile(const char* path);
// The path WriteArrayHeaderForFile writes for the file (empty for none).
std::string ArrayHeaderPathForFile(const char* path);

// The text of an array header for the given bytes and array name; lines end
// in CR LF.
std::string FormatArrayHeader(const std::string& arrayName, const unsigned char* bytes, size_t count);
