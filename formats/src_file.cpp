/*
 * Reads and writes KPCM files, a fixed header followed by interleaved 16-bit words whose bytes may
 * be scrambled. Open checks the header against the file length and records the format and type;
 * LoadSamples later reads the words from the remembered path and unscrambles them if the type says
 * so. Save goes the other way, from the working form of the sound through the same header layout.
 * Scrambling works on single bytes modulo 256, so it changes no lengths.
 */
#include "formats/src_file.h"

#include <cstring>
#include <vector>

#include "audio/byte_reader.h"
#include "formats/speech_file_reader.h"
#include "formats/speech_file_writer.h"
#include "formats/speech_samples.h"

namespace {

// The multiplicative inverse of an odd byte modulo 256 (Newton's iteration:
// each step doubles the number of correct low bits).
constexpr uint8_t InverseOf(uint8_t m) {
  uint32_t x = m;  // right in the low three bits for any odd m
  // Three correct bits become 6 and then 12, so three steps cover all eight. For m = 3, x goes 3,
  // 235, 171, and 3 * 171 = 513 leaves 1 modulo 256. Unsigned wrapping does no harm, as 256
  // divides 2^32.
  for (int i = 0; i < 3; ++i) x = (x * (2 - m * x)) & 0xFF;
  return static_cast<uint8_t>(x);
}

constexpr uint8_t kUnscrambleMultiplier = InverseOf(C_SrcFile::kScrambleMultiplier);
static_assert(C_SrcFile::kScrambleMultiplier % 2 == 1, "the scramble multiplier must be odd");
static_assert(static_cast<uint8_t>(kUnscrambleMultiplier * C_SrcFile::kScrambleMultiplier) == 1,
              "the unscramble multiplier must invert the scramble multiplier");

}  // namespace

uint8_t C_SrcFile::ScrambleByte(uint8_t value) {
  return static_cast<uint8_t>(kScrambleMultiplier * value + kScrambleAddend);
}

uint8_t C_SrcFile::UnscrambleByte(uint8_t value) {
  // Undoes ScrambleByte in reverse order: the addend first, cut back to a byte, then the
  // multiplier.
  return static_cast<uint8_t>(kUnscrambleMultiplier * static_cast<uint8_t>(value - kScrambleAddend));
}

// Halves in whole numbers and drops the fraction after scaling: 11025 gives 5512, then 4685.
uint16_t C_SrcFile::BandwidthOf(uint32_t rate) { return static_cast<uint16_t>((rate / 2) * 0.85); }

// Fills 22 bytes, so the buffer must hold at least that many. The rate is cut to 16 bits here;
// callers must check its range first.
void C_SrcFile::PutSpeechHeader(uint8_t* header, const char* tag, uint16_t version, uint16_t headerSize,
                                uint16_t channels, uint16_t formatField, uint32_t rate, uint32_t count) {
  std::memcpy(header, tag, 4);
  PutU16(header + 4, version);
  PutU16(header + 6, headerSize);
  PutU16(header + 8, channels);
  PutU16(header + 10, 12);
  PutU16(header + 12, formatField);
  PutU16(header + 14, static_cast<uint16_t>(rate));
  PutU16(header + 16, BandwidthOf(rate));
  PutU32(header + 18, count);
}

int C_SrcFile::Open(const char* path, int createData, int* flag) {
  if (flag) *flag = 0;
  uint8_t header[kHeaderSize];
  uint32_t fileLength = 0;
  if (!ReadFileHeader(path, header, kHeaderSize, &fileLength, nullptr)) return 0;
  if (std::memcmp(header, "KPCM", 4) != 0 || GetU16(header + 6) != kHeaderSize) return 0;
  const uint16_t channels = GetU16(header + 8);
  const uint32_t rate = GetU16(header + 14);
  const uint32_t frames = GetU32(header + 18);
  if (channels == 0) return 0;
  // One word per sample of every channel: interleaved files hold
  // frames x channels words.
  const uint64_t dataBytes = uint64_t{frames} * channels * 2;
  // The length must match exactly: 1000 frames of two channels need 4000 bytes after the header.
  // The sum is made in 64 bits so that a large frame count cannot wrap into a match.
  if (dataBytes > 0xFFFFFFFFu || uint64_t{fileLength} != kHeaderSize + dataBytes) return 0;
  const int scrambled = (header[12] & 0xFF) == kFlagScrambled ? 1 : 0;
  if (flag) *flag = scrambled;
  m_displayPath = path;
  // Without createData the call only checks the file, reports the flag and remembers the path; no
  // sound is set up for LoadSamples.
  if (createData) {
    m_dataOffset = kHeaderSize;
    EnsureWavData();
    m_data->SetFormat(rate, static_cast<uint32_t>(dataBytes), channels, 12, 16, 0);
    m_typeID = scrambled ? 13 : 1;
  }
  return 1;
}

