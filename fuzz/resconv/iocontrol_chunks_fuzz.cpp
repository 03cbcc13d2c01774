// Reads arbitrary bytes as the plain records of an IO-control info chunk
// and of a wizard chunk (they are enciphered first, as the chunks are
// stored), then turns whatever reached the pins into events.
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/wav_data.h"
#include "project/tessio_pin_map_info_mgr.h"
#include "resconv/iocontrol/tso_chunk_cipher.h"
#include "resconv/iocontrol/tso_file_converter.h"
#include "resconv/iocontrol/tso_info_file.h"
#include "resconv/iocontrol/tso_wizard_file.h"
#include "tests/resconv/iocontrol/pin_map_module.h"

namespace {

// The sound the curves lie over: short, so that every curve renders fast.
constexpr uint32_t kSamples = 300;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> coded;
  if (!EncipherIOControlChunk(data, static_cast<uint32_t>(size), &coded)) return 0;

  C_WavData sound;
  if (!sound.AllocData(kSamples * 2)) return 0;
  sound.SetFormat(8000, kSamples * 2, 1, 16, 16, 1);
  auto* samples = reinterpret_cast<int16_t*>(sound.GetData());
  for (uint32_t i = 0; i < kSamples; ++i) samples[i] = static_cast<int16_t>(20000.0 * std::sin(0.1 * i));
  C_TSOWaveformPresentationData view;
  view.Attach(&sound);
  C_TSOCtrlCurveAgent agent(&view);
  if (agent.Prepare() != 0) return 0;
  C_TSOInfoFile(&agent, &view).Load(coded.data(), static_cast<uint32_t>(coded.size()));

  C_TessioPinMapInfoMgr map;
  kio_test::PinMapModule module(&map);
  C_TSOWizardFile(&module).Load(coded.data(), static_cast<uint32_t>(coded.size()));

  // Whatever the wizard left in the pin map, and a few fixed records, drive
  // the conversion of every pin.
  S_TSOPinConvert pins[32];
  const S_TSOPinConvert* table = map.GetConvertTable();
  const S_TSOPinCurvePoint straight[] = {{0, 0}, {255, 255}};
  for (int p = 0; p < 32; ++p) {
    pins[p] = table[p];
    if (pins[p].convertFlag == 0) {
      pins[p] = S_TSOPinConvert{1, static_cast<uint8_t>(p), static_cast<uint16_t>(1000 * (p % 9)),
                                static_cast<uint8_t>(p % 5), 255, 2, const_cast<S_TSOPinCurvePoint*>(straight)};
    }
  }
  C_WavData out;
  C_TSOFileConverter().ConvertEvents(&sound, &agent, pins, 0, &out);
  return 0;
}
