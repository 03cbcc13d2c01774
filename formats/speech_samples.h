#pragma once
// The working form of a sound inside the speech file classes: 12 valid bits
// in 16-bit unsigned containers (silence at 2048). Saving works on this form
// and leaves the attached data as it was.
#include <cstdint>
#include <vector>

#include "audio/wav_data.h"

// True when the data is 12 valid bits, 16-bit containers, unsigned.
bool IsSpeechFormat(I_WavData* data);

// The data in the working form: the data itself (with one more reference)
// when it already is (and mono, when asked for mono) and no copy is wanted;
// else a converted copy, mixed to mono when asked. Null when conversion
// fails. The caller releases the result.
I_WavData* MakeSpeechData(I_WavData* data, bool mono, bool alwaysCopy);

// The held samples of the data in the mono working form, capped to 12 bits,
// and its rate; false when it cannot be converted or its rate does not fit
// a 16-bit header field.
bool MonoSpeechWords(I_WavData* data, bool alwaysCopy, uint32_t* rate, std::vector<uint16_t>* words);

// Releases a sound (a working copy) however the caller leaves.
struct S_ReleaseOnExit {
  I_WavData* data;
  ~S_ReleaseOnExit() {
    if (data) data->Release();
  }
};

// The frames the data's block holds under its format.
uint32_t HeldFrames(I_WavData* data);

// The held samples of working-form data as words; values above 4095 are
// capped when clamp is set (the codecs take 12-bit values only).
bool CopySpeechWords(I_WavData* data, bool clamp, std::vector<uint16_t>* out);