int C_SrcFile::ReadSourceWords(int unscramble) {
  if (!m_data) return 0;
  I_WavInfo* info = m_data->GetWavInfo();
  // Rounded down to whole 16-bit words.
  const uint32_t length = info->GetDataLength() & ~1u;
  const uint32_t rate = info->GetSampleRate();
  const uint16_t channels = info->GetChannels();
  C_SpeechFileReader in;
  if (!in.Open(m_displayPath.c_str())) return 0;
  // The words must be in the file before the block is made for them.
  if (!in.Holds(m_dataOffset, length)) return 0;
  uint8_t* block = m_data->AllocData(length);
  // A null block is accepted when there are no samples to read.
  if (!block && length) return 0;
  if (length && !in.ReadAt(m_dataOffset, block, length)) return 0;
  if (unscramble) {
    for (uint32_t i = 0; i < length; ++i) block[i] = UnscrambleByte(block[i]);
  }
  m_data->SetFormat(rate, length, channels, 12, 16, 0);
  return 1;
}

int C_SrcFile::LoadSamples(int) { return ReadSourceWords(m_typeID == 13 ? 1 : 0); }

int C_SrcFile::Save(const char* path) {
  if (!m_data || !path) return 0;
  I_WavData* work = MakeSpeechData(m_data, false, false);
  if (!work) return 0;
  S_ReleaseOnExit release{work};

  I_WavInfo* info = work->GetWavInfo();
  const uint32_t rate = info->GetSampleRate();
  const uint16_t channels = info->GetChannels();
  // The header holds the rate in 16 bits; another rate would come back wrong.
  if (rate > 0xFFFF || channels == 0) return 0;
  std::vector<uint16_t> words;
  // Without the clamp, words above 4095 are saved as they stand.
  if (!CopySpeechWords(work, false, &words)) return 0;
  // CopySpeechWords takes its count from HeldFrames too, so the header's frame count times the
  // channels equals the words written, as Open requires.
  const uint32_t frames = HeldFrames(work);

  uint8_t header[kHeaderSize];
  const int scrambled = IsScrambled();
  PutSpeechHeader(header, "KPCM", 1, kHeaderSize, channels, scrambled ? kFlagScrambled : kFlagPlain, rate, frames);

  C_SpeechFileWriter out;
  if (!out.Create(path)) return 0;
  out.Bytes(header, kHeaderSize);
  std::vector<uint8_t> chunk;
  chunk.reserve(8192);
  for (size_t i = 0; i < words.size() && out.Ok(); ++i) {
    uint8_t lo = static_cast<uint8_t>(words[i]);
    uint8_t hi = static_cast<uint8_t>(words[i] >> 8);
    if (scrambled) {
      lo = ScrambleByte(lo);
      hi = ScrambleByte(hi);
    }
    chunk.push_back(lo);
    chunk.push_back(hi);
    // Each pass adds two bytes, so the chunk is written at exactly 8192 and never outgrows its
    // reserve.
    if (chunk.size() >= 8192) {
      out.Bytes(chunk.data(), chunk.size());
      chunk.clear();
    }
  }
  // Writes what is left over; an empty chunk adds nothing. Earlier write failures show up in
  // Commit.
  out.Bytes(chunk.data(), chunk.size());
  return out.Commit() ? 1 : 0;
}
