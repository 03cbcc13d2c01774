#pragma once
// Reading the XMF files of Tonalis's XMF writer: the file head, the one leaf
// node, its resource-format identifier, the optional values and the in-line
// content. Every quantity, offset and length is checked against the bytes.
#include <cstddef>
#include <cstdint>

namespace standin {

// The format converter's own identifier: a Standard MIDI file with its DLS
// instruments (kind 7). Tonalis never writes it.
inline constexpr char kSmfWithDlsFormatId[20] = "TNLS-XMF-SMF-DLSSET";

struct S_XmfNode {
  // 1 to 6 by Tonalis's identifiers, 7 for kSmfWithDlsFormatId.
  int kind = 0;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
  const uint8_t* content = nullptr;
  size_t length = 0;
};

// False when the bytes are not such a file.
bool ParseXmf(const uint8_t* bytes, size_t length, S_XmfNode* node);

}  // namespace standin
