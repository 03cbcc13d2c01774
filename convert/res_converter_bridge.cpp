#include "convert/res_converter_bridge.h"

#include <string>
#include <vector>

#include "convert/array_header.h"
#include "convert/call_outputs.h"
#include "convert/whole_file.h"
#include "convert/xmf_writer.h"
#include "formats/rbf_resource_decoder.h"
#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "foundation/cu_path.h"
#include "foundation/library_loader.h"
#include "platform/temp_work_folder.h"
#include "project/module_stat_info_mgr.h"

namespace {

constexpr const char* kConverterCaption = "Resource converter";
constexpr const char* kHeaderBeside = "the array header of the chip binary is written beside it";

E_ResType TypeOfExtension(const char* path) {
  if (!path) return kResNone;
  return GetResTypeFromExt(C_CUPath(path).GetExt().c_str());
}

}  // namespace

int C_ResConverterBridge::SaveFileAs(const char* source, const char* destination, int resType) {
  if (!source || !destination) return 0;
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(source, 1, 1);
  if (!file) return 0;
  // Saved first: the object is gone once released.
  const int saved = file->SaveAs(resType, destination);
  file->Release();
  return saved;
}

int C_ResConverterBridge::ConvertToBinary(const char* resourcePath, const char* binaryPath) {
  C_ModuleStatInfoMgr manager;
  return ConvertToBinary(resourcePath, binaryPath, &manager);
}

int C_ResConverterBridge::ConvertToBinary(const char* resourcePath, const char* binaryPath,
                                          C_ModuleStatInfoMgr* manager) {
  if (!manager || !binaryPath || !*binaryPath) return 0;
  // The binary and its array header: never over the resource, and a call
  // that fails leaves neither of them where there was none.
  C_CallOutputs outputs;
  if (!outputs.AddRegular(binaryPath, kHeaderBeside)) return 0;
  outputs.Add(ArrayHeaderPathForBinary(binaryPath).c_str());
  if (outputs.Overlaps(resourcePath)) return 0;
  // Held for this call only and freed on every way out. The converter only
  // calls the record's interface and keeps nothing of it, so the library may
  // go before the project model does.
  C_ModuleHandleHolder library;
  library.SetHandle(LoadLibraryWithMessage("Sonbay.dll", kConverterCaption, nullptr, 1));
  if (!library.GetHandle()) return 0;

  // Always new in a fresh model; the record carries the events back.
  I_PrjStatResInfo* record = manager->ResInfoList().FindOrAdd(resourcePath, nullptr, 0);

  auto convert = reinterpret_cast<ConvertResourceToBinaryProc>(
      GetProcAddressWithMessage(library.GetHandle(), "ConvertResourceToBinary", kConverterCaption, nullptr, 1));
  if (!convert) return 0;
  // The converter dereferences the record: without one it is not called.
  if (!record) return 0;

  // The converter writes into the call's own folder. The binary and its
  // header are then made from those bytes, and replace what was there only
  // when both are complete: a header that cannot be written fails the call
  // and leaves the previous binary and header as they were.
  tn::C_TempWorkFolder work;
  const std::string staged = work.Create() ? work.UniqueName("bin") : std::string();
  if (staged.empty()) return 0;
  const int result = convert(nullptr, resourcePath, staged.c_str(), record);
  if (!result) return result;
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(staged.c_str(), kMaxArrayHeaderSourceBytes, &bytes) != E_WholeRead::kOk ||
      !WriteBinaryWithArrayHeader(binaryPath, bytes))
    return 0;
  outputs.Keep();
  return result;
}

int C_ResConverterBridge::ConvertResourceToXMF(const char* resourcePath, const char* xmfPath) {
  if (TypeOfExtension(resourcePath) != kResApm || !xmfPath) return 0;
  // The binary and its array header are working files of the call's own
  // folder, which goes with them.
  tn::C_TempWorkFolder work;
  if (!work.Create()) return 0;
  const std::string binary = work.UniqueName("tmp");
  if (binary.empty() || !ConvertToBinary(resourcePath, binary.c_str())) return 0;
  return WriteXMF(binary.c_str(), xmfPath, kXmfKindSpeech, 0, 0);
}

int C_ResConverterBridge::ConvertSoundToXMF(const char* soundPath, const char* xmfPath) {
  const E_ResType type = TypeOfExtension(soundPath);
  if (type == kResApm) return ConvertResourceToXMF(soundPath, xmfPath);
  if (type != kResWav) return 0;
  tn::C_TempWorkFolder work;
  if (!work.Create()) return 0;
  const std::string name = work.UniqueName("tmp");
  if (name.empty()) return 0;
  const std::string apm = name + ".apm";
  if (!SaveFileAs(soundPath, apm.c_str(), kResApm)) return 0;
  return ConvertResourceToXMF(apm.c_str(), xmfPath);
}

int C_ResConverterBridge::ConvertRbfToWav(const char* rbfPath, const char* wavPath) {
  if (!rbfPath || !wavPath) return 0;
  // Never onto the resource itself; a failed save leaves no WAV behind.
  C_CallOutputs outputs;
  outputs.Add(wavPath);
  if (outputs.Overlaps(rbfPath)) return 0;
  C_RbfResourceDecoder decoder;
  C_WavData data;
  if (!decoder.DecodeToWavData(rbfPath, &data)) return 0;
  const int result = data.SaveAs(kResWav, wavPath);
  if (result) outputs.Keep();
  return result;
}

void C_ResConverterBridge::WriteArrayHeader(const char* binaryPath) { WriteArrayHeaderForBinary(binaryPath); }
