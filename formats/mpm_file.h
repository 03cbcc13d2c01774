#pragma once
// MPM files (".MPM", "KMPM", chip binaries "KMDM") and the writing side of
// the speech container that the MDM family, the PCM packers and the Q720
// formats build on. Saving cuts the sound into speech and silence records
// from its silence list, codes speech in MDPCM frames, writes silence as
// run-length records and short stretches as raw 8-bit runs, and rides the
// action events on the records as command words. Every subclass changes
// only pieces of this through the virtual operations below.
//
// A save builds the whole file in memory and writes it in one pass through
// C_SpeechFileWriter: a failure leaves no file behind.
//
// The stream keeps time with the sound: every record counts the samples it
// makes the chip play, and a record that has to play more (an odd silence,
// a one-sample raw run stretched to two, a codec's closing codes) takes
// them off the records after it. An event is written once the stream has
// reached its position, and an event that falls inside a stretch already
// written rides on the next record, so no event inside the sound is lost.
#include <cstdint>
#include <vector>

#include "formats/mpm_format_base.h"
#include "formats/src_file.h"

class C_MDPCMEncDec;

class C_MpmFile : public T_MpmFormatBase<C_SrcFile> {
 public:
  // Record kinds of the stream; MapCode gives the byte that stands for one.
  enum : int {
    kKindEnd = 0,
    kKindSilence = 1,
    kKindSilenceCommand = 2,
    kKindRaw = 3,
    kKindRawCommand = 4,
    kKindShortFrame = 5,
    kKindShortFrameCommand = 6,
    kKindLongFrame = 7,
    kKindLongFrameCommand = 8,
  };
  // Tail modes of the MDPCM codecs: inside the sound, and at its end.
  enum : int { kTailAtEnd = 0, kTailInside = 2 };
  // The start level of both channel states.
  static constexpr uint16_t kStartLevel = 2047;

  C_MpmFile(const char* mainTag = "KMPM", const char* resourceTag = "KMDM", int codecValue = 1);
  ~C_MpmFile() override;

  int Save(const char* path) override;

  // One event as the stream carries it.
  struct S_Command {
    uint32_t position;
    uint8_t type;
    uint8_t value;
    // High byte the type, low byte the value rotated left by two bits.
    uint16_t Word() const { return static_cast<uint16_t>(type << 8 | static_cast<uint8_t>(value << 2 | value >> 6)); }
  };

 protected:
  // A stretch of the sound: speech (kind 1 coded, 2 raw) or silence (3).
  struct S_Segment {
    uint8_t kind;
    uint32_t first;
    uint32_t length;
  };
  enum : uint8_t { kSegmentSpeech = 1, kSegmentRawSpeech = 2, kSegmentSilence = 3 };
  // The preview header's version, and where it holds its count of words.
  static constexpr uint16_t kPreviewVersion = 99;
  static constexpr uint32_t kPreviewCountOffset = 18;

  C_MpmFile(const char* mainTag, const char* resourceTag, int codecValue, int typeId);

