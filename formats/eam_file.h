#pragma once
// EAM files (".EAM", "KEAM"): enhanced ADPCM in the speech container of the
// MPM family (formats/mpm_container.h), read through T_MpmFormatBase on top
// of the APM class. C_EamFile is the writing side the whole family shares:
// PAM (per-period speed tables), AD4 (16-bit enhanced ADPCM with a two-tap
// predictor) and SAM (stereo ADPCM) change pieces of it through the virtual
// operations below.
//
// The frame data is a stream of records whose first byte tells the kind in
// its low two bits: 3 long block (groups of 64 codes after a first sample
// carried in the header), 1 short block, 2 one raw sample with a command
// word, 0 a silence run of up to 4095 samples; a zero word ends the stream.
// The blocks are the codec's own blocks (its step index, its table byte and
// its codes), so the chip starts each block from its header and plays what
// the preview holds.
//
// A save builds the whole file in memory and writes it in one pass through
// C_SpeechFileWriter: a failure leaves no file behind.
//
// Every event inside the sound reaches the stream: an event on a sample that
// is already written rides on the next sample, and the events left over at
// the end of the sound ride on raw samples of the held level after it.
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/apm_file.h"
#include "formats/mpm_format_base.h"

class C_ADPCMEncDec;

class C_EamFile : public T_MpmFormatBase<C_ApmFile> {
 public:
  // The container's sub-format of the family.
  static constexpr int kSubFormat = 2;
  // Bits-per-code byte of the family's header.
  static constexpr uint8_t kHeaderCodeBits = 5;
  // The longest silence run one record holds (written as 0xFC 0xFC).
  static constexpr uint32_t kMaxSilenceRun = 4095;
  // Tail modes of the codecs: at the end of the sound, and inside it.
  enum : int { kModeAtEnd = 0, kModeInside = 2 };

  C_EamFile();
  ~C_EamFile() override;

  // The container's open, then the fields that tell the family's classes
  // apart: the channel count and the sample bits of both sample sections.
  int Open(const char* path, int createData, int* flag) override;
  int Save(const char* path) override;

  // One event as the stream carries it.
  struct S_Command {
    uint32_t position;
    uint8_t type;
    uint8_t value;
    // High byte the type, the low six bits of the value in bits 7-2.
    uint16_t Word() const { return static_cast<uint16_t>(type << 8 | (value & 0x3F) << 2); }
  };

 protected:
  C_EamFile(const char* tag, int typeId, uint16_t channels);

  // A stretch of the sound: speech or silence.
  struct S_Segment {
    bool silence;
    uint32_t first;
    uint32_t length;
  };

  C_ADPCMEncDec* CreateCodec() override;                                                 // 25
  virtual void BeforeEncode(C_ADPCMEncDec* codec);                                       // 29
  virtual void BeforeDecode(C_ADPCMEncDec* codec);                                       // 30
  // The 62-byte header and the 14-byte "MFRM" header from the finished layout.
  virtual void FillFileHeader(uint8_t* header, uint32_t frameEnd, uint32_t previewCount,
                              uint32_t commandCount);                                    // 31
  // The record stream of the whole sound, then the end mark.
  virtual int EncodeSegments();                                                          // 32
  // Speech first..last (inclusive), cut at its events.
  virtual int EncodeSpeechSegment(uint32_t first, uint32_t last);                        // 33
  // Silence first..last (inclusive) at the held level, cut at its events.
  virtual int EncodeSilenceSegment(uint32_t first, uint32_t last);                       // 34
  // The index-th command by position; false past the last.
  virtual bool GetCommandRecord(size_t index, uint32_t* position, uint16_t* word);      // 35
  // One codec group: `blocks` points at its first block in the codec stream
  // (header bytes, then 64 codes one a byte); `samples` are its decoded
  // samples (64 x groups + 1); the step indices after its first and last code.
  virtual int WriteLongBlock(const uint8_t* blocks, int groups, const uint16_t* samples, uint8_t firstStep,
                             uint8_t lastStep);                                          // 36
  // One codec tail of codeCount + 1 samples: its header bytes and its codes.
  virtual int WriteShortBlock(const uint8_t* tableBytes, const uint8_t* codes, int codeCount,
                              const uint16_t* samples, uint8_t firstStep, uint8_t lastStep);  // 37
  // One raw sample (a value per channel) with the command word.
  virtual int WriteCommandSample(uint16_t word, const uint16_t* sample);                 // 38
  // One silence run of 1..4095 samples at the held level.
  virtual int WriteSilenceRun(uint32_t length);                                          // 39
  virtual void WriteEndMark();                                                           // 40
  // Samples first..last (inclusive) as codec blocks; with a command the last
  // sample is kept back and written raw with it.
  virtual int EncodeRun(uint32_t first, uint32_t last, bool withCommand, uint16_t word, int mode);  // 41

  // ---- helpers for the subclasses ----
  void PutU8(uint8_t v) { m_stream.push_back(v); }
  void PutU16(uint16_t v) {
    m_stream.push_back(static_cast<uint8_t>(v));
    m_stream.push_back(static_cast<uint8_t>(v >> 8));
  }
  void PutPreview(uint16_t v) { m_preview.push_back(v); }
  // Codes one a byte (low nibble) as pairs, the first in the high nibble.
  void PutCodePairs(const uint8_t* codes, int count);
  // The silence run record alone (no preview).
  void PutSilenceRecord(uint32_t length);
  const uint16_t* SamplesAt(uint64_t frame) const { return m_samples.data() + frame * m_channels; }
  // The held level of a channel.
  uint16_t HeldLevel(int channel) const { return m_state[channel]; }
  // The next unwritten command when its position is at most `last`; null otherwise.
  const S_Command* NextCommand(uint64_t last) const;
  void TakeCommand() { ++m_nextCommand; }

  // Set by the constructors.
  uint16_t m_channels;             // of the working data and of the header
  uint16_t m_startLevel = 2047;    // both channel states at the start of a save
  // Layout of a long block: samples per group, the codec's header bytes per
  // block, file bytes per group, block header bytes, table bytes of a short block.
  uint16_t m_groupSamples = 64;
  uint16_t m_codecHeaderBytes = 1;
  uint16_t m_groupFileBytes = 33;
  uint16_t m_blockHeaderBytes = 3;
  uint16_t m_shortExtraBytes = 1;

  // State of the running save.
  std::unique_ptr<C_ADPCMEncDec> m_codec;
  std::vector<uint16_t> m_samples;  // working samples, interleaved
  uint32_t m_frames = 0;
  uint32_t m_rate = 0;
  std::vector<S_Segment> m_segments;
  std::vector<S_Command> m_commands;        // in list order (the "MCMD" chunk)
  std::vector<S_Command> m_streamCommands;  // by position (the stream)
  size_t m_nextCommand = 0;
  uint16_t m_state[2] = {2047, 2047};
  std::vector<uint8_t> m_stream;
  std::vector<uint16_t> m_preview;

 private:
  bool BuildSegments();
  bool BuildCommands();
  int WriteLeftoverCommands();
  bool WriteContainer(const char* path);
};
