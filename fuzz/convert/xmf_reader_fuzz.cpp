// Reads arbitrary bytes as an XMF file of the XMF writer and its content as
// the melody formats inside it (IMF, CMF, the bundles, the lyrics container,
// MIDI with DLS); and as each of those formats directly. Whatever node or
// melody is read must be written again and read back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "convert/melody_tool.h"
#include "convert/xmf_resource_format.h"
#include "convert/xmf_writer.h"
#include "stand-ins/common/melody_formats.h"
#include "stand-ins/common/xmf_reader.h"

namespace {

void ReadContent(int kind, const uint8_t* bytes, size_t length) {
  standin::S_Melody melody;
  if (standin::MelodyOfContent(kind, bytes, length, &melody)) {
    // A melody that was read is written again and reads back the same.
    const std::vector<uint8_t> again = standin::FormatImf(melody);
    standin::S_Melody back;
    if (standin::ParseImf(again.data(), again.size(), &back) != again.size() ||
        back.events.size() != melody.events.size() || back.metaData != melody.metaData ||
        back.clips.size() != melody.clips.size())
      std::abort();
  }
  std::vector<uint8_t> smf, dls;
  standin::ParseSmfWithDls(bytes, length, &smf, &dls);
  IsLyricContainer(bytes, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  standin::S_XmfNode node;
  if (standin::ParseXmf(data, size, &node)) {
    if (node.content < data || node.content + node.length > data + size) std::abort();
    ReadContent(node.kind, node.content, node.length);
    if (node.kind >= 1 && node.kind <= kXmfResourceFormatIdCount) {
      const std::vector<uint8_t> again =
          FormatXMF(kXmfResourceFormatIds[node.kind - 1], node.value1, node.value2, node.content, node.length);
      standin::S_XmfNode back;
      if (!standin::ParseXmf(again.data(), again.size(), &back) || back.kind != node.kind ||
          back.value1 != node.value1 || back.value2 != node.value2 || back.length != node.length)
        std::abort();
    }
  }
  for (int kind = 1; kind <= 7; ++kind) ReadContent(kind, data, size);
  return 0;
}
