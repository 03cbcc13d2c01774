#pragma once
// Reads what the WMA path needs of an ASF file: the header objects and, per
// data packet, the packet header and its payload headers. Every byte comes
// through FetchWmaInput; nothing is deciphered.
#include <cstdint>
#include <vector>

#include "decoders/wma/wma_decoder_context.h"

namespace tn_wma {

// Identifiers that Microsoft's published ASF documentation does not list.
extern const uint8_t kAsfCodecBlockObject[16];  // 8FA7857B-DDC0-11D3-B6BD-00C04F610D62
extern const uint8_t kAsfStreamPropertiesAlt[16];  // 818D0D47-0043-4451-9237-DAEFBC484F50
extern const uint8_t kAsfErrorCorrectionAlt[16];  // 49F1A440-4ECE-11D0-A3AC-00A0C90348F6

// Walks the whole header; 0 or a result code.
int AsfReadHeader(S_WmaDecoderContext* context, bool with_extended_descriptions);
// Parses the packet header at context->position; 0, 1 (unsupported), 3 (short read).
int AsfReadPacketHeader(S_WmaDecoderContext* context);
// Parses the payload header at the current offset in the packet; 0, 3, 6.
int AsfReadPayloadHeader(S_WmaDecoderContext* context);
// Reads a string or value of `length` bytes at `position` (advanced by the
// full length); keeps at most 512 bytes plus two zero bytes, and writes the
// kept length back. 0, 3, 5, 6.
int AsfReadString(S_WmaDecoderContext* context, uint64_t* position, uint64_t end, uint32_t* length,
                  std::vector<uint8_t>* text);

}  // namespace tn_wma
