#pragma once
// The frame data of a speech container file (".MPM", ".MDM", ".EAM", the
// vocoder formats, ...), found the way a reader of the chip image finds it:
// through the "MFRM" chunk that the header's field at byte 28 names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tn_test {

inline uint32_t LeU32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Empty when the chunk or the data it names is not inside the file.
inline std::vector<uint8_t> ContainerFrameData(const std::vector<uint8_t>& file) {
  if (file.size() < 62) return {};
  const uint32_t chunk = LeU32(file, 28);
  if (uint64_t{chunk} + 14 > file.size() || std::memcmp(file.data() + chunk, "MFRM", 4) != 0) return {};
  const uint32_t offset = LeU32(file, chunk + 6), length = LeU32(file, chunk + 10);
  if (uint64_t{offset} + length > file.size()) return {};
  return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length);
}

}  // namespace tn_test
