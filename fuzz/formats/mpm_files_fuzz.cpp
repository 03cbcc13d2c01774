// Opens arbitrary bytes as each file of the MPM container family (MPM, the
// PCM packers, the MDM family, the Q720 formats): through detection and
// creation, and under each extension through its class, loading both the
// preview and the stored source samples. Whatever opens is saved
// again as its type (its events and silent stretches come from the bytes)
// and reopened.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/formats/fuzz_util.h"

namespace {

const char* const kExtensions[] = {".MPM", ".PC8", ".S08", ".P16", ".S16", ".LP8", ".P10",
                                   ".MDM", ".MD5", ".MD6", ".SMM", ".20M", ".20P"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_util::C_FuzzFolder folder("mpmfuzz", fuzz_util::InputAndOutputNames(kExtensions));
  if (folder.path.empty()) return 0;
  const std::string out = folder.File("out");
  const std::string first = folder.File(std::string("in") + kExtensions[0]);
  if (!fuzz_util::WriteInput(first, data, size)) return 0;
  bool saved = fuzz_util::OpenThroughTheRegistry(first, out);
  // Each class on its own under its extension, whatever the registry's
  // order would pick (the resource converter opens ".20P" files this way).
  const std::string in = fuzz_util::UnderEachExtension(folder, kExtensions, [&](size_t e, const std::string& path) {
    fuzz_util::OpenWithTheClassOf(kExtensions[e], path, out, &saved);
  });
  unlink(in.c_str());
  return 0;
}
