/*
 * Codes two channels of speech separately with one 4-bit codec and weaves the results into shared
 * blocks. ConvertToCodecFormat makes the sound stereo; EncodeRun writes a stretch of it, ending
 * with WriteCommandSample when a command falls on the last sample, and WriteSilenceRun writes
 * silence. The writers share m_state, the level last played on each channel: speech and command
 * samples set it, and silence holds it. The low two bits of a record's first value tell these
 * kinds apart: 3 for a full block, 1 for a shorter one, 2 for a command.
 */
#include "formats/sam_file.h"

#include <algorithm>
#include <new>
#include <vector>

#include "codecs/adpcm_enc_dec.h"
#include "formats/speech_samples.h"

namespace {

// Code k of a packed 4-bit stream: the high nibble first.
uint8_t CodeAt(const std::vector<uint8_t>& packed, size_t k) {
  // k / 2 must lie inside packed; EncodeRun ensures it by checking n against the number of code
  // bytes.
  const uint8_t byte = packed[k / 2];
  return static_cast<uint8_t>(k % 2 == 0 ? byte >> 4 : byte & 0x0F);
}

uint8_t StepAt(const std::vector<uint8_t>& steps, size_t k) { return k < steps.size() ? steps[k] : 0; }

}  // namespace

C_SamFile::C_SamFile() : C_EamFile("KSAM", 41, 2) {}

C_SamFile::~C_SamFile() = default;

C_ADPCMEncDec* C_SamFile::CreateCodec() { return new (std::nothrow) C_ADPCMEncDec(12, 64); }

I_WavData* C_SamFile::ConvertToCodecFormat(I_WavData* data) {
  I_WavData* copy = MakeSpeechData(data, false, true);
  if (!copy) return nullptr;
  // More channels than two are mixed down first; a mono sound plays on both.
  if (copy->GetWavInfo()->GetChannels() > 2) copy->MixToMono();
  if (copy->GetWavInfo()->GetChannels() == 1) copy->MonoToStereo();
  if (copy->GetWavInfo()->GetChannels() != 2) {
    // The copy belongs to this method until it is returned, so it is released on failure.
    copy->Release();
    return nullptr;
  }
  return copy;
}

int C_SamFile::WriteCommandSample(uint16_t word, const uint16_t* sample) {
  const uint16_t left = sample[0], right = sample[1];
  PutU16(static_cast<uint16_t>((word & 0xFFFE) | 2));
  // Two 12-bit samples go into three bytes, low nibbles first: left 0xABC and right 0x123 give
  // 0xC3, 0xAB, 0x12.
  PutU8(static_cast<uint8_t>((left & 0x0F) << 4 | (right & 0x0F)));
  PutU8(static_cast<uint8_t>(left >> 4));
  PutU8(static_cast<uint8_t>(right >> 4));
  PutPreview(left);
  PutPreview(right);
  m_state[0] = left;
  m_state[1] = right;
  return 1;
}

int C_SamFile::WriteSilenceRun(uint32_t length) {
  if (length == 0 || length > kMaxSilenceRun) return 0;
  PutSilenceRecord(length);
  for (uint32_t k = 0; k < length; ++k) {
    PutPreview(m_state[0]);
    PutPreview(m_state[1]);
  }
  return 1;
}

int C_SamFile::EncodeRun(uint32_t first, uint32_t last, bool withCommand, uint16_t word, int mode) {
  if (last < first || last >= m_frames || m_channels != 2 || !m_codec) return 0;
  // A command's sample is stored whole in its record, so it is left out of the coding; when it is
  // the only sample, count is 0 and just that record is written.
  const uint32_t end = withCommand ? last : last + 1;
  const int count = static_cast<int>(end - first);
  if (count > 0) {
    std::vector<uint8_t> codes[2];
    std::vector<uint8_t> steps[2];
    std::vector<uint16_t> decoded[2];
    size_t got[2] = {0, 0};
    std::vector<uint16_t> channel(static_cast<size_t>(count));
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < count; ++k) channel[static_cast<size_t>(k)] = SamplesAt(uint64_t{first} + k)[c];
      const int size = m_codec->GetEncodedSize(count, mode);
      if (size <= 0) return 0;
      codes[c].assign(static_cast<size_t>(size), 0);
      BeforeEncode(m_codec.get());
      const int bytes = m_codec->Encode(count, channel.data(), codes[c].data(), size, mode, nullptr);
      if (bytes <= 0 || bytes > size) return 0;
      codes[c].resize(static_cast<size_t>(bytes));
      // Copied before the next pass, since both channels use the same codec.
      steps[c] = m_codec->GetStepIndexRecord();
      const int decodedSize = m_codec->GetDecodedSize(count, mode);
      if (decodedSize <= 0) return 0;
      decoded[c].assign(static_cast<size_t>(decodedSize) / 2, 0);
      BeforeDecode(m_codec.get());
      got[c] = static_cast<size_t>(m_codec->Decode(codes[c].data(), bytes, decoded[c].data(), decodedSize, nullptr)) / 2;
    }
    // Both channels play as many samples as the shorter one holds. Inside
    // the sound that is the stretch itself: the codes that pad a stretch to
    // four would play samples the sound does not have and put everything
    // after them late. At its end the closing codes lead to silence.
    size_t n = std::min(got[0], got[1]);
    if (mode != kModeAtEnd) n = std::min(n, static_cast<size_t>(count));
    if (n == 0 || n > codes[0].size() * 2 || n > codes[1].size() * 2) return 0;
    size_t k = 0;
    while (k < n) {
      const size_t length = std::min<size_t>(n - k, kLongBlockSamples);
      const uint16_t left = decoded[0][k], right = decoded[1][k];
      const uint8_t leftStep = StepAt(steps[0], k), rightStep = StepAt(steps[1], k);
      if (length == kLongBlockSamples) {
        PutU8(static_cast<uint8_t>((leftStep & 0x3F) << 2 | 3));
        PutU8(static_cast<uint8_t>((rightStep & 0x3F) << 2));
      } else {
        const size_t size = length - 1;
        PutU8(static_cast<uint8_t>((leftStep & 0x3F) << 2 | 1));
        // A shorter block stores its length less one in ten bits: 300 samples give 299, so 1 goes
        // here and 0x2B in the next byte.
        PutU8(static_cast<uint8_t>((rightStep & 0x3F) << 2 | ((size >> 8) & 3)));
        PutU8(static_cast<uint8_t>(size & 0xFF));
      }
      PutU8(static_cast<uint8_t>((left & 0x0F) << 4 | (right & 0x0F)));
      PutU8(static_cast<uint8_t>(left >> 4));
      PutU8(static_cast<uint8_t>(right >> 4));
      // The code of a block's first sample is not stored: its header holds it.
      for (size_t j = k + 1; j < k + length; ++j) {
        PutU8(static_cast<uint8_t>(CodeAt(codes[0], j) << 4 | CodeAt(codes[1], j)));
      }
      for (size_t j = k; j < k + length; ++j) {
        PutPreview(decoded[0][j]);
        PutPreview(decoded[1][j]);
      }
      k += length;
    }
    // The levels come from the decoded samples, not the source, so a following silence holds what
    // was really played.
    m_state[0] = decoded[0][n - 1];
    m_state[1] = decoded[1][n - 1];
  }
  if (withCommand) return WriteCommandSample(word, SamplesAt(last));
  return 1;
}
