#pragma once
// libSonbay.so loaded the way a host loads it, with its six exports, and
// sounds made with Tonalis' build of the shared code.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform/window.h"
#include "project/i_prj_stat_res_info.h"
#include "resconv/tso_convert_param.h"

namespace resconv_test {

struct Sonbay {
  using Convert = int (*)(S_HostWindow*, const char*, const char*, I_PrjStatResInfo*);
  using ConvertByChip = int (*)(S_HostWindow*, int, const char*, const char*, I_PrjStatResInfo*);
  using ConvertTSO = int (*)(S_HostWindow*, const char*, const char*, const char*, S_TSOConvertParam*);
  using EventInfo = int (*)(S_HostWindow*, const char*, I_PrjStatResInfo*);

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
