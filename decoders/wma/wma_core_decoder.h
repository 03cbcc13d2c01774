#pragma once
// The WMA version 1 and 2 decoder core: turns the payload bytes of one audio
// stream into PCM of 16, 20 or 24 bits at the output rate asked for. Driven by the file decoder interface: create, init,
// then input while it needs input, decode while it has input, get PCM while
// PCM is ready.
#include <cstdint>
#include <string>

namespace tn_wma {

struct S_WmaCoreDecoder;

// Result codes, in the style of Windows result codes.
constexpr int32_t kCoreOk = 0;
constexpr int32_t kCoreNewBlock = 3;  // answer of the input procedure: a piece starts a new block
constexpr int32_t kCorePacketDone = 4;
constexpr int32_t kCoreResync = 6;
constexpr int32_t kCoreFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kCoreNoMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kCoreBadArgument = static_cast<int32_t>(0x80070057u);
constexpr int32_t kCoreUnsupported = static_cast<int32_t>(0x80040000u);
constexpr int32_t kCoreBrokenFrame = static_cast<int32_t>(0x80040002u);
constexpr int32_t kCoreNeedsInput = static_cast<int32_t>(0x80040004u);
constexpr int32_t kCoreNoMoreInput = static_cast<int32_t>(0x80040005u);
constexpr int32_t kCoreBadState = static_cast<int32_t>(0x8004000Au);

// Decoder status.
enum : uint32_t { kCoreDone = 0, kCoreWantsInput = 1, kCoreHasInput = 2, kCorePcmReady = 3 };

struct S_WmaCoreFormat {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t bytes_per_second = 0;
  uint32_t block_align = 0;
  uint16_t bits_per_sample = 0;
  uint32_t channel_mask = 0;
  uint16_t encode_options = 0;
};

struct S_WmaOutputFormat {
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  uint32_t channel_mask = 0;
  uint32_t bits_per_sample = 0;
  uint32_t bytes_per_sample = 0;
  uint32_t reserved = 0;  // must be 0
};

struct S_WmaDecodeOptions {
  uint16_t flags = 0;  // 0x0002 half rate, 0x0080 dynamic range control, 0x0100 fold-down
  const int32_t* fold_matrix = nullptr;
  int32_t peak_reference = 0;
  int32_t average_reference = 0;
  int32_t peak_target = 0;
  int32_t average_target = 0;
  uint16_t drc_setting = 0;
};

S_WmaCoreDecoder* WmaCoreCreate();
// The format checks of init: 0, or its failure with the reason in *why (may
// be null).
int32_t WmaCoreCheckFormats(const S_WmaCoreFormat* input, const S_WmaOutputFormat* output,
                            const S_WmaDecodeOptions* options, std::string* why);
int32_t WmaCoreInit(S_WmaCoreDecoder* decoder, const S_WmaCoreFormat* input, const S_WmaOutputFormat* output,
                    const S_WmaDecodeOptions* options, uint32_t* status);
int32_t WmaCoreInput(S_WmaCoreDecoder* decoder, const uint8_t* data, uint32_t count, bool new_block,
                     bool no_more_input, bool has_time, int64_t time, uint32_t* status);
int32_t WmaCoreDecode(S_WmaCoreDecoder* decoder, uint32_t* frames_ready, uint32_t* status);
// Delivers at most `most` interleaved frames of the output format into buffer.
int32_t WmaCoreGetPcm(S_WmaCoreDecoder* decoder, uint32_t most, uint32_t* delivered, uint8_t* buffer,
                      uint32_t buffer_size, int64_t* time, uint32_t* status);
int32_t WmaCoreReset(S_WmaCoreDecoder* decoder);
void WmaCoreDestroy(S_WmaCoreDecoder* decoder);

// Frame length N the core chose (for tests); 0 before init.
uint32_t WmaCoreFrameLength(const S_WmaCoreDecoder* decoder);
// Whether noise substitution is on, and the coefficient table set (1-3).
bool WmaCoreUsesNoise(const S_WmaCoreDecoder* decoder);
int WmaCoreTableSet(const S_WmaCoreDecoder* decoder);

}  // namespace tn_wma
