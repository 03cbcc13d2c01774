#pragma once
// APM and AP6 files made byte by byte for the stream tests, and a parser of
// the chip streams the converters write.
#include <cstdint>
#include <string>
#include <vector>

namespace resconv_test {

struct Silence {
  uint32_t first;
  uint32_t last;
};
struct Event {
  uint32_t position;
  uint16_t type;
  uint16_t value;
};

// The stored sections are patterns that tell every sample apart: the code
// of sample j, its preview value and its step index.
inline uint8_t CodeOf(uint32_t j, bool sixBit) { return static_cast<uint8_t>(sixBit ? (j * 7 + 3) % 64 : (j * 5 + 1) % 16); }
inline uint16_t PreviewOf(uint32_t j) { return static_cast<uint16_t>((j * 37 + 11) % 4096); }
inline uint8_t StepOf(uint32_t j, bool sixBit) { return static_cast<uint8_t>(sixBit ? (j * 67 + 5) % 256 : (j * 3) % 64); }

struct ApmContent {
  bool sixBit = false;
  uint32_t samples = 0;  // h: codes, preview samples, step indices, source samples
  uint16_t rate = 8000;
  std::vector<Silence> silences;
  std::vector<Event> events;
  bool commandSection = true;  // written when there are silences or events
};

std::vector<uint8_t> MakeApm(const ApmContent& content);

// One element of a chip stream, with the sample position the parser
// reached when it began.
struct Element {
  enum Kind { kSilence = 0, kShort = 1, kCommand = 2, kLong = 3, kEnd = 4 } kind;
  uint64_t position = 0;  // first sample the element stands for
  uint32_t samples = 0;   // samples it stands for (a command: 1, the end: 0)
  uint32_t units = 0;     // silence word: units of 16
  uint8_t size = 0;       // short block: its size byte
  uint16_t start = 0;     // blocks and commands: the 12-bit sample value
  uint16_t step = 0;      // blocks: step index
  uint16_t type = 0, value = 0;  // commands
  std::vector<uint8_t> codes;    // blocks: the codes, one a byte, unpacked
};

struct Stream {
  std::string tag;
  uint16_t rate = 0;
  std::vector<Element> elements;
  size_t endZeros = 0;
  std::string error;  // empty when the stream parsed to its end mark
};

// Parses a stream; positions follow from the elements' lengths (a command
// takes its own sample, the next element starts after it). The commands
// match the given positions in order: a command inside a silence stands at
// its own position, after samples that are not written, so pass the
// positions of those and kNoPlace for the others.
constexpr uint32_t kNoPlace = 0xFFFFFFFF;
Stream ParseStream(const std::vector<uint8_t>& bytes, bool sixBit, const std::vector<uint32_t>& commandPlaces = {});

// Checks every block against the file's sections (start value, step index,
// codes) at the block's position; empty when all agree.
std::string CheckBlocks(const Stream& stream, bool sixBit);

// The bytes of an assembler dump's DB lines (without its terminator line
// when it has one), the terminator, and the count of bytes on each line.
std::vector<uint8_t> DumpedBytes(const std::string& text, bool hasTerminator, std::string* terminator = nullptr,
                                 std::vector<size_t>* perLine = nullptr);

}  // namespace resconv_test
