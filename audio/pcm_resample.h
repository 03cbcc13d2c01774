#pragma once
// Changes the sample rate of 16-bit PCM: linear interpolation, or a
// tabulated sinc kernel preceded by a Kaiser low-pass when the rate goes
// down. Works on a raw buffer, a sound, a file object or a whole file; while
// a buffer is being resampled a second thread reports the progress to the
// caller's sink every 200 ms.
//
// The resource converter's build has no resampler.
#if !TN_RESCONV_BUILD

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/progress_callback.h"
#include "platform/vector_level.h"

class I_WavData;
class I_WavFile;

// The modified Bessel function of the first kind, order 0 (power series).
double BesselI0(double x);

// Fills M + 1 coefficients of a Kaiser-windowed low-pass with pass band edge
// w1 and stop band edge w2 (radians per sample) and returns M (odd), or -1
// when w2 <= w1 or the coefficients would not fit into capacity entries.
int DesignKaiserLowPass(double w1, double w2, double* coefficients, size_t capacity);

class I_PCMResample {
 public:
  virtual void Release() = 0;                                                                      // 0
  virtual int ResampleFile(int method, const char* source, const char* destination, int resType,
                           uint32_t rate, I_ProgressCallback* sink) = 0;                          // 1
  virtual int ResampleWavFile(int method, I_WavFile* source, I_WavFile* destination, uint32_t rate,
                              I_ProgressCallback* sink) = 0;                                       // 2
  virtual int ResampleBuffer(int method, uint32_t inputRate, uint32_t outputRate, uint32_t inputCount,
                             uint32_t outputCount, const int16_t* input, int16_t* output,
                             I_ProgressCallback* sink) = 0;                                        // 3
  virtual int ResampleWavData(int method, I_WavData* source, I_WavData* destination, uint32_t rate,
                              I_ProgressCallback* sink) = 0;                                       // 4
  virtual ~I_PCMResample() = default;                                                              // 5
};

// The second base is the object's own progress adaptor: during the channel
// passes of a sound with several channels it maps each pass's 0..100 onto
// its share of the caller's 0..100 and lets through one begin and one end.
class C_PCMResample : public I_PCMResample, public I_ProgressCallback {
 public:
  // Any other method number is linear interpolation.
  enum : int { kMethodLinear = 0, kMethodWindowedSinc = 1, kMethodWindowedSincRing = 2 };
  // Taps and phases of the interpolation kernel.
  enum : int { kSincTaps = 101, kSincHalf = 50, kSincPhases = 50 };

  C_PCMResample() = default;
  C_PCMResample(const C_PCMResample&) = delete;
  C_PCMResample& operator=(const C_PCMResample&) = delete;

  void Release() override { delete this; }
  // Opens the source through format detection, resamples it and saves the
  // result as the type; 1/0. Refuses a destination that is the source itself.
  int ResampleFile(int method, const char* source, const char* destination, int resType, uint32_t rate,
                   I_ProgressCallback* sink) override;
  int ResampleWavFile(int method, I_WavFile* source, I_WavFile* destination, uint32_t rate,
                      I_ProgressCallback* sink) override;
  // Writes all outputCount samples; returns the samples computed (0 on
  // failure: a rate of 0, a missing buffer, counts beyond 2^31 - 1).
  int ResampleBuffer(int method, uint32_t inputRate, uint32_t outputRate, uint32_t inputCount,
                     uint32_t outputCount, const int16_t* input, int16_t* output,
                     I_ProgressCallback* sink) override;
  // The destination becomes 16-bit signed at the rate with the source's
  // channels, resampled one channel at a time; the events keep their times.
  // Fails (0) when any channel fails.
  int ResampleWavData(int method, I_WavData* source, I_WavData* destination, uint32_t rate,
                      I_ProgressCallback* sink) override;
  ~C_PCMResample() override = default;

  // The vector width of the sinc kernels: the widest this processor runs, or
  // a narrower one (tests compare them; all give the same samples).
  void SetVectorLevel(tn::E_VectorLevel level) { m_vectorLevel = tn::UsableVectorLevel(level); }

  // The adaptor.
  void BeginProgress() override;
  void SetProgress(int percent) override;
  void EndProgress() override;

 private:
  template <class F>
  int RunMethod(F&& compute);
  int ResampleLinear(uint32_t n, uint32_t m, const int16_t* input, int16_t* output);
  int ResampleWindowedSinc(uint32_t n, uint32_t m, const int16_t* input, int16_t* output);
  int ResampleWindowedSincRing(uint32_t n, uint32_t m, const int16_t* input, int16_t* output);

  double m_ratio = 1.0;
  // Written by the worker, read by the progress thread.
  std::atomic<double> m_progress{0.0};
  int m_pass = 0;
  int m_passCount = 0;
  I_ProgressCallback* m_reportSink = nullptr;
  I_ProgressCallback* m_clientSink = nullptr;
  tn::E_VectorLevel m_vectorLevel = tn::BestVectorLevel();
};

#endif  // !TN_RESCONV_BUILD
