#pragma once
// The family RBF: a sound's action events as a stream of timed records
// after the tag "KZEL" (all delays in units of a length the caller derives
// from the chip's clock):
//   event record  3 bytes: delay 0x00-0x7F, event type, event value (low
//                 8 bits of each)
//   delay item    2 bytes: 0x80 + (n >> 8), n & 0xFF: a wait of n units,
//                 1 <= n <= 32767
//   end           0x80, 0x00
// Each record's delay is the time since the previous event; the fractions
// of units carry over from one delay to the next.
#include <cstdint>

#include "audio/wav_data.h"
#include "foundation/cu_string.h"

class C_ResOutputFile;

class C_ZelRbfFile {
 public:
  static constexpr uint32_t kMaxDelayItem = 32767;

  C_ZelRbfFile() = default;
  C_ZelRbfFile(const C_ZelRbfFile&) = delete;
  C_ZelRbfFile& operator=(const C_ZelRbfFile&) = delete;
  virtual ~C_ZelRbfFile() = default;

  // The sound's events with the sound's rate and length; unit in ms. 1
  // written; 0 when the file cannot be created or written (nothing is then
  // left at the path), or when the rate or the unit gives no delays.
  int Save(const char* chipName, I_WavData* sound, double unit, const char* path);
  int WriteEvents(uint32_t sampleRate, uint32_t sampleCount, I_ActionEventList* events, double unit,
                  C_ResOutputFile& file);
  static int WriteDelay(C_ResOutputFile& file, uint64_t units);

  // Kept with the writer only; the file does not name its chip.
  const C_CUString& GetChipName() const { return m_chipName; }

 private:
  C_CUString m_chipName;
};
