#pragma once
// An independent player of the EAM family's record streams, written from
// the record layouts alone: it decodes every block from its own header (as
// the chip does) and returns the samples, the commands and the records.
#include <cstdint>
#include <string>
#include <vector>

namespace eam_test {

enum class E_Layout { kEam, kE2a, kSam, kPam };

struct S_Record {
  int kind;        // EAM/E2A/SAM: the low two bits; PAM: 1 plain, 2 period; -1 the end
  size_t offset;   // in the frame data
  size_t bytes;
  uint32_t samples;  // frames it plays at the normal speed
};

struct S_Event {
  uint64_t position;  // frame of the sample that carries it
  int type;
  int value;
};

struct S_Period {
  uint64_t position;
  uint32_t length;
  bool silent;
  uint8_t flags[10];
};

struct S_Played {
  bool ok = false;
  std::string error;
  std::vector<uint16_t> samples;  // interleaved for SAM
  std::vector<S_Event> events;
  std::vector<S_Record> records;
  std::vector<S_Period> periods;  // PAM
};

// startLevel: the held level before the first record.
S_Played Walk(E_Layout layout, const std::vector<uint8_t>& data, uint16_t startLevel);

}  // namespace eam_test
