/*
 * Decodes one block, a channel at a time, into interleaved 16-bit little-endian samples. Each
 * channel starts from its own 4-byte header, which gives the first sample and the step index;
 * every later code nibble changes both, so codes must be taken in order. A null block or a sample
 * count of zero leaves the output untouched and still returns 1.
 */
#include "audio/dvi_adpcm_codec.h"

#include "audio/buffer.h"

namespace {

const int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The second half repeats the first because bit 3 of a code is only the sign and does not affect
// the step size.
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

int C_DVIADPCMCodec::Decode(const C_WavFileCodecInfo& info, const uint8_t* input, uint8_t* output,
                            uint32_t inputBytes, uint32_t outputBytes) {
  const unsigned channels = info.GetChannels();
  if (!input || !output) return 1;
  const uint32_t perChannel = info.SamplesToDecode(inputBytes, outputBytes);
  if (perChannel == 0) return 1;

  // The counts above keep every access inside both blocks: perChannel
  // samples need 4 x channels x ((perChannel - 1 + 7) / 8) code bytes after
  // the headers, which SamplesInBlock has checked against inputBytes.
  C_Buffer header(input, inputBytes);
  // Headers and codes both alternate between channels in 4-byte groups. In stereo the stride is 8,
  // so the codes of channel 1 start at byte 12.
  const size_t stride = 4 * size_t{channels};
  for (unsigned c = 0; c < channels; ++c) {
    header.Seek(4 * size_t{c});
    int sample = static_cast<int16_t>(header.GetWord());
    int index = header.GetByte();
    // A step index beyond the table starts from the first step, as sox does.
    if (index > 88) index = 0;
    uint8_t* out = output + 2 * size_t{c};
    const size_t outStep = 2 * size_t{channels};
    out[0] = static_cast<uint8_t>(sample);
    out[1] = static_cast<uint8_t>(sample >> 8);
    const uint8_t* codes = input + stride + 4 * size_t{c};
    for (uint32_t i = 1; i < perChannel; ++i) {
      const uint32_t k = (i - 1) & 7;
      // Eight codes fill a channel's group, low nibble first. In stereo, i = 10 gives k = 1 in
      // group 1: the high half of codes[8].
      const uint8_t byte = codes[((i - 1) >> 3) * stride + (k >> 1)];
      const int nibble = (k & 1) ? byte >> 4 : byte & 0x0F;
      const int step = kStepTable[index];
      // Each shift truncates on its own, so one multiplication would not give the same result:
      // step 7 with nibble 3 gives 0 + 3 + 1 = 4, while 7 x 7 / 8 gives 6.
      int diff = step >> 3;
      if (nibble & 4) diff += step;
      if (nibble & 2) diff += step >> 1;
      if (nibble & 1) diff += step >> 2;
      if (nibble & 8) {
        sample -= diff;
        if (sample < -32768) sample = -32768;
      } else {
        sample += diff;
        if (sample > 32767) sample = 32767;
      }
      // Moved only after the step was used, so it applies to the next sample; the limits keep it
      // inside the 89 entries.
      index += kIndexTable[nibble];
      if (index < 0) index = 0;
      if (index > 88) index = 88;
      uint8_t* o = out + outStep * i;
      o[0] = static_cast<uint8_t>(sample);
      o[1] = static_cast<uint8_t>(sample >> 8);
    }
  }
  return 1;
}
