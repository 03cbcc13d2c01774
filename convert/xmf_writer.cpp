#include "convert/xmf_writer.h"

#include <cstring>

#include "convert/array_header.h"
#include "convert/melody_tool.h"
#include "convert/whole_file.h"
#include "convert/xmf_resource_format.h"

namespace {

// Fixed bytes of the node around the identifier, the extra field and the
// content: length quantity aside, 30 of them.
constexpr uint32_t kNodeFixedBytes = 30;
// "XMF_1.00", the metadata types table and the tree start offset.
constexpr uint32_t kFileFixedBytes = 11;

void PutQuantity(std::vector<uint8_t>* out, uint32_t value) {
  const int size = XmfQuantitySize(value);
  for (int i = size - 1; i >= 0; --i) {
    uint8_t b = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
    if (i > 0) b |= 0x80;
    out->push_back(b);
  }
}

// A length that counts its own quantity: the smallest total whose quantity
// size no longer changes.
uint32_t SelfCountingLength(uint64_t rest, uint32_t perQuantityByte, int* size) {
  int n = 1;
  for (;;) {
    const uint64_t total = rest + static_cast<uint64_t>(perQuantityByte) * n;
    const int needed = XmfQuantitySize(total > kXmfMaxFileLength ? kXmfMaxFileLength : static_cast<uint32_t>(total));
    if (needed == n || total > kXmfMaxFileLength) {
      *size = n;
      return total > kXmfMaxFileLength ? kXmfMaxFileLength + 1u : static_cast<uint32_t>(total);
    }
    n = needed;
  }
}

}  // namespace

int XmfQuantitySize(uint32_t value) {
  if (value < (1u << 7)) return 1;
  if (value < (1u << 14)) return 2;
  if (value < (1u << 21)) return 3;
  return 4;
}

std::vector<uint8_t> XmfExtraField(uint16_t value1, uint16_t value2) {
  if (value1 == 0 && value2 == 0) return {0x00};
  uint8_t first = 0x80;
  if (value1 != 0) first |= 0x10 | ((value1 >> 14) & 0x3);
  if (value2 != 0) first |= 0x20 | (((value2 >> 14) & 0x3) << 2);
  std::vector<uint8_t> field{first};
  for (const uint16_t v : {value1, value2}) {
    if (v == 0) continue;
    field.push_back(static_cast<uint8_t>(0x80 | ((v >> 7) & 0x7F)));
    field.push_back(static_cast<uint8_t>(v & 0x7F));
  }
  return field;
}

std::vector<uint8_t> FormatXMF(const char* identifier, uint16_t value1, uint16_t value2, const uint8_t* content,
                               size_t length) {
  const std::vector<uint8_t> extra = XmfExtraField(value1, value2);
  const uint32_t e = static_cast<uint32_t>(extra.size());
  if (length > kXmfMaxFileLength) return {};
  int m = 0;
  const uint32_t nodeLength = SelfCountingLength(uint64_t{length} + kNodeFixedBytes + e, 1, &m);
  int n = 0;
  const uint32_t fileLength =
      nodeLength > kXmfMaxFileLength ? kXmfMaxFileLength + 1u
                                     : SelfCountingLength(uint64_t{nodeLength} + kFileFixedBytes, 2, &n);
  if (fileLength > kXmfMaxFileLength) return {};

  std::vector<uint8_t> out;
  out.reserve(fileLength);
  const char* magic = "XMF_1.00";
  out.insert(out.end(), magic, magic + 8);
  PutQuantity(&out, fileLength);
  out.push_back(0x02);  // metadata types table: its length, no entries
  out.push_back(0x00);
  out.push_back(static_cast<uint8_t>(2 * n + kFileFixedBytes));  // tree start
  PutQuantity(&out, fileLength);                                 // tree end
  PutQuantity(&out, nodeLength);
  out.push_back(0x00);  // no items: a leaf
  out.push_back(static_cast<uint8_t>(nodeLength - length - 1));
  out.push_back(static_cast<uint8_t>(e + 25));  // node metadata
  out.push_back(0x00);
  out.push_back(0x03);
  out.push_back(0x00);
  out.push_back(static_cast<uint8_t>(e + 21));  // contents: resource format
  out.push_back(0x06);
  out.push_back(0x03);
  out.insert(out.end(), identifier, identifier + kXmfResourceFormatIdSize);
  out.insert(out.end(), extra.begin(), extra.end());
  out.push_back(0x01);  // unpackers
  out.push_back(0x01);  // reference type: in-line
  if (length > 0) out.insert(out.end(), content, content + length);
  return out;
}

int XmfIdentifierForKind(int kind, const uint8_t* content, size_t length) {
  switch (kind) {
    case kXmfKindImf:
    case kXmfKindCmf:
    case kXmfKindMbn:
    case kXmfKindCbn:
    case kXmfKindSpeech:
      return kind;
    case kXmfKindImfWithLyric:
      return IsLyricContainer(content, length) ? 6 : 1;
    default:
      return 0;
  }
}

int WriteXMF(const char* inputPath, const char* xmfPath, int kind, uint16_t value1, uint16_t value2) {
  if (!inputPath || !xmfPath || !*xmfPath) return 0;
  // A kind without identifier writes nothing at all.
  if (XmfIdentifierForKind(kind, nullptr, 0) == 0) return 0;
  std::vector<uint8_t> input;
  if (ReadWholeFile(inputPath, kXmfMaxFileLength, &input) != E_WholeRead::kOk) return 0;
  const int id = XmfIdentifierForKind(kind, input.data(), input.size());
  const uint8_t* content = input.data();
  size_t length = input.size();
  if (kind == kXmfKindImfWithLyric && id != 6) {
    // Not a lyrics container: the melody after the container's 16-byte
    // head. Shorter input has no melody to carry.
    if (length <= kLyricHeadSize) return 0;
    content += kLyricHeadSize;
    length -= kLyricHeadSize;
  }
  const std::vector<uint8_t> xmf = FormatXMF(kXmfResourceFormatIds[id - 1], value1, value2, content, length);
  if (xmf.empty() || !WriteWholeFile(xmfPath, xmf)) return 0;
  // An XMF without its header is not what the firmware build needs.
  return WriteArrayHeaderForFile(xmfPath) ? 1 : 0;
}
