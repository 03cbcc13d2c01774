/*
 * Changes the length of a sound by whole pitch periods: a ratio above 1 repeats periods, a smaller
 * one drops some, and the samples within a period are copied unchanged. Process mixes the data to
 * mono, DetectPeriods fills m_periods, and RenderPeriods feeds gaps and periods in order to the
 * generator, whose output then replaces the data. The generator compares its source position
 * m_read with its output position m_write to decide how often a period is written. It reads the
 * source block while rendering, so the data may be replaced only after Finish.
 */
#include "audio/pcm_pitch_shift.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// ---- periods ----

C_PitchShiftPeriod::C_PitchShiftPeriod(uint32_t first, uint32_t last) : m_first(first), m_last(last) {
  // A period counts as written once until RenderPeriods stores how often it really was, with 0 for
  // dropped.
  std::fill(m_flags, m_flags + kFlagCount, static_cast<uint8_t>(1));
}

uint8_t C_PitchShiftPeriod::GetFlag(int index) {
  return index >= 0 && index < kFlagCount ? m_flags[index] : 0;
}

void C_PitchShiftPeriod::SetFlag(int index, uint8_t value) {
  if (index >= 0 && index < kFlagCount) m_flags[index] = value;
}

int C_PitchShiftPeriodList::AddPeriod(uint32_t first, uint32_t last) {
  auto* period = new (std::nothrow) C_PitchShiftPeriod(first, last);
  if (!period) return 0;
  try {
    Add(period);
  } catch (const std::bad_alloc&) {
    // Add threw, so the list has not taken the period and it must be freed here.
    delete period;
    return 0;
  }
  return 1;
}

// ---- the generator ----

C_PitchShiftPCMGenerator::C_PitchShiftPCMGenerator(C_WavData* data, double ratio)
    : m_source(data ? data->GetDataBuffer() : nullptr), m_ratio(ratio) {
  if (!data) return;
  const S_PcmLayout l = data->Layout();
  if (!l.Usable() || l.frames == 0 || l.frames > UINT32_MAX / 3) return;
  m_sourceFrames = static_cast<uint32_t>(l.frames);
  m_frameBytes = static_cast<size_t>(l.bytes) * l.channels;
  // (source bytes x ratio x 2), but never less than the source (a rendering
  // below ratio 0.5 that drops nothing is as long as the source) and never
  // more than three times it (no frame is written more than three times).
  uint64_t capacity = m_sourceFrames;
  // For 1000 mono 16-bit frames, ratio 1.5 asks for 6000 bytes or 3000 frames, exactly the upper
  // bound; ratio 0.4 asks for 800 frames and is raised to 1000.
  const double wanted = static_cast<double>(data->GetDataLength()) * ratio * 2.0;
  if (wanted > 0 && std::isfinite(wanted)) {
    const double frames = std::floor(wanted) / static_cast<double>(m_frameBytes);
    const double most = 3.0 * m_sourceFrames;
    capacity = std::max<uint64_t>(capacity, static_cast<uint64_t>(std::min(frames, most)));
  }
  const uint64_t bytes = capacity * m_frameBytes;
  if (bytes > UINT32_MAX) return;
  m_outInfo.CopyFrom(data->GetWavInfo());
  m_outInfo.SetDataLength(static_cast<uint32_t>(bytes));
  if (!m_output.Alloc(static_cast<size_t>(bytes))) return;
  m_output.SetFormat(&m_outInfo);
  m_capacity = static_cast<uint32_t>(capacity);
}

void C_PitchShiftPCMGenerator::Write(uint32_t first, uint32_t count) {
  if (!IsReady() || !m_source || !m_source->Block() || first >= m_sourceFrames) return;
  count = std::min(count, m_sourceFrames - first);
  // Frames beyond the capacity are cut off, which keeps m_write within m_capacity and this
  // subtraction from wrapping.
  count = std::min(count, m_capacity - m_write);
  const size_t from = static_cast<size_t>(first) * m_frameBytes;
  const size_t bytes = static_cast<size_t>(count) * m_frameBytes;
  if (from + bytes > m_source->BlockBytes()) return;
  std::memcpy(m_output.Block() + static_cast<size_t>(m_write) * m_frameBytes, m_source->Block() + from, bytes);
  m_write += count;
}

