// The frame decoder on arbitrary bytes. The first byte picks a header
// (version, rate, bit rate, mode, CRC, useSize) that is placed before the
// rest, so most inputs get past the header into side information, scale
// factors, Huffman data and stereo processing; the rest of the input is then
// decoded on as a stream in the same context.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoders/mp3/mp3_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const uint8_t kByte1[] = {0xFB, 0xF3, 0xE3, 0xFA, 0xF2, 0xE2, 0xEB, 0xFD};
  const uint8_t sel = data[0];
  std::vector<uint8_t> stream;
  stream.push_back(0xFF);
  stream.push_back(kByte1[sel & 7]);
  stream.push_back(data[1]);
  stream.push_back(data[2]);
  stream.insert(stream.end(), data + 3, data + size);
  const int useSize = (sel >> 3) & 1;

  S_Mp3Decoder* d = CreateMp3Decoder();
  if (!d) return 0;
  std::vector<int16_t> out(kMp3MaxFrameValues);
  const uint8_t* p = stream.data();
  int left = static_cast<int>(stream.size());
  for (int guard = 0; guard < 4096 && left > 0; ++guard) {
    const int s = FindMp3FrameSync(p, left);
    if (s < 0) break;
    p += s;
    left -= s;
    const uint8_t* before = p;
    const int r = DecodeMp3Frame(d, &p, &left, out.data(), useSize);
    S_Mp3FrameInfo info;
    GetMp3FrameInfo(d, &info);
    if (r == kMp3ErrHeader || r == kMp3ErrInputShort || r == kMp3ErrFreeFormat) {
      if (p != before) __builtin_trap();  // these consume nothing
      ++p;
      --left;
    } else if (p == before) {
      __builtin_trap();  // every other result moves on
    }
    if (left < 0) __builtin_trap();
  }
  FreeMp3Decoder(d);
  return 0;
}
