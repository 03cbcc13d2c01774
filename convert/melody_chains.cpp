// The melody and XMF chains: MIDI to IMF and XMF through the melody
// pipeline and tool, speech resources to XMF through the bridge, and XMF
// back to MIDI, DLS and WAV through the format converter "Dorvex.dll".
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "audio/pcm_resample.h"
#include "convert/array_header.h"
#include "convert/call_outputs.h"
#include "convert/conversion_chains.h"
#include "convert/melody_libraries.h"
#include "convert/melody_pipeline.h"
#include "convert/melody_tool.h"
#include "convert/melody_work_files.h"
#include "convert/res_converter_bridge.h"
#include "formats/res_type.h"
#include "foundation/cu_path.h"
#include "foundation/cu_string_list.h"
#include "foundation/library_loader.h"
#include "platform/temp_work_folder.h"

namespace tonalis {
namespace {

// An XMF or IMF output and the array header written beside it. False when
// the output would be its own header ("song.h"): the header would replace
// it; or when it is a device or FIFO, which the header is read from.
bool AddOutputWithHeader(C_CallOutputs* outputs, const char* path) {
  const std::string header = ArrayHeaderPathForFile(path);
  if (header == path || !outputs->AddRegular(path, "its array header is written beside it")) return false;
  outputs->Add(header.c_str());
  return true;
}

// The text is compared first, so equal paths match even when no file exists yet. The device and
// inode then catch two spellings or links of one file, which needs both to exist. Neither argument
// may be null.
bool SameFile(const char* a, const char* b) {
  if (std::string(a) == b) return true;
  struct stat sa {}, sb {};
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The format converter, loaded silently for one call and released with it.
class C_FormatConverter {
 public:
  C_FormatConverter() { m_library.SetHandle(LoadLibraryWithMessage("Dorvex.dll", nullptr, nullptr, 0)); }
  bool Loaded() const { return m_library.GetHandle() != nullptr; }
  template <class P>
  P Proc(const char* name) const {
    // P is the procedure's pointer type. The pointer is good only while this object lives, because
    // the library goes with it. It is null when the library did not load, so callers test it
    // before the call.
    return Loaded() ? reinterpret_cast<P>(tn::GetProcAddress(m_library.GetHandle(), name)) : nullptr;
  }
  // The kind of the XMF's content, 0 without the procedure.
  int Kind(const char* xmfPath) const {
    auto kind = Proc<GetXMFResourceTypeProc>("GetXMFResourceType");
    // The 0 belongs to none of the kinds tested below, so a library without this procedure makes
    // the chains refuse the file.
    return kind ? kind(xmfPath) : 0;
  }

 private:
  C_ModuleHandleHolder m_library;
};

// What the format converter writes goes first into the call's private
// folder: it opens its paths by name, and would follow a link planted at the
// user's output. From there each file is written whole to its output.
class C_ForeignOutputs {
 public:
  // The private path for an output; empty on failure.
  std::string For(const char* output) {
    std::string fresh = m_files.FreshPathFor(output);
    if (!fresh.empty()) m_pairs.push_back({fresh, output});
    return fresh;
  }
  // An empty file can be the converter's answer.
  bool Deliver() {
    for (const auto& [fresh, output] : m_pairs) {
      if (!m_files.Deliver(fresh, output, true)) return false;
    }
    return true;
  }

 private:
  C_MelodyWorkFiles m_files;
  std::vector<std::pair<std::string, std::string>> m_pairs;
};

// The kinds from 1 to 7 except 5, which is speech. Kind 7 is included, so ConvertXMFToMID also
// accepts a file with a DLS and writes just its MIDI.
bool IsMidiKind(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7; }
constexpr int kKindSpeech = 5;
constexpr int kKindMidiWithDls = 7;

}  // namespace

int ConvertMIDToIMF(const char* midiPath, const char* imfPath) {
  if (!midiPath || !imfPath) return 0;
  C_CallOutputs outputs;
  if (!AddOutputWithHeader(&outputs, imfPath) || outputs.Overlaps(midiPath)) return 0;
  // Declared before the tool, which holds a pointer to it: locals are destroyed in reverse order,
  // so the tool goes first.
  C_MelodyWorkFiles files;
  C_MelodyTool tool(&files);
  if (!tool.CallConvertSMFToIMF(midiPath, imfPath, true)) return 0;
  outputs.Keep();
  return 1;
}

int ConvertMIDToIMFByChipItem(int a, int b, int c) {
  // The holder stays in scope until after the call to convert, so the library is still loaded
  // while its procedure runs, and it is let go on every return.
  C_ModuleHandleHolder library;
  const C_CUString path = GetModuleDirectory(1) + "Pavorel.dll";
  library.SetHandle(LoadLibraryWithMessage(path.c_str(), "Q730RSConverter", nullptr, 1));
  if (!library.GetHandle()) return 0;
  auto convert = reinterpret_cast<ConvertMelodyToIMFByChipProc>(
      tn::GetProcAddress(library.GetHandle(), "ConvertMelodyToIMFByChip"));
  if (!convert) return 0;
  return convert(a, b, c) ? 1 : 0;
}

int ConvertMIDToXMF(const char* midiPath, const char* xmfPath) {
  if (!midiPath || !xmfPath) return 0;
  C_CallOutputs outputs;
  if (!AddOutputWithHeader(&outputs, xmfPath) || outputs.Overlaps(midiPath)) return 0;
  C_CUStringList speech;
  C_CUStringList types;
  CollectSpeechClips(midiPath, &speech, &types);
  for (int i = 0; i < speech.GetCount(); ++i) {
    // The speech clips that belong to the MIDI file are inputs too, so an output must not replace
    // one of them. Empty entries name no file and are passed over.
    if (*speech.GetAt(i) && outputs.Overlaps(speech.GetAt(i))) return 0;
  }
  C_MelodyPipeline pipeline;
  // The pipeline gets the same two lists that were just checked, so the clips it works with are
  // the ones compared with the outputs.
  const int result = pipeline.BuildMelodyXMF(midiPath, xmfPath, 0, 0, 0, &speech, &types, 0);
  if (result) outputs.Keep();
  return result;
}

int ConvertWAVToXMF(const char* soundPath, const char* xmfPath) {
  if (!soundPath || !xmfPath) return 0;
  C_CallOutputs outputs;
  if (!AddOutputWithHeader(&outputs, xmfPath) || outputs.Overlaps(soundPath)) return 0;
  C_ResConverterBridge bridge;
  // The bridge takes the sound as it is. The array header was noted along with the XMF, so a
  // failure removes whichever of the two this call created.
  const int result = bridge.ConvertSoundToXMF(soundPath, xmfPath);
  if (result) outputs.Keep();
  return result;
}

int ConvertWAVToXMFWithResample(const char* wavPath, const char* xmfPath, int rate) {
  if (!wavPath || !xmfPath) return 0;
  C_CallOutputs outputs;
  if (!AddOutputWithHeader(&outputs, xmfPath) || outputs.Overlaps(wavPath)) return 0;
  tn::C_TempWorkFolder work;
  if (!work.Create()) return 0;
  const std::string unique = work.UniqueName("");
  if (unique.empty()) return 0;
  const std::string working = unique + ".wav";
  C_PCMResample resampler;
  if (!resampler.ResampleFile(C_PCMResample::kMethodLinear, wavPath, working.c_str(), kResWav,
                              static_cast<uint32_t>(rate), nullptr))
    return 0;
  C_ResConverterBridge bridge;
  const int result = bridge.ConvertSoundToXMF(working.c_str(), xmfPath);
  if (result) outputs.Keep();
  return result;
}

int ConvertXMFToMID(const char* xmfPath, const char* midiPath) {
  if (!xmfPath || !midiPath) return 0;
  C_CallOutputs outputs;
  outputs.Add(midiPath);
  if (outputs.Overlaps(xmfPath)) return 0;
  C_FormatConverter dorvex;
  if (!dorvex.Loaded() || !IsMidiKind(dorvex.Kind(xmfPath))) return 0;
  // Without the procedure nothing is written: that is no success.
  auto convert = dorvex.Proc<ConvertToSMFProc>("ConvertToSMF");
  if (!convert) return 0;
  C_ForeignOutputs files;
  const std::string midi = files.For(midiPath);
  if (midi.empty()) return 0;
  const int result = convert(xmfPath, midi.c_str());
  if (!result || !files.Deliver()) return 0;
  outputs.Keep();
  return result;
}

int ConvertXMFToWAV(const char* xmfPath, const char* wavPath) {
  if (!xmfPath || !wavPath) return 0;
  C_CallOutputs outputs;
  outputs.Add(wavPath);
  if (outputs.Overlaps(xmfPath)) return 0;
  C_FormatConverter dorvex;
  if (!dorvex.Loaded() || dorvex.Kind(xmfPath) != kKindSpeech) return 0;
  auto toRbf = dorvex.Proc<ConvertToRBFProc>("ConvertToRBF");
  if (!toRbf) return 0;
  tn::C_TempWorkFolder work;
  if (!work.Create()) return 0;
  const std::string rbf = work.UniqueName("");
  if (rbf.empty() || !toRbf(xmfPath, rbf.c_str())) return 0;
  C_ResConverterBridge bridge;
  const int result = bridge.ConvertRbfToWav(rbf.c_str(), wavPath);
  if (result) outputs.Keep();
  return result;
}

int ConvertXMFToMIDAndDLS(const char* xmfPath, const char* midiPath, const char* dlsPath) {
  if (!xmfPath || !midiPath || !dlsPath || SameFile(midiPath, dlsPath)) return 0;
  C_CallOutputs outputs;
  outputs.Add(midiPath);
  outputs.Add(dlsPath);
  if (outputs.Overlaps(xmfPath)) return 0;
  C_FormatConverter dorvex;
  if (!dorvex.Loaded() || dorvex.Kind(xmfPath) != kKindMidiWithDls) return 0;
  auto convert = dorvex.Proc<ConvertToSMFWithDLSProc>("ConvertToSMFWithDLS");
  if (!convert) return 0;
  C_ForeignOutputs files;
  const std::string midi = files.For(midiPath);
  const std::string dls = files.For(dlsPath);
  if (midi.empty() || dls.empty()) return 0;
  const int result = convert(xmfPath, midi.c_str(), dls.c_str());
  if (!result || !files.Deliver()) return 0;
  outputs.Keep();
  return result;
}

int ConvertXMFToMIDAndDLSForPlay(const char* xmfPath, const char* midiPath, const char* dlsPath,
                                 const char* playMidiPath, const char* playDlsPath) {
  if (!xmfPath || !midiPath || !dlsPath || !playMidiPath || !playDlsPath) return 0;
  // Each step reads what the one before wrote: no two of the files may be one.
  const char* paths[] = {midiPath, dlsPath, playMidiPath, playDlsPath};
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (SameFile(paths[i], paths[j])) return 0;
    }
  }
  // Added in the order they are deleted when the result is not 1.
  C_CallOutputs outputs;
  outputs.Add(midiPath);
  outputs.Add(playMidiPath);
  outputs.Add(dlsPath);
  outputs.Add(playDlsPath);
  if (outputs.Overlaps(xmfPath)) return 0;
  C_FormatConverter dorvex;
  if (!dorvex.Loaded() || dorvex.Kind(xmfPath) != kKindMidiWithDls) return 0;
  // Without the extraction the later steps would work on whatever files
  // happen to be at the paths: that is no result of this call.
  auto extract = dorvex.Proc<ConvertToSMFWithDLSProc>("ConvertToSMFWithDLS");
  if (!extract) return 0;
  // The steps read what the ones before wrote in the private folder; the
  // user's files are written only once all four are there.
  C_ForeignOutputs files;
  const std::string midi = files.For(midiPath), play = files.For(playMidiPath);
  const std::string dls = files.For(dlsPath), playDls = files.For(playDlsPath);
  if (midi.empty() || play.empty() || dls.empty() || playDls.empty()) return 0;
  int result = extract(xmfPath, midi.c_str(), dls.c_str());
  if (result) {
    auto insertBank = dorvex.Proc<InsertBankEventProc>("InsertBankEvent");
    result = insertBank ? insertBank(midi.c_str(), play.c_str()) : 0;
  }
  if (result) {
    auto fixDls = dorvex.Proc<FixedDlsProc>("FixedDls");
    result = fixDls ? fixDls(dls.c_str(), playDls.c_str()) : 0;
  }
  if (result != 1 || !files.Deliver()) return result == 1 ? 0 : result;
  outputs.Keep();
  return result;
}

int GetXMFResourceType(const char* xmfPath) {
  if (!xmfPath) return 0;
  C_FormatConverter dorvex;
  // Asks for the procedure itself instead of using Kind, which gives 0 when it is missing; here
  // that case must be told apart as -1. Proc returns null for an unloaded library too, so one test
  // covers both.
  auto kind = dorvex.Proc<GetXMFResourceTypeProc>("GetXMFResourceType");
  if (!kind) return -1;
  return kind(xmfPath);
}

}  // namespace tonalis
