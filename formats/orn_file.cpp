/*
 * Saving runs the codec library on a temporary WAV file and takes its output from a coded file and
 * a side file of frame lengths. The overrides here supply what differs from the base class: the
 * bit rate, the side file's entries, the byte order and the encoder call.
 */
#include "formats/orn_file.h"

#include <cstdio>

#include "codecs/codec_library.h"
#include "formats/vocoder_work_files.h"

C_OrnFile::C_OrnFile() : C_SbdFile(37, "KORN", "KORN") {
  m_speechAlignment = 128;
  m_longestSilenceRun = 16380;
}

C_OrnFile::~C_OrnFile() = default;

uint32_t C_OrnFile::RequestedBitRate() {
  const uint32_t option = CodecOption();
  return option == 0 ? 16000 : (option & 0xFFFF) * 100;
}

// A false return means the side file has run out, and leaves both the position and the length
// untouched.
bool C_OrnFile::ReadFrameLength(const std::vector<uint8_t>& side, size_t* pos, uint32_t* words) {
  if (*pos >= side.size()) return false;
  *words = side[(*pos)++];
  return true;
}

// The bytes 12 34 56 78 go out as 34 12 78 56.
void C_OrnFile::WriteBytes(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i + 1 < count; i += 2) {
    PutU8(bytes[i + 1]);
    PutU8(bytes[i]);
  }
  // Every unit is even; an odd last byte would have no partner.
  if (count & 1) PutU8(bytes[count - 1]);
}

int C_OrnFile::EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) {
  C_CodecLibrary library(GetLibraryName());
  auto encode = library.Proc<OrnEncodeProc>(GetEncodeProcName());
  if (!encode) return 0;
  const std::string wav = WriteTempWav(samples, count, work);
  if (wav.empty()) return 0;
  const uint32_t option = CodecOption();
  const float parameter = static_cast<float>((option >> 16) & 0x7FFF);
  const float flag = option & 0x80000000u ? 1.0f : 0.0f;
  const std::string side = std::string(work.Coded()) + ".fpt";
  // Only a negative result counts as failure; the temporary WAV is removed either way.
  const int result =
      encode(wav.c_str(), work.Coded(), side.c_str(), static_cast<int>(RequestedBitRate()), parameter, flag);
  std::remove(wav.c_str());
  return result < 0 ? 0 : 1;
}
