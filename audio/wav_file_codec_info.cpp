#include "audio/wav_file_codec_info.h"

#include <new>

#include "audio/byte_reader.h"
#include "audio/riff_chunk.h"

int C_WavFileCodecInfo::Read(uint16_t formatTag, FILE* stream, uint32_t offset, uint32_t payloadSize) {
  if (!stream || payloadSize == 0 || !TnSeek(stream, offset)) return 0;
  std::vector<uint8_t> payload;
  try {
    payload.resize(payloadSize);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (fread(payload.data(), 1, payloadSize, stream) != payloadSize) return 0;
  return ReadFromBytes(formatTag, payload.data(), payloadSize);
}

int C_WavFileCodecInfo::ReadFromBytes(uint16_t formatTag, const uint8_t* payload, uint32_t payloadSize) {
  m_record.clear();
  m_coefs.clear();
  m_tag = 0;
  C_ByteReader in(payload, payloadSize);
  size_t recordSize = 0;
  uint16_t coefCount = 0;
  if (formatTag == kTagMsAdpcm) {
    if (!in.Seek(20)) return 0;
    coefCount = in.U16();
    recordSize = 22 + 4 * size_t{coefCount};
    if (coefCount == 0) return 0;
  } else if (formatTag == kTagImaAdpcm) {
    recordSize = 20;
  } else {
    return 0;
  }
  in.Seek(0);
  const uint8_t* record = in.View(recordSize);
  if (!record) return 0;
  m_record.assign(record, record + recordSize);
  C_ByteReader r(record, recordSize);
  r.Skip(2);
  m_channels = r.U16();
  m_rate = r.U32();
  r.Skip(4);
  m_blockAlign = r.U16();
  r.Skip(4);
  m_samplesPerBlock = r.U16();
  if (formatTag == kTagMsAdpcm) {
    r.Skip(2);
    m_coefs.resize(2 * size_t{coefCount});
    for (int16_t& c : m_coefs) c = r.S16();
  }
  if (!r.Ok() || m_channels == 0 || m_blockAlign == 0 || m_samplesPerBlock == 0) return 0;
  m_tag = formatTag;
  // The block must hold its headers and the samples it claims.
  const uint32_t capacity = SamplesInBlock(m_blockAlign);
  if (capacity == 0 || m_samplesPerBlock > capacity) {
    m_tag = 0;
    return 0;
  }
  return 1;
}

int16_t C_WavFileCodecInfo::GetCoef(unsigned pair, unsigned which) const {
  const size_t at = 2 * size_t{pair} + (which ? 1 : 0);
  if (pair >= GetCoefCount()) return m_coefs.empty() ? 0 : m_coefs[which ? 1 : 0];
  return m_coefs[at];
}

uint32_t C_WavFileCodecInfo::SamplesInBlock(uint32_t bytes) const {
  const uint32_t c = m_channels;
  if (c == 0) return 0;
  uint32_t n = 0;
  if (m_tag == kTagMsAdpcm) {
    // 7 header bytes per channel give two samples; then a nibble per sample.
    if (bytes < 7 * c) return 0;
    n = 2 * (bytes - 7 * c) / c + 2;
  } else if (m_tag == kTagImaAdpcm) {
    // 4 header bytes per channel give one sample; then groups of 4 bytes per
    // channel give 8 samples each.
    if (bytes < 4 * c) return 0;
    n = 8 * ((bytes - 4 * c) / (4 * c)) + 1;
  } else {
    return 0;
  }
  // A capacity question (SamplesInBlock(block align)) is asked before samples
  // per block is trusted; afterwards it bounds every answer.
  if (m_samplesPerBlock && n > m_samplesPerBlock) n = m_samplesPerBlock;
  return n;
}

uint32_t C_WavFileCodecInfo::SamplesToDecode(uint32_t inputBytes, uint32_t outputBytes) const {
  if (m_channels == 0) return 0;
  const uint32_t perChannel = SamplesInBlock(inputBytes);
  const uint32_t room = outputBytes / (2 * uint32_t{m_channels});
  return perChannel < room ? perChannel : room;
}
