// Opens arbitrary bytes as a WAV file (or an enciphered container holding
// one), loads the samples, and writes what was read back out.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/wav_file.h"
#include "platform/temp_file.h"

namespace {

struct S_Paths {
  std::string input;
  std::string output;
  S_Paths() {
    tn::GetTempFileName(nullptr, "wavfuzz", &input);
    tn::GetTempFileName(nullptr, "wavfuzz", &output);
  }
  ~S_Paths() {
    unlink(input.c_str());
    unlink(output.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static S_Paths paths;
  FILE* f = fopen(paths.input.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  {
    C_WavFile header;
    header.OpenHeader(paths.input.c_str(), nullptr);
  }
  auto* file = new C_WavFile;
  if (file->OpenAndLoad(paths.input.c_str(), 0) && file->GetWavData()) {
    // Written through the class itself: SaveAs refuses deciphered inputs.
    if (file->Save(paths.output.c_str())) {
      C_WavFile again;
      again.OpenAndLoad(paths.output.c_str(), 0);
    }
  }
  file->Release();
  return 0;
}
