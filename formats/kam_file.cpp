/*
 * Reads and writes mono 4-bit ADPCM speech, where two codes share a byte and one code decodes to
 * one 16-bit word. Open checks the header and, when data is wanted, records the length and payload
 * offset without decoding. LoadSamples later reopens the same path and decodes into the data
 * block, relying on what an Open with createData left behind. Save goes the other way, from
 * converted mono words through the encoder to a new file.
 */
#include "formats/kam_file.h"

#include <cstring>
#include <vector>

#include "audio/byte_reader.h"
#include "codecs/adpcm_enc_dec.h"
#include "formats/speech_file_reader.h"
#include "formats/speech_file_writer.h"
#include "formats/speech_samples.h"
#include "formats/src_file.h"

int C_KamFile::Open(const char* path, int createData, int*) {
  uint8_t header[kHeaderSize];
  uint32_t fileLength = 0;
  if (!ReadFileHeader(path, header, kHeaderSize, &fileLength, nullptr)) return 0;
  if (std::memcmp(header, "KADM", 4) != 0 || GetU16(header + 6) != kHeaderSize) return 0;
  // The sound is mono: the codes are one stream.
  if (GetU16(header + 8) != 1) return 0;
  // A count of 1000 codes needs 500 payload bytes, so the file must be exactly 522 bytes long, and
  // it announces 2000 bytes of samples.
  const uint32_t codes = GetU32(header + 18);
  if (uint64_t{fileLength} != kHeaderSize + uint64_t{codes / 2}) return 0;
  // One sample per code, two bytes each.
  const uint64_t dataBytes = uint64_t{codes} * 2;
  if (dataBytes > 0xFFFFFFFFu) return 0;
  m_subFormat = 2;
  m_displayPath = path;
  if (createData) {
    m_dataOffset = kHeaderSize;
    EnsureWavData();
    m_data->SetFormat(GetU16(header + 14), static_cast<uint32_t>(dataBytes), 1, 12, 16, 0);
    m_typeID = 3;
  }
  return 1;
}

int C_KamFile::LoadSamples(int) {
  if (!m_data) return 0;
  I_WavInfo* info = m_data->GetWavInfo();
  const uint32_t length = info->GetDataLength() & ~1u;
  const uint32_t rate = info->GetSampleRate();
  const uint16_t channels = info->GetChannels();
  // Four bytes of output, two samples, come from one code byte: 2000 bytes need 500.
  const uint32_t codeBytes = length / 4;
  C_SpeechFileReader in;
  std::vector<uint8_t> codes;
  if (!in.Open(m_displayPath.c_str()) || !in.ReadAt(m_dataOffset, codeBytes, &codes)) return 0;
  uint8_t* block = m_data->AllocData(length);
  if (!block && length) return 0;
  if (length) {
    C_ADPCMEncDec codec(12, 64);
    codec.Decode(codes.data(), static_cast<int>(codes.size()), reinterpret_cast<uint16_t*>(block),
                 static_cast<int>(length), nullptr);
  }
  m_data->SetFormat(rate, length, channels, 12, 16, 0);
  return 1;
}

int C_KamFile::Save(const char* path) {
  if (!m_data || !path) return 0;
  I_WriteWavParam* param = m_data->GetWriteWavParam();
  // The size query and the encoder must get the same variant, 0 without write parameters, since
  // the buffer is sized for it.
  const int variant = param ? static_cast<int>(param->GetHeaderVariant()) : 0;
  uint32_t rate = 0;
  std::vector<uint16_t> samples;
  if (!MonoSpeechWords(m_data, false, &rate, &samples)) return 0;
  if (samples.size() > static_cast<size_t>(C_ADPCMEncDec::kMaxCount)) return 0;
  const int count = static_cast<int>(samples.size());

  C_ADPCMEncDec codec(12, 64);
  const int size = codec.GetEncodedSize(count, variant);
  if (size <= 0) return 0;
  std::vector<uint8_t> encoded(static_cast<size_t>(size), 0);
  const int bytes = codec.Encode(count, samples.data(), encoded.data(), size, variant, nullptr);
  if (bytes <= 0 || bytes > size) return 0;
  // The header counts codes, not bytes, so that Open's halving gives the payload size back.
  const uint64_t codes = uint64_t{static_cast<uint32_t>(bytes)} * 2;
  if (codes > 0xFFFFFFFFu) return 0;

  uint8_t header[kHeaderSize];
  C_SrcFile::PutSpeechHeader(header, "KADM", 101, kHeaderSize, 1, 4, rate, static_cast<uint32_t>(codes));

  C_SpeechFileWriter out;
  if (!out.Create(path)) return 0;
  out.Bytes(header, kHeaderSize);
  out.Bytes(encoded.data(), static_cast<size_t>(bytes));
  return out.Commit() ? 1 : 0;
}