// Copies from m_read, the next unread frame, up to and including last. A last that was already
// passed does nothing.
void C_PitchShiftPCMGenerator::CopyTo(uint32_t last) {
  if (m_sourceFrames == 0) return;
  last = std::min(last, m_sourceFrames - 1);
  // Frame 0 is copied like any other: a one-frame sound keeps its frame.
  if (last < m_read) return;
  const uint32_t count = last - m_read + 1;
  Write(m_read, count);
  m_read += count;
}

void C_PitchShiftPCMGenerator::RepeatFrames(uint32_t first, uint32_t last) {
  if (last < first) return;
  Write(first, last - first + 1);
}

// The period runs from m_read to last, so a gap in front of it must have been copied first.
// Returns how often the period was written.
int C_PitchShiftPCMGenerator::ShiftPeriod(uint32_t last) {
  if (m_sourceFrames == 0) return 0;
  last = std::min(last, m_sourceFrames - 1);
  if (last < m_read) return 0;
  const uint32_t first = m_read;
  const uint32_t length = last - first + 1;
  if (m_ratio > 1.0) {
    CopyTo(last);
    // Counts how many periods the output still lags behind last * m_ratio after the copy. With
    // ratio 2 and periods of 100 frames from frame 0, the third gives (598 - 300) / 100 = 2.98,
    // cut to 2: one repeat, result 2. There are at most two repeats.
    const double behind = std::trunc((last * m_ratio - m_write) / length);
    int extra;
    if (!(behind < 3.0)) extra = 2;
    else if (behind < 0.0) extra = -1;
    else extra = static_cast<int>(behind) - 1;
    for (int e = 0; e < extra; ++e) RepeatFrames(first, last);
    m_read = last + 1;
    // The period was written once by the copy and then extra more times.
    return extra > 0 ? extra + 1 : 1;
  }
  // Output length over input position if this period is written. While that exceeds m_ratio the
  // period is dropped, but at most three in a row. With ratio 0.5 and periods of 100 frames, those
  // at 0 and 100 go; at 200 it is (0 + 100) / 200 = 0.5, so that one is written. Frame 0 cannot be
  // a divisor, hence infinity.
  const double kept = first == 0 ? std::numeric_limits<double>::infinity()
                                 : (static_cast<double>(m_write) + length) / first;
  if (m_ratio < kept && m_drops < 3) {
    ++m_drops;
    m_read = last + 1;
    return 0;
  }
  RepeatFrames(first, last);
  m_read = last + 1;
  m_drops = 0;
  return 1;
}

// Copies what follows the last period. The returned block belongs to the generator and must be
// used while that exists.
uint8_t* C_PitchShiftPCMGenerator::Finish(uint32_t* outFrames) {
  if (m_read < m_sourceFrames) CopyTo(m_sourceFrames - 1);
  if (outFrames) *outFrames = m_write;
  return m_output.Block();
}

// ---- the shifter ----

void C_PCMPitchShift::SetParams(double ratio, int minPeriod, int maxPeriod, int step, int hop, int backOff,
                                double threshold) {
  m_ratio = ratio;
  m_minPeriod = minPeriod;
  m_maxPeriod = maxPeriod;
  m_step = step;
  m_hop = hop;
  m_backOff = backOff;
  m_threshold = threshold;
}

int C_PCMPitchShift::Process(I_WavData* data, I_ProgressCallback* sink) {
  auto* own = dynamic_cast<C_WavData*>(data);
  if (!own || !(std::isfinite(m_ratio) && m_ratio > 0.0)) return 0;
  C_WavDataBuffer* buffer = own->GetDataBuffer();
  // Borrowed samples can be neither mixed down nor replaced.
  if (buffer->IsBorrowed()) return 0;
  S_PcmLayout l = own->Layout();
  if (!l.Usable() || !l.block || l.frames == 0 || l.frames > UINT32_MAX / 3) return 0;
  own->MixToMono();
  // Mixing down changes the channel count, so the earlier layout no longer holds.
  l = own->Layout();
  if (l.channels != 1 || l.frames == 0) return 0;
  const uint32_t n = static_cast<uint32_t>(l.frames);

  m_periods.RemoveAll();
  DetectPeriods(buffer, n, sink);
  C_PitchShiftPCMGenerator generator(own, m_ratio);
  if (!generator.IsReady()) return 0;
  RenderPeriods(&generator, n, 0);
  uint32_t frames = 0;
  const uint8_t* block = generator.Finish(&frames);
  return own->SetData(block, static_cast<uint32_t>(frames * l.bytes)) ? 1 : 0;
}

