// The melody and XMF chains. The melody pipeline, the melody tool, the XMF
// writer and the chains through the format converter are not part of this
// build yet: they fail (0, or -1 for the XMF kind) and say so.
#include <string>

#include "audio/pcm_resample.h"
#include "convert/conversion_chains.h"
#include "convert/not_in_build.h"
#include "convert/res_converter_bridge.h"
#include "convert/temp_work_folder.h"
#include "formats/res_type.h"

namespace tonalis {

int ConvertMIDToIMF(const char* midiPath, const char* imfPath) {
  ReportNotInBuild("The melody tool");
  return 0;
}

int ConvertMIDToIMFByChipItem(int a, int b, int c) {
  ReportNotInBuild("The melody tool");
  return 0;
}

int ConvertMIDToXMF(const char* midiPath, const char* xmfPath) {
  ReportNotInBuild("The melody tool");
  return 0;
}

int ConvertWAVToXMF(const char* soundPath, const char* xmfPath) {
  if (!soundPath || !xmfPath) return 0;
  C_ResConverterBridge bridge;
  return bridge.ConvertSoundToXMF(soundPath, xmfPath);
}

int ConvertWAVToXMFWithResample(const char* wavPath, const char* xmfPath, int rate) {
  if (!wavPath || !xmfPath) return 0;
  C_TempWorkFolder work;
  if (!work.Create()) return 0;
  const std::string unique = work.UniqueName("");
  if (unique.empty()) return 0;
  const std::string working = unique + ".wav";
  C_PCMResample resampler;
  if (!resampler.ResampleFile(C_PCMResample::kMethodLinear, wavPath, working.c_str(), kResWav,
                              static_cast<uint32_t>(rate), nullptr))
    return 0;
  C_ResConverterBridge bridge;
  return bridge.ConvertSoundToXMF(working.c_str(), xmfPath);
}

namespace {
constexpr const char* kFormatConverter = "The XMF format converter";
}

int ConvertXMFToMID(const char* xmfPath, const char* midiPath) {
  ReportNotInBuild(kFormatConverter);
  return 0;
}

int ConvertXMFToWAV(const char* xmfPath, const char* wavPath) {
  ReportNotInBuild(kFormatConverter);
  return 0;
}

int ConvertXMFToMIDAndDLS(const char* xmfPath, const char* midiPath, const char* dlsPath) {
  ReportNotInBuild(kFormatConverter);
  return 0;
}

int ConvertXMFToMIDAndDLSForPlay(const char* xmfPath, const char* midiPath, const char* dlsPath,
                                 const char* playMidiPath, const char* playDlsPath) {
  ReportNotInBuild(kFormatConverter);
  return 0;
}

int GetXMFResourceType(const char* xmfPath) {
  ReportNotInBuild(kFormatConverter);
  return -1;
}

}  // namespace tonalis
