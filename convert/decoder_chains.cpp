// The chains that take compressed audio: decode to a WAV, resample it where
// asked, and go on to a speech resource and a chip binary.
#include <memory>
#include <string>

#include "audio/pcm_resample.h"
#include "convert/call_outputs.h"
#include "convert/conversion_chains.h"
#include "decoders/mp3/mp3_wav_converter.h"
#include "decoders/wma/wma_wav_converter.h"
#include "formats/res_type.h"
#include "platform/temp_work_folder.h"

namespace tonalis {
namespace {

enum class E_Codec { kMp3, kWma };

// Both converters report through their own result, which is brought to 1 or 0 here. The output
// path is not noted at this level: callers pass either a noted output or a working file.
int Decode(E_Codec codec, const char* source, const char* wav) {
  if (codec == E_Codec::kMp3) {
    // Heap: the decoder carries its frame buffers.
    auto converter = std::make_unique<C_Mp3WavConverter>();
    return converter->Convert(source, wav, nullptr, 0) ? 1 : 0;
  }
  tn_wma::C_WmaWavConverter converter;
  return converter.Convert(source, wav, nullptr) ? 1 : 0;
}

int DecodeToWav(E_Codec codec, const char* source, const char* wav) {
  if (!source || !wav) return 0;
  C_CallOutputs outputs;
  // Noted before decoding, while its earlier existence can still be seen. If Decode fails halfway,
  // a WAV the call created is removed, but one that was there before is not deleted.
  outputs.Add(wav);
  if (outputs.Overlaps(source)) return 0;
  const int result = Decode(codec, source, wav);
  if (result) outputs.Keep();
  return result;
}

// The decoded working file lives in the call's own folder.
int DecodeToWavWithResample(E_Codec codec, const char* source, const char* wav, int rate) {
  if (!source || !wav) return 0;
  C_CallOutputs outputs;
  outputs.Add(wav);
  if (outputs.Overlaps(source)) return 0;
  tn::C_TempWorkFolder work;
  if (!work.Create()) return 0;
  const std::string unique = work.UniqueName("");
  if (unique.empty()) return 0;
  const std::string decoded = unique + ".wav";
  // Decoding goes to the working file, so the user's WAV is first written by the resampler. A
  // source that cannot be decoded leaves an existing output as it was.
  if (!Decode(codec, source, decoded.c_str())) return 0;
  C_PCMResample resampler;
  const int result = resampler.ResampleFile(C_PCMResample::kMethodLinear, decoded.c_str(), wav, kResWav,
                                            static_cast<uint32_t>(rate), nullptr);
  if (result) outputs.Keep();
  return result;
}

int Mp3ToResourceWithResample(const char* mp3, const char* resource, const char* binary, int rate, E_ResType type) {
  C_CallOutputs outputs;
  // The MP3 must be compared with the outputs here: the WAV chain called at the end sees only the
  // resampled working file as its input.
  if (!AddBinaryOutputs(&outputs, mp3, resource, binary)) return 0;
  tn::C_TempWorkFolder work;
  if (!work.Create()) return 0;
  // Two names, because the resampler reads the decoded file while it writes the other.
  const std::string a = work.UniqueName("");
  const std::string b = work.UniqueName("");
  if (a.empty() || b.empty()) return 0;
  const std::string decoded = a + ".wav";
  const std::string resampled = b + ".wav";
  if (!Decode(E_Codec::kMp3, mp3, decoded.c_str())) return 0;
  C_PCMResample resampler;
  if (!resampler.ResampleFile(C_PCMResample::kMethodLinear, decoded.c_str(), resampled.c_str(), kResWav,
                              static_cast<uint32_t>(rate), nullptr))
    return 0;
  // A type other than kResApm takes the MDM road; the two callers below pass only kResApm and
  // kResMdm.
  const int result = type == kResApm ? ConvertWAVToAPM(resampled.c_str(), resource, binary)
                                     : ConvertWAVToMDM(resampled.c_str(), resource, binary);
  // The inner chain keeps its outputs through its own C_CallOutputs. This one noted the same paths
  // earlier and needs its own Keep, or its destructor would delete the finished files.
  if (result) outputs.Keep();
  return result;
}

}  // namespace

int ConvertMP3ToWAV(const char* mp3Path, const char* wavPath) { return DecodeToWav(E_Codec::kMp3, mp3Path, wavPath); }

int ConvertWMAToWAV(const char* wmaPath, const char* wavPath) { return DecodeToWav(E_Codec::kWma, wmaPath, wavPath); }

int ConvertMP3ToWAVWithResample(const char* mp3Path, const char* wavPath, int rate) {
  return DecodeToWavWithResample(E_Codec::kMp3, mp3Path, wavPath, rate);
}

int ConvertWMAToWAVWithResample(const char* wmaPath, const char* wavPath, int rate) {
  return DecodeToWavWithResample(E_Codec::kWma, wmaPath, wavPath, rate);
}

int ConvertMP3ToAPMWithResample(const char* mp3Path, const char* apmPath, const char* binaryPath, int rate) {
  return Mp3ToResourceWithResample(mp3Path, apmPath, binaryPath, rate, kResApm);
}

int ConvertMP3ToMDMWithResample(const char* mp3Path, const char* mdmPath, const char* binaryPath, int rate) {
  return Mp3ToResourceWithResample(mp3Path, mdmPath, binaryPath, rate, kResMdm);
}

}  // namespace tonalis
