/*
 * Turns lists of signed sample values into sounds of a given bit format and sounds back into
 * values, with a reference holder and a progress recorder for the tests. Values go through
 * EncodeRaw to codes and through RawBytes to little-endian bytes; ReadRaws and DecodeRaw undo the
 * two steps. FromRaw and FromValues return a sound whose reference the caller must release, which
 * Holder does.
 */
#pragma once
// Builds sounds from signed values and reads them back, encoding the bytes
// here (not through the code under test).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/wav_data.h"

namespace audio_test {

// A sample sits in the low valid bits of its container. Codes travel as uint32_t, so the helpers
// count on a container of whole bytes, 32 bits at most.
struct Format {
  uint16_t valid;
  uint16_t container;
  int isSigned;
};

// Signed codes are two's complement cut to the valid bits, with no sign extension above them;
// unsigned ones are moved up by half the range. With 12 valid bits, -1 gives 0xFFF signed and
// 0x7FF unsigned. Values out of range wrap.
inline uint32_t EncodeRaw(const Format& f, int64_t value) {
  const uint64_t range = uint64_t{1} << f.valid;
  const uint64_t mask = range - 1;
  const uint64_t v = f.isSigned ? static_cast<uint64_t>(value) & mask
                                : static_cast<uint64_t>(value + static_cast<int64_t>(range / 2)) & mask;
  return static_cast<uint32_t>(v);
}

// Bits above the valid ones are masked off first, so they can't change the value. With 12 signed
// bits, 0xFFF is 4095, which is at least 2048, so 4096 comes off and -1 remains.
inline int64_t DecodeRaw(const Format& f, uint32_t raw) {
  const uint64_t range = uint64_t{1} << f.valid;
  const uint64_t v = raw & (range - 1);
  if (f.isSigned) return v >= range / 2 ? static_cast<int64_t>(v) - static_cast<int64_t>(range) : static_cast<int64_t>(v);
  return static_cast<int64_t>(v) - static_cast<int64_t>(range / 2);
}

inline std::vector<uint8_t> RawBytes(unsigned container, const std::vector<uint32_t>& raws) {
  std::vector<uint8_t> bytes;
  for (uint32_t r : raws) {
    for (unsigned i = 0; i < container / 8; ++i) bytes.push_back(static_cast<uint8_t>(r >> (8 * i)));
  }
  return bytes;
}

// A new sound (the caller holds the creation reference) with raw stored samples.
inline C_WavData* FromRaw(const Format& f, uint16_t channels, const std::vector<uint32_t>& raws,
                          uint32_t rate = 8000) {
  auto* d = new C_WavData;
  const std::vector<uint8_t> bytes = RawBytes(f.container, raws);
  d->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
  d->SetFormat(rate, static_cast<uint32_t>(bytes.size()), channels, f.valid, f.container, f.isSigned);
  return d;
}

inline C_WavData* FromValues(const Format& f, uint16_t channels, const std::vector<int64_t>& values,
                             uint32_t rate = 8000) {
  std::vector<uint32_t> raws;
  for (int64_t v : values) raws.push_back(EncodeRaw(f, v));
  return FromRaw(f, channels, raws, rate);
}

inline std::vector<uint32_t> ReadRaws(C_WavData* d) {
  std::vector<uint32_t> out;
  const unsigned bytes = d->GetWavInfo()->GetContainerBits() / 8;
  const uint8_t* p = d->GetData();
  // A null data pointer gives an empty list, and trailing bytes too few for a whole sample are
  // left out.
  for (uint32_t i = 0; p && i + bytes <= d->GetDataLength(); i += bytes) {
    uint32_t r = 0;
    for (unsigned b = 0; b < bytes; ++b) r |= static_cast<uint32_t>(p[i + b]) << (8 * b);
    out.push_back(r);
  }
  return out;
}

inline std::vector<int64_t> ReadValues(C_WavData* d) {
  const Format f{d->GetWavInfo()->GetValidBits(), d->GetWavInfo()->GetContainerBits(), d->GetWavInfo()->IsSigned()};
  std::vector<int64_t> out;
  for (uint32_t r : ReadRaws(d)) out.push_back(DecodeRaw(f, r));
  return out;
}

// Releases the creation reference at the end of a scope.
struct Holder {
  C_WavData* d;
  explicit Holder(C_WavData* data) : d(data) {}
  ~Holder() {
    if (d) d->Release();
  }
  // A copy would release the same reference twice.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  C_WavData* operator->() const { return d; }
  C_WavData* get() const { return d; }
};

// Records what a progress sink receives.
struct RecordingProgress : I_ProgressCallback {
  std::vector<int> percents;
  int begins = 0;
  int ends = 0;
  void BeginProgress() override { ++begins; }
  void SetProgress(int percent) override { percents.push_back(percent); }
  void EndProgress() override { ++ends; }
  // Begin once, strictly growing whole percentages ending with 100, end once.
  ::testing::AssertionResult WellFormed() const {
    if (begins != 1 || ends != 1) return ::testing::AssertionFailure() << "begins " << begins << " ends " << ends;
    if (percents.empty() || percents.back() != 100) return ::testing::AssertionFailure() << "no final 100";
    for (size_t i = 1; i < percents.size(); ++i) {
      // Equal neighbours fail too: 0, 50, 50, 100 stops at index 2.
      if (percents[i] <= percents[i - 1]) return ::testing::AssertionFailure() << "not growing at " << i;
    }
    return ::testing::AssertionSuccess();
  }
};

}  // namespace audio_test
