/*
 * Drives the foreign libraries that turn MIDI into melody codes and clips into chip binaries, and
 * joins their output into lyric containers and bundles. WriteMBN embeds the clips in a MIDI copy
 * and converts that copy to IMF, while WriteCBN hands the slots straight to the MIDI filter; both
 * end in WriteBundle, which appends the clip binaries. Working files are claimed from the shared
 * m_files, whose destructor removes what an early return leaves claimed and not kept. A library
 * handle is held for one step and given up before that step's output is used.
 */
#include "convert/melody_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/wav_file.h"
#include "convert/array_header.h"
#include "convert/melody_file_names.h"
#include "convert/melody_libraries.h"
#include "convert/midi/midi_file.h"
#include "convert/res_converter_bridge.h"
#include "convert/whole_file.h"
#include "formats/wav_file_format.h"
#include "foundation/cu_path.h"
#include "foundation/library_loader.h"
#include "platform/input_file.h"
#include "platform/message_sink.h"
#include "project/prj_stat_res_info.h"

namespace {

constexpr const char* kConverterCaption = "Resource converter";

// Writes the low byte first, one byte at a time, so neither the host's byte order nor the odd
// offsets used below (11, or 5 + 4 * k) matter. 0x02000071 becomes 71 00 00 02.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes are widened before the shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void ShowFormatted(const char* format, const char* path) {
  C_CUString text;
  text.Format(format, path ? path : "");
  C_MelodyTool::ShowMidiToolError(text.c_str());
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The cast checks nothing, so P has to match the library's real signature. A name the library does
// not export gives null, which the callers test before the call.
template <class P>
P Proc(tn::ModuleHandle module, const char* name) {
  return reinterpret_cast<P>(tn::GetProcAddress(module, name));
}

}  // namespace

// The length test comes first, so the tag and the four bytes at 11 are read only when they exist.
// A zero lyrics offset counts as no container, even with the right tag.
bool IsLyricContainer(const uint8_t* bytes, size_t length) {
  return bytes && length >= kLyricHeadSize && std::memcmp(bytes, "KKLB", 4) == 0 && GetU32(bytes + 11) != 0;
}

// For an IMF of 100 bytes the header says 16 for the melody and 116 for the lyrics, and the lyrics
// run from there to the end of the file.
std::vector<uint8_t> FormatLyricContainer(const std::vector<uint8_t>& imf, const std::vector<uint8_t>& lyrics) {
  // Sized whole up front: the header, then the melody and the lyrics.
  std::vector<uint8_t> out(kLyricHeadSize + imf.size() + lyrics.size(), 0);
  std::memcpy(out.data(), "KKLB", 4);
  out[4] = 0x00;  // version 0x0100, little-endian
  out[5] = 0x01;
  PutU32(out.data() + 6, static_cast<uint32_t>(kLyricHeadSize));
  out[10] = 1;
  PutU32(out.data() + 11, static_cast<uint32_t>(kLyricHeadSize + imf.size()));
  out[15] = 0;
  std::copy(imf.begin(), imf.end(), out.begin() + kLyricHeadSize);
  std::copy(lyrics.begin(), lyrics.end(), out.begin() + static_cast<std::ptrdiff_t>(kLyricHeadSize + imf.size()));
  return out;
}

