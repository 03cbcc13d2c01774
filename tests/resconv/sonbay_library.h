#pragma once
// libSonbay.so loaded the way a host loads it, with its six exports, and
// sounds made with Tonalis' build of the shared code.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "tonalis/sonbay.h"

namespace resconv_test {

// The exports with the types their public header declares.
struct Sonbay {
  using Convert = decltype(&::ConvertResource);
  using ConvertByChip = decltype(&::ConvertResourceByChipItem);
  using ConvertTSO = decltype(&::ConvertResourceToBinaryByChipItemTSO);
  using EventInfo = decltype(&::GetResourceEventInfo);

  void* handle = nullptr;
  Convert ConvertResource = nullptr;
  ConvertByChip ConvertResourceByChipItem = nullptr;
  Convert ConvertResourceToBinary = nullptr;
  ConvertByChip ConvertResourceToBinaryByChipItem = nullptr;
  ConvertTSO ConvertResourceToBinaryByChipItemTSO = nullptr;
  EventInfo GetResourceEventInfo = nullptr;

  // Loads from the build's output folder; handle stays null on failure.
  static const Sonbay& Get();
};

struct SoundEvent {
  uint32_t sample;
  int type;
  int value;
};

// A tone of the given length with events at samples, saved as the resource
// type (2 WAV, 5 APM, ...) by Tonalis' build; false when the save fails.
bool MakeSound(const std::string& path, int resType, uint32_t samples, const std::vector<SoundEvent>& events,
               uint32_t rate = 8000);

}  // namespace resconv_test
