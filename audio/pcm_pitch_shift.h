#pragma once
// Changes the duration of speech without resampling: the mono signal is cut
// into pitch periods (stretches that repeat themselves), and the sound is
// rebuilt by repeating periods (longer) or dropping them (shorter). The PAM
// writer uses the period detection directly and records, per period, how
// often each of its ten speeds plays the period.
#include <cstdint>
#include <vector>

#include "audio/pcm_simple_algorithm.h"
#include "audio/wav_data.h"
#include "foundation/cu_list.h"

class I_PitchShiftPeriod {
 public:
  virtual uint32_t GetStart() = 0;        // 0
  virtual uint32_t GetEnd() = 0;          // 1
  virtual uint8_t GetFlag(int index) = 0;  // 2

 protected:
  ~I_PitchShiftPeriod() = default;
};

// One period: first and last frame (inclusive) and ten flags, all 1 when the
// period is added. Flag k holds how often a rendering with flag index k
// played the period: 0 (dropped) or 1 below ratio 1, 1 to 3 above it.
class C_PitchShiftPeriod : public I_PitchShiftPeriod, public C_CUItem {
 public:
  enum : int { kFlagCount = 10 };

  C_PitchShiftPeriod(uint32_t first, uint32_t last);
  uint32_t GetStart() override { return m_first; }
  uint32_t GetEnd() override { return m_last; }
  // 0 for an index outside 0..9.
  uint8_t GetFlag(int index) override;
  void SetFlag(int index, uint8_t value);
  virtual ~C_PitchShiftPeriod() = default;

 private:
  uint32_t m_first;
  uint32_t m_last;
  uint8_t m_flags[kFlagCount];
};

class C_PitchShiftPeriodList : public C_CUList<C_PitchShiftPeriod, I_PitchShiftPeriod, 1> {
 public:
  // 1, or 0 when memory runs out.
  int AddPeriod(uint32_t first, uint32_t last);
  ~C_PitchShiftPeriodList() override = default;
};

// Builds the output of one rendering: copies, repeats and drops stretches of
// the source's frames into a block of (source bytes x ratio x 2) bytes, and
// never less than the source's own size, so that a rendering that drops
// nothing still fits. Nothing is ever written past the block.
class C_PitchShiftPCMGenerator {
 public:
  C_PitchShiftPCMGenerator(C_WavData* data, double ratio);
  C_PitchShiftPCMGenerator(const C_PitchShiftPCMGenerator&) = delete;
  C_PitchShiftPCMGenerator& operator=(const C_PitchShiftPCMGenerator&) = delete;
  virtual ~C_PitchShiftPCMGenerator() = default;

  // False when the output block could not be had.
  bool IsReady() const { return m_output.Block() != nullptr; }
  // Copies the source frames from the read position up to last (inclusive);
  // nothing when last lies before the read position.
  void CopyTo(uint32_t last);
  // Plays the period from the read position up to last; returns how often
  // it was written (0 when dropped).
  int ShiftPeriod(uint32_t last);
  void RepeatFrames(uint32_t first, uint32_t last);
  // Copies the rest of the source; the block and the frames written.
  uint8_t* Finish(uint32_t* outFrames);

  uint32_t GetWritePosition() const { return m_write; }
  uint32_t GetReadPosition() const { return m_read; }
  uint32_t GetCapacity() const { return m_capacity; }

 private:
  void Write(uint32_t first, uint32_t count);

  C_WavDataBuffer* m_source;
  uint32_t m_sourceFrames = 0;
  C_WavInfo m_outInfo;
  C_WavDataBuffer m_output;
  uint32_t m_write = 0;
  uint32_t m_read = 0;
  double m_ratio;
  uint8_t m_drops = 0;
  uint32_t m_capacity = 0;
  size_t m_frameBytes = 0;
};

class I_PCMPitchShift {
 public:
  virtual void Release() = 0;                                                                     // 0
  virtual int ProcessFile(const char* source, const char* destination, int resType,
                          I_ProgressCallback* sink) = 0;                                         // 1
  virtual int ProcessWavFile(I_WavFile* file, I_ProgressCallback* sink) = 0;                      // 2
  virtual int Process(I_WavData* data, I_ProgressCallback* sink) = 0;                             // 3
  virtual int ProcessBuffer(uint8_t** block, uint32_t* byteLength, uint32_t rate, uint16_t channels,
                            uint16_t validBits, uint16_t containerBits, int isSigned,
                            I_ProgressCallback* sink) = 0;                                        // 4
  virtual void SetParams(double ratio, int minPeriod, int maxPeriod, int step, int hop, int backOff,
                         double threshold) = 0;                                                   // 5
  virtual ~I_PCMPitchShift() = default;                                                           // 6
};

class C_PCMPitchShift : public C_PCMSimpleAlgorithm<I_PCMPitchShift> {
 public:
  C_PCMPitchShift() = default;
  C_PCMPitchShift(const C_PCMPitchShift&) = delete;
  C_PCMPitchShift& operator=(const C_PCMPitchShift&) = delete;

  // Mixes the sound down to mono and replaces its samples by the rendering
  // at the ratio: 1, or 0 with nothing changed for null data, data without
  // a usable format or samples, borrowed samples (which cannot be replaced)
  // or a ratio that is not a positive number.
  int Process(I_WavData* data, I_ProgressCallback* sink) override;
  void SetParams(double ratio, int minPeriod, int maxPeriod, int step, int hop, int backOff,
                 double threshold) override;
  ~C_PCMPitchShift() override = default;

  // The steps of Process, also used by the PAM writer.
  void DetectPeriods(C_WavDataBuffer* buffer, uint32_t frameCount, I_ProgressCallback* sink);
  void RenderPeriods(C_PitchShiftPCMGenerator* generator, uint32_t frameCount, int flagIndex);
  // Percent difference of two stretches of the sample copy (0 is a match);
  // stretches outside it never match.
  double MeasureDifference(uint32_t first, uint32_t second, uint32_t length);

  C_PitchShiftPeriodList* GetPeriodList() { return &m_periods; }
  double GetRatio() const { return m_ratio; }

 private:
  double m_ratio = 1.0;
  int m_minPeriod = 40;
  int m_maxPeriod = 150;
  int m_step = 1;
  int m_hop = 5;
  int m_backOff = 10;
  double m_threshold = 50.0;
  C_PitchShiftPeriodList m_periods;
  std::vector<int32_t> m_samples;
};