  virtual C_MDPCMEncDec* CreateCodec();                                         // 26
  // The preview's own 22-byte header, the "KPCM" header of a one-channel
  // source file with the rate and `count` preview words. It is written with
  // count 0 before the stream and again once the stream is complete; the
  // container's header takes the preview count from it.
  virtual void WritePreviewHeader(uint8_t* header, uint32_t rate, uint32_t count);  // 27
  // A new copy of the data: 12 valid bits, 16-bit containers, unsigned.
  virtual I_WavData* ConvertToCodecFormat(I_WavData* data);                     // 28
  // Brings the working copy to the class's channels (mono); 0 on failure.
  virtual int ConvertChannels(I_WavData* work);                                 // 29
  // Writes the record stream for the whole sound.
  virtual int EncodeAndWrite();                                                 // 30
  // The 62-byte header from the finished layout.
  virtual void FillFileHeader(uint8_t* header, uint32_t frameEnd, uint32_t previewCount, uint32_t commandCount);  // 31
  // One speech segment, split at its events.
  virtual int EncodeWithCommands(uint32_t first, uint32_t count);               // 32
  // The index-th command record of a speech segment, whose events are
  // `commands` and whose last sample is `last`: the position that ends the
  // stretch it closes and the event that stretch carries (null for none).
  // False when there is no such record. Each event closes the stretch that
  // leads up to it and rides on that stretch's last frame.
  virtual bool GetCommandRecord(const std::vector<const S_Command*>& commands, size_t index, uint64_t last,
                                uint64_t* outPosition, const S_Command** outCommand);  // 33
  // The sample a frame starts from: decoded[index], or the fallback for a
  // negative index.
  virtual uint16_t GetSampleOrDefault(const uint16_t* decoded, int64_t index, uint16_t fallback);  // 34
  virtual uint8_t MapCode(int kind);                                            // 35
  virtual uint32_t GetMaxRunLength() { return 65536; }                         // 36
  // Bytes a frame of the kind takes in the codec stream after its control byte.
  virtual uint32_t GetFrameLength(int kind);                                    // 37
  // One codec frame; `codes` points after its control byte in the codec stream.
  virtual void WriteFrame(const uint8_t* codes, int parameter, int kind, uint16_t before, const S_Command* command);  // 38
  // One raw run of `count` frames (interleaved values).
  virtual void WriteCommandFrame(int kind, const uint16_t* values, uint32_t count, const S_Command* command);  // 39
  // One silence run; returns the samples it makes the chip play.
  virtual uint32_t WriteFrameMarker(int kind, uint32_t length, const S_Command* command);  // 40
  virtual void WriteEndMark();                                                  // 41
  // A stretch of whole frames (mode kTailInside) or the end of the sound
  // (kTailAtEnd: the codec pads the last frame).
  virtual int EncodeFrames(uint32_t first, const uint16_t* values, uint32_t count, const S_Command* command,
                           int mode);                                           // 42
  // A stretch as raw runs; with a command, the run that ends at
  // commandOffset carries it. At the end of the sound two samples that lead
  // to the mid level follow.
  virtual int EncodeRange(uint32_t first, const uint16_t* values, uint32_t count, const S_Command* command,
                          uint32_t commandOffset, bool endsSound);              // 43
  // Speech of header variant 1: raw runs, split at its events.
  virtual int EncodeRawWithCommands(uint32_t first, uint32_t count);
  // A silence record with the events that fall inside it.
  virtual int WriteSilence(uint32_t first, uint32_t count);
  // Whether the first value of a stretch's raw runs is the mean of the
  // channel state and the sample.
  virtual bool MeansFirstRawSample();

  // ---- helpers for the subclasses ----
  void PutU8(uint8_t v) { m_stream.push_back(v); }
  void PutU16(uint16_t v) {
    m_stream.push_back(static_cast<uint8_t>(v));
    m_stream.push_back(static_cast<uint8_t>(v >> 8));
  }
  void PutPreview(uint16_t v) { m_preview.push_back(v); }
  // Takes the events not yet written whose position is at most `last`.
  std::vector<const S_Command*> TakeCommands(uint64_t last);
  // The frames from `first` on, `count` of them, interleaved; frames past
  // `limit` (and past the sound) are 2047.
  std::vector<uint16_t> FrameValues(uint64_t first, uint32_t count, uint64_t limit);
  const uint16_t* SamplesAt(uint64_t frame) { return m_samples.data() + frame * m_workChannels; }
  // Frames in whole frames: as many long frames as fit, then short ones.
  uint32_t WholeFrames(uint64_t count) const;
  // The MPM group of eight codes: sign bits, then magnitudes as nibbles.
  void PutGroup(const int8_t* codes);
  // Silence runs of at most the longest silence run; the last carries the
  // command.
  int WriteSilenceRuns(uint64_t length, const S_Command* command);
  void FailSave() { m_failed = true; }

  // Set by the constructors.
  int32_t m_codecValue;
  uint16_t m_longLength = 64;
  uint16_t m_shortLength = 16;
  uint16_t m_startLevel = kStartLevel;
  int32_t m_commandOnLastFrame = 1;
  uint32_t m_speechAlignment = 1;
  uint16_t m_channels = 1;  // of the header and of the working data
  uint32_t m_longestSilenceRun = 65535;
  uint8_t m_bitsPerCode = 5;
  uint16_t m_sampleBits = 12;  // both sample-section bit fields
  int32_t m_fixedVariantField = -1;  // offset 60 regardless of the variant

  // The output path of the running save.
  C_CUString m_outputPath;
  // State of the running save.
  std::vector<uint16_t> m_samples;  // working samples, interleaved
  uint16_t m_workChannels = 1;
  uint32_t m_frames = 0;
  uint32_t m_rate = 0;
  uint32_t m_headerVariant = 0;
  std::vector<S_Segment> m_segments;
  std::vector<S_Command> m_commands;  // in list order (the "MCMD" chunk)
  std::vector<S_Command> m_streamCommands;  // by position (the stream)
  size_t m_nextCommand = 0;
  uint16_t m_state[2] = {kStartLevel, kStartLevel};
  uint64_t m_emitted = 0;  // frames the stream plays so far
  std::vector<uint8_t> m_stream;
  uint8_t m_previewHeader[C_SrcFile::kHeaderSize] = {};
  std::vector<uint16_t> m_preview;  // the words after the preview header
  bool m_failed = false;

 private:
  bool BuildSegments();
  bool BuildCommands();
  int WriteLeftoverCommands();
  bool WriteContainer(const char* path);
};
