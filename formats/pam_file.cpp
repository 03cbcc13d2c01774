/*
 * Codes the whole sound once, decodes it again and cuts the codes into blocks that each restart
 * from a decoded sample and its step index. EncodeSegments fills the shared codes, steps and
 * decoded samples, has the pitch periods found and rendered at each speed, then walks the periods
 * in order and hands the gaps to WritePlainBlocks. Blocks claim pending commands as they are
 * written, so they must go out from front to back. Each block also adds the samples it plays to
 * the preview.
 */
#include "formats/pam_file.h"

#include <algorithm>
#include <new>

#include "audio/pcm_pitch_shift.h"
#include "codecs/adpcm_enc_dec.h"
#include "formats/speech_samples.h"

// The index of a speed is also the index of its repeat count in a period block, so reordering the
// table changes the stream's meaning.
const double C_PamFile::kSpeeds[C_PamFile::kSpeedCount] = {0.5, 0.6, 0.7, 0.8, 0.9, 1.2, 1.4, 1.6, 1.8, 2.0};

C_PamFile::C_PamFile() : C_EamFile("KPAM", 24, 1) {}

C_PamFile::~C_PamFile() = default;

C_ADPCMEncDec* C_PamFile::CreateCodec() { return new (std::nothrow) C_ADPCMEncDec(12, 63); }

void C_PamFile::WriteEndMark() { PutU8(0); }

void C_PamFile::PutCommandBytes(const S_Command* command) {
  if (!command) return;
  PutU8(command->value);
  PutU8(command->type);
}

// A block can start on either nibble, so the codes are repacked to begin in a high nibble. With
// first 3 and count 3, codes 3 and 4 share one byte, and code 5 fills the high half of the next,
// whose low half stays zero.
void C_PamFile::PutCodes(uint32_t first, uint32_t count) {
  // Code k of the coded sound: the high nibble of byte k / 2 for even k.
  for (uint32_t i = 0; i < count; i += 2) {
    uint8_t byte = 0;
    for (uint32_t j = 0; j < 2 && i + j < count; ++j) {
      const size_t k = size_t{first} + i + j;
      const uint8_t code = static_cast<uint8_t>(k % 2 == 0 ? m_codes[k / 2] >> 4 : m_codes[k / 2] & 0x0F);
      byte = static_cast<uint8_t>(byte | (j == 0 ? code << 4 : code));
    }
    PutU8(byte);
  }
}

// The start level is split over two bytes: 0x7FF without a command gives 0xF4, then 0x7F. It
// stands for the first sample, so only count - 1 codes follow, and a one-sample block has none.
// The count must be 1 to 256 for count - 1 to fit its byte.
void C_PamFile::WritePlainBlock(uint32_t first, uint32_t count, const S_Command* command) {
  const uint16_t start = m_decoded[first];
  PutU8(static_cast<uint8_t>((start & 0x0F) << 4 | 4 | (command ? 1 : 0)));
  PutU8(static_cast<uint8_t>(start >> 4));
  PutU8(m_steps[first]);
  PutCommandBytes(command);
  PutU8(static_cast<uint8_t>(count - 1));
  PutCodes(first + 1, count - 1);
  for (uint32_t k = 0; k < count; ++k) PutPreview(m_decoded[first + k]);
}

// With commands at 10 and 30 in samples 0 to 99, the first block is 0 to 29 and carries the
// command at 10; the second is 30 to 99 and carries the other.
void C_PamFile::WritePlainBlocks(uint32_t first, uint32_t last) {
  uint64_t p = first;
  while (p <= last) {
    uint64_t end = std::min<uint64_t>(last, p + kMaxBlockSamples - 1);
    const S_Command* command = NextCommand(end);
    if (command) {
      TakeCommand();
      // The block ends before the next command, which gets a block of its
      // own; one on this block's first sample rides on the next sample.
      if (const S_Command* next = NextCommand(end)) end = next->position > p ? next->position - 1 : p;
    }
    WritePlainBlock(static_cast<uint32_t>(p), static_cast<uint32_t>(end - p + 1), command);
    p = end + 1;
  }
}

