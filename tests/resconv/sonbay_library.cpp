/*
 * Resolves the library's entry points once per process and separately writes sound files to feed
 * them, through C_WavData rather than the loaded handle.
 */
#include "tests/resconv/sonbay_library.h"

#include "audio/wav_data.h"
#include "tests/support/test_support.h"

namespace resconv_test {

const Sonbay& Sonbay::Get() {
  // Initialised on the first call only, so a failed load is kept too and later calls do not retry.
  static const Sonbay library = [] {
    Sonbay s;
    const std::string path = tn_test::OutDir() + "/libSonbay.so";
    s.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s.handle) return s;
    // A name dlsym cannot find leaves its pointer null while handle stays set, so test the pointer
    // as well.
    auto get = [&](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(s.handle, name)); };
    get(s.ConvertResource, "ConvertResource");
    get(s.ConvertResourceByChipItem, "ConvertResourceByChipItem");
    get(s.ConvertResourceToBinary, "ConvertResourceToBinary");
    get(s.ConvertResourceToBinaryByChipItem, "ConvertResourceToBinaryByChipItem");
    get(s.ConvertResourceToBinaryByChipItemTSO, "ConvertResourceToBinaryByChipItemTSO");
    get(s.GetResourceEventInfo, "GetResourceEventInfo");
    return s;
  }();
  return library;
}

bool MakeSound(const std::string& path, int resType, uint32_t samples, const std::vector<SoundEvent>& events,
               uint32_t rate) {
  const std::vector<int16_t> tone = tn_test::Sine(440, rate, samples, 0.5);
  auto* d = new C_WavData;
  // Two bytes per 16-bit mono sample: 3000 samples give 6000 bytes.
  const uint32_t bytes = static_cast<uint32_t>(tone.size() * 2);
  d->SetData(tone.data(), bytes);
  d->SetFormat(rate, bytes, 1, 16, 16, 1);
  d->GetActionEventMgr()->SetSampleRate(rate);
  for (const SoundEvent& e : events) d->GetActionEventMgr()->AddEventAtSample(e.type, e.sample, nullptr, e.value);
  // The result is taken before Release, after which d must not be used.
  const bool ok = d->SaveAs(resType, path.c_str()) != 0;
  d->Release();
  return ok;
}

}  // namespace resconv_test
