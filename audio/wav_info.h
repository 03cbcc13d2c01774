/*
 * Holds a PCM format as six plain values behind an abstract interface and works out sizes, frame
 * count and duration from them on each call. Init stores its arguments unchecked, and CopyFrom
 * passes another object's getter results to Init, so it works across implementations. Since no
 * derived value is kept, changing the rate or length alone needs no further update.
 */
#pragma once
// The format of one block of PCM: rate, length, channels, valid bits inside
// the container, and signed or offset-binary encoding.
#include <cstdint>

// The 16-byte RIFF PCM format record, filled field by field.
struct S_PcmWaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  // Takes the valid bits, while blockAlign follows the container: stereo 12-in-16 gives 12 here
  // and 4 there.
  uint16_t bitsPerSample;
};

class I_WavInfo {
 public:
  virtual double GetDurationMs() = 0;                  // 0
  virtual uint32_t GetDataLength() = 0;                // 1
  virtual uint32_t GetSampleRate() = 0;                // 2
  // Divides the data bits by container bits, then by channels, dropping a partial last frame; 0
  // when either divisor is 0. 10 bytes of 16-bit stereo give 80 / 16 / 2 = 2.
  virtual uint32_t GetFrameCount() = 0;                // 3
  virtual uint16_t GetValidBits() = 0;                 // 4
  virtual uint16_t GetContainerBits() = 0;             // 5
  virtual uint16_t GetChannels() = 0;                  // 6
  virtual uint16_t GetBytesPerSample() = 0;            // 7
  virtual uint16_t GetBlockAlign() = 0;                // 8
  virtual uint32_t GetAvgBytesPerSec() = 0;            // 9
  virtual int IsSigned() = 0;                          // 10
  virtual void SetSampleRate(uint32_t rate) = 0;       // 11
  virtual void CopyFrom(I_WavInfo* other) = 0;         // 12
  virtual void Init(uint32_t rate, uint32_t dataLength, uint16_t channels, uint16_t validBits,
                    uint16_t containerBits, int isSigned) = 0;  // 13
  virtual void ToWaveFormat(S_PcmWaveFormat* out) = 0;  // 14
  virtual ~I_WavInfo() = default;                       // 15
};

class C_WavInfo : public I_WavInfo {
 public:
  C_WavInfo() = default;
  C_WavInfo(const C_WavInfo&) = default;
  C_WavInfo& operator=(const C_WavInfo&) = default;

  double GetDurationMs() override;
  uint32_t GetDataLength() override { return m_dataLength; }
  uint32_t GetSampleRate() override { return m_sampleRate; }
  uint32_t GetFrameCount() override;
  uint16_t GetValidBits() override { return m_validBits; }
  uint16_t GetContainerBits() override { return m_containerBits; }
  uint16_t GetChannels() override { return m_channels; }
  // Rounds up to whole bytes, so a 12-bit container takes (12 + 7) / 8 = 2.
  uint16_t GetBytesPerSample() override { return static_cast<uint16_t>((m_containerBits + 7) / 8); }
  uint16_t GetBlockAlign() override { return static_cast<uint16_t>(GetBytesPerSample() * m_channels); }
  uint32_t GetAvgBytesPerSec() override {
    return static_cast<uint32_t>(GetBytesPerSample()) * m_channels * m_sampleRate;
  }
  int IsSigned() override { return m_signed; }
  void SetSampleRate(uint32_t rate) override { m_sampleRate = rate; }
  void CopyFrom(I_WavInfo* other) override;
  void Init(uint32_t rate, uint32_t dataLength, uint16_t channels, uint16_t validBits, uint16_t containerBits,
            int isSigned) override;
  void ToWaveFormat(S_PcmWaveFormat* out) override;
  ~C_WavInfo() override = default;

  void SetDataLength(uint32_t length) { m_dataLength = length; }

 private:
  // Signed until Init says otherwise; the zeros below make frame count and duration 0 before a
  // format is set.
  int32_t m_signed = 1;
  uint32_t m_sampleRate = 0;
  uint32_t m_dataLength = 0;
  uint16_t m_channels = 0;
  uint16_t m_validBits = 0;
  uint16_t m_containerBits = 0;
};
