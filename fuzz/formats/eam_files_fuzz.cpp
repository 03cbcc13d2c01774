// Opens arbitrary bytes as each file of the EAM family (EAM, PAM, AD4,
// SAM): through detection and creation, and under each extension through
// its class, loading both the preview and the stored source samples.
// Whatever opens is saved again as its type (its events and silent
// stretches come from the bytes) and reopened.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/wav_file_format.h"
#include "fuzz/formats/fuzz_util.h"

namespace {

const char* const kExtensions[] = {".EAM", ".PAM", ".AD4", ".SAM"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_util::C_FuzzFolder folder("eamfuzz", fuzz_util::InputAndOutputNames(kExtensions));
  if (folder.path.empty()) return 0;
  const std::string out = folder.File("out");
  const std::string first = folder.File(std::string("in") + kExtensions[0]);
  if (!fuzz_util::WriteInput(first, data, size)) return 0;
  C_WavFileFormat format;
  format.DetectFileType(first.c_str());
  bool saved = false;
  // Each class on its own under its extension.
  const std::string in = fuzz_util::UnderEachExtension(folder, kExtensions, [&](size_t e, const std::string& path) {
    fuzz_util::OpenWithTheClassOf(kExtensions[e], path, out, &saved);
  });
  unlink(in.c_str());
  return 0;
}
