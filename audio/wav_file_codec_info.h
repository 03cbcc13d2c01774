#pragma once
// The format record of an ADPCM "fmt " chunk: the extended header, samples
// per block and, for Microsoft ADPCM, the predictor coefficient pairs.
#include <cstdint>
#include <cstdio>
#include <vector>

class C_WavFileCodecInfo {
 public:
  enum : uint16_t { kTagMsAdpcm = 2, kTagImaAdpcm = 17 };

  C_WavFileCodecInfo() = default;
  virtual ~C_WavFileCodecInfo() = default;

  // Reads the record of the tag from the "fmt " payload at the offset (the
  // full file offset) that holds payloadSize bytes, and checks that its
  // numbers describe blocks the decoders can walk: channels, block align and
  // samples per block not 0, a block that holds its header and as many
  // samples as it claims, and at least one coefficient pair. 0 otherwise.
  int Read(uint16_t formatTag, FILE* stream, uint32_t offset, uint32_t payloadSize);
  // The same from payload bytes already in memory.
  int ReadFromBytes(uint16_t formatTag, const uint8_t* payload, uint32_t payloadSize);

  uint16_t GetFormatTag() const { return m_tag; }
  uint16_t GetChannels() const { return m_channels; }
  uint32_t GetSampleRate() const { return m_rate; }
  uint16_t GetBlockAlign() const { return m_blockAlign; }
  uint16_t GetSamplesPerBlock() const { return m_samplesPerBlock; }
  uint16_t GetCoefCount() const { return static_cast<uint16_t>(m_coefs.size() / 2); }
  // Coefficient pair i (first, second); pair 0 for an index out of range.
  int16_t GetCoef(unsigned pair, unsigned which) const;
  const std::vector<uint8_t>& Record() const { return m_record; }

  // Samples per channel that a block (or a trailing part of one) of the
  // given byte count decodes to: its header sample(s) plus what whole units
  // of codes follow, never more than samples per block; 0 for a piece
  // shorter than its header.
  uint32_t SamplesInBlock(uint32_t bytes) const;
  // Samples per channel a block decode writes: what inputBytes of a block
  // hold, cut to what outputBytes hold as 16-bit samples of every channel.
  uint32_t SamplesToDecode(uint32_t inputBytes, uint32_t outputBytes) const;

 private:
  std::vector<uint8_t> m_record;
  std::vector<int16_t> m_coefs;
  uint16_t m_tag = 0;
  uint16_t m_channels = 0;
  uint32_t m_rate = 0;
  uint16_t m_blockAlign = 0;
  uint16_t m_samplesPerBlock = 0;
};
