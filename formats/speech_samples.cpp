/*
 * Brings sounds into the 12-bit unsigned working form and reads their samples out as words.
 * MonoSpeechWords chains the steps: it gets a working sound from MakeSpeechData, checks the rate
 * and copies the samples with CopySpeechWords, which relies on HeldFrames for the count.
 */
#include "formats/speech_samples.h"

#include <new>

bool IsSpeechFormat(I_WavData* data) {
  I_WavInfo* info = data ? data->GetWavInfo() : nullptr;
  return info && info->GetValidBits() == 12 && info->GetContainerBits() == 16 && !info->IsSigned();
}

I_WavData* MakeSpeechData(I_WavData* data, bool mono, bool alwaysCopy) {
  if (!data || !data->GetWavInfo()) return nullptr;
  const bool monoNow = data->GetWavInfo()->GetChannels() == 1;
  if (!alwaysCopy && IsSpeechFormat(data) && (monoNow || !mono)) {
    // The added reference lets the caller release the result in the same way whether it is shared
    // or a copy.
    data->AddRef();
    return data;
  }
  I_WavData* copy = data->CreateConverted(12, 16, 0, nullptr);
  if (!copy) return nullptr;
  if (mono && copy->GetWavInfo()->GetChannels() != 1) {
    copy->MixToMono();
    // Mixing leaves the channels as they were when it runs out of memory.
    if (copy->GetWavInfo()->GetChannels() != 1) {
      copy->Release();
      return nullptr;
    }
  }
  return copy;
}

uint32_t HeldFrames(I_WavData* data) {
  auto* concrete = dynamic_cast<C_WavData*>(data);
  if (concrete) return concrete->FrameCount();
  I_WavInfo* info = data ? data->GetWavInfo() : nullptr;
  if (!info || info->GetBlockAlign() == 0) return 0;
  const uint32_t frames = info->GetFrameCount();
  // The format may promise more than the block holds: 100 frames of two bytes with only 150 bytes
  // present give 75.
  const uint32_t held = data->GetData() ? data->GetDataLength() / info->GetBlockAlign() : 0;
  return frames < held ? frames : held;
}

bool CopySpeechWords(I_WavData* data, bool clamp, std::vector<uint16_t>* out) {
  if (!data || !out || !IsSpeechFormat(data)) return false;
  const uint64_t count = uint64_t{HeldFrames(data)} * data->GetWavInfo()->GetChannels();
  const uint8_t* block = data->GetData();
  try {
    out->assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < out->size(); ++i) {
    // Each word is put together from its low byte and then its high byte, whatever the byte order
    // of the machine.
    uint16_t v = static_cast<uint16_t>(block[2 * i] | block[2 * i + 1] << 8);
    if (clamp && v > 4095) v = 4095;
    (*out)[i] = v;
  }
  return true;
}

bool MonoSpeechWords(I_WavData* data, bool alwaysCopy, uint32_t* rate, std::vector<uint16_t>* words) {
  I_WavData* work = MakeSpeechData(data, true, alwaysCopy);
  if (!work) return false;
  // Releases the working sound on both outcomes of the return below.
  S_ReleaseOnExit release{work};
  *rate = work->GetWavInfo()->GetSampleRate();
  return *rate <= 0xFFFF && CopySpeechWords(work, true, words);
}
