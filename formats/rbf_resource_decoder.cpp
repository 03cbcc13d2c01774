/*
 * Recognises a resource by its tag, then renders it to samples or shortens it. LoadFormat,
 * DecodeToWavData and CutToFitSize all go through ReadResource, which loads the whole file and has
 * the kind's own decoder read its format, so the later steps work on a stream already accepted.
 * What differs between kinds, such as record boundaries and end marks, is left to that decoder;
 * this class handles the head, the size limits and the files.
 */
#include "formats/rbf_resource_decoder.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "audio/byte_reader.h"
#include "codecs/rbf_k20m_decoder.h"
#include "codecs/rbf_kadm_decoder.h"
#include "codecs/rbf_ke2a_decoder.h"
#include "codecs/rbf_kmdm_decoder.h"
#include "formats/mpm_container.h"
#include "formats/speech_file_reader.h"
#include "formats/speech_file_writer.h"

namespace {

template <class T>
std::unique_ptr<C_RbfSubFormatDecoder> Make() {
  // Gives null when memory runs out, and CreateDecoder then passes over that kind.
  return std::unique_ptr<C_RbfSubFormatDecoder>(new (std::nothrow) T);
}

// The kinds in the order they are asked.
std::unique_ptr<C_RbfSubFormatDecoder> (*const kDecoders[])() = {
    Make<C_RbfKmdmDecoder>,
    Make<C_RbfKadmDecoder>,
    Make<C_RbfKe2aDecoder>,
    Make<C_RbfK20MDecoder>,
};

// The version field of the early ".KAM" header.
constexpr uint16_t kKamVersion = 101;

// Speech files that begin with an RBF tag ("KADM": ".KAM"; "K20M", "KE2A":
// the speech container) carry their version where an RBF carries its rate.
// Such a file is never an RBF resource, also when its own class refuses it
// as malformed; no chip plays at 101 or 272 Hz.
bool IsSpeechFileHead(const uint8_t* head) {
  const uint16_t version = GetU16(head + 4);
  if (std::memcmp(head, "KADM", 4) == 0) return version == kKamVersion;
  return version == C_MpmContainer::kVersion;
}

bool SameFile(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return true;
  struct stat sa {
  }, sb{};
  // Device and inode catch links and other spellings of one path; a destination that does not
  // exist yet fails stat and counts as different.
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::unique_ptr<C_RbfSubFormatDecoder> C_RbfResourceDecoder::CreateDecoder(const uint8_t* tag) {
  if (!tag) return nullptr;
  for (auto make : kDecoders) {
    // A decoder is made just to ask its tag; one that does not match is freed at the end of the
    // pass.
    std::unique_ptr<C_RbfSubFormatDecoder> decoder = make();
    if (decoder && std::memcmp(tag, decoder->GetTag(), 4) == 0) return decoder;
  }
  return nullptr;
}

bool C_RbfResourceDecoder::ReadResource(const char* path, S_Resource* resource) {
  C_SpeechFileReader reader;
  if (!path || !resource || !reader.Open(path)) return false;
  const uint64_t length = reader.Length();
  uint8_t head[kHeadSize];
  // The minimum leaves at least one byte after the head, and the maximum keeps the lengths within
  // the 32-bit values used later.
  if (length < kMinFileSize || length > kMaxFileSize || !reader.ReadAt(0, head, sizeof head)) return false;
  // The tag first: other files are not read further.
  resource->decoder = CreateDecoder(head);
  if (!resource->decoder || IsSpeechFileHead(head) || !reader.ReadAt(0, static_cast<size_t>(length), &resource->bytes))
    return false;
  resource->rate = GetU16(head + 4);
  // Neither ReadFormat nor Decode takes the rate, so the decoder is given it here first.
  resource->decoder->SetRate(resource->rate);
  return resource->decoder->ReadFormat(resource->Payload(), resource->PayloadLength(), &resource->format);
}

int C_RbfResourceDecoder::LoadFormat(const char* path, int withData, I_WavData* data) {
  S_Resource resource;
  if (!ReadResource(path, &resource)) return 0;
  if (withData) {
    if (!data) return 0;
    const S_RbfFormat& f = resource.format;
    data->SetFormat(resource.rate, f.byteLength, f.channels, f.validBits, f.containerBits, f.isSigned);
  }
  return 1;
}

I_WavData* C_RbfResourceDecoder::DecodeToWavData(const char* path, I_WavData* data) {
  if (!data) return nullptr;
  S_Resource resource;
  if (!ReadResource(path, &resource)) return nullptr;
  std::vector<uint16_t> samples;
  // Decoding goes into a local vector, so a failure here leaves data untouched.
  if (!resource.decoder->Decode(resource.Payload(), resource.PayloadLength(), &samples) || samples.empty()) {
    return nullptr;
  }
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  if (!data->SetData(samples.data(), bytes)) return nullptr;
  const S_RbfFormat& f = resource.format;
  // The byte length comes from the samples really decoded, not from the format read earlier.
  data->SetFormat(resource.rate, bytes, f.channels, f.validBits, f.containerBits, f.isSigned);
  return data;
}

int C_RbfResourceDecoder::CutToFitSize(const char* sourcePath, const char* destinationPath, int sizeLimit) {
  if (!sourcePath || !destinationPath || !*destinationPath || SameFile(sourcePath, destinationPath)) return 0;
  S_Resource resource;
  if (!ReadResource(sourcePath, &resource) || sizeLimit < 0) return 0;
  const uint32_t limit = static_cast<uint32_t>(sizeLimit);
  C_RbfSubFormatDecoder& decoder = *resource.decoder;
  const uint32_t endMarkSize = decoder.GetEndMarkSize();

  C_SpeechFileWriter out;
  if (resource.bytes.size() <= limit) {
    if (!out.Create(destinationPath)) return 0;
    out.Bytes(resource.bytes.data(), resource.bytes.size());
  } else {
    // Head and end mark alone would already pass the limit.
    if (limit < kHeadSize + endMarkSize) return 0;
    // The budget is for records alone: a limit of 1000 with a 2-byte end mark leaves 1000 - 6 - 2
    // = 992. The test above keeps the unsigned subtraction from wrapping.
    const uint32_t cut =
        decoder.GetCutLength(resource.Payload(), resource.PayloadLength(), limit - kHeadSize - endMarkSize);
    // GetEndMarkSize must not exceed 4, the room held here.
    uint8_t endMark[4] = {};
    decoder.GetEndMark(endMark);
    if (!out.Create(destinationPath)) return 0;
    out.Bytes(resource.bytes.data(), kHeadSize + size_t{cut});
    out.Bytes(endMark, endMarkSize);
  }
  const uint64_t written = out.Position();
  // The count fits an int, since the output is kept within sizeLimit.
  return out.Commit() ? static_cast<int>(written) : 0;
}
