/*
 * Adapts the EAM writer to 16-bit mono sound whose predictor state crosses record borders. The
 * base class's save drives the work, and the overrides here change the sample conversion, the
 * codec and the bytes of a block. Each record written updates the kept history, and the next run
 * loads it for both its encode and its preview decode, so records have to be written in the order
 * they play.
 */
#include "formats/e2a_file.h"

#include <new>

#include "audio/byte_reader.h"
#include "codecs/enhanced_adpcm2_codec.h"

namespace {

constexpr uint16_t kMidLevel = 0x8000;

}  // namespace

C_E2aFile::C_E2aFile() : C_EamFile("KE2A", 20, 1) {
  m_sampleBits = 16;
  // The channel state is a 16-bit level: silence is the mid level.
  m_startLevel = kMidLevel;
  // EncodeRun compares each record with these sizes: a group is 2 table bytes plus 64 codes at two
  // a byte, 34 in all, so a long block of 2 groups takes 3 + 68 = 71 bytes. They must agree with
  // the two block writers below, or the save fails.
  m_codecHeaderBytes = 2;
  m_groupFileBytes = 34;
  m_shortExtraBytes = 2;
}

C_E2aFile::~C_E2aFile() = default;

int C_E2aFile::Save(const char* path) {
  m_history1 = m_history2 = 0;
  m_historyStep = 0;
  return C_EamFile::Save(path);
}

C_ADPCMEncDec* C_E2aFile::CreateCodec() { return new (std::nothrow) C_EnhancedADPCM2Codec(16, 1, 1, 1); }

I_WavData* C_E2aFile::ConvertToCodecFormat(I_WavData* data) {
  if (!data || !data->GetWavInfo()) return nullptr;
  I_WavData* copy = data->CreateConverted(16, 16, 0, nullptr);
  if (!copy) return nullptr;
  if (copy->GetWavInfo()->GetChannels() != 1) copy->MixToMono();
  // Mixing leaves the channels as they were when it runs out of memory.
  if (copy->GetWavInfo()->GetChannels() != 1) {
    copy->Release();
    return nullptr;
  }
  copy->RemoveDCOffset();
  return copy;
}

void C_E2aFile::LoadHistory(C_ADPCMEncDec* codec) const {
  if (auto* c = dynamic_cast<C_EnhancedADPCM2Codec*>(codec)) c->SetHistory(m_history1, m_history2, m_historyStep);
}

void C_E2aFile::BeforeEncode(C_ADPCMEncDec* codec) { LoadHistory(codec); }

// Loads the same values as the encode did, since the history moves only when records are written,
// after both passes.
void C_E2aFile::BeforeDecode(C_ADPCMEncDec* codec) { LoadHistory(codec); }

void C_E2aFile::KeepSamples(const uint16_t* samples, int count) {
  // Only the last two samples survive; a single sample shifts the older one back. Ending on
  // 0x8005, 0x7FFE leaves m_history2 = 5 and m_history1 = -2.
  for (int k = 0; k < count; ++k) {
    m_history2 = m_history1;
    m_history1 = static_cast<int16_t>(samples[k] - kMidLevel);
  }
}

void C_E2aFile::FillFileHeader(uint8_t* header, uint32_t frameEnd, uint32_t previewCount, uint32_t commandCount) {
  C_EamFile::FillFileHeader(header, frameEnd, previewCount, commandCount);
  ::PutU16(header + C_MpmContainer::kOffChannels, 1);
  ::PutU16(header + C_MpmContainer::kOffSourceBits, 16);
  ::PutU16(header + C_MpmContainer::kOffPreviewBits, 16);
}

int C_E2aFile::WriteLongBlock(const uint8_t* blocks, int groups, const uint16_t* samples, uint8_t firstStep,
                              uint8_t lastStep) {
  if (groups < 1 || groups > 64) return 0;
  const uint16_t first = samples[0];
  PutU8(static_cast<uint8_t>(groups * 4 - 1));
  // The six step bits leave room for bits 7-6 of the first sample, and its high byte follows; bits
  // 5-0 are not stored. Step 10 and sample 0x8145 give 0x4A, 0x81.
  PutU8(static_cast<uint8_t>((firstStep & 0x3F) | (first & 0xC0)));
  PutU8(static_cast<uint8_t>(first >> 8));
  const size_t blockBytes = size_t{m_codecHeaderBytes} + m_groupSamples;
  for (int g = 0; g < groups; ++g) {
    const uint8_t* block = blocks + g * blockBytes;
    PutU8(block[0]);
    PutU8(block[1]);
    PutCodePairs(block + m_codecHeaderBytes, m_groupSamples);
  }
  const int count = m_groupSamples * groups + 1;
  for (int k = 0; k < count; ++k) PutPreview(samples[k]);
  m_state[0] = samples[count - 1];
  KeepSamples(samples, count);
  m_historyStep = lastStep;
  return 1;
}

int C_E2aFile::WriteShortBlock(const uint8_t* tableBytes, const uint8_t* codes, int codeCount,
                               const uint16_t* samples, uint8_t firstStep, uint8_t lastStep) {
  if (codeCount < 0 || codeCount > 63) return 0;
  const uint16_t first = samples[0];
  // The count sits above the kind bits, so 63 codes give 253, the most one byte takes. With 0
  // codes the block still carries its one header sample.
  PutU8(static_cast<uint8_t>(codeCount * 4 + 1));
  PutU8(static_cast<uint8_t>((firstStep & 0x3F) | (first & 0xC0)));
  PutU8(static_cast<uint8_t>(first >> 8));
  PutU8(tableBytes[0]);
  PutU8(tableBytes[1]);
  PutCodePairs(codes, codeCount);
  for (int k = 0; k <= codeCount; ++k) PutPreview(samples[k]);
  m_state[0] = samples[codeCount];
  KeepSamples(samples, codeCount + 1);
  m_historyStep = lastStep;
  return 1;
}

int C_E2aFile::WriteCommandSample(uint16_t word, const uint16_t* sample) {
  if (!C_EamFile::WriteCommandSample(word, sample)) return 0;
  // The step index stays as the last block left it; only the two samples move on.
  KeepSamples(sample, 1);
  return 1;
}

int C_E2aFile::WriteSilenceRun(uint32_t length) {
  if (!C_EamFile::WriteSilenceRun(length)) return 0;
  m_history1 = m_history2 = 0;
  m_historyStep = 0;
  return 1;
}