void C_PCMPitchShift::DetectPeriods(C_WavDataBuffer* buffer, uint32_t frameCount, I_ProgressCallback* sink) {
  C_ProgressCallbackHolder progress(sink);
  const S_PcmLayout l = buffer ? buffer->Layout() : S_PcmLayout{};
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(frameCount, l.frames));
  std::vector<int32_t> samples(n);
  for (uint32_t f = 0; f < n; ++f) samples[f] = l.Get(f, 0);
  m_samples.swap(samples);

  // Parameters that would never advance the search are taken as 1.
  const int64_t minPeriod = std::max(1, m_minPeriod);
  const int64_t maxPeriod = m_maxPeriod;
  const int64_t step = std::max(1, m_step);
  const int64_t hop = std::max(1, m_hop);
  // A negative m_backOff takes effect here: -50 makes 50 the shortest lag tried right after a
  // found period.
  const int64_t backOff = -static_cast<int64_t>(m_backOff);
  // Leaves room for two stretches of any lag below maxPeriod: with 1000 frames and maxPeriod 200,
  // the search stops before frame 600.
  int64_t limit = static_cast<int64_t>(n) - 2 * maxPeriod;
  if (limit < 0) limit = 0;

  progress.Begin();
  int64_t b = 0;
  bool found = false;
  int lastPercent = -1;
  while (b < limit) {
    const int percent = static_cast<int>(b * 100 / n);
    if (percent != lastPercent) {
      progress.Set(percent);
      lastPercent = percent;
    }
    bool hit = false;
    for (int64_t c = minPeriod; c < maxPeriod;) {
      if (found) {
        if (backOff > c) c = backOff;
        found = false;
        if (c >= maxPeriod) break;
      }
      const double d = MeasureDifference(static_cast<uint32_t>(b), static_cast<uint32_t>(b + c),
                                         static_cast<uint32_t>(c));
      // The first lag under the threshold wins, not the best one. A hit at 500 with lag 80 stores
      // 500 to 579 and goes on at 580, so the periods ascend without overlap, as RenderPeriods
      // needs.
      if (d < m_threshold) {
        m_periods.AddPeriod(static_cast<uint32_t>(b), static_cast<uint32_t>(b + c - 1));
        found = true;
        b += c;
        hit = true;
        break;
      }
      c += step;
    }
    if (!hit) b += hop;
  }
  progress.Set(100);
  progress.End();
}

// Gives the difference of two stretches as a percentage of the first one's summed magnitude: 10,
// -10 against 8, -9 gives 3 / 20 * 100 = 15. A stretch that runs past the samples gives infinity
// and so cannot match.
double C_PCMPitchShift::MeasureDifference(uint32_t first, uint32_t second, uint32_t length) {
  const size_t size = m_samples.size();
  if (static_cast<size_t>(first) + length > size || static_cast<size_t>(second) + length > size) {
    return std::numeric_limits<double>::infinity();
  }
  int64_t s = 0;
  int64_t t = 0;
  const int32_t* x = m_samples.data();
  for (uint32_t i = 0; i < length; ++i) {
    const int64_t a = x[first + i];
    const int64_t b = x[second + i];
    s += a < 0 ? -a : a;
    t += a - b < 0 ? b - a : a - b;
  }
  // A quiet stretch always matches.
  if (length >= 120 && s / length <= 128) return 0.0;
  // A silent first stretch cannot be the divisor; it matches only another silent one.
  if (s == 0) return t == 0 ? 0.0 : std::numeric_limits<double>::infinity();
  return static_cast<double>(t) / static_cast<double>(s) * 100.0;
}

void C_PCMPitchShift::RenderPeriods(C_PitchShiftPCMGenerator* generator, uint32_t frameCount, int flagIndex) {
  if (!generator) return;
  uint32_t i = 0;
  const int count = m_periods.GetCount();
  for (int k = 0; k < count; ++k) {
    C_PitchShiftPeriod* period = m_periods.ItemAt(k);
    const uint32_t first = period->GetStart();
    const uint32_t last = period->GetEnd();
    // i is the next frame not yet handled. When it lies below first, first is at least 1, so first
    // - 1 cannot wrap.
    if (i < first) generator->CopyTo(first - 1);
    period->SetFlag(flagIndex, static_cast<uint8_t>(generator->ShiftPeriod(last)));
    i = last + 1;
  }
  if (i < frameCount) generator->CopyTo(frameCount - 1);
}