// Clip data follows the table and the body. With two clips and a body of 100 bytes the table ends
// at 5 + 8 = 13, so the first clip begins at 113; if it has 20 bytes, the second begins at 133.
// For slot 2 the first entry is 0x02000071.
std::vector<uint8_t> FormatBundle(const char* tag, const std::vector<uint8_t>& body,
                                  const std::vector<S_BundleClip>& clips) {
  // The count has to fit the single byte at offset 4.
  if (clips.size() > 255) return {};
  const size_t head = 5 + 4 * clips.size();
  std::vector<uint8_t> out(head, 0);
  std::memcpy(out.data(), tag, 4);
  out[4] = static_cast<uint8_t>(clips.size());
  out.insert(out.end(), body.begin(), body.end());
  for (size_t k = 0; k < clips.size(); ++k) {
    const S_BundleClip& clip = clips[k];
    // The entry keeps the 0 it was created with, slot index included.
    if (!clip.hasPath) continue;
    // An offset the entry cannot hold would send the chip to other data.
    if (out.size() > kMaxBundleOffset) return {};
    // The size before the append is where this clip will begin. A clip whose conversion failed
    // adds no bytes, so its entry and the next clip's hold the same offset.
    const uint32_t entry = static_cast<uint32_t>(clip.slotIndex & 0xFF) << 24 | static_cast<uint32_t>(out.size());
    PutU32(out.data() + 5 + 4 * k, entry);
    if (clip.binary) out.insert(out.end(), clip.binary->begin(), clip.binary->end());
  }
  return out;
}

// The folder is copied into m_folder, but files is kept as a pointer and has to outlive the tool.
// C_MelodyPipeline ensures this by declaring its m_files before its m_tool.
C_MelodyTool::C_MelodyTool(C_MelodyWorkFiles* files, const char* libraryFolder)
    : m_files(files), m_folder(libraryFolder ? libraryFolder : GetModuleDirectory(1).c_str()) {}

void C_MelodyTool::ShowMidiToolError(const char* text) {
  tn::ShowMessage(kCaption, text, tn::kMbOk | tn::kMbIconError);
}

// The name is appended to the folder with nothing between, hence the folder's closing slash. The
// caller owns the handle; the methods here put it into a holder at once.
tn::ModuleHandle C_MelodyTool::LoadLibraryFromModuleFolder(const char* fileName) {
  const std::string path = m_folder + fileName;
  tn::ModuleHandle module = tn::LoadLibrary(path.c_str());
  if (!module) ShowFormatted("LoadLibrary %s failed", fileName);
  return module;
}

bool C_MelodyTool::CallConvertSMFToIMF(const char* midiPath, const char* imfPath, bool writeHeader) {
  if (!midiPath || !imfPath || !*imfPath) return false;
  C_ModuleHandleHolder library;
  library.SetHandle(LoadLibraryFromModuleFolder("Pavorel.dll"));
  if (!library.GetHandle()) return false;
  auto convert = Proc<ConvertSMFToIMFProc>(library.GetHandle(), "ConvertSMFToIMF");
  if (!convert) {
    ShowMidiToolError("GetProcAddress ConvertSMFToIMF() failed");
    return false;
  }
  // The procedure's result says nothing: what it wrote does. It writes to
  // a file of this call that is still empty, so an old IMF never passes.
  const std::string fresh = m_files->FreshPathFor(imfPath);
  if (fresh.empty()) return false;
  convert(midiPath, fresh.c_str());
  library.SetHandle(nullptr);
  // An empty output fails here, because Deliver accepts one only when told to. The target is
  // written only after the fresh file has been read whole.
  bool result = m_files->Deliver(fresh, imfPath);
  // A header that cannot be written makes the call false, though the IMF is already in place by
  // then.
  if (result && writeHeader) result = WriteArrayHeaderForFile(imfPath);
  return result;
}

