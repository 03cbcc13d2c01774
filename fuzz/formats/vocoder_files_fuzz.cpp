// Opens arbitrary bytes as each vocoder file (CLP, TRX, ZUK, KLP, SBD,
// ORN): through detection and creation, and under each extension through
// its class, loading both the preview and the stored source samples.
// Whatever opens is saved again as its type (its events and silent
// stretches come from the bytes) and reopened: the CLP types code with the
// built-in vocoder; the library types find no codec library beside this
// program and must fail cleanly. The same bytes also go through the codec
// stand-ins' frame decoders.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "platform/message_sink.h"
#include "platform/temp_file.h"
#include "stand-ins/codec_common/block_adpcm.h"
#include "stand-ins/codec_common/framed_adpcm.h"

namespace {

const char* const kExtensions[] = {".CP1", ".CP2", ".CP3", ".TRX", ".ZUC", ".KLP", ".SBD", ".ORN"};
constexpr size_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

struct S_Folder {
  std::string path;
  S_Folder() {
    tn::CreateTempDirectory("vocoderfuzz", &path);
    // The missing libraries' boxes would fill the log.
    tn::SetMessageSink([](void*, const char*, const char*, unsigned) { return 1; }, nullptr);
  }
  ~S_Folder() {
    for (const char* ext : kExtensions) unlink(File(std::string("in") + ext).c_str());
    unlink(File("out").c_str());
    rmdir(path.c_str());
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

void SaveAndReopen(C_WavFile* file, const std::string& out) {
  // Saving takes as long as the sound is big; small sounds keep the pace.
  I_WavInfo* info = file->GetWavInfo();
  if (!info || info->GetDataLength() > (1u << 13)) return;
  if (file->SaveAs(file->GetFileType(), out.c_str())) {
    C_WavFileFormat format;
    for (int argument = 0; argument < 2; ++argument) {
      if (C_WavFile* again = format.OpenFile(out.c_str(), 1, argument)) again->Release();
    }
  }
  unlink(out.c_str());
}

void DecodeFrames(const uint8_t* data, size_t size) {
  std::vector<int16_t> out;
  for (int bits = standin::kMinCodeBits; bits <= standin::kMaxCodeBits; ++bits) {
    standin::DecodeFramed(data, size, {160, bits, 4, 16}, &out);
  }
  int16_t frame[1024];
  for (size_t pos = 0; pos < size;) {
    const size_t used = standin::DecodeStandaloneFrame(data + pos, size - pos, 128, frame);
    if (used == 0) break;
    pos += used;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static S_Folder folder;
  if (folder.path.empty()) return 0;
  DecodeFrames(data, size);
  const std::string out = folder.File("out");
  std::string in = folder.File(std::string("in") + kExtensions[0]);
  if (!WriteInput(in, data, size)) return 0;
  C_WavFileFormat format;
  bool saved = false;
  format.DetectFileType(in.c_str());
  for (int argument = 0; argument < 2; ++argument) {
    C_WavFile* file = format.OpenFile(in.c_str(), 1, argument);
    if (!file) continue;
    if (!saved) {
      SaveAndReopen(file, out);
      saved = true;
    }
    file->Release();
  }
  // Each class on its own under its extension; the bytes are moved, not
  // written again.
  for (size_t e = 0; e < kExtensionCount; ++e) {
    if (e > 0) {
      const std::string next = folder.File(std::string("in") + kExtensions[e]);
      if (rename(in.c_str(), next.c_str()) != 0) break;
      in = next;
    }
    const S_WavFileFormatRow* row = FindWavFileFormatRow(GetResTypeFromExt(kExtensions[e]));
    if (!row) continue;
    for (int argument = 0; argument < 2; ++argument) {
      std::unique_ptr<C_WavFile> file(row->create());
      if (file && file->OpenAndLoad(in.c_str(), argument) && argument == 1) SaveAndReopen(file.get(), out);
    }
  }
  unlink(in.c_str());
  return 0;
}
