#include "decoders/mp3/mp3_wav_converter.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "decoders/mp3/pcm_wav_writer.h"
#include "foundation/progress_callback.h"
#include "platform/input_file.h"
#include "platform/message_sink.h"
#include "platform/sibling_file.h"

namespace {

// Refill while fewer bytes than two of the largest legal frames are held, so
// that a free-format frame can always be measured against the next header.
constexpr size_t kRefillBelow = 2 * static_cast<size_t>(kMp3MaxFrameBytes) + 8;

// The name of the container a file starts as (its first n bytes at b), for
// the message that refuses it.
const char* ForeignContainer(const uint8_t* b, size_t n) {
  static const struct {
    char magic[5];
    const char* name;
  } kKinds[] = {{"RIFF", "RIFF"}, {"RIFX", "RIFF"}, {"OggS", "Ogg"}, {"fLaC", "FLAC"},
                {"FORM", "IFF"},  {"MThd", "MIDI"}, {"\x30\x26\xB2\x75", "ASF"}};
  if (n < 4) return nullptr;
  for (const auto& k : kKinds)
    if (std::memcmp(b, k.magic, 4) == 0) return k.name;
  return nullptr;
}

// A RIFF WAVE file whose format record names anything but MPEG audio
// holds samples, not frames, whatever sync patterns they make.
bool IsWaveOfOtherFormat(const uint8_t* b, size_t n) {
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return false;
  for (size_t at = 12; at + 10 <= n;) {
    const uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<uint32_t>(b[at + 7]) << 24;
    if (std::memcmp(b + at, "fmt ", 4) == 0) {
      const unsigned tag = b[at + 8] | b[at + 9] << 8;
      return tag != 0x50 && tag != 0x55;  // MPEG audio, MPEG layer III
    }
    if (size > n) return false;
    at += 8 + size + (size & 1);
  }
  return false;
}

bool SameFile(std::FILE* source, const char* path) {
  struct stat a, b;
  if (fstat(fileno(source), &a) != 0 || stat(path, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NextHeaderAgrees(const uint8_t* first, const uint8_t* n) {
  return n[0] == 0xFF && (n[1] & 0xFE) == (first[1] & 0xFE) && (n[2] & 0x0C) == (first[2] & 0x0C) && (n[2] >> 4) != 15;
}

bool TagFollows(const uint8_t* n) {
  return std::memcmp(n, "TAG", 3) == 0 || std::memcmp(n, "ID3", 3) == 0 || std::memcmp(n, "APET", 4) == 0;
}

}  // namespace

C_Mp3WavConverter::C_Mp3WavConverter() { std::memset(m_output, 0, sizeof m_output); }

C_Mp3WavConverter::~C_Mp3WavConverter() { CloseStream(); }

int C_Mp3WavConverter::OpenStream(std::FILE* file) {
  CloseStream();
  m_decoder = CreateMp3Decoder();
  if (!m_decoder) return 0;
  m_input.Reset(file);
  m_end = false;
  m_inSync = false;
  m_started = false;
  m_atHead = true;
  std::memset(&m_frameInfo, 0, sizeof m_frameInfo);
  return 1;
}

void C_Mp3WavConverter::CloseStream() {
  FreeMp3Decoder(m_decoder);
  m_decoder = nullptr;
}

bool C_Mp3WavConverter::ConfirmSync() const {
  const uint8_t* p = m_input.Data();
  const int left = static_cast<int>(m_input.Available());
  const int size = GetMp3FrameBytes(p, left);
  if (size == 0) return true;  // free format measures itself against the next header; bad headers are refused
  if (size + 4 > left) return true;  // the frame reaches the end of the data
  // The next frame, or the last frame before a tag.
  return NextHeaderAgrees(p, p + size) || TagFollows(p + size);
}


bool C_Mp3WavConverter::ConfirmRun() const {
  // Three frames, or two that end the file exactly or run into a tag: a
  // false sync in other data (PCM samples, say) seldom repeats even once.
  // Free-format frames keep one size, measured on the first against a
  // header that merely repeats its bytes, so five of them are asked for.
  const uint8_t* p = m_input.Data();
  const int left = static_cast<int>(m_input.Available());
  const int freeSize = MeasureMp3FreeFormat(p, left);
  const int need = freeSize ? 5 : 3;
  int at = 0;
  for (int frames = 1;; ++frames) {
    const uint8_t* f = p + at;
    const int size = freeSize ? freeSize + ((f[2] >> 1) & 1) : GetMp3FrameBytes(f, left - at);
    if (size <= 0) return false;
    at += size;
    if (frames == need) return true;
    if (at + 4 > left) {
      if (!m_input.AtEndOfFile()) return true;  // what follows is not read yet
      return frames >= 2 && at <= left;
    }
    if (TagFollows(p + at)) return frames >= 2;
    if (!NextHeaderAgrees(p, p + at)) return false;
  }
}

const int16_t* C_Mp3WavConverter::NextFrame(int* sampleCount) {
  *sampleCount = 0;
  if (m_end || !m_decoder) return nullptr;
  for (;;) {
    if (m_input.Available() < kRefillBelow && !m_input.AtEndOfFile()) m_input.Refill();
    const size_t tag = m_tagReader.SkipTag(m_input);
    if (tag) {
      m_input.Consume(tag);
      m_atHead = true;
    }
    if (m_input.Available() < kRefillBelow && !m_input.AtEndOfFile()) m_input.Refill();
    const int sync = FindMp3FrameSync(m_input.Data(), static_cast<int>(m_input.Available()));
    if (sync < 0) {
      if (m_input.AtEndOfFile()) {
        m_end = true;
        return nullptr;
      }
      // No sync in what is buffered is not yet the end of the file: keep
      // only the last byte, which may begin a sync, and read on.
      m_inSync = false;
      m_atHead = false;
      if (m_input.Available() > 1) m_input.Consume(m_input.Available() - 1);
      continue;
    }
    m_input.Consume(static_cast<size_t>(sync));
    if (sync != 0) m_atHead = false;
    // The stream's start needs more proof than a resync inside it: other
    // files (a WAV named .mp3) hold sync patterns too.
    const bool confirmed = !m_started ? (m_atHead ? ConfirmSync() : ConfirmRun())
                                      : (sync == 0 && m_inSync) || ConfirmSync();
    if (!confirmed) {
      // A sync pattern inside other data: move on by one byte.
      m_inSync = false;
      m_atHead = false;
      m_input.Consume(1);
      continue;
    }
    m_started = true;
    m_atHead = false;
    const uint8_t* read = m_input.Data();
    int left = static_cast<int>(m_input.Available());
    const int result = DecodeMp3Frame(m_decoder, &read, &left, m_output, 0);
    m_input.SetPosition(read, static_cast<size_t>(left));
    switch (result) {
      case kMp3Ok:
        m_inSync = true;
        GetMp3FrameInfo(m_decoder, &m_frameInfo);
        *sampleCount = m_frameInfo.outputValues;
        return m_output;
      case kMp3ErrHeader:
        // Refused at its header: the next sync may start in the next byte.
        m_inSync = false;
        m_input.Consume(1);
        break;
      case kMp3ErrReservoir:
      case kMp3ErrSideInfo:
      case kMp3ErrScaleFactors:
      case kMp3ErrHuffman:
      case kMp3ErrDequant:
      case kMp3ErrImdct:
      case kMp3ErrSynth:
        m_inSync = true;
        break;  // damaged frame, already consumed
      default:
        m_end = true;
        return nullptr;
    }
  }
}

int C_Mp3WavConverter::Convert(const char* sourcePath, const char* destinationPath, I_ProgressCallback* progress,
                               uint32_t timeLimitMs) {
  if (!sourcePath || !destinationPath) return 0;
  // A regular file only: a FIFO or device would block or never end.
  std::FILE* source = tn::OpenInputStream(sourcePath);
  if (!source) return 0;
  // Never write over the input; write into a new file beside the
  // destination and move it into place only once it is complete.
  tn::C_SiblingFile out;
  if (SameFile(source, destinationPath) || !out.Create(destinationPath)) {
    std::fclose(source);
    return 0;
  }
  C_PcmWavWriter writer;
  C_ProgressCallbackHolder sink(progress);
  std::setvbuf(out.Stream(), nullptr, _IOFBF, 1 << 16);  // frames are small; write in larger pieces
  bool ok = writer.Open(out.Stream()) != 0;
  int64_t fileLength = 0;
  if (ok && std::fseek(source, 0, SEEK_END) == 0) {
    fileLength = std::ftell(source);
    std::fseek(source, 0, SEEK_SET);
  }
  // The file's first bytes, read once for the checks that refuse other containers.
  uint8_t head[4096];
  const size_t headBytes = ok ? std::fread(head, 1, sizeof head, source) : 0;
  std::fseek(source, 0, SEEK_SET);
  bool began = false;
  if (ok) {
    sink.Begin();
    sink.Set(0);
    began = true;
    ok = OpenStream(source) != 0;
  }
  bool anyFrame = false;
  const bool sampleWave = ok && IsWaveOfOtherFormat(head, headBytes);  // refused below, as a file without frames
  int64_t limit = 0;
  int64_t valuesLeft = 0;
  int lastPercent = 0;
  int channels = 0;
  int sampleRate = 0;
  while (ok && !sampleWave) {
    int count = 0;
    const int16_t* block = NextFrame(&count);
    if (!block || count <= 0) break;
    if (!anyFrame) {
      channels = m_frameInfo.channels;
      sampleRate = m_frameInfo.sampleRate;
      S_PcmWaveFormat f;
      f.formatTag = 1;
      f.channels = static_cast<uint16_t>(channels);
      f.sampleRate = static_cast<uint32_t>(sampleRate);
      f.bytesPerSecond = static_cast<uint32_t>(channels * 16 * sampleRate / 8);
      f.blockAlign = static_cast<uint16_t>(channels * 16 / 8);
      f.bitsPerSample = 16;
      if (!writer.WriteFormat(f)) {
        ok = false;
        break;
      }
      if (timeLimitMs) {
        limit = static_cast<int64_t>(static_cast<double>(sampleRate) * timeLimitMs * 0.001) * channels;
        valuesLeft = limit;
      }
      anyFrame = true;
    } else if (m_frameInfo.channels != channels || m_frameInfo.sampleRate != sampleRate) {
      // The header describes the first format only: end cleanly here.
      break;
    }
    if (timeLimitMs && limit <= 0) break;
    int percent;
    if (timeLimitMs) {
      percent = static_cast<int>(100 * (limit - valuesLeft) / limit);
    } else {
      const int64_t consumed = static_cast<int64_t>(std::ftell(source)) - static_cast<int64_t>(m_input.Available());
      percent = fileLength > 0 ? static_cast<int>(100 * consumed / fileLength) : 0;
    }
    if (percent != lastPercent) {
      sink.Set(percent);
      lastPercent = percent;
    }
    int64_t n = count;
    if (timeLimitMs && n > valuesLeft) n = valuesLeft;
    if (!writer.Write(block, static_cast<size_t>(n) * 2)) {
      ok = false;
      break;
    }
    if (timeLimitMs) {
      valuesLeft -= n;
      if (valuesLeft <= 0) break;
    }
  }
  CloseStream();
  if (!writer.Close()) ok = false;
  std::fclose(source);
  // A stream without any decodable frame is no WAV file.
  if (ok && (!anyFrame || sampleWave)) {
    ok = false;
    if (const char* kind = ForeignContainer(head, headBytes)) {
      const std::string text = std::string(sourcePath) + ": not an MP3 file (a " + kind +
                               " file without a run of MPEG audio frames)";
      tn::ShowMessage("MP3 to WAV", text.c_str(), tn::kMbOk | tn::kMbIconError);
    }
  }
  if (ok && !out.Commit()) ok = false;
  if (!ok) out.Discard();
  if (began) {
    if (ok) sink.Set(100);
    sink.End();
  }
  return ok ? 1 : 0;
}
