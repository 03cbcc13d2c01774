#pragma once
// Turns an ASF file with WMA version 1 or 2 audio into a 16-bit PCM RIFF
// WAVE file. The exports build a C_WmaWavConverter on their stack and call
// Convert once; result 1 means a complete WAV file exists at the destination.
#include <cstdint>
#include <string>

#include "decoders/wma/wma_decoder_context.h"
#include "foundation/progress_callback.h"

namespace tn_wma {

class C_WmaWavConverter {
 public:
  virtual ~C_WmaWavConverter() = default;
  // 1 when the file was decoded and written, 0 otherwise.
  int Convert(const char* source, const char* destination, I_ProgressCallback* sink);
};

// Handed to the notices of the PCM observer.
struct S_WmaPcmBlockInfo {
  uint32_t frames = 0;
  uint32_t channels = 0;
  uint32_t sample_rate = 0;
  uint32_t bit_rate = 0;
  uint32_t bit_rate_again = 0;
  uint32_t time_10ms = 0;  // presentation time of the last PCM pulled
  uint32_t duration_10ms = 0;
};

// The observer of the decode driver: a caller-owned buffer of at least 8192
// bytes into which PCM is gathered, and notices called around the blocks.
// A notice that returns 16 or 17 stops decoding; any notice may be absent.
struct S_WmaPcmSink {
  uint32_t mode = 0;
  uint32_t spare = 0;
  uint8_t* buffer = nullptr;
  uint32_t buffer_size = 0;
  void* user = nullptr;
  int (*format_notice)(void* user, const S_WmaPcmBlockInfo* info) = nullptr;
  int (*first_data_notice)(void* user, const uint8_t* pcm, uint32_t frames, const S_WmaPcmBlockInfo* info) = nullptr;
  int (*block_notice)(void* user, const uint8_t* pcm, uint32_t frames, const S_WmaPcmBlockInfo* info) = nullptr;
  int (*end_notice)(void* user) = nullptr;
};

using WmaProgressProc = void (*)(int percent, void* target);

// What belongs to one conversion: where it writes and whom it tells.
struct S_WmaConversionTarget {
  std::string destination;
  WmaProgressProc progress = nullptr;
  void* progress_target = nullptr;
};

// 0 on success; -1 when the source cannot be opened or an argument is bad;
// otherwise the failing step's result code.
int DecodeWmaFile(const char* source, const char* destination, WmaProgressProc progress, void* target);
// Decodes the source into target->destination; 0, -1 or a result code.
int RunWmaDecode(S_WmaInputSource* input, S_WmaPcmSink* sink, const S_WmaConversionTarget* target);
// Forwards a percentage to an I_ProgressCallback (may be null).
void ReportWmaProgress(int percent, void* sink);

}  // namespace tn_wma
