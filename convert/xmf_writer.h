#pragma once
// The XMF files of the host: one finished file (a melody, a bundle, a lyrics
// container or the chip binary of a speech resource) as the single node of a
// fixed XMF 1.00 tree, marked with the resource-format identifier of what it
// carries and up to two optional 16-bit values.
#include <cstddef>
#include <cstdint>
#include <vector>

// Kinds of content WriteXMF takes.
enum : int {
  kXmfKindImf = 1,
  kXmfKindCmf = 2,
  kXmfKindMbn = 3,
  kXmfKindCbn = 4,
  kXmfKindSpeech = 5,
  kXmfKindImfWithLyric = 8,
};

// The largest file a 4-byte variable-length quantity can measure.
inline constexpr uint32_t kXmfMaxFileLength = 0x0FFFFFFF;

// Size of the variable-length quantity for a value (1 to 4).
int XmfQuantitySize(uint32_t value);

// The extra field after the identifier: 00 without values, else 3 or 5 bytes.
std::vector<uint8_t> XmfExtraField(uint16_t value1, uint16_t value2);

// The whole file for a 19-byte identifier and the content; empty when the
// file would be longer than kXmfMaxFileLength.
std::vector<uint8_t> FormatXMF(const char* identifier, uint16_t value1, uint16_t value2, const uint8_t* content,
                               size_t length);

// Identifier number 1 to 6 for a kind and its content (kind 8: 6 for a
// lyrics container, else 1); 0 for a kind without one.
int XmfIdentifierForKind(int kind, const uint8_t* content, size_t length);

// Wraps the input file into the XMF file and writes the XMF's array header
// beside it. 1 when both are written; 0 (nothing written) for a kind without
// identifier, an input that cannot be read, is too long, or is a kind-8 file
// that is neither a lyrics container nor longer than its 16-byte head.
int WriteXMF(const char* inputPath, const char* xmfPath, int kind, uint16_t value1, uint16_t value2);
