// Feeds arbitrary bytes to the CLP vocoder and the action-mark packers. The
// first byte picks the target and the mode, the second a size (output
// capacity or mark count); the rest is the frame stream, the mark records or
// the samples.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/clp_mark_packer.h"
#include "codecs/clp_vocoder.h"
#include "codecs/trx_mark_packer.h"

namespace {

void PackFromMemory(C_ClpMarkPacker& packer, int mode, const uint8_t* data, size_t size, int markCount) {
  // Marks first (six bytes each, as the containers lay them out), then the input.
  std::vector<S_ActionMark> marks;
  while (markCount-- > 0 && size >= sizeof(S_ActionMark)) {
    S_ActionMark m;
    std::memcpy(&m, data, sizeof m);
    marks.push_back(m);
    data += sizeof m;
    size -= sizeof m;
  }
  std::vector<uint8_t> input(data, data + size);
  input.push_back(0);  // fmemopen wants a buffer of at least one byte
  std::FILE* in = fmemopen(input.data(), size ? size : 1, "rb");
  if (!in) return;
  if (!size) std::fgetc(in);  // an empty input
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  if (out) {
    packer.Pack(in, out, mode, 0, marks.data(), static_cast<int>(marks.size()));
    std::fclose(out);
  }
  std::free(buffer);
  std::fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int pick = data[0] & 3;
  const int mode = (data[0] >> 2) % 5;  // 0 and 4 are refused
  const size_t scale = data[1];
  data += 2;
  size -= 2;
  switch (pick) {
    case 0: {
      // An exact-size heap buffer, so that one sample too far is a sanitizer report.
      const size_t capacity = scale * 13;
      std::vector<int16_t> out(capacity ? capacity : 1);
      size_t decoded = 0;
      ClpDecodeFrames(data, size, mode, out.data(), capacity, &decoded);
      if (decoded > capacity) std::abort();
      break;
    }
    case 1: {
      C_ClpMarkPacker packer;
      PackFromMemory(packer, mode, data, size, static_cast<int>(scale % 16));
      break;
    }
    case 2: {
      C_TrxMarkPacker packer;
      PackFromMemory(packer, mode, data, size, static_cast<int>(scale % 32));
      break;
    }
    default: {
      // Arbitrary samples through the encoder and back (at most 8 frames).
      std::vector<int16_t> x(std::min<size_t>(size / 2, 8 * kClpFrameSamples));
      if (!x.empty()) std::memcpy(x.data(), data, x.size() * sizeof(int16_t));
      std::vector<uint8_t> frames;
      if (ClpEncodeFrames(x.data(), x.size(), mode, &frames)) {
        std::vector<int16_t> y(x.size());
        ClpDecodeFrames(frames.data(), frames.size(), mode, y.data(), y.size(), nullptr);
      }
      break;
    }
  }
  return 0;
}
