#pragma once
// APM files (".APM", "KAPM"): the chips' main ADPCM speech resource. After
// the 76-byte header come the code bytes, the codes decoded again (preview),
// one step-index byte per code, the 12-bit source samples, and, when the
// sound has silence segments or action events, a command section ("KCMD"
// directory, "KSIL" silence records, event records). C_Apm6BitFile is the
// same file with 6-bit codes ("KAP6").
#include <cstdint>

#include "formats/src_file.h"

class C_ADPCMEncDec;
class C_SpeechFileReader;

class C_ApmFile : public C_SrcFile {
 public:
  static constexpr uint32_t kHeaderSize = 76;
  static constexpr uint16_t kVersion = 0x0110;
  // Field offsets of the 76-byte header.
  enum : uint32_t {
    kOffTag = 0,
    kOffVersion = 4,
    kOffHeaderSize = 6,
    kOffChannels = 8,
    kOffCodeBits = 10,  // u8
    kOffRate = 12,
    kOffBandwidth = 14,
    kOffFileSize = 16,
    kOffMidLevel = 22,  // 0 for header variants 1 and 3, else 2048
    kOffCodeSectionBits = 24,
    kOffCodeOffset = 26,
    kOffCodeCount = 30,
    kOffPreviewBits = 34,
    kOffPreviewOffset = 36,
    kOffPreviewCount = 40,
    kOffStepBits = 44,
    kOffStepOffset = 46,
    kOffStepCount = 50,
    kOffSourceBits = 54,
    kOffSourceOffset = 56,
    kOffSourceCount = 60,
    kOffCommandFlag = 64,
    kOffCommandOffset = 66,
    kOffSilenceThreshold = 70,
    kOffSilenceMinLength = 72,
    kOffTrailer = 74,  // always 3
  };
  // The command section's parts: the directory, the silence part and one
  // event part, each a header and then records of kRecordSize bytes.
  static constexpr uint32_t kDirectorySize = 24;
  static constexpr uint32_t kSilenceHeaderSize = 16;
  static constexpr uint32_t kEventHeaderSize = 28;
  static constexpr uint32_t kRecordSize = 8;
  static constexpr char kDirectoryTag[] = "KCMD";
  static constexpr char kSilenceTag[] = "KSIL";  // the event part has no tag
  // Two fixed words of the directory. Every file carries them and no reader
  // looks at them; they stay as they are so that files keep their bytes.
  static constexpr uint16_t kDirectoryVersion = 0x0100;  // 256
  static constexpr uint32_t kDirectoryFixedWord = 2070;
  // The silence part and the event part are each flagged present with 1.
  static constexpr uint16_t kPartPresent = 1;
  // Field offsets of the directory and of the two parts' headers.
  enum : uint32_t {
    kDirOffVersion = 4,
    kDirOffSize = 6,
    kDirOffFixedWord = 8,
    kDirOffSilenceOffset = 12,
    kDirOffSilenceFlag = 16,
    kDirOffEventOffset = 18,
    kDirOffEventParts = 22,
  };
  enum : uint32_t {
    kSilOffHeaderSize = 4,
    kSilOffRecordSize = 6,
    kSilOffFirst = 8,
    kSilOffCount = 12,
  };
  enum : uint32_t {
    kEventOffHeaderSize = 16,  // after 16 zero bytes
    kEventOffRecordSize = 18,
    kEventOffFirst = 20,
    kEventOffCount = 24,
  };
  // Silence detection when the write parameters carry none.
  static constexpr uint32_t kDefaultSilenceThreshold = 1;
  static constexpr uint32_t kDefaultSilenceMinLength = 64;

  C_ApmFile();
  ~C_ApmFile() override;

  // Accepts a 76-byte header of the class's tag and sets the sub-format to
  // 2. With createData the header's fields must also agree with each other
  // and with the file's length, since the samples are read next.
  int Open(const char* path, int createData, int* flag) override;
  // argument nonzero: the stored 12-bit source samples; 0: the codes decoded.
  // Then the silence segments and action events of the command section.
  int LoadSamples(int argument) override;
  int Save(const char* path) override;

  virtual C_ADPCMEncDec* CreateCodec();                           // 25
  virtual uint32_t GetEncodedByteCount(uint32_t codes);           // 26
  // The data itself with one more reference when it is 12/16/unsigned mono,
  // else a converted mono copy; null when conversion fails. The caller
  // releases the result.
  virtual I_WavData* ConvertToCodecFormat(I_WavData* data);       // 27
  virtual int LoadStoredSamples();                                // 28

  const char* GetTag() const { return m_tag.c_str(); }
  int GetClassType() const { return m_classType; }
  uint16_t GetBitsPerCode() const { return m_bitsPerCode; }
  uint16_t GetSampleBits() const { return m_sampleBits; }
  // The header last read by Open (zeros before).
  const uint8_t* GetHeader() const { return m_header; }
  uint16_t HeaderU16(uint32_t offset) const;
  uint32_t HeaderU32(uint32_t offset) const;

 protected:
  C_ApmFile(const char* tag, int classType, uint16_t bitsPerCode);
  int ReadCommandSection();
  bool SectionsFit(const C_SpeechFileReader& in, const uint8_t* header);

  C_CUString m_tag;
  int32_t m_classType;
  uint16_t m_bitsPerCode;
  uint16_t m_sampleBits = 12;
  uint8_t m_header[kHeaderSize] = {};
  // The last Open checked every section against the file.
  bool m_sectionsChecked = false;
};
