/*
 * Turns a sound's action events into a stream of timed records and writes it through a
 * C_ResOutputFile. Save creates the file, hands rate, frame count and event list to WriteEvents,
 * and commits only when that returned 1. WriteEvents turns the gaps between sample positions into
 * whole units, and WriteDelay writes what does not fit a record's own delay byte.
 */
#include "resconv/iocontrol/zel_rbf_file.h"

#include <cmath>

#include "resconv/res_output_file.h"

namespace {

// A wait in units, truncated: false when it is not a finite number a file
// could hold (a sound rate or unit that makes no sense).
bool Units(double t, uint64_t* units) {
  // Written as negated comparisons so that NaN, for which each comparison is false, is refused
  // too.
  if (!(t >= 0.0) || !(t < 9007199254740992.0)) return false;  // 2^53
  *units = static_cast<uint64_t>(t);
  return true;
}

}  // namespace

int C_ZelRbfFile::WriteDelay(C_ResOutputFile& file, uint64_t units) {
  // 40000 units give FF FF, then 7233 = 0x1C41 as 9C 41. Exactly 32767 leaves nothing over, so no
  // 80 00, the end mark, is written here.
  while (units >= kMaxDelayItem) {
    const uint8_t longest[2] = {0xFF, 0xFF};
    if (!file.Write(longest, 2)) return 0;
    units -= kMaxDelayItem;
  }
  if (units > 0) {
    const uint8_t item[2] = {static_cast<uint8_t>(0x80 + (units >> 8)), static_cast<uint8_t>(units & 0xFF)};
    if (!file.Write(item, 2)) return 0;
  }
  return 1;
}

int C_ZelRbfFile::WriteEvents(uint32_t sampleRate, uint32_t sampleCount, I_ActionEventList* events, double unit,
                              C_ResOutputFile& file) {
  if (sampleRate == 0 || !(unit > 0.0) || !std::isfinite(unit)) return 0;
  if (!file.Write("KZEL", 4)) return 0;
  double carry = 0.0;
  uint32_t previous = 0;
  if (events) {
    events->Reset();
    while (I_ActionEvent* event = events->GetNext()) {
      const uint32_t position = event->GetSamplePos();
      const uint32_t gap = position - previous;  // as the format counts it: unsigned 32 bits
      // At 8000 Hz with a unit of 1 ms, a gap of 100 samples is 12.5: delay 12, and 0.5 is
      // carried.
      const double t = static_cast<double>(gap) / sampleRate * 1000.0 / unit + carry;
      uint64_t d = 0;
      if (!Units(t, &d)) return 0;
      carry = t - static_cast<double>(d);
      uint8_t delay = static_cast<uint8_t>(d);
      // A record holds at most 127: for d = 300, items for 173 units go first.
      if (d > 127) {
        if (!WriteDelay(file, d - 127)) return 0;
        delay = 127;
      }
      const uint8_t record[3] = {delay, static_cast<uint8_t>(event->GetType()), static_cast<uint8_t>(event->GetValue())};
      if (!file.Write(record, 3)) return 0;
      previous = position;
    }
  }
  // The wait from the last event to the last sample. Compared in 64 bits, so previous + 1 cannot
  // wrap.
  if (uint64_t{sampleCount} > uint64_t{previous} + 1) {
    const double t = static_cast<double>(sampleCount - previous - 1) / sampleRate * 1000.0 / unit + carry;
    uint64_t d = 0;
    if (!Units(t, &d)) return 0;
    if (d > 0 && !WriteDelay(file, d)) return 0;
  }
  const uint8_t end[2] = {0x80, 0x00};
  return file.Write(end, 2) ? 1 : 0;
}

int C_ZelRbfFile::Save(const char* chipName, I_WavData* sound, double unit, const char* path) {
  m_chipName = chipName ? chipName : "";
  if (!sound || !sound->GetWavInfo()) return 0;
  C_ResOutputFile file;
  if (!file.Create(path)) return 0;
  I_ActionEventMgr* events = sound->GetActionEventMgr();
  if (!WriteEvents(sound->GetWavInfo()->GetSampleRate(), sound->GetWavInfo()->GetFrameCount(),
                   events ? events->GetEventList() : nullptr, unit, file)) {
    return 0;
  }
  return file.Commit() ? 1 : 0;
}
