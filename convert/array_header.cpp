#include "convert/array_header.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/cu_path.h"

namespace {

bool ReadWhole(const char* path, std::vector<unsigned char>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The header is written beside its target under a working name and renamed
// into place, so a failed write never leaves half a header.
bool WriteHeader(const C_CUString& headerPath, const C_CUString& arrayName, const char* sourcePath) {
  std::vector<unsigned char> bytes;
  if (!ReadWhole(sourcePath, &bytes)) return false;
  const std::string text = FormatArrayHeader(arrayName, bytes.data(), bytes.size());
  const std::string working = headerPath + ".part";
  {
    std::ofstream out(working, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::remove(working.c_str());
      return false;
    }
  }
  if (std::rename(working.c_str(), headerPath.c_str()) != 0) {
    std::remove(working.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string FormatArrayHeader(const std::string& arrayName, const unsigned char* bytes, size_t count) {
  std::string text = "const unsigned char g_aby" + arrayName + "[] = \r\n{\r\n";
  text.reserve(text.size() + count * 6 + 16);
  char item[16];
  for (size_t i = 0; i < count; ++i) {
    const char* format = i == 0 ? "0x%02X" : (i % 8 == 0 ? ",\r\n0x%02X" : ", 0x%02X");
    std::snprintf(item, sizeof item, format, bytes[i]);
    text += item;
  }
  text += "\r\n};\r\n";
  return text;
}

bool WriteArrayHeaderForBinary(const char* binaryPath) {
  if (!binaryPath || !*binaryPath) return false;
  C_CUPath path(binaryPath);
  C_CUString name = path.GetFileName();
  name.Replace('.', '_');
  return WriteHeader(C_CUString(binaryPath) + ".h", name, binaryPath);
}

namespace {

// A file's array name (its title with dots as "_") and the header beside it.
C_CUString FileArrayName(const C_CUPath& path) {
  C_CUString title = path.GetFileTitle();
  title.Replace('.', '_');
  return title;
}

}  // namespace

bool WriteArrayHeaderForFile(const char* filePath) {
  const std::string headerPath = ArrayHeaderPathForFile(filePath);
  // "song.h" would be its own header: the header would replace the file.
  if (headerPath.empty() || headerPath == filePath) return false;
  return WriteHeader(headerPath.c_str(), FileArrayName(C_CUPath(filePath)), filePath);
}

std::string ArrayHeaderPathForFile(const char* filePath) {
  if (!filePath || !*filePath) return {};
  C_CUPath path(filePath);
  return path.GetDriveDir() + FileArrayName(path) + ".h";
}
