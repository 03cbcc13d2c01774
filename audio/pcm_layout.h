#pragma once
// How one block of interleaved samples is laid out, with the decode and
// encode rules of every container. The sample loops use it directly so that
// no virtual call is made per sample; every access is bounded by the bytes
// the block really holds, whatever a format claims.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct S_PcmLayout {
  uint8_t* block = nullptr;
  size_t blockBytes = 0;
  unsigned bytes = 0;     // 1, 2 or 4; 0 for a container that is not supported
  unsigned channels = 0;
  unsigned validBits = 0;
  uint32_t signBit = 0;
  uint32_t valueMask = 0;
  bool isSigned = true;
  int32_t minValue = 0;
  int32_t maxValue = 0;
  size_t frames = 0;      // frames that the format names and the block holds

  // Container bits other than 8, 16 or 32 give bytes 0 (reads 0, writes nothing).
  static S_PcmLayout Make(uint8_t* block, size_t blockBytes, unsigned validBits, unsigned containerBits,
                          unsigned channels, int isSigned, size_t formatFrames) {
    S_PcmLayout l;
    l.block = block;
    l.blockBytes = block ? blockBytes : 0;
    l.bytes = (containerBits == 8 || containerBits == 16 || containerBits == 32) ? containerBits / 8 : 0;
    l.channels = channels;
    // Valid bits 0 (a format not set yet) count as the whole container.
    unsigned vb = validBits == 0 ? containerBits : validBits;
    if (vb > 32) vb = 32;
    if (vb == 0) vb = 1;
    l.validBits = vb;
    l.signBit = 1u << (vb - 1);
    l.valueMask = vb >= 32 ? 0xFFFFFFFFu : ((1u << vb) - 1u);
    l.isSigned = isSigned != 0;
    l.minValue = static_cast<int32_t>(-static_cast<int64_t>(l.signBit));
    l.maxValue = static_cast<int32_t>(static_cast<int64_t>(l.signBit) - 1);
    size_t held = 0;
    if (l.bytes != 0 && channels != 0) held = l.blockBytes / (static_cast<size_t>(l.bytes) * channels);
    l.frames = formatFrames < held ? formatFrames : held;
    return l;
  }

  bool Usable() const { return bytes != 0 && channels != 0; }
  size_t SampleCount() const { return frames * channels; }

  uint32_t ReadRaw(size_t index) const {
    const size_t at = index * bytes;
    if (bytes == 0 || at + bytes > blockBytes) return 0;
    const uint8_t* p = block + at;
    switch (bytes) {
      case 1: return p[0];
      case 2: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
      default:
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
  }
  void WriteRaw(size_t index, uint32_t raw) const {
    const size_t at = index * bytes;
    if (bytes == 0 || at + bytes > blockBytes) return;
    uint8_t* p = block + at;
    p[0] = static_cast<uint8_t>(raw);
    if (bytes >= 2) p[1] = static_cast<uint8_t>(raw >> 8);
    if (bytes == 4) {
      p[2] = static_cast<uint8_t>(raw >> 16);
      p[3] = static_cast<uint8_t>(raw >> 24);
    }
  }

  // Bits above the valid ones are ignored on reading.
  int32_t Decode(uint32_t raw) const {
    const uint32_t v = raw & valueMask;
    if (isSigned) return static_cast<int32_t>((v & signBit) ? (v | ~valueMask) : v);
    return static_cast<int32_t>(static_cast<int64_t>(v) - signBit);
  }
  // No clamping: the caller clamps where the rules ask for it.
  uint32_t Encode(int32_t value) const {
    const uint32_t v = static_cast<uint32_t>(value);
    return isSigned ? (v & valueMask) : v + signBit;
  }
  int32_t Clamp(int64_t value) const {
    if (value < minValue) return minValue;
    if (value > maxValue) return maxValue;
    return static_cast<int32_t>(value);
  }

  int32_t Get(size_t frame, unsigned channel) const { return Decode(ReadRaw(frame * channels + channel)); }
  void Set(size_t frame, unsigned channel, int32_t value) const {
    WriteRaw(frame * channels + channel, Encode(value));
  }
  // The stored form of 0: the silent level.
  uint32_t SilentRaw() const { return Encode(0); }
};
