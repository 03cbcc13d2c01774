#pragma once
// Plays the frame data of a vocoder file as a chip would, from the record
// layouts alone: silence runs, the events of mark groups and silence
// commands, and the frames of each speech stretch, which are handed back
// (unpacked where the container packs them) so that they can be decoded
// again and compared with the file's preview.
#include <cstdint>
#include <string>
#include <vector>

namespace vocoder_test {

enum class E_Layout { kClp, kTrx, kZuk, kKlp, kSbd, kOrn };

struct S_PlayedEvent {
  uint64_t position;  // where the stream puts it
  int type;
  int value;
};

// The frames of one speech stretch, as the codec wrote them.
struct S_Stretch {
  uint64_t first;  // the stream's position at the first frame
  uint64_t samples;
  std::vector<uint8_t> frames;
};

struct S_Played {
  bool ok = false;
  std::string error;
  uint64_t samples = 0;  // everything the stream plays
  std::vector<S_PlayedEvent> events;
  std::vector<S_Stretch> stretches;
  std::vector<std::pair<uint64_t, uint64_t>> silences;  // first, length
  uint32_t sbdBitRate = 0, sbdFlag = 0;                 // the SBD codec parameters
};

// `mode` is the CLP mode (1..3) or the library mode (TRX, ZUK, KLP).
S_Played Walk(E_Layout layout, int mode, const uint8_t* data, size_t size);

// The stretch decoded by the codec: the built-in CLP decoder, or the codec
// library from the folder of this program (rate: the sound's). Empty when
// it cannot be decoded.
std::vector<int16_t> DecodeStretch(E_Layout layout, int mode, const S_Stretch& stretch, uint32_t rate);

}  // namespace vocoder_test