// The slots argument selects the procedure: FilterWithAudioStream gets the list, MidiFilter is
// used for null. Either one reports success with 0, the reverse of the converters that return
// nonzero.
bool C_MelodyTool::CallMidiFilter(const char* midiPath, const char* cmfPath, C_SpeechSlotList* slots,
                                  bool writeHeader) {
  if (!midiPath || !cmfPath || !*cmfPath) return false;
  C_ModuleHandleHolder library;
  library.SetHandle(LoadLibraryFromModuleFolder("Q740x.dll"));
  if (!library.GetHandle()) return false;
  auto initial = Proc<Q740xInitialProc>(library.GetHandle(), "Initial");
  if (!initial) {
    ShowMidiToolError("GetProcAddress Initial() failed");
    return false;
  }
  S_Q740xFilterSetting settings{};
  settings.PutChipName("Q7301");
  // The chip name is set before Initial sees the block, the other fields after it, so that nothing
  // Initial writes there can replace them.
  initial(&settings);
  settings.PutU16(S_Q740xFilterSetting::kChannelsOffset, 16);
  settings.PutU8(S_Q740xFilterSetting::kFlag32Offset, 0);
  settings.PutU8(S_Q740xFilterSetting::kFlag65Offset, 1);
  settings.PutU32(S_Q740xFilterSetting::kClockOffset, 6310100);
  settings.PutU8(S_Q740xFilterSetting::kFlag72Offset, 1);

  const std::string fresh = m_files->FreshPathFor(cmfPath);
  if (fresh.empty()) return false;
  bool result = false;
  if (slots) {
    auto filter = Proc<Q740xFilterWithAudioStreamProc>(library.GetHandle(), "FilterWithAudioStream");
    result = filter && filter(nullptr, midiPath, fresh.c_str(), &settings, slots) == 0;
  } else {
    auto filter = Proc<Q740xMidiFilterProc>(library.GetHandle(), "MidiFilter");
    result = filter && filter(nullptr, midiPath, fresh.c_str(), &settings) == 0;
  }
  library.SetHandle(nullptr);
  // After a failed filter the fresh file is not delivered. It stays in the private folder and goes
  // with it.
  result = result && m_files->Deliver(fresh, cmfPath);
  if (result && writeHeader) result = WriteArrayHeaderForFile(cmfPath);
  return result;
}

// The library writes melody and lyrics to two working files, which are then joined in memory and
// written to outputPath. Both working files are removed at the end on success and on failure; the
// early returns leave them to the destructor of m_files.
bool C_MelodyTool::WriteIMFWithLyric(const char* midiPath, const char* outputPath) {
  if (!midiPath || !outputPath || !*outputPath) return false;
  const std::string imfWanted = std::string(midiPath) + ".imf";
  const std::string lyricWanted = std::string(midiPath) + ".lyr";
  // A kept melody of the IMF kind has the working IMF's name: the working
  // file then lives apart, or its removal would take the melody with it.
  const std::string imfWork =
      imfWanted == outputPath ? m_files->ClaimPrivate(imfWanted) : m_files->Claim(imfWanted);
  const std::string lyricWork = m_files->Claim(lyricWanted);
  if (imfWork.empty() || lyricWork.empty()) return false;

  bool result = false;
  {
    // The holder lives only in this inner block, so the library is released before its two files
    // are read.
    C_ModuleHandleHolder library;
    library.SetHandle(LoadLibraryFromModuleFolder("Pavorel.dll"));
    if (!library.GetHandle()) return false;
    auto convert = Proc<ConvertSMFToIMFWithLyricProc>(library.GetHandle(), "ConvertSMFToIMFWithLyric");
    if (!convert) {
      ShowMidiToolError("GetProcAddress ConvertSMFToIMFWithLyric() failed");
      return false;
    }
    // Here the procedure's own result is used, but the IMF still has to prove non-empty below:
    // Claim created the file empty, so one the library never wrote to would otherwise pass.
    result = convert(midiPath, imfWork.c_str(), lyricWork.c_str()) != 0;
  }
  if (result) {
    std::vector<uint8_t> imf;
    // Stays empty when the lyrics file is empty or gone. Both mean a melody without lyrics, not an
    // error; only a file that exists and cannot be read fails.
    std::vector<uint8_t> lyrics;
    if (ReadWholeFile(imfWork.c_str(), kMaxReadBytes, &imf) != E_WholeRead::kOk || imf.empty()) {
      ShowFormatted("Can't open file %s.", imfWork.c_str());
      result = false;
    } else if (Exists(lyricWork) && ReadWholeFile(lyricWork.c_str(), kMaxReadBytes, &lyrics) != E_WholeRead::kOk) {
      ShowFormatted("Can't open file %s.", lyricWork.c_str());
      result = false;
    } else {
      // Without lyrics the output is the bare IMF, byte for byte, which is how
      // IsLyricContainerFile can later tell the two apart.
      const std::vector<uint8_t> out = lyrics.empty() ? imf : FormatLyricContainer(imf, lyrics);
      if (!WriteWholeFile(outputPath, out)) {
        ShowFormatted("Can't open file %s.", outputPath);
        result = false;
      }
    }
  }
  m_files->Remove(imfWork);
  m_files->Remove(lyricWork);
  return result;
}

