#pragma once
// RBF resources: a chip speech resource as the chips' resource builder
// stores it, and as the resource converter writes its chip binaries: the
// 4-byte tag, the sample rate (u16) and the record stream of one kind
// ("KMdM", "KADM", "KE2A", "K20M"), ending with the kind's end mark.
// C_RbfResourceDecoder finds the kind's decoder (codecs/), renders the
// stream to PCM and cuts a resource down to a byte budget at a record
// boundary.
//
// A file that is shorter than 7 bytes, has another tag, or whose stream is
// malformed or lacks its end mark (a truncated file) is refused by every
// operation. Outputs are written whole or not at all.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/wav_data.h"
#include "codecs/rbf_sub_format_decoder.h"

class C_RbfResourceDecoder {
 public:
  static constexpr uint32_t kHeadSize = 6;
  static constexpr uint32_t kMinFileSize = 7;
  // Larger files are refused before they are read.
  static constexpr uint64_t kMaxFileSize = uint64_t{1} << 28;

  C_RbfResourceDecoder() = default;
  C_RbfResourceDecoder(const C_RbfResourceDecoder&) = delete;
  C_RbfResourceDecoder& operator=(const C_RbfResourceDecoder&) = delete;

  // The decoder of the first kind, in the order "KMdM", "KADM", "KE2A",
  // "K20M", whose tag the four bytes are; null for none.
  static std::unique_ptr<C_RbfSubFormatDecoder> CreateDecoder(const uint8_t* tag);

  // 1 when the file is an RBF resource; with the flag, the data gets the
  // format of its decoded samples (rate, byte length, mono, 12 valid bits,
  // or 16 for "KE2A", 16-bit containers, unsigned).
  int LoadFormat(const char* path, int withData, I_WavData* data);
  // Installs the decoded samples and their format in the data; the data,
  // or null (the data left as it was).
  I_WavData* DecodeToWavData(const char* path, I_WavData* data);
  // Writes the resource to the destination when it fits the limit, else
  // its head, the whole records that fit and the end mark. The bytes
  // written, or 0: a file that cannot be read or written, a destination
  // that is the source, or a limit below the head and the end mark.
  int CutToFitSize(const char* sourcePath, const char* destinationPath, int sizeLimit);

 private:
  // The whole file, its rate, its decoder, and a well-formed stream.
  struct S_Resource {
    std::vector<uint8_t> bytes;
    uint32_t rate = 0;
    std::unique_ptr<C_RbfSubFormatDecoder> decoder;
    S_RbfFormat format;
    const uint8_t* Payload() const { return bytes.data() + kHeadSize; }
    uint32_t PayloadLength() const { return static_cast<uint32_t>(bytes.size() - kHeadSize); }
  };
  static bool ReadResource(const char* path, S_Resource* resource);
};
