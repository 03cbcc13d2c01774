// The speech resource, WAV, resampling and support chains.
#include "convert/conversion_chains.h"

#include <string>

#include "audio/pcm_resample.h"
#include "convert/array_header.h"
#include "convert/call_outputs.h"
#include "convert/res_converter_bridge.h"
#include "formats/mdm_file.h"
#include "formats/rbf_resource_decoder.h"
#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "foundation/cu_path.h"
#include "foundation/cu_string.h"
#include "platform/temp_work_folder.h"

namespace tonalis {
namespace {

// Every chain resamples without a progress sink.
constexpr int kLinear = C_PCMResample::kMethodLinear;
// Used by SaveWithCodecOption alone; the other resampling steps here use the linear method.
constexpr int kWindowedSinc = C_PCMResample::kMethodWindowedSinc;

// The shared last step. The resource must already be complete, since ConvertToBinary reads it from
// its path. Keep is called only on a nonzero result; otherwise the caller's C_CallOutputs deletes
// what the call created, a finished resource included.
int FinishWithBinary(C_CallOutputs* outputs, const char* resource, const char* binary) {
  C_ResConverterBridge bridge;
  const int result = bridge.ConvertToBinary(resource, binary);
  if (result) outputs->Keep();
  return result;
}

int WavToResource(const char* sound, const char* resource, const char* binary, E_ResType type) {
  C_CallOutputs outputs;
  // The outputs are noted before anything is written. Add records whether the file exists at that
  // moment, so a resource noted after SaveFileAs would count as there before the call and would
  // stay behind on a failure.
  if (!AddBinaryOutputs(&outputs, sound, resource, binary)) return 0;
  C_ResConverterBridge bridge;
  if (!bridge.SaveFileAs(sound, resource, type)) return 0;
  return FinishWithBinary(&outputs, resource, binary);
}

int WavToResourceWithResample(const char* wav, const char* resource, const char* binary, int rate, E_ResType type) {
  C_CallOutputs outputs;
  if (!AddBinaryOutputs(&outputs, wav, resource, binary)) return 0;
  // The resampled working file lives in the call's own folder, which goes
  // with it at the end whatever happened.
  tn::C_TempWorkFolder work;
  if (!work.Create()) return 0;
  const std::string unique = work.UniqueName("");
  // An empty name would still format to something like "_8000.wav", a path outside the work
  // folder.
  if (unique.empty()) return 0;
  C_CUString working;
  working.Format("%s_%d.wav", unique.c_str(), rate);
  C_PCMResample resampler;
  if (!resampler.ResampleFile(kLinear, wav, working.c_str(), kResWav, static_cast<uint32_t>(rate), nullptr)) return 0;
  C_ResConverterBridge bridge;
  if (!bridge.SaveFileAs(working.c_str(), resource, type)) return 0;
  return FinishWithBinary(&outputs, resource, binary);
}

// Differs from WavToResource in the saving step: SaveWithCodecOption takes the place of the
// bridge's SaveFileAs, because the option has to reach the writer. It also resamples in memory, so
// no work folder is needed.
int CodecLibraryChain(const char* sound, const char* resource, const char* binary, int rate, E_ResType type,
                      uint32_t option) {
  C_CallOutputs outputs;
  if (!AddBinaryOutputs(&outputs, sound, resource, binary)) return 0;
  if (!SaveWithCodecOption(sound, resource, rate, type, option)) return 0;
  return FinishWithBinary(&outputs, resource, binary);
}

// The samples an MDM resource keeps beside its frames, written as a WAV
// file; the frames themselves are not decoded.
int MdmToWav(const char* resourcePath, const char* wavPath) {
  C_CallOutputs outputs;
  // Add rather than AddRegular: the WAV is written once and not read back here, so a device or
  // FIFO can be the output.
  outputs.Add(wavPath);
  if (outputs.Overlaps(resourcePath)) return 0;
  C_MdmFile file;
  if (!file.OpenAndLoad(resourcePath, 1)) return 0;
  const int result = file.SaveAs(kResWav, wavPath);
  if (result) outputs.Keep();
  return result;
}

// Releases a file object of format detection on the way out.
struct S_FileRelease {
  // Null when detection could not open the sound; the destructor then does nothing.
  C_WavFile* file;
  ~S_FileRelease() {
    if (file) file->Release();
  }
};

}  // namespace

bool AddBinaryOutputs(C_CallOutputs* outputs, const char* input, const char* resource, const char* binary) {
  if (!input || !resource || !binary) return false;
  // The resource is read back by the converter, and the binary's array
  // header is made beside the binary: neither can be a device or FIFO.
  if (!outputs->AddRegular(resource, "the speech resource is read back to make the chip binary") ||
      !outputs->AddRegular(binary, "the array header of the chip binary is written beside it"))
    return false;
  // Noted before the overlap test, so that an input lying at the header's path is refused as well.
  // The temporary string lives until Add returns.
  outputs->Add(ArrayHeaderPathForBinary(binary).c_str());
  return !outputs->Overlaps(input);
}

int ConvertWAVToAPM(const char* soundPath, const char* apmPath, const char* binaryPath) {
  return WavToResource(soundPath, apmPath, binaryPath, kResApm);
}

int ConvertWAVToMDM(const char* soundPath, const char* mdmPath, const char* binaryPath) {
  return WavToResource(soundPath, mdmPath, binaryPath, kResMdm);
}

int ConvertWAVToAPMWithResample(const char* wavPath, const char* apmPath, const char* binaryPath, int rate) {
  return WavToResourceWithResample(wavPath, apmPath, binaryPath, rate, kResApm);
}

int ConvertWAVToMDMWithResample(const char* wavPath, const char* mdmPath, const char* binaryPath, int rate) {
  return WavToResourceWithResample(wavPath, mdmPath, binaryPath, rate, kResMdm);
}

uint32_t OrnCodecOption(int codec, uint32_t bitRate, int flag) {
  // Codec 2 with a bit rate of 16000 and a nonzero flag gives 0x8002 above and 160 (0xA0) below,
  // together 0x800200A0. The division drops the remainder: 15950 gives 159.
  uint32_t upper = static_cast<uint32_t>(codec) & 0xFFFFu;
  if (flag) upper |= 0x8000u;
  // The bit rate keeps to its half: a larger one would change the codec value.
  return (upper << 16) | ((bitRate / 100u) & 0xFFFFu);
}

int SaveWithCodecOption(const char* soundPath, const char* resourcePath, int rate, int resType, uint32_t option) {
  if (!soundPath || !resourcePath) return 0;
  C_WavFileFormat format;
  // The holder releases the opened file on every return below, early ones included.
  S_FileRelease opened{format.OpenFile(soundPath, 1, 1)};
  if (!opened.file || !opened.file->GetWavData()) return 0;
  const uint32_t sourceRate = opened.file->GetWavData()->GetWavInfo()->GetSampleRate();
  // A rate of 0 makes the target equal to the source rate, so the block below is skipped. A 16000
  // Hz sound with a rate of 8000 is resampled; with a rate of 16000 it is saved as opened.
  const uint32_t target = rate == 0 ? sourceRate : static_cast<uint32_t>(rate);

  // Lives at function scope because toSave may point to it until SaveAs returns. Declared after
  // the holder, it is destroyed before the source file is released.
  C_WavFile resampled;
  C_WavFile* toSave = opened.file;
  if (target != sourceRate) {
    C_PCMResample resampler;
    if (!resampler.ResampleWavFile(kWindowedSinc, opened.file, &resampled, target, nullptr)) return 0;
    toSave = &resampled;
  }
  I_WriteWavParam* param = toSave->GetWriteWavParam();
  if (!param) return 0;
  // The option goes to the object that is saved and must be set before SaveAs. Set on the opened
  // file, it would not be on the resampled one.
  param->SetCodecOption(option);
  return toSave->SaveAs(resType, resourcePath) ? 1 : 0;
}

int ConvertWAVToORN(const char* soundPath, const char* ornPath, const char* binaryPath, int rate, int codec,
                    int bitRate, int flag) {
  return CodecLibraryChain(soundPath, ornPath, binaryPath, rate, kResOrn,
                           OrnCodecOption(codec, static_cast<uint32_t>(bitRate), flag));
}

int ConvertWAVToTRX(const char* soundPath, const char* trxPath, const char* binaryPath, int rate, int mode) {
  // The option is the low 8 bits of the mode: 0x102 passes on 2.
  return CodecLibraryChain(soundPath, trxPath, binaryPath, rate, kResTrx, static_cast<uint32_t>(mode) & 0xFFu);
}

int ConvertWAVToKLP(const char* soundPath, const char* klpPath, const char* binaryPath, int rate, int mode) {
  return CodecLibraryChain(soundPath, klpPath, binaryPath, rate, kResKlp, static_cast<uint32_t>(mode) & 0xFFu);
}

int WAVResample(const char* soundPath, const char* wavPath, int rate) {
  if (!soundPath || !wavPath) return 0;
  C_CallOutputs outputs;
  outputs.Add(wavPath);
  C_PCMResample resampler;
  const int result = resampler.ResampleFile(kLinear, soundPath, wavPath, kResWav, static_cast<uint32_t>(rate), nullptr);
  if (result) outputs.Keep();
  return result;
}

int ConvertMDMToWAV(const char* resourcePath, const char* wavPath) {
  if (!resourcePath || !wavPath) return 0;
  // The extension alone picks the road, in either letter case; the content plays no part in the
  // choice. Other extensions give 0 and nothing is written.
  const C_CUString ext = C_CUPath(resourcePath).GetExt();
  if (EqualsNoCase(ext.c_str(), ".MDM")) return MdmToWav(resourcePath, wavPath);
  if (EqualsNoCase(ext.c_str(), ".RBF")) {
    C_ResConverterBridge bridge;
    return bridge.ConvertRbfToWav(resourcePath, wavPath);
  }
  return 0;
}

int RbfCutToFitSize(const char* rbfPath, const char* destinationPath, int sizeLimit) {
  C_RbfResourceDecoder decoder;
  return decoder.CutToFitSize(rbfPath, destinationPath, sizeLimit);
}

// Opens the file with the same arguments as SaveWithCodecOption and releases it at once: the
// answer is whether detection yields a file object. Nothing is converted or written.
int CheckSupportWavFile(const char* path) {
  if (!path) return 0;
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(path, 1, 1);
  if (!file) return 0;
  file->Release();
  return 1;
}

}  // namespace tonalis
