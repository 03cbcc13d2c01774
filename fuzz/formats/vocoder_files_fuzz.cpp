// Opens arbitrary bytes as each vocoder file (CLP, TRX, ZUK, KLP, SBD,
// ORN): through detection and creation, and under each extension through
// its class, loading both the preview and the stored source samples.
// Whatever opens is saved again as its type (its events and silent
// stretches come from the bytes) and reopened: the CLP types code with the
// built-in vocoder; the library types find no codec library beside this
// program and must fail cleanly. The same bytes also go through the codec
// stand-ins' frame decoders.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/formats/fuzz_util.h"
#include "platform/message_sink.h"
#include "stand-ins/codec_common/block_adpcm.h"
#include "stand-ins/codec_common/framed_adpcm.h"

namespace {

const char* const kExtensions[] = {".CP1", ".CP2", ".CP3", ".TRX", ".ZUC", ".KLP", ".SBD", ".ORN"};

void DecodeFrames(const uint8_t* data, size_t size) {
  std::vector<int16_t> out;
  for (int bits = standin::kMinCodeBits; bits <= standin::kMaxCodeBits; ++bits) {
    standin::DecodeFramed(data, size, {160, bits, 4, 16}, &out);
  }
  int16_t frame[1024];
  for (size_t pos = 0; pos < size;) {
    const size_t used = standin::DecodeStandaloneFrame(data + pos, size - pos, 128, frame);
    if (used == 0) break;
    pos += used;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_util::C_FuzzFolder folder("vocoderfuzz", fuzz_util::InputAndOutputNames(kExtensions));
  // The missing libraries' boxes would fill the log.
  static const bool quiet = (tn::SetMessageSink([](void*, const char*, const char*, unsigned) { return 1; }, nullptr),
                             true);
  (void)quiet;
  if (folder.path.empty()) return 0;
  DecodeFrames(data, size);
  const std::string out = folder.File("out");
  const std::string first = folder.File(std::string("in") + kExtensions[0]);
  if (!fuzz_util::WriteInput(first, data, size)) return 0;
  fuzz_util::OpenThroughTheRegistry(first, out);
  // Each class on its own under its extension; each that loads is saved.
  const std::string in = fuzz_util::UnderEachExtension(folder, kExtensions, [&](size_t e, const std::string& path) {
    fuzz_util::OpenWithTheClassOf(kExtensions[e], path, out, nullptr);
  });
  unlink(in.c_str());
  return 0;
}
