// The ASF parser with the decoder behind it, from memory. The first byte
// picks the mode: odd, the input is a whole file; even, the input becomes
// the data packets behind a valid header whose stream format comes from the
// next bytes, so the packet walk and the decoder are reached at once. Its
// bit 1 seeks to the middle first; bits 2-4 pick the output options (rate
// conversion, half-rate decoding, wide PCM).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "decoders/wma/wma_reader.h"
#include "decoders/wma/wma_tables.h"

using namespace tn_wma;

namespace {

// The input file as a read cursor over bytes it doesn't own. The vector behind data must outlive
// the decoder context and stay unchanged, since a reallocation would leave data dangling.
struct S_Memory {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Returns fewer bytes than asked at the end of the data, and 0 from there on. Seek may leave pos
// beyond size, so the comparison comes first; a bare size - pos would wrap to a huge count.
size_t Read(void* f, void* buf, size_t n) {
  auto* m = static_cast<S_Memory*>(f);
  size_t left = m->pos < m->size ? m->size - m->pos : 0;
  size_t take = n < left ? n : left;
  // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
  if (take) std::memcpy(buf, m->data + m->pos, take);
  m->pos += take;
  return take;
}

// Accepts any offset and reports success; a position past the end shows up as an empty Read.
int Seek(void* f, uint64_t off) {
  static_cast<S_Memory*>(f)->pos = static_cast<size_t>(off);
  return 0;
}

// Appends the low bytes of v in little-endian order, as ASF stores its numbers: 0x0161 in 2 bytes
// becomes 61 01.
void Put(std::vector<uint8_t>& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Object(std::vector<uint8_t>& out, const uint8_t* guid, const std::vector<uint8_t>& data) {
  out.insert(out.end(), guid, guid + 16);
  // The stored size counts the object's own header, 16 bytes of GUID and 8 of size, as well as the
  // data.
  Put(out, 24 + data.size(), 8);
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<uint8_t> Wrap(const uint8_t* p, size_t n) {
  static const uint32_t kRates[8] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 22050};
  // Inputs shorter than six bytes leave the remaining settings at zero.
  uint8_t k[6] = {};
  for (size_t i = 0; i < 6 && i < n; ++i) k[i] = p[i];
  // p must advance before n shrinks, because both steps use the old n.
  p += n < 6 ? n : 6;
  n -= n < 6 ? n : 6;
  const bool v2 = k[0] & 1;
  const uint16_t channels = (k[0] & 2) ? 2 : 1;
  const uint32_t rate = kRates[(k[0] >> 2) & 7];
  // Ranges from 64 to 1084 in steps of 4, so it fits the 16-bit field below.
  const uint32_t align = 64 + (static_cast<uint32_t>(k[1]) << 2);
  const uint32_t bytes_per_second = 1000 + static_cast<uint32_t>(k[2]) * 250;
  const uint16_t options = static_cast<uint16_t>(k[3] | ((k[4] & 0x3F) << 8));
  const uint32_t packet = align + 40;
  // At least one packet, even without data. With packet 104 and n 300 this gives 3, so the last
  // packet is declared whole but the file ends inside it.
  const uint32_t count = static_cast<uint32_t>(n / packet + 1);

  std::vector<uint8_t> fp(16, 0);
  Put(fp, 0, 8);  // file size
  Put(fp, 0, 8);  // creation date
  Put(fp, count, 8);
  Put(fp, 10000000, 8);  // play duration
  Put(fp, 10000000, 8);  // send duration
  Put(fp, k[5], 8);  // preroll
  Put(fp, 2, 4);
  Put(fp, packet, 4);
  Put(fp, packet, 4);
  Put(fp, bytes_per_second * 8, 4);

  std::vector<uint8_t> wf;
  Put(wf, v2 ? 0x0161 : 0x0160, 2);
  Put(wf, channels, 2);
  Put(wf, rate, 4);
  Put(wf, bytes_per_second, 4);
  Put(wf, align, 2);
  Put(wf, 16, 2);
  if (v2) {
    // Size of the extra fields that follow: 4 + 2 + 4 bytes here, 2 + 2 in the other branch.
    Put(wf, 10, 2);
    Put(wf, 0, 4);
    Put(wf, options, 2);
    Put(wf, 0, 4);
  } else {
    Put(wf, 4, 2);
    Put(wf, 0, 2);
    Put(wf, options, 2);
  }
  std::vector<uint8_t> sp(kAsfAudioMedia, kAsfAudioMedia + 16);
  sp.insert(sp.end(), kAsfNoErrorCorrection, kAsfNoErrorCorrection + 16);
  Put(sp, 0, 8);
  Put(sp, wf.size(), 4);
  Put(sp, 0, 4);
  Put(sp, 1, 2);
  Put(sp, 0, 4);
  sp.insert(sp.end(), wf.begin(), wf.end());

  std::vector<uint8_t> objects;
  Object(objects, kAsfFilePropertiesObject, fp);
  Object(objects, kAsfStreamPropertiesObject, sp);
  std::vector<uint8_t> file(kAsfHeaderObject, kAsfHeaderObject + 16);
  // 30 is the header object's fixed part: GUID 16, size 8, object count 4 and two reserved bytes.
  Put(file, 30 + objects.size(), 8);
  Put(file, 2, 4);
  file.push_back(1);
  file.push_back(2);
  file.insert(file.end(), objects.begin(), objects.end());
  file.insert(file.end(), kAsfDataObject, kAsfDataObject + 16);
  Put(file, 50 + static_cast<uint64_t>(count) * packet, 8);
  // Zeroed file id, packet count and reserved field; with the 24 bytes before them they make the
  // 50 counted above.
  file.resize(file.size() + 16 + 8 + 2, 0);
  file.insert(file.end(), p, p + n);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> file = (data[0] & 1) ? std::vector<uint8_t>(data + 1, data + size) : Wrap(data + 1, size - 1);
  S_Memory mem{file.data(), file.size(), 0};
  auto input = std::make_unique<S_WmaInputSource>();
  input->read = Read;
  input->seek = Seek;
  input->file = &mem;
  input->size = file.size();

  S_WmaDecoderContext* ctx = nullptr;
  if (WmaReaderCreate(&ctx, input.get()) != 0) return 0;
  struct S_Options {
    uint16_t flags;
    uint32_t rate, bits;
  };
  static const S_Options kOptions[8] = {{0, 0, 0},      {0x0010, 0, 0},     {0x0008, 0, 24}, {0x0004, 48000, 0},
                                        {0x0004, 11111, 20}, {0x0020, 0, 0}, {0x0014, 12000, 0}, {0x0002, 0, 24}};
  const S_Options& o = kOptions[(data[0] >> 2) & 7];
  S_WmaOutputFormat out;
  uint16_t streams = 0;
  // The calls run in this order and the first failure skips decoding, while the context is still
  // destroyed below.
  if (WmaReaderCheckHeader(ctx) == 0 && WmaReaderGetStreamCount(ctx, &streams) == 0 &&
      WmaReaderSetPcmBits(ctx, o.bits) == 0 && WmaReaderInit(ctx, o.flags, 2, 0, 0, o.rate, &out, 1) == 0) {
    std::vector<uint8_t> pcm(8192);
    if (data[0] & 2) {
      uint32_t found = 0;
      WmaReaderSeek(ctx, ctx->duration_ms / 2, &found);
    }
    // The step limit bounds the time one input can take.
    for (int step = 0; step < 20000; ++step) {
      uint32_t frames = 0;
      int rc = WmaReaderDecode(ctx, &frames);
      if (rc != 0) break;
      while (frames) {
        int64_t t;
        uint32_t got = WmaReaderGetPcm(ctx, pcm.data(), nullptr, static_cast<uint32_t>(pcm.size()), 2048, &t);
        if (!got) break;
        // Clamped so that the unsigned count stops at zero instead of wrapping.
        frames -= got < frames ? got : frames;
      }
    }
  }
  WmaReaderDestroy(&ctx);
  return 0;
}