bool C_MelodyTool::IsLyricContainerFile(const char* path) {
  if (!path) return false;
  FILE* file = tn::OpenInputStream(path);
  if (!file) return false;
  uint8_t head[kLyricHeadSize];
  // A file shorter than the header gives a smaller count, and IsLyricContainer then answers false
  // without looking at the unfilled bytes.
  const size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return IsLyricContainer(head, n);
}

bool C_MelodyTool::EmbedSpeechInMidi(const char* midiPath, const char* outputMidiPath, C_SpeechSlotList* slots) {
  if (!slots || slots->GetCount() == 0) return true;
  C_MidiFile midi(midiPath);
  if (!midi.Read()) return false;
  C_MidiTrack* track = nullptr;
  for (int i = 0; i < slots->GetCount(); ++i) {
    S_SpeechSlot* slot = slots->Slot(i);
    if (!slot->used || slot->speechPath.empty()) continue;
    // The track is made at the first used slot with a path, so a melody that has none is saved
    // without an extra track.
    if (!track) {
      track = midi.NewTrack();
      if (!track) {
        ShowMidiToolError("Out of memory.");
        return false;
      }
      if (!midi.InsertTrack(0, track)) {
        // A track that was not inserted has to be deleted here; after a successful insert it is
        // left to the MIDI file.
        midi.DeleteTrack(track);
        // A file's header counts at most 65535 tracks: the clip track does
        // not fit in one that holds them all.
        if (midi.GetTrackCount() >= C_MidiData::kMaxTracks) {
          ShowFormatted("Can't add the speech track to %s: it has the most tracks a MIDI file can hold.", midiPath);
        } else {
          ShowMidiToolError("Out of memory.");
        }
        return false;
      }
    }
    std::vector<uint8_t> binary;
    // A clip that cannot be converted is left out, and the melody is still built with the others.
    if (!ReadConvertedSpeech(slot->speechPath.c_str(), &binary, slot->resType)) continue;
    // FF 01, the length (slot byte and binary) as a quantity, the slot, the binary.
    const uint32_t length = static_cast<uint32_t>(binary.size() + 1);
    if (length > C_MidiEvent::kMaxQuantity) continue;
    std::vector<uint8_t> message{0xFF, 0x01};
    uint8_t quantity[C_MidiEvent::kMaxQuantitySize];
    const int size = C_MidiEvent::WriteQuantity(length, quantity);
    message.insert(message.end(), quantity, quantity + size);
    message.push_back(static_cast<uint8_t>(slot->slotIndex));
    message.insert(message.end(), binary.begin(), binary.end());
    C_MidiEvent* event = track->NewEvent();
    if (!event || !event->SetRawData(message.data(), static_cast<int>(message.size()))) {
      if (event) track->DeleteEvent(event);
      ShowMidiToolError("Out of memory.");
      return false;
    }
    // Each event goes to the end of the track with no delay, so all clips sit at time zero in slot
    // order.
    event->SetDeltaTime(0);
    if (!track->InsertEvent(track->GetEventCount(), event, 1)) {
      track->DeleteEvent(event);
      return false;
    }
  }
  // The melody-tool library reads this copy: a copy that was not saved
  // must not pass for one.
  return midi.Save(outputMidiPath) != 0;
}

