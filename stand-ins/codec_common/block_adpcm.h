#pragma once
// The coder that every codec stand-in is built on: an adaptive differential
// PCM coder with 2 to 5 bits per sample, generalised from the IMA step
// table. A code is a sign bit above a magnitude m; the difference it stands
// for is (2m + 1) x step / 2^(bits - 1), and m moves the step index by a
// per-width table. The encoder tries every magnitude against its own
// decoder, so it always picks the closest reconstruction. Codes are packed
// LSB first. Everything is integer arithmetic: same input, same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

constexpr int kMinCodeBits = 2;
constexpr int kMaxCodeBits = 5;
constexpr int kMaxStepIndex = 88;

struct S_AdpcmState {
  int32_t predictor = 0;  // the last reconstructed sample
  int32_t index = 0;      // 0..88
};

// Bytes that `count` codes of `bits` take, packed.
size_t PackedCodeBytes(size_t count, int bits);

// Codes the samples, continuing the state, and appends the packed codes.
void AdpcmEncode(const int16_t* samples, size_t count, int bits, S_AdpcmState* state, std::vector<uint8_t>* out);

// Decodes `count` codes from `codes` (PackedCodeBytes(count, bits) bytes),
// continuing the state.
void AdpcmDecode(const uint8_t* codes, size_t count, int bits, S_AdpcmState* state, int16_t* out);

// A frame that stands alone, as the WAV-based stand-ins store them:
// byte 0 the code width (2..5), byte 1 the step index, bytes 2-3 the
// predictor (s16) at the frame's start, then the packed codes. Encoding
// continues the state; the frame is appended.
constexpr size_t kStandaloneHeaderBytes = 4;
void EncodeStandaloneFrame(const int16_t* samples, size_t count, int bits, S_AdpcmState* state,
                           std::vector<uint8_t>* out);
// Decodes one frame of `count` samples from the bytes at `data`; returns the
// bytes it took, 0 when they do not hold a whole frame of a known width.
size_t DecodeStandaloneFrame(const uint8_t* data, size_t size, size_t count, int16_t* out);

// The samples as standalone frames of frameSamples each (the last padded
// with zeros), appended; a frame whose peak stays below quietBelow gets
// 2-bit codes. Returns each frame's length in 16-bit words.
std::vector<size_t> EncodeStandaloneFrames(const std::vector<int16_t>& samples, size_t frameSamples, int bits,
                                           double quietBelow, std::vector<uint8_t>* out);
// `count` samples from standalone frames of frameSamples each; false when a
// frame is broken or the frames hold fewer samples.
bool DecodeStandaloneFrames(const uint8_t* data, size_t size, size_t frameSamples, uint32_t count,
                            std::vector<int16_t>* out);

// The largest magnitude in the samples.
int32_t PeakOf(const int16_t* samples, size_t count);

// Code bits for a bit rate: the nearest whole number of bits per sample,
// kept to 2..5.
int BitsForRate(int64_t bitRate, int64_t sampleRate);

}  // namespace standin
