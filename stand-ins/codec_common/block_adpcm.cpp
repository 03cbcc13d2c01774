/*
 * Turns 16-bit samples into 2- to 5-bit difference codes and back. Encoder and decoder both step
 * through Advance, which updates the predictor and the step index, so their states stay equal code
 * by code. The frame functions put that state in a header before the packed codes, which lets a
 * decoder start at any frame. The multi-frame functions slice a whole signal into such frames and
 * rejoin them.
 */
#include "stand-ins/codec_common/block_adpcm.h"

#include <algorithm>
#include <cstdlib>

namespace standin {
namespace {

constexpr int32_t kSteps[kMaxStepIndex + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index moves by magnitude, one table per code width.
constexpr int kMoves2[] = {-1, 3};
constexpr int kMoves3[] = {-1, -1, 2, 4};
// Small magnitudes shrink the step and large ones grow it: at 4 bits, magnitude 3 moves the index
// down by 1 and magnitude 7 moves it up by 8.
constexpr int kMoves4[] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kMoves5[] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};

const int* MovesOf(int bits) {
  switch (bits) {
    case 2:
      return kMoves2;
    case 3:
      return kMoves3;
    case 4:
      return kMoves4;
    default:
      return kMoves5;
  }
}

int ClampBits(int bits) { return std::clamp(bits, kMinCodeBits, kMaxCodeBits); }

// The shift rounds down: at 4 bits, step 16 with magnitude 3 gives 112 >> 3 = 14, and step 7 with
// magnitude 0 gives 0.
int32_t Difference(int32_t step, int magnitude, int bits) { return ((2 * magnitude + 1) * step) >> (bits - 1); }

void Advance(S_AdpcmState* s, int code, int bits) {
  const int magnitudeBits = bits - 1;
  const int magnitude = code & ((1 << magnitudeBits) - 1);
  // Uses the index as it stood before this code. The index moves only at the end, and the
  // encoder's search relies on the same order.
  const int32_t diff = Difference(kSteps[s->index], magnitude, bits);
  const int32_t next = (code >> magnitudeBits) & 1 ? s->predictor - diff : s->predictor + diff;
  s->predictor = std::clamp<int32_t>(next, -32768, 32767);
  s->index = std::clamp(s->index + MovesOf(bits)[magnitude], 0, kMaxStepIndex);
}

}  // namespace

// Rounds up to whole bytes: 5 codes of 3 bits are 15 bits, so 2 bytes.
size_t PackedCodeBytes(size_t count, int bits) { return (count * static_cast<size_t>(ClampBits(bits)) + 7) / 8; }

void AdpcmEncode(const int16_t* samples, size_t count, int bits, S_AdpcmState* state, std::vector<uint8_t>* out) {
  bits = ClampBits(bits);
  state->index = std::clamp(state->index, 0, kMaxStepIndex);
  const int magnitudes = 1 << (bits - 1);
  uint32_t accumulator = 0;
  int held = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t target = samples[i];
    const int32_t step = kSteps[state->index];
    const int sign = target < state->predictor ? 1 : 0;
    int best = 0;
    int32_t bestError = INT32_MAX;
    for (int m = 0; m < magnitudes; ++m) {
      const int32_t diff = Difference(step, m, bits);
      // Clamped as in Advance, so the error is measured against the sample the decoder will
      // produce.
      const int32_t value =
          std::clamp<int32_t>(sign ? state->predictor - diff : state->predictor + diff, -32768, 32767);
      const int32_t error = std::abs(value - target);
      // Strictly less, so a tie keeps the smaller magnitude, such as when clamping makes several
      // candidates equal.
      if (error < bestError) {
        bestError = error;
        best = m;
      }
    }
    const int code = sign << (bits - 1) | best;
    Advance(state, code, bits);
    // New codes go above the bits already held. At 3 bits, codes 1, 2, 3 add up to 1 + 16 + 192 =
    // 0xD1 with 9 bits held, so one byte goes out and one bit stays.
    accumulator |= static_cast<uint32_t>(code) << held;
    held += bits;
    while (held >= 8) {
      out->push_back(static_cast<uint8_t>(accumulator));
      accumulator >>= 8;
      held -= 8;
    }
  }
  // The last byte's unused high bits are zero, and the next call starts on a fresh byte.
  if (held > 0) out->push_back(static_cast<uint8_t>(accumulator));
}

