#pragma once
// The generic processing interface of a sound algorithm: on a file, a file
// object, a sound or a raw block. An algorithm supplies Process and its own
// SetParams; the template gives the rest in terms of Process.
#include <cstdint>
#include <functional>

#include "audio/wav_data.h"
#include "audio/wav_file.h"
#include "foundation/progress_callback.h"

namespace pcm_algorithm {

// Opens the source through format detection with its samples, runs the
// algorithm on the file object and saves the result as the type; 1/0.
// Refuses a destination that is the source itself.
int ProcessFile(const char* source, const char* destination, int resType,
                const std::function<int(I_WavFile*)>& process);

// Runs the algorithm on an owned copy of the caller's block. On success
// *block and *byteLength describe a new block (new[]) with the result, which
// the caller then owns; the caller's old block is not touched and stays the
// caller's. On failure nothing changes.
int ProcessBuffer(uint8_t** block, uint32_t* byteLength, uint32_t rate, uint16_t channels, uint16_t validBits,
                  uint16_t containerBits, int isSigned, const std::function<int(I_WavData*)>& process);

}  // namespace pcm_algorithm

template <class I>
class C_PCMSimpleAlgorithm : public I {
 public:
  void Release() override { delete this; }                                                      // 0
  int ProcessFile(const char* source, const char* destination, int resType,
                  I_ProgressCallback* sink) override {                                          // 1
    return pcm_algorithm::ProcessFile(source, destination, resType,
                                      [this, sink](I_WavFile* file) { return this->ProcessWavFile(file, sink); });
  }
  int ProcessWavFile(I_WavFile* file, I_ProgressCallback* sink) override {                     // 2
    if (!file) return 0;
    return this->Process(file->GetWavData(), sink);
  }
  // 3: Process, and 5: SetParams, come from the algorithm.
  int ProcessBuffer(uint8_t** block, uint32_t* byteLength, uint32_t rate, uint16_t channels, uint16_t validBits,
                    uint16_t containerBits, int isSigned, I_ProgressCallback* sink) override {  // 4
    return pcm_algorithm::ProcessBuffer(block, byteLength, rate, channels, validBits, containerBits, isSigned,
                                        [this, sink](I_WavData* data) { return this->Process(data, sink); });
  }
  ~C_PCMSimpleAlgorithm() override = default;                                                   // 6
};
