// Opens arbitrary bytes as each of the source PCM, early speech, APM and AP6
// files: through detection and creation under each extension, and through
// each class directly, loading both the decoded and the stored samples.
// Whatever opens is saved again and reopened.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/apm_6bit_file.h"
#include "formats/apm_file.h"
#include "formats/kam_file.h"
#include "formats/kmd_file.h"
#include "formats/q710_kmd_file.h"
#include "formats/src_file.h"
#include "formats/wav_file_format.h"
#include "fuzz/formats/fuzz_util.h"

namespace {

const char* const kExtensions[] = {".SRC", ".KAM", ".KMD", ".KM5", ".APM", ".AP6"};
constexpr size_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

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

// Saved again as its type and reopened with its decoded samples.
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
  static fuzz_util::C_FuzzFolder folder("speechfuzz", fuzz_util::InputAndOutputNames(kExtensions));
  if (folder.path.empty()) return 0;
  const std::string out = folder.File("out");
  if (!fuzz_util::WriteInput(folder.File(std::string("in") + kExtensions[0]), data, size)) return 0;
  C_WavFileFormat format;
  // The same bytes under each extension.
  const std::string in = fuzz_util::UnderEachExtension(folder, kExtensions, [&](size_t e, const std::string& path) {
    format.DetectFileType(path.c_str());
    if (C_WavFile* header = format.OpenFileHeader(path.c_str())) header->Release();
    for (int argument = 0; argument < 2; ++argument) {
      C_WavFile* file = format.OpenFile(path.c_str(), 1, argument);
      if (!file) continue;
      // Saving takes as long as the sound is big; the fuzzer keeps its pace
      // by saving small sounds, once per input.
      if (e == 0 && file->GetWavInfo() && file->GetWavInfo()->GetDataLength() < (1u << 14)) {
        SaveAndReopen(file, out);
      }
      file->Release();
    }
  });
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
