/*
 * Stores each 16-bit sample as one byte, its value divided by 256, and closes the data with an end
 * mark. Open and ConvertToCodecFormat set the data to signed 16-bit first, which is what
 * PackSample expects.
 */
#include "formats/pc8_file.h"

C_Pc8File::C_Pc8File(int typeId, const char* tag) : C_MpmFile(tag, tag, 1, typeId) {
  m_bitsPerCode = 8;
  m_sampleBits = 16;
  m_fixedVariantField = 5;
  m_subFormatValue = 0;
}

C_Pc8File::~C_Pc8File() = default;

int C_Pc8File::Open(const char* path, int createData, int* flag) {
  if (!C_MpmFile::Open(path, createData, flag)) return 0;
  if (createData) {
    I_WavInfo* info = m_data->GetWavInfo();
    m_data->SetFormat(info->GetSampleRate(), info->GetDataLength(), info->GetChannels(), 16, 16, 1);
  }
  return 1;
}

I_WavData* C_Pc8File::ConvertToCodecFormat(I_WavData* data) {
  return data ? data->CreateConverted(16, 16, 1, nullptr) : nullptr;
}

int8_t C_Pc8File::PackSample(int16_t sample) {
  // So -255 gives 0, and -32768 gives -128, which is then moved to -127.
  const int b = sample / 256;  // truncating toward zero
  // 0x80 stays free for the terminator.
  return static_cast<int8_t>(b == -128 ? -127 : b);
}

int C_Pc8File::EncodeAndWrite() {
  for (uint16_t word : m_samples) {
    const int8_t b = PackSample(static_cast<int16_t>(word));
    PutU8(static_cast<uint8_t>(b));
    // The preview gets what the stored byte stands for: sample 1000 is stored as 3 and previews as
    // 768.
    PutPreview(static_cast<uint16_t>(static_cast<int16_t>(b * 256)));
  }
  m_emitted = m_frames;
  WriteTerminator();
  return m_failed ? 0 : 1;
}

void C_Pc8File::WriteTerminator() {
  PutU8(0x80);
  PutU8(0x00);
  PutU8(0x00);
}