void AdpcmDecode(const uint8_t* codes, size_t count, int bits, S_AdpcmState* state, int16_t* out) {
  bits = ClampBits(bits);
  state->index = std::clamp(state->index, 0, kMaxStepIndex);
  state->predictor = std::clamp<int32_t>(state->predictor, -32768, 32767);
  const uint32_t mask = (1u << bits) - 1;
  uint32_t accumulator = 0;
  int held = 0;
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    // Fetches a byte only when the next code needs it, so no byte past the packed length is read.
    while (held < bits) {
      accumulator |= static_cast<uint32_t>(codes[at++]) << held;
      held += 8;
    }
    Advance(state, static_cast<int>(accumulator & mask), bits);
    accumulator >>= bits;
    held -= bits;
    out[i] = static_cast<int16_t>(state->predictor);
  }
}

void EncodeStandaloneFrame(const int16_t* samples, size_t count, int bits, S_AdpcmState* state,
                           std::vector<uint8_t>* out) {
  bits = ClampBits(bits);
  out->push_back(static_cast<uint8_t>(bits));
  // The header holds the state before coding, with the index limited as the coder limits it.
  // AdpcmEncode moves the state, so these bytes must be written first.
  out->push_back(static_cast<uint8_t>(std::clamp(state->index, 0, kMaxStepIndex)));
  const uint16_t predictor = static_cast<uint16_t>(std::clamp<int32_t>(state->predictor, -32768, 32767));
  out->push_back(static_cast<uint8_t>(predictor));
  out->push_back(static_cast<uint8_t>(predictor >> 8));
  AdpcmEncode(samples, count, bits, state, out);
}

size_t DecodeStandaloneFrame(const uint8_t* data, size_t size, size_t count, int16_t* out) {
  if (size < kStandaloneHeaderBytes) return 0;
  const int bits = data[0];
  // Rejects an unknown width or an index beyond the step table before either is used for a size or
  // a lookup.
  if (bits < kMinCodeBits || bits > kMaxCodeBits || data[1] > kMaxStepIndex) return 0;
  const size_t bytes = kStandaloneHeaderBytes + PackedCodeBytes(count, bits);
  if (size < bytes) return 0;
  // The cast restores the sign: bytes FF FF become -1.
  S_AdpcmState state{static_cast<int16_t>(data[2] | data[3] << 8), data[1]};
  AdpcmDecode(data + kStandaloneHeaderBytes, count, bits, &state, out);
  return bytes;
}

// The state runs on from frame to frame, so the adaptation carries over even when a quiet frame
// changes the width. frameSamples must be above zero, since the loop advances by it.
std::vector<size_t> EncodeStandaloneFrames(const std::vector<int16_t>& samples, size_t frameSamples, int bits,
                                           double quietBelow, std::vector<uint8_t>* out) {
  std::vector<size_t> lengths;
  std::vector<int16_t> frame(frameSamples);
  S_AdpcmState state;
  for (size_t first = 0; first < samples.size(); first += frameSamples) {
    for (size_t k = 0; k < frameSamples; ++k) frame[k] = first + k < samples.size() ? samples[first + k] : 0;
    const bool quiet = PeakOf(frame.data(), frameSamples) < quietBelow;
    const size_t before = out->size();
    EncodeStandaloneFrame(frame.data(), frameSamples, quiet ? 2 : bits, &state, out);
    // Halved to count words: 160 samples at 2 bits take 4 + 40 bytes, so 22.
    lengths.push_back((out->size() - before) / 2);
  }
  return lengths;
}

bool DecodeStandaloneFrames(const uint8_t* data, size_t size, size_t frameSamples, uint32_t count,
                            std::vector<int16_t>* out) {
  std::vector<int16_t>& samples = *out;
  samples.clear();
  std::vector<int16_t> frame(frameSamples);
  size_t pos = 0;
  // Stops once count samples are gathered, so bytes after the last needed frame are ignored.
  while (pos < size && samples.size() < count) {
    const size_t used = DecodeStandaloneFrame(data + pos, size - pos, frameSamples, frame.data());
    if (used == 0) return false;
    // The final insert is cut to count, which drops the zeros that padded the last frame.
    samples.insert(samples.end(), frame.begin(), frame.begin() + std::min<size_t>(frameSamples, count - samples.size()));
    pos += used;
  }
  return samples.size() == count;
}

int32_t PeakOf(const int16_t* samples, size_t count) {
  int32_t peak = 0;
  // Widened before abs, so -32768 gives 32768, which 16 bits cannot hold.
  for (size_t i = 0; i < count; ++i) peak = std::max<int32_t>(peak, std::abs(static_cast<int32_t>(samples[i])));
  return peak;
}

int BitsForRate(int64_t bitRate, int64_t sampleRate) {
  if (sampleRate <= 0 || bitRate <= 0) return kMinCodeBits;
  // Adding half the rate rounds to nearest: 40000 at 16000 gives 48000 / 16000 = 3.
  const int64_t bits = (bitRate + sampleRate / 2) / sampleRate;
  return static_cast<int>(std::clamp<int64_t>(bits, kMinCodeBits, kMaxCodeBits));
}

}  // namespace standin
