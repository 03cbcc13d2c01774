/*
 * Writes each sample as a word of its own instead of coding pairs, so no codec or mode word is
 * involved. PutSampleWord records the word last written in m_lastWord; empty runs, silence and the
 * end mark repeat it to hold the level. m_samplesWritten tells WriteFrameMarker whether the stream
 * has begun, so ResetStream must clear it for each save.
 */
#include "formats/q720_pcm_file.h"

#include <vector>

C_Q720PcmFile::C_Q720PcmFile() : C_Q720MpmFile("K20P", "K20P") {
  m_classTypeId = 44;
  m_speechAlignment = 1;
  m_longestSilenceRun = 1024;
  m_bitsPerCode = 9;
  m_fixedVariantField = 5;
  m_lastWord = 256;
}

C_Q720PcmFile::~C_Q720PcmFile() = default;

void C_Q720PcmFile::ResetStream() {
  C_Q720MpmFile::ResetStream();
#if TN_RESCONV_BUILD
  m_lastWord = 0;
#else
  m_lastWord = 256;
#endif
  m_samplesWritten = false;
  m_state[0] = static_cast<uint16_t>(m_lastWord << 3);
}

void C_Q720PcmFile::PutSampleWord(uint16_t word) {
  PutU16(word);
  // The low three bits are lost: sample 1001 becomes word 125 and previews as 1000.
  PutPreview(static_cast<uint16_t>(word << 3));
  m_lastWord = word;
  // Silence holds the last sample.
  m_state[0] = static_cast<uint16_t>(word << 3);
  ++m_emitted;
}

void C_Q720PcmFile::WriteRun(uint64_t first, uint64_t end) {
  if (first >= end) {
    PutSampleWord(m_lastWord);
  } else {
    for (uint64_t i = first; i < end; ++i) PutSampleWord(static_cast<uint16_t>(SamplesAt(i)[0] >> 3));
  }
  m_samplesWritten = true;
}

int C_Q720PcmFile::EncodeWithCommands(uint32_t first, uint32_t count) {
  if (count == 0) return 1;
  const uint64_t e = uint64_t{first} + count - 1;
  const std::vector<const S_Command*> commands = TakeCommands(e);
  uint64_t p = first;
  for (const S_Command* command : commands) {
    if (!IsSpeechEvent(command->type)) continue;
    const uint64_t q = command->position;
    if (q > p) {
      WriteRun(p, q);
      p = q;
    } else if (p < e) {
      // Two events are never back to back: one sample goes between.
      WriteRun(p, p + 1);
      ++p;
    } else {
      // p has reached the last sample, which must stay for the closing run, so the last word is
      // repeated instead.
      WriteRun(p, p);
    }
    if (!WriteEvent(*command)) return 0;
  }
  WriteRun(p, e + 1);
  return m_failed ? 0 : 1;
}

uint32_t C_Q720PcmFile::WriteFrameMarker(int kind, uint32_t length, const S_Command* command) {
  uint32_t played = 0;
  uint32_t L = length;
#if !TN_RESCONV_BUILD
  if (!m_samplesWritten) {
    // The stream opens with one sample of the mid level.
    PutU16(0x0100);
    m_lastWord = 0x0100;
    m_samplesWritten = true;
    ++played;
    L = L < 2 ? 0 : L - 1;
  }
#endif
  if (L > 1) {
    PutU16(kSilenceWord);
    // The word after the run plays the remaining sample: a length of 10 gives a count of 9 plus 1.
    PutU16(static_cast<uint16_t>(L - 1));
    played += L - 1;
  }
  PutU16(m_lastWord);
  ++played;
  // A type without a code word is left out.
  if (kind == kKindSilenceCommand && command) WriteEvent(*command);
  return played;
}

void C_Q720PcmFile::WriteEndMark() {
  PutU16(m_lastWord);
  PutU16(m_lastWord);
  PutU16(kEndWord);
}
