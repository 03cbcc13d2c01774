// Opens arbitrary bytes as each of the source PCM, early speech, APM and AP6
// files: through detection and creation under each extension, and through
// each class directly, loading both the decoded and the stored samples.
// Whatever opens is saved again and reopened.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "formats/apm_6bit_file.h"
#include "formats/apm_file.h"
#include "formats/kam_file.h"
#include "formats/kmd_file.h"
#include "formats/q710_kmd_file.h"
#include "formats/src_file.h"
#include "formats/wav_file_format.h"
#include "platform/temp_file.h"

namespace {

const char* const kExtensions[] = {".SRC", ".KAM", ".KMD", ".KM5", ".APM", ".AP6"};
constexpr size_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

struct S_Folder {
  std::string path;
  S_Folder() { tn::CreateTempDirectory("speechfuzz", &path); }
  ~S_Folder() {
    for (const char* ext : kExtensions) unlink(File(std::string("in") + ext).c_str());
    unlink(File("out").c_str());
    rmdir(path.c_str());
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

C_WavFile* MakeClass(int index) {
  switch (index) {
    case 0: return new C_SrcFile;
    case 1: return new C_KamFile;
    case 2: return new C_KmdFile;
    case 3: return new C_Q710KmdFile;
    case 4: return new C_ApmFile;
    default: return new C_Apm6BitFile;
  }
}

void SaveAndReopen(C_WavFile* file, const std::string& out) {
  const int type = file->GetFileType();
  if (file->SaveAs(type, out.c_str())) {
    C_WavFileFormat format;
    C_WavFile* again = format.OpenFile(out.c_str(), 1, 0);
    if (again) again->Release();
  }
  unlink(out.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static S_Folder folder;
  if (folder.path.empty()) return 0;
  const std::string out = folder.File("out");
  std::string in = folder.File(std::string("in") + kExtensions[0]);
  if (!WriteInput(in, data, size)) return 0;
  C_WavFileFormat format;
  for (size_t e = 0; e < kExtensionCount; ++e) {
    // The same bytes under each extension (moved, not written again).
    if (e > 0) {
      const std::string next = folder.File(std::string("in") + kExtensions[e]);
      if (rename(in.c_str(), next.c_str()) != 0) break;
      in = next;
    }
    format.DetectFileType(in.c_str());
    if (C_WavFile* header = format.OpenFileHeader(in.c_str())) header->Release();
    for (int argument = 0; argument < 2; ++argument) {
      C_WavFile* file = format.OpenFile(in.c_str(), 1, argument);
      if (!file) continue;
      // Saving takes as long as the sound is big; the fuzzer keeps its pace
      // by saving small sounds, once per input.
      if (e == 0 && file->GetWavInfo() && file->GetWavInfo()->GetDataLength() < (1u << 14)) {
        SaveAndReopen(file, out);
      }
      file->Release();
    }
  }
  // Each class on its own, whatever the registry's order would pick.
  for (size_t index = 0; index < kExtensionCount; ++index) {
    for (int argument = 0; argument < 2; ++argument) {
      std::unique_ptr<C_WavFile> file(MakeClass(static_cast<int>(index)));
      file->OpenAndLoad(in.c_str(), argument);
    }
  }
  unlink(in.c_str());
  return 0;
}