// For song.mid the steps are song_out_tmp.mid with the clips embedded, song.imf made from that
// copy, then the bundle with the IMF as its body. Later steps use the paths Claim returned, since
// a name already taken puts the file in the private folder.
bool C_MelodyTool::WriteMBN(const char* midiPath, const char* outputPath, C_SpeechSlotList* slots) {
  if (!midiPath || !outputPath || !slots) return false;
  const std::string base = C_CUPath(midiPath).GetPathWithoutExt();
  const std::string copy = m_files->Claim(base + "_out_tmp.mid");
  if (copy.empty() || !EmbedSpeechInMidi(midiPath, copy.c_str(), slots)) return false;
  const std::string imf = m_files->Claim(base + ".imf");
  // No array header for the working IMF: it would be left beside a file that is about to be
  // removed. WriteBundle makes the one for the output.
  if (imf.empty() || !CallConvertSMFToIMF(copy.c_str(), imf.c_str(), false)) return false;
  const bool written = WriteBundle("KIBN", imf, outputPath, slots);
  m_files->Remove(imf);
  m_files->Remove(copy);
  return written;
}

// Needs no MIDI copy, because the filter receives the slots themselves along with the untouched
// MIDI file.
bool C_MelodyTool::WriteCBN(const char* midiPath, const char* outputPath, C_SpeechSlotList* slots) {
  if (!midiPath || !outputPath || !slots) return false;
  const std::string cmf = m_files->Claim(C_CUPath(midiPath).GetPathWithoutExt() + ".cmf");
  if (cmf.empty() || !CallMidiFilter(midiPath, cmf.c_str(), slots, false)) return false;
  const bool written = WriteBundle("KCBN", cmf, outputPath, slots);
  m_files->Remove(cmf);
  return written;
}

bool C_MelodyTool::WriteBundle(const char* tag, const std::string& bodyPath, const char* outputPath,
                               C_SpeechSlotList* slots) {
  std::vector<uint8_t> body;
  if (ReadWholeFile(bodyPath.c_str(), kMaxReadBytes, &body) != E_WholeRead::kOk) {
    ShowFormatted("Can't open file %s.", bodyPath.c_str());
    return false;
  }
  // Sized once for all slots and not resized afterwards: the clips keep pointers to these elements
  // until FormatBundle has copied the bytes.
  std::vector<std::vector<uint8_t>> binaries(static_cast<size_t>(slots->GetCount()));
  std::vector<S_BundleClip> clips;
  for (int i = 0; i < slots->GetCount(); ++i) {
    S_SpeechSlot* slot = slots->Slot(i);
    // Unused slots get no entry, so the table is packed. The slot index inside each entry, not its
    // position, tells which slot it serves.
    if (!slot->used) continue;
    S_BundleClip clip;
    clip.slotIndex = slot->slotIndex;
    clip.hasPath = !slot->speechPath.empty();
    std::vector<uint8_t>& binary = binaries[static_cast<size_t>(i)];
    // On failure binary stays null while hasPath stays true, and the bundle is written all the
    // same.
    if (clip.hasPath && ReadConvertedSpeech(slot->speechPath.c_str(), &binary, slot->resType)) clip.binary = &binary;
    clips.push_back(clip);
  }
  const std::vector<uint8_t> bundle = FormatBundle(tag, body, clips);
  // A real bundle has at least its 5 head bytes, even with no clips and no body, so empty can only
  // mean that a limit was exceeded.
  if (bundle.empty()) {
    ShowFormatted("The clips of %s do not fit the bundle's 24-bit offsets.", outputPath);
    return false;
  }
  if (!WriteWholeFile(outputPath, bundle)) {
    ShowFormatted("Can't open file %s.", outputPath);
    return false;
  }
  return WriteArrayHeaderForFile(outputPath);
}

