#include "convert/array_header.h"

#include <cstdio>
#include <vector>

#include "convert/whole_file.h"
#include "foundation/cu_path.h"
#include "platform/sibling_file.h"

namespace {

// Opens the header's working file and writes the whole text into it.
bool PrepareHeader(tn::C_SiblingFile* out, const std::string& headerPath, const std::string& text) {
  return out->Create(headerPath) && std::fwrite(text.data(), 1, text.size(), out->Stream()) == text.size() &&
         out->Finish();
}

// The header goes to a new file beside its target that replaces it only
// when complete, so a failed write never leaves half a header.
bool WriteHeader(const C_CUString& headerPath, const C_CUString& arrayName, const char* sourcePath) {
  std::vector<unsigned char> bytes;
  if (ReadWholeFile(sourcePath, kMaxArrayHeaderSourceBytes, &bytes) != E_WholeRead::kOk) return false;
  tn::C_SiblingFile out;
  return PrepareHeader(&out, headerPath, FormatArrayHeader(arrayName, bytes.data(), bytes.size())) && out.Commit();
}

C_CUString BinaryArrayName(const char* binaryPath) {
  C_CUString name = C_CUPath(binaryPath).GetFileName();
  name.Replace('.', '_');
  return name;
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

std::string ArrayHeaderPathForBinary(const char* binaryPath) { return std::string(binaryPath ? binaryPath : "") + ".h"; }

bool WriteArrayHeaderForBinary(const char* binaryPath) {
  if (!binaryPath || !*binaryPath) return false;
  return WriteHeader(ArrayHeaderPathForBinary(binaryPath), BinaryArrayName(binaryPath), binaryPath);
}

bool WriteBinaryWithArrayHeader(const char* binaryPath, const std::vector<unsigned char>& bytes) {
  if (!binaryPath || !*binaryPath) return false;
  tn::C_SiblingFile binary, header;
  // Both are complete before either replaces anything.
  if (!binary.Create(binaryPath) ||
      (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), binary.Stream()) != bytes.size()) ||
      !binary.Finish())
    return false;
  if (!PrepareHeader(&header, ArrayHeaderPathForBinary(binaryPath),
                     FormatArrayHeader(BinaryArrayName(binaryPath), bytes.data(), bytes.size())))
    return false;
  return binary.Commit() && header.Commit();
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
