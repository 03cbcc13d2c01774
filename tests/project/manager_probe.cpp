// A stand-in for the resource converter's side of the module manager: built
// like Sonbay (its own copy of the shared code, hidden symbols, one export,
// no link to the project model), it reaches the script information and the
// pin map through QueryInfo and the interfaces only, as the IO-control
// conversion does.
#include <cstdint>

#include "platform/export.h"
#include "project/i_module_stat_info_mgr.h"
#include "project/i_orvex_info_mgr.h"
#include "tonalis/project.h"

// The IO-control timing rate for a Q740-family chip: (f / (divider + 1)) * 2.
// Then the wizard's clearing of every converted pin's curve settings, and the
// sum of the convert table's levels. Returns the level sum, or -1 when a
// manager is missing; *rate gets the rate.
TN_EXPORT int TN_ProbeReadProject(I_ModuleStatInfoMgr* project, uint32_t* rate) {
  if (!project || !rate) return -1;
  void* out = nullptr;
  if (!project->QueryInfo(3, &out) || !out) return -1;
  auto* script = static_cast<I_OrvexInfoMgr*>(out);
  const uint32_t f = static_cast<uint32_t>(script->GetSystemClockFrequency());
  *rate = f / (static_cast<uint32_t>(script->GetClockDivider()) + 1) * 2;
  if (!project->QueryInfo(8, &out) || !out) return -1;
  auto* pins = static_cast<I_TessioPinMapInfoMgr*>(out);
  for (uint16_t pin = 0; pin < kTessioPinCount; ++pin) {
    uint16_t port = 0;
    uint8_t portPin = 0, type = 0, stop = 0, keep = 0;
    const S_TSOPinConvert* convert = pins->GetPin(pin, &port, &portPin, &type, &stop, &keep);
    if (!convert || !convert->convertFlag) continue;
    const S_TSOPinConvert cleared{};
    pins->SetPin(pin, port, portPin, type, stop, keep, &cleared);
  }
  const S_TSOPinConvert* table = pins->GetConvertTable();
  int sum = 0;
  for (int pin = 0; pin < kTessioPinCount; ++pin) sum += table[pin].level + table[pin].convertFlag;
  return sum;
}
