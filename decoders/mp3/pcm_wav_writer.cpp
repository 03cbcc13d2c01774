#include "decoders/mp3/pcm_wav_writer.h"

namespace {

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, static_cast<uint16_t>(v));
  PutU16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

C_PcmWavWriter::~C_PcmWavWriter() { Close(); }

int C_PcmWavWriter::WriteTag(const char* tag) {
  if (std::fwrite(tag, 4, 1, m_file) != 1) return 0;
  m_length += 4;
  return 1;
}

int C_PcmWavWriter::WriteU32(uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  if (std::fwrite(b, 4, 1, m_file) != 1) return 0;
  m_length += 4;
  return 1;
}

int C_PcmWavWriter::Open(const char* path) {
  Close();
  if (!path) return 0;
  m_file = std::fopen(path, "wb");
  if (!m_file) return 0;
  m_owned = true;
  std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);  // frames are small; write in larger pieces
  return Begin();
}

int C_PcmWavWriter::Open(std::FILE* stream) {
  Close();
  if (!stream) return 0;
  m_file = stream;
  m_owned = false;
  return Begin();
}

int C_PcmWavWriter::Begin() {
  m_length = 0;
  if (!WriteTag("RIFF")) return 0;
  m_riffSizeOffset = 4;
  if (!WriteU32(0) || !WriteTag("WAVE")) return 0;
  return 1;
}

int C_PcmWavWriter::WriteFormat(const S_PcmWaveFormat& f) {
  if (!m_file) return 0;
  uint8_t rec[16];
  PutU16(rec, f.formatTag);
  PutU16(rec + 2, f.channels);
  PutU32(rec + 4, f.sampleRate);
  PutU32(rec + 8, f.bytesPerSecond);
  PutU16(rec + 12, f.blockAlign);
  PutU16(rec + 14, f.bitsPerSample);
  if (!WriteTag("fmt ") || !WriteU32(16)) return 0;
  if (std::fwrite(rec, sizeof rec, 1, m_file) != 1) return 0;
  m_length += sizeof rec;
  if (!WriteTag("data")) return 0;
  m_dataSizeOffset = static_cast<long>(m_length);
  return WriteU32(0);
}

int C_PcmWavWriter::Write(const void* bytes, size_t count) {
  if (!m_file || !bytes || count == 0) return 0;
  // m_length includes the headers, so keeping the whole file within 32 bits keeps both sizes there
  // too.
  if (m_length + count > 0xFFFFFFFFull) return 0;
  if (std::fwrite(bytes, count, 1, m_file) != 1) return 0;
  m_length += count;
  return 1;
}

int C_PcmWavWriter::Close() {
  if (!m_file) return 1;
  int ok = 1;
  const uint64_t length = m_length;
  const long offsets[2] = {m_riffSizeOffset, m_dataSizeOffset};
  for (long off : offsets) {
    if (off == 0 || length < static_cast<uint64_t>(off) + 4) continue;
    if (std::fseek(m_file, off, SEEK_SET) != 0) {
      ok = 0;
      continue;
    }
    uint8_t b[4];
    PutU32(b, static_cast<uint32_t>(length - static_cast<uint64_t>(off) - 4));
    if (std::fwrite(b, 4, 1, m_file) != 1) ok = 0;
  }
  if (std::fflush(m_file) != 0 || std::ferror(m_file)) ok = 0;
  if (m_owned && std::fclose(m_file) != 0) ok = 0;
  m_file = nullptr;
  m_owned = false;
  m_riffSizeOffset = 0;
  m_dataSizeOffset = 0;
  m_length = 0;
  return ok;
}
