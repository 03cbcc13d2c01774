#pragma once
// Reads the record streams of the MPM container family the way the chips
// play them, written from the record layouts alone (no code of the format
// classes): every record is checked against what is left, the samples it
// plays are rendered, and each command word or event is noted at the
// position in the played sound where it stands.
#include <cstdint>
#include <string>
#include <vector>

namespace mpm_test {

enum class E_Layout { kMpm, kMdm, kEmm, kMd6, kSmm, kQ720Mpm, kQ720Pcm, kPc8, kS08, kP16, kLp8, kP10 };

struct S_StreamEvent {
  uint64_t position;  // frames played before it takes effect
  int type;
  int value;
};

struct S_Record {
  int code;        // the record's kind as the stream gives it
  uint32_t bytes;  // its size in the stream
  uint32_t frames; // frames it plays
};

struct S_Played {
  bool ok = false;
  std::string error;
  std::vector<uint16_t> samples;  // interleaved; 12-bit unsigned, or 16-bit signed for the PCM layouts
  std::vector<S_StreamEvent> events;
  std::vector<S_Record> records;
  uint64_t Frames(int channels) const { return samples.size() / channels; }
};

// Walks the frame data to its end mark, which must be its last byte(s).
S_Played Walk(E_Layout layout, const std::vector<uint8_t>& data);

}  // namespace mpm_test
