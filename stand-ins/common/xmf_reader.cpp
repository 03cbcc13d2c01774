#include "stand-ins/common/xmf_reader.h"

#include <cstring>

#include "convert/xmf_resource_format.h"

namespace standin {
namespace {

// A cursor over [pos, end) that fails for good once anything is short.
class C_Cursor {
 public:
  C_Cursor(const uint8_t* bytes, size_t end) : m_bytes(bytes), m_end(end) {}
  // A quantity of at most 4 bytes.
  bool Quantity(uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (m_pos >= m_end) return Fail();
      const uint8_t b = m_bytes[m_pos++];
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) {
        *value = v;
        return true;
      }
    }
    return Fail();
  }
  bool Expect(const void* bytes, size_t n) {
    if (n > m_end - m_pos || std::memcmp(m_bytes + m_pos, bytes, n) != 0) return Fail();
    m_pos += n;
    return true;
  }
  const uint8_t* Take(size_t n) {
    if (n > m_end - m_pos) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = m_bytes + m_pos;
    m_pos += n;
    return p;
  }
  bool Seek(size_t pos) {
    if (pos > m_end) return Fail();
    m_pos = pos;
    return true;
  }
  // Narrows the end (never widens it).
  bool Limit(size_t end) {
    if (end > m_end || end < m_pos) return Fail();
    m_end = end;
    return true;
  }
  size_t Pos() const { return m_pos; }
  size_t End() const { return m_end; }

 private:
  bool Fail() {
    m_pos = m_end;
    return false;
  }
  const uint8_t* m_bytes;
  size_t m_end;
  size_t m_pos = 0;
};

int KindOfIdentifier(const uint8_t* id) {
  for (int i = 0; i < kXmfResourceFormatIdCount; ++i) {
    if (std::memcmp(id, kXmfResourceFormatIds[i], kXmfResourceFormatIdSize) == 0) return i + 1;
  }
  if (std::memcmp(id, kSmfWithDlsFormatId, kXmfResourceFormatIdSize) == 0) return 7;
  return 0;
}

// The extra field: 00, or a flag byte and two bytes for each value it names.
bool ParseExtra(const uint8_t* field, size_t size, S_XmfNode* node) {
  if (size == 1) return field[0] == 0x00;
  const uint8_t first = field[0];
  if ((first & 0xC0) != 0x80) return false;
  const bool has1 = first & 0x10;
  const bool has2 = first & 0x20;
  if (size != 1 + 2 * (size_t{has1} + size_t{has2}) || (!has1 && !has2)) return false;
  size_t at = 1;
  if (has1) {
    node->value1 = static_cast<uint16_t>((first & 0x3) << 14 | (field[at] & 0x7F) << 7 | (field[at + 1] & 0x7F));
    at += 2;
  }
  if (has2) {
    node->value2 = static_cast<uint16_t>(((first >> 2) & 0x3) << 14 | (field[at] & 0x7F) << 7 | (field[at + 1] & 0x7F));
  }
  return true;
}

}  // namespace

bool ParseXmf(const uint8_t* bytes, size_t length, S_XmfNode* node) {
  if (!bytes || !node) return false;
  *node = S_XmfNode{};
  C_Cursor in(bytes, length);
  uint32_t fileLength = 0;
  if (!in.Expect("XMF_1.00", 8) || !in.Quantity(&fileLength) || !in.Limit(fileLength)) return false;
  // The metadata types table: its length counts from its first byte. The
  // writer defines no types, so the table holds just its entry count, 0.
  const size_t tableAt = in.Pos();
  uint32_t tableLength = 0;
  uint32_t types = 0;
  if (!in.Quantity(&tableLength) || !in.Quantity(&types) || types != 0 || in.Pos() != tableAt + tableLength)
    return false;
  uint32_t treeStart = 0;
  uint32_t treeEnd = 0;
  if (!in.Quantity(&treeStart) || !in.Quantity(&treeEnd) || treeEnd > fileLength || treeStart < in.Pos() ||
      !in.Seek(treeStart) || !in.Limit(treeEnd))
    return false;

  const size_t nodeAt = in.Pos();
  uint32_t nodeLength = 0;
  uint32_t items = 0;
  uint32_t headerLength = 0;
  uint32_t metadataLength = 0;
  // The one node is the whole tree: a node that ends early would pass a cut
  // content on as whole.
  if (!in.Quantity(&nodeLength) || nodeAt + nodeLength != treeEnd || !in.Quantity(&items) || items != 0 ||
      !in.Quantity(&headerLength) || !in.Quantity(&metadataLength))
    return false;
  const size_t metadataEnd = in.Pos() + metadataLength;
  uint32_t contentsLength = 0;
  const uint8_t item[] = {0x00, 0x03, 0x00};
  const uint8_t format[] = {0x06, 0x03};
  if (!in.Expect(item, sizeof item) || !in.Quantity(&contentsLength) ||
      contentsLength < sizeof format + kXmfResourceFormatIdSize + 1 || !in.Expect(format, sizeof format))
    return false;
  const uint8_t* id = in.Take(kXmfResourceFormatIdSize);
  const size_t extraSize = contentsLength - sizeof format - kXmfResourceFormatIdSize;
  const uint8_t* extra = id ? in.Take(extraSize) : nullptr;
  if (!extra || in.Pos() != metadataEnd || !ParseExtra(extra, extraSize, node)) return false;
  // No unpackers; the node header ends there, before the in-line reference.
  const uint8_t unpackers = 0x01;
  const uint8_t inLine = 0x01;
  if (!in.Expect(&unpackers, 1) || in.Pos() != nodeAt + headerLength || !in.Expect(&inLine, 1)) return false;
  node->kind = KindOfIdentifier(id);
  if (node->kind == 0) return false;
  node->content = bytes + in.Pos();
  node->length = in.End() - in.Pos();
  return true;
}

}  // namespace standin