int C_PamFile::EncodeSegments() {
  const uint32_t n = m_frames;
  if (n > 0) {
    // The whole sound, coded once inside the sound's tail mode.
    m_codec.reset(CreateCodec());
    if (!m_codec) return 0;
    const int size = m_codec->GetEncodedSize(static_cast<int>(n), kModeInside);
    if (size <= 0) return 0;
    m_codes.assign(static_cast<size_t>(size), 0);
    const int bytes = m_codec->Encode(static_cast<int>(n), m_samples.data(), m_codes.data(), size, kModeInside, nullptr);
    // Each byte holds two codes, so fewer than n / 2 bytes could not cover the sound and PutCodes
    // would read past the end.
    if (bytes <= 0 || bytes > size || static_cast<uint64_t>(bytes) * 2 < n) return 0;
    m_codes.resize(static_cast<size_t>(bytes));
    m_steps = m_codec->GetStepIndexRecord();
    const int decodedSize = m_codec->GetDecodedSize(static_cast<int>(n), kModeInside);
    if (decodedSize <= 0) return 0;
    m_decoded.assign(static_cast<size_t>(decodedSize) / 2, 0);
    const int got = m_codec->Decode(m_codes.data(), bytes, m_decoded.data(), decodedSize, nullptr) / 2;
    // Blocks can start at any sample, so each one needs both a decoded level and a step index.
    if (got < static_cast<int>(n) || m_steps.size() < n) return 0;
    m_decoded.resize(n);

    // The decoded sound with its silences at the silence level.
    auto* sound = new C_WavData;
    S_ReleaseOnExit release{sound};
    if (!sound->SetData(m_decoded.data(), n * 2)) return 0;
    sound->SetFormat(m_rate, n * 2, 1, 12, 16, 0);
    sound->SetSilenceList(m_data->GetSilenceList());
    sound->ZeroSilentFrames();
    // These levels serve only to find silent periods; the start levels of blocks that are not
    // silent come from m_decoded.
    const uint16_t* levels = reinterpret_cast<const uint16_t*>(sound->GetData());

    C_PCMPitchShift shifter;
    shifter.DetectPeriods(sound->GetDataBuffer(), n, nullptr);
    C_PitchShiftPeriodList* periods = shifter.GetPeriodList();
    // Without periods there is nothing to render, and the whole sound goes out as plain blocks.
    if (periods->GetCount() > 0) {
      for (int k = 0; k < kSpeedCount; ++k) {
        C_PitchShiftPCMGenerator generator(sound, kSpeeds[k]);
        if (!generator.IsReady()) return 0;
        shifter.RenderPeriods(&generator, n, k);
      }
    }

    uint32_t p = 0;
    for (int i = 0; i < periods->GetCount(); ++i) {
      C_PitchShiftPeriod* period = periods->ItemAt(i);
      const uint32_t a = period->GetStart(), b = period->GetEnd();
      // Both ends are inclusive. Periods must be in order, must not overlap and must lie inside
      // the sound, or the walk would repeat samples or read past them.
      if (b < a || a < p || b >= n) return 0;
      const uint32_t length = b - a + 1;
      if (length > kMaxBlockSamples) return 0;
      if (p < a) WritePlainBlocks(p, a - 1);

      const S_Command* command = NextCommand(b);
      if (command) TakeCommand();
      // One sample off the silence level is enough to have the period coded as sound.
      bool silent = true;
      for (uint32_t k = a; k <= b && silent; ++k) silent = levels[k] == kSilenceLevel;
      uint8_t f[kSpeedCount];
      for (int k = 0; k < kSpeedCount; ++k) f[k] = static_cast<uint8_t>(period->GetFlag(k) & 3);
      const uint16_t start = silent ? kSilenceLevel : m_decoded[a];
      const uint8_t step = silent ? kSilentStepIndex : m_steps[a];
      // The step index takes the upper six bits, so a silent period opens with 0xFE, or 0xFF with
      // a command.
      PutU8(static_cast<uint8_t>(step << 2 | 2 | (command ? 1 : 0)));
      PutU8(static_cast<uint8_t>(f[3] << 6 | f[2] << 4 | f[1] << 2 | f[0]));
      PutU8(static_cast<uint8_t>(f[7] << 6 | f[6] << 4 | f[5] << 2 | f[4]));
      PutU8(static_cast<uint8_t>((start & 0x0F) << 4 | f[9] << 2 | f[8]));
      // A silent period leaves out the high byte of its level and all its codes, since index 63
      // already implies the level.
      if (!silent) PutU8(static_cast<uint8_t>(start >> 4));
      PutCommandBytes(command);
      PutU8(static_cast<uint8_t>(length - 1));
      if (!silent) PutCodes(a + 1, length - 1);
      for (uint32_t k = a; k <= b; ++k) PutPreview(silent ? kSilenceLevel : m_decoded[k]);
      p = b + 1;
    }
    if (p < n) WritePlainBlocks(p, n - 1);

    // Commands that the blocks before them used up ride on one more sample
    // of the sound's last level.
    while (const S_Command* command = NextCommand(n - 1)) {
      TakeCommand();
      m_decoded.push_back(m_decoded[n - 1]);
      // The step record may already be longer than the decoded samples, so it is only ever grown
      // here, and the new sample's entry is then set by index.
      m_steps.resize(std::max<size_t>(m_steps.size(), m_decoded.size()));
      m_steps[m_decoded.size() - 1] = m_steps[n - 1];
      WritePlainBlock(static_cast<uint32_t>(m_decoded.size() - 1), 1, command);
    }
  }
  WriteEndMark();
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<uint8_t>().swap(m_codes);
  std::vector<uint8_t>().swap(m_steps);
  std::vector<uint16_t>().swap(m_decoded);
  return 1;
}
