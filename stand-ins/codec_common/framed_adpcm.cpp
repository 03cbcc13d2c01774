/*
 * Turns 16-bit samples into a coded byte stream and back, frame by frame, carrying one ADPCM state
 * from each frame to the next. The encoder writes the step index and, at key frames, the predictor
 * before coding a frame, and the decoder loads them in the same order. Both sides take the frame
 * size from the same S_FramedCodec, so decoding needs the codec used for encoding. The file
 * procedures look that codec up by mode, then wrap the two routines in whole-file reads and
 * writes.
 */
#include "stand-ins/codec_common/framed_adpcm.h"

#include <algorithm>

#include "stand-ins/codec_common/block_adpcm.h"
#include "stand-ins/codec_common/codec_files.h"

namespace standin {

uint16_t FramedFrameBytes(const S_FramedCodec& codec) {
  return static_cast<uint16_t>(2 + PackedCodeBytes(codec.frameSamples, codec.bits));
}

std::vector<uint8_t> EncodeFramed(const int16_t* samples, size_t count, const S_FramedCodec& codec) {
  std::vector<uint8_t> out;
  PutLe16(&out, FramedFrameBytes(codec));
  PutLe16(&out, codec.frameSamples);
  const size_t S = codec.frameSamples;
  std::vector<int16_t> frame(S);
  S_AdpcmState state;
  for (size_t first = 0, index = 0; first < count; first += S, ++index) {
    // The stream does not store count: 400 samples at S = 160 make three frames, the last with 80
    // zeros, and decode to 480 samples.
    for (size_t k = 0; k < S; ++k) frame[k] = first + k < count ? samples[first + k] : 0;
    const bool key = index % static_cast<size_t>(codec.keyEvery) == 0;
    out.push_back(static_cast<uint8_t>(codec.bits << 4 | (key ? kKeyFrameKind : codec.plainKind)));
    // Must precede AdpcmEncode, which moves the state on.
    out.push_back(static_cast<uint8_t>(state.index));
    if (key) PutLe16(&out, static_cast<uint16_t>(state.predictor));
    AdpcmEncode(frame.data(), S, codec.bits, &state, &out);
  }
  return out;
}

bool DecodeFramed(const uint8_t* data, size_t size, const S_FramedCodec& codec, std::vector<int16_t>* out) {
  out->clear();
  if (size < 4 || Le16(data) != FramedFrameBytes(codec) || Le16(data + 2) != codec.frameSamples) return false;
  const size_t codeBytes = PackedCodeBytes(codec.frameSamples, codec.bits);
  S_AdpcmState state;
  size_t pos = 4;
  bool first = true;
  while (pos < size) {
    const uint8_t kind = data[pos] & 0x0F;
    const bool key = kind == kKeyFrameKind;
    if ((!key && kind != codec.plainKind) || (first && !key) || (data[pos] >> 4) != codec.bits) return false;
    const size_t header = key ? 4 : 2;
    // The length test comes first: with one byte left it fails before data[pos + 1] is read.
    if (size - pos < header + codeBytes || data[pos + 1] > kMaxStepIndex) return false;
    // Plain frames reload the step index too; their predictor carries over from the frame before.
    state.index = data[pos + 1];
    if (key) state.predictor = static_cast<int16_t>(Le16(data + pos + 2));
    const size_t at = out->size();
    // Growing may move the buffer, so the output pointer is formed after it.
    out->resize(at + codec.frameSamples);
    AdpcmDecode(data + pos + header, codec.frameSamples, codec.bits, &state, out->data() + at);
    pos += header + codeBytes;
    first = false;
  }
  return true;
}

int FramedGetFrameSize(FramedCodecOfMode codecOf, int mode, int* frameBytes, int* frameSamples) {
  S_FramedCodec codec{};
  const bool known = codecOf(mode, &codec);
  if (frameBytes) *frameBytes = known ? FramedFrameBytes(codec) : 0;
  if (frameSamples) *frameSamples = known ? codec.frameSamples : 0;
  return known ? 1 : 0;
}

int FramedEncodeFile(FramedCodecOfMode codecOf, const char* name, const int16_t* samples, int count, int mode,
                     const char* codedPath) {
  Trace("%s_Encode count=%d mode=%d", name, count, mode);
  S_FramedCodec codec{};
  // Null samples are accepted with count 0, which gives a file of just the four-byte header.
  if (!codecOf(mode, &codec) || count < 0 || (count > 0 && !samples)) return 0;
  return WriteWholeFile(codedPath, EncodeFramed(samples, static_cast<size_t>(count), codec)) ? 1 : 0;
}

int FramedDecodeFile(FramedCodecOfMode codecOf, const char* name, const char* codedPath, int mode, int16_t* samples,
                     int capacity) {
  Trace("%s_Decode mode=%d capacity=%d", name, mode, capacity);
  S_FramedCodec codec{};
  std::vector<uint8_t> coded;
  std::vector<int16_t> decoded;
  if (!codecOf(mode, &codec) || capacity < 0 || !samples || !ReadWholeFile(codedPath, &coded) ||
      !DecodeFramed(coded.data(), coded.size(), codec, &decoded)) {
    return 0;
  }
  // Samples beyond capacity are dropped. A result of 0 can mean failure, a file without frames or
  // a capacity of 0.
  const size_t n = std::min(decoded.size(), static_cast<size_t>(capacity));
  for (size_t i = 0; i < n; ++i) samples[i] = decoded[i];
  return static_cast<int>(n);
}

}  // namespace standin
