// RBF resources from arbitrary bytes: the first byte picks the tag, the
// rest is the file after it (rate, then the stream). In memory: each of the
// four stream decoders reads the stream; what it accepts must decode to the
// length it reported, and every cut of it, closed with the end mark, must
// be a stream again that plays the start of the same samples. As a file:
// the front object (format, decode, cut) and format detection.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codecs/rbf_k20m_decoder.h"
#include "codecs/rbf_kadm_decoder.h"
#include "codecs/rbf_ke2a_decoder.h"
#include "codecs/rbf_kmdm_decoder.h"
#include "formats/rbf_file.h"
#include "formats/rbf_resource_decoder.h"
#include "formats/wav_file_format.h"
#include "fuzz/formats/fuzz_util.h"

namespace {

// Sounds above this are only measured, so each input keeps the pace.
constexpr uint64_t kDecodeLimit = 1u << 18;

const char* const kTags[] = {"KMdM", "KADM", "KE2A", "K20M"};

std::unique_ptr<C_RbfSubFormatDecoder> Decoder(int kind) {
  switch (kind) {
    case 0: return std::make_unique<C_RbfKmdmDecoder>();
    case 1: return std::make_unique<C_RbfKadmDecoder>();
    case 2: return std::make_unique<C_RbfKe2aDecoder>();
    default: return std::make_unique<C_RbfK20MDecoder>();
  }
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void InMemory(const uint8_t* data, uint32_t size) {
  for (int kind = 0; kind < 4; ++kind) {
    std::unique_ptr<C_RbfSubFormatDecoder> decoder = Decoder(kind);
    S_RbfFormat format;
    if (!decoder->ReadFormat(data, size, &format, kDecodeLimit)) continue;
    std::vector<uint16_t> samples;
    Check(decoder->Decode(data, size, &samples, kDecodeLimit));
    Check(samples.size() * 2 == format.byteLength);
    for (const uint32_t limit : {0u, 1u, size / 3, size / 2, size}) {
      const uint32_t cut = decoder->GetCutLength(data, size, limit);
      Check(cut <= limit && cut <= size);
      std::vector<uint8_t> stream(data, data + cut);
      stream.resize(cut + decoder->GetEndMarkSize());
      decoder->GetEndMark(stream.data() + cut);
      std::vector<uint16_t> part;
      const bool played = decoder->Decode(stream.data(), static_cast<uint32_t>(stream.size()), &part, kDecodeLimit);
      Check(played);
      Check(part.size() <= samples.size());
      // The same records from the same state play the same samples.
      Check(std::equal(part.begin(), part.end(), samples.begin()));
    }
  }
}

void AsFile(const fuzz_util::C_FuzzFolder& folder, const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::vector<uint8_t> file(kTags[data[0] & 3], kTags[data[0] & 3] + 4);
  file.insert(file.end(), data + 1, data + size);
  const std::string in = folder.File("in.rbf"), cut = folder.File("cut.rbf");
  if (!fuzz_util::WriteInput(in, file.data(), file.size())) return;
  C_RbfResourceDecoder decoder;
  C_WavData* probe = new C_WavData;
  if (decoder.LoadFormat(in.c_str(), 1, probe) && probe->GetDataLength() <= 2 * kDecodeLimit) {
    C_WavData* decoded = new C_WavData;
    if (decoder.DecodeToWavData(in.c_str(), decoded)) Check(decoded->GetDataLength() == probe->GetDataLength());
    decoded->Release();
    C_WavFileFormat format;
    if (C_WavFile* opened = format.OpenFile(in.c_str(), 1, 1)) opened->Release();
    const int limit = static_cast<int>(size / 2 + (data[size - 1] & 15));
    const int written = decoder.CutToFitSize(in.c_str(), cut.c_str(), limit);
    Check(written >= 0 && written <= limit);
    unlink(cut.c_str());
  }
  probe->Release();
  unlink(in.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_util::C_FuzzFolder folder("rbffuzz", {"in.rbf", "cut.rbf"});
  if (size > (1u << 16)) return 0;
  if (size >= 3) InMemory(data + 3, static_cast<uint32_t>(size - 3));
  if (!folder.path.empty()) AsFile(folder, data, size);
  return 0;
}
