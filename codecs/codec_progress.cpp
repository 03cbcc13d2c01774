/*
 * Turns steps or finished amounts into whole percentages for a progress sink, remembering the last
 * one so that Advance reports only a rise.
 */
#include "codecs/codec_progress.h"

C_CodecProgress::C_CodecProgress(I_ProgressCallback* sink, uint64_t total)
    : m_sink(sink), m_step(total ? 100.0 / static_cast<double>(total) : 0.0), m_total(total) {}

void C_CodecProgress::Begin() { m_sink.Begin(); }

void C_CodecProgress::Advance() {
  if (!m_sink.Get()) return;
  // A total of 400 gives steps of 0.25, so the whole percentage rises on every fourth call.
  m_running += m_step;
  int whole = static_cast<int>(m_running);
  if (whole > 100) whole = 100;
  if (whole > m_last) {
    m_last = whole;
    m_sink.Set(whole);
  }
}

void C_CodecProgress::ReportDone(uint64_t done) {
  if (!m_sink.Get()) return;
  int whole = m_total ? static_cast<int>(done * 100 / m_total) : 100;
  if (whole > 100) whole = 100;
  m_last = whole;
  m_sink.Set(whole);
}

void C_CodecProgress::Finish() {
  m_sink.Set(100);
  m_sink.End();
}
