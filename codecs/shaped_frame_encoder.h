#pragma once
#include <cstdint>

// Noise-shaped MDPCM frame encoder of the KV codecs. Each frame's codes are
// chosen by analysis by synthesis: every code -15..+15 is tried and the one
// whose error, weighted by a perceptual filter A(z/0.9) / A(z/0.5) from a
// tenth-order LPC analysis around the frame, is smallest wins. The encoder
// looks 112 samples ahead, so frames come back some calls after their input.
//
// Each encoding owns its encoder object, so encodings on several threads
// never meet. Reset it at the start of every encoding.
//
// Not part of the resource converter's build (it has no KV codecs).
#if !TN_RESCONV_BUILD

constexpr int kShapedFrameMaxLength = 192;  // the most a frame can hold (buffer 240 minus 48 of history)
constexpr int kShapedFrameModeFirstValue = 2;

// Result flags of C_ShapedFrameEncoder::Encode.
enum : int { kShapedInputTaken = 1, kShapedFrameReturned = 2 };

class C_ShapedFrameEncoder {
 public:
  C_ShapedFrameEncoder() { Reset(); }

  // Clears the state: 48 samples of silence as history, no frames queued.
  // `reconstruction` is the level the first frame's codes start from (the
  // decoder's start level, in the 16-bit domain).
  void Reset(int16_t reconstruction = 0);

  // Queues `inputCount` samples as one frame (with its mode and auxiliary
  // value) when they fit, and returns the oldest frame once enough look-ahead
  // is buffered, or at once on a flush (`inputCount` 0). A returned frame
  // fills `frameLength`, `mode`, `auxiliary` (the reconstruction before the
  // frame), `tableIndex` (entry 0..15) and `codes` (`frameLength` values,
  // sign-magnitude: bit 4 negative, bits 0-3 magnitude; in mode 2 the first
  // is the frame's first reconstructed sample). `codes` holds
  // kShapedFrameMaxLength values. `thresholds` and `steps` are the codec's
  // table scaled to the 16-bit domain; `resolutionBits` rounds the first
  // sample of a mode-2 frame.
  int Encode(int* tableIndex, int* frameLength, int16_t* codes, int inputCount, const int16_t* samples, int* mode,
             int* auxiliary, const int16_t* thresholds, const int16_t* steps, int resolutionBits);

 private:
  static constexpr int kBufferSize = 240;
  static constexpr int kHistory = 48;
  static constexpr int kWindow = 160;
  static constexpr int kOrder = 10;
  static constexpr int kQueueSize = 10;

  struct S_QueuedFrame {
    int length;
    int mode;
    int auxiliary;
  };

  void AnalyseWindow();
  void CodeOldestFrame(int* tableIndex, int* frameLength, int16_t* codes, int* mode, int* auxiliary,
                       const int16_t* thresholds, const int16_t* steps, int resolutionBits);

  int16_t m_buffer[kBufferSize];
  int m_fill;
  S_QueuedFrame m_queue[kQueueSize];
  int m_queued;
  int32_t m_reconstruction;
  float m_window[kWindow];
  float m_lpc[kOrder];
  float m_previousLpc[kOrder];
  float m_numerator[kOrder];
  float m_denominator[kOrder];
  float m_filterState[kOrder];
};

#endif