bool C_MelodyTool::ReadConvertedSpeech(const char* clipPath, std::vector<uint8_t>* binary, int resType) {
  binary->clear();
  if (!clipPath || !*clipPath) return false;
  // WriteMBN comes here twice for a clip, once to embed it and once to bundle it. Claim then
  // returns the same path again, and the binary is converted anew into it.
  const std::string path = m_files->Claim(ClipBinaryPath(clipPath));
  if (path.empty() || !ConvertSpeechToBinary(clipPath, path.c_str(), resType)) return false;
  switch (ReadWholeFile(path.c_str(), kMaxReadBytes, binary)) {
    case E_WholeRead::kOk:
      break;
    case E_WholeRead::kTooLarge:
    case E_WholeRead::kNoMemory:
      ShowMidiToolError("Out of memory.");
      return false;
    default:
      // Other read failures are turned into an empty result, so that they share the message below
      // with a converter that wrote nothing.
      binary->clear();
      break;
  }
  if (binary->empty()) {
    ShowFormatted("Can't read converted file %s.", path.c_str());
    return false;
  }
  return true;
}

bool C_MelodyTool::ConvertSpeechToBinary(const char* clipPath, const char* binaryPath, int resType) {
  if (!clipPath || !binaryPath) return false;
  C_WavFileFormat format;
  const E_ResType type = format.DetectFileType(clipPath);
  // Stays false for a type neither branch handles; no message is shown for it here.
  bool converted = false;
  if (type == kResWav) {
    const std::string intermediate = m_files->Claim(ClipResourcePath(clipPath));
    if (intermediate.empty()) return false;
    C_WavFile* clip = new C_WavFile;
    int saved = 0;
    // SaveAs runs only on a clip that loaded, and saved stays 0 otherwise. Release follows in
    // either case, so the clip object is let go before the early return.
    if (clip->OpenAndLoad(clipPath, 1)) saved = clip->SaveAs(resType, intermediate.c_str());
    clip->Release();
    if (!saved) return false;
    converted = CallResourceConverter(intermediate.c_str(), binaryPath);
    // Marked only after the conversion worked: an intermediate from a failed one is removed with
    // the other working files.
    if (converted) m_files->Keep(intermediate);
  } else if (type == kResApm || type == kResPc8 || type == kResP16) {
    converted = CallResourceConverter(clipPath, binaryPath);
  }
  // Keep matches on the claimed path and does nothing for a path that m_files did not hand out.
  if (converted) m_files->Keep(binaryPath);
  return converted;
}

bool C_MelodyTool::CallResourceConverter(const char* resourcePath, const char* binaryPath) {
  C_ModuleHandleHolder library;
  library.SetHandle(LoadLibraryWithMessage("Sonbay.dll", kConverterCaption, nullptr, 1));
  if (!library.GetHandle()) {
    ShowMidiToolError("Can't find Sonbay.dll.  Program is terminated.");
    return false;
  }
  auto convert = reinterpret_cast<ConvertResourceToBinaryProc>(
      GetProcAddressWithMessage(library.GetHandle(), "ConvertResourceToBinary", kConverterCaption, nullptr, 1));
  if (!convert) {
    ShowMidiToolError("Can't find ProcAddress ConverResourceToBinary() in Sonbay.dll.");
    return false;
  }
  C_PrjStatResInfo record(resourcePath, nullptr);
  // By-products of the converter beside the resource: removed after it,
  // but only those that this call made appear.
  const std::string byProducts[] = {std::string(resourcePath) + "_dec.bin", std::string(resourcePath) + "_Info.log"};
  // Has to be noted before the conversion, since afterwards an older file and a new by-product
  // look the same.
  bool existed[2] = {Exists(byProducts[0]), Exists(byProducts[1])};
  const int result = convert(nullptr, resourcePath, binaryPath, &record);
  library.SetHandle(nullptr);
  // Nonzero means success here.
  if (result) {
    for (int i = 0; i < 2; ++i) {
      if (!existed[i]) unlink(byProducts[i].c_str());
    }
    return true;
  }
  ShowFormatted("Can't convert %s file.", resourcePath);
  return false;
}
