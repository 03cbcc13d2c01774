#pragma once
// The harness the file fuzzers share: a temporary folder that holds the
// input under each extension in turn, and the ways a file that opens is
// saved again and reopened.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "platform/temp_file.h"

namespace fuzz_util {

// A temporary folder for one fuzzer's files; removed at exit with the
// files of the given names (the folder is empty when path is).
class C_FuzzFolder {
 public:
  C_FuzzFolder(const char* prefix, std::vector<std::string> names) : m_names(std::move(names)) {
    tn::CreateTempDirectory(prefix, &path);
  }
  ~C_FuzzFolder() {
    for (const std::string& name : m_names) unlink(File(name).c_str());
    rmdir(path.c_str());
  }
  C_FuzzFolder(const C_FuzzFolder&) = delete;
  C_FuzzFolder& operator=(const C_FuzzFolder&) = delete;

  std::string File(const std::string& name) const { return path + "/" + name; }

  std::string path;

 private:
  std::vector<std::string> m_names;
};

// The names an input takes under each extension ("in.EXT"), and "out".
template <size_t N>
std::vector<std::string> InputAndOutputNames(const char* const (&extensions)[N]) {
  std::vector<std::string> names;
  for (const char* ext : extensions) names.push_back(std::string("in") + ext);
  names.push_back("out");
  return names;
}

inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

// Moves the input (at "in" + the first extension) through "in" + each
// extension in turn, the bytes not written again, and calls visit(index,
// path) at each; stops where a move fails. The input's last path, for the
// caller to remove.
template <size_t N, class F>
std::string UnderEachExtension(const C_FuzzFolder& folder, const char* const (&extensions)[N], F visit) {
  std::string in = folder.File(std::string("in") + extensions[0]);
  for (size_t e = 0; e < N; ++e) {
    if (e > 0) {
      const std::string next = folder.File(std::string("in") + extensions[e]);
      if (rename(in.c_str(), next.c_str()) != 0) break;
      in = next;
    }
    visit(e, in);
  }
  return in;
}

// Saves a small sound again as its type and reopens it both ways.
inline void SaveAndReopen(C_WavFile* file, const std::string& out) {
  // Saving takes as long as the sound is big; small sounds keep the pace.
  I_WavInfo* info = file->GetWavInfo();
  if (!info || info->GetDataLength() > (1u << 13)) return;
  if (file->SaveAs(file->GetFileType(), out.c_str())) {
    C_WavFileFormat format;
    for (int argument = 0; argument < 2; ++argument) {
      if (C_WavFile* again = format.OpenFile(out.c_str(), 1, argument)) again->Release();
    }
  }
  unlink(out.c_str());
}

// Detects the input and opens it through the registry, loading both the
// preview and the stored source samples; the first file that opens is
// saved again. True when one was saved.
inline bool OpenThroughTheRegistry(const std::string& in, const std::string& out) {
  C_WavFileFormat format;
  bool saved = false;
  format.DetectFileType(in.c_str());
  for (int argument = 0; argument < 2; ++argument) {
    C_WavFile* file = format.OpenFile(in.c_str(), 1, argument);
    if (!file) continue;
    if (!saved) {
      SaveAndReopen(file, out);
      saved = true;
    }
    file->Release();
  }
  return saved;
}

// Opens the input with the class of the extension's type, both ways; what
// loads its stored source samples is saved again, unless *saved says one
// already was (null: every time).
inline void OpenWithTheClassOf(const char* extension, const std::string& in, const std::string& out, bool* saved) {
  const S_WavFileFormatRow* row = FindWavFileFormatRow(GetResTypeFromExt(extension));
  if (!row) return;
  for (int argument = 0; argument < 2; ++argument) {
    std::unique_ptr<C_WavFile> file(row->create());
    if (file && file->OpenAndLoad(in.c_str(), argument) && argument == 1 && !(saved && *saved)) {
      SaveAndReopen(file.get(), out);
      if (saved) *saved = true;
    }
  }
}

}  // namespace fuzz_util
