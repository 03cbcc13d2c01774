#pragma once
// The file decoder interface: walks the ASF header, selects one audio
// stream, steps through the data packets and payloads, feeds the decoder
// core and hands out PCM. All over one S_WmaDecoderContext.
#include <cstdint>
#include <string>

#include "decoders/wma/wav_file_handle.h"
#include "decoders/wma/wma_core_decoder.h"
#include "decoders/wma/wma_decoder_context.h"

namespace tn_wma {

struct S_WmaStreamInfo {
  uint32_t codec_version = 0;
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  uint32_t duration_ms = 0;
  uint32_t packet_size = 0;
  uint64_t data_start = 0;
  uint64_t last_packet = 0;
  uint32_t is_protected = 0;
  uint32_t codec_block_size = 0;  // size of the 8FA7857B object's bytes
  uint32_t bit_rate = 0;
  int16_t valid_bits_marker = 0;
  uint16_t container_bits = 0;
  uint16_t valid_bits = 0;
  uint8_t sub_format[16] = {};
  uint32_t channel_mask = 0;
};

// Option flags of WmaReaderInit.
enum : uint16_t {
  kWmaOptChannelMask = 0x0001,
  kWmaOptDrc = 0x0002,
  kWmaOptRate = 0x0004,
  kWmaOptHalfRateDouble = 0x0008,
  kWmaOptHalfRate = 0x0010,
  kWmaOptDoubleRate = 0x0020,
  kWmaOpt16Bit = 0x0040,
  kWmaOptNominalRate = 0x0080,
  kWmaOptFoldDown = 0x0100,
};

int WmaReaderCreate(S_WmaDecoderContext** context, S_WmaInputSource* input);
int WmaReaderSelectStream(S_WmaDecoderContext* context, int wanted);
int WmaReaderCheckHeader(S_WmaDecoderContext* context);
int WmaReaderGetStreamCount(S_WmaDecoderContext* context, uint16_t* count);
int WmaReaderInit(S_WmaDecoderContext* context, uint16_t option_flags, uint16_t drc_setting, int skip_last_packet,
                  uint32_t channel_mask, uint32_t output_rate, S_WmaOutputFormat* output, int wanted);
// The PCM width the next WmaReaderInit asks for: 0 for the stream's own
// (16 bits for versions 1 and 2), else 16, 20, 24 or 32 bits, in the smallest
// container that holds them (20 bits left-justified in 3 bytes). Option
// 0x0040 still makes 16 bits. 2 for any other width.
int WmaReaderSetPcmBits(S_WmaDecoderContext* context, uint32_t bits);
int WmaReaderGetInfo(S_WmaDecoderContext* context, S_WmaStreamInfo* info);
int WmaReaderGetContentDescription(S_WmaDecoderContext* context, const S_WmaContentDescription** out);
int WmaReaderGetExtendedContentDescription(S_WmaDecoderContext* context,
                                           const S_WmaExtendedContentDescription** out);
// Restarts decoding at the packet nearest time_ms; reports the time found.
int WmaReaderSeek(S_WmaDecoderContext* context, uint32_t time_ms, uint32_t* found_ms);
// One decode step: 0, 6 (end), 1 (core failure) or a packet-level code.
int WmaReaderDecode(S_WmaDecoderContext* context, uint32_t* frames_ready);
// Frames delivered in the format init reported (interleaved unless a separate
// right buffer is given).
uint32_t WmaReaderGetPcm(S_WmaDecoderContext* context, uint8_t* left, uint8_t* right, uint32_t buffer_size,
                         uint32_t most, int64_t* time);
void WmaReaderDestroy(S_WmaDecoderContext** context);
// Why a step failed with `code`, in words for the user.
std::string WmaReaderFailureText(const S_WmaDecoderContext* context, int code);

// The packet state machine: runs until a payload of the stream is ready.
int WmaReaderStepPacket(S_WmaDecoderContext* context);

// The PCM format the conversion writes for an initialised stream.
S_WavFormat WmaBuildOutputFormat(const S_WmaOutputFormat& output);

// Matches a UTF-16 attribute name against a pattern with '?' (any character)
// and '%' (a decimal number, stored in values in order); exposed for tests.
bool WmaMatchAttributeName(const uint8_t* name, uint32_t name_bytes, const char* pattern, uint32_t* values,
                           int max_values);

}  // namespace tn_wma
