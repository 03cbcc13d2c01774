#pragma once
// The speech container of the MPM family: a 62-byte header, the "MFRM" frame
// chunk that holds the coded record stream, a preview of what the chip plays
// back, the source samples, the "MCMD" chunk with the sound's action events
// and the "KSIL" chunk with its silent stretches. C_MpmContainer holds the
// layout and the checked reads that every class of the family shares.
//
// Stereo containers count frames in the header: the source section holds
// frames x channels words, interleaved, and the preview count is a count of
// words.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/wav_data.h"
#include "formats/speech_file_writer.h"

class C_MpmContainer {
 public:
  static constexpr uint32_t kHeaderSize = 62;
  static constexpr uint16_t kVersion = 0x0110;
  static constexpr uint32_t kFrameChunkHeaderSize = 14;
  static constexpr uint32_t kFrameDataOffset = kHeaderSize + kFrameChunkHeaderSize;  // 76
  static constexpr uint32_t kCommandHeaderSize = 14;
  static constexpr uint32_t kCommandRecordSize = 6;
  static constexpr uint32_t kSilenceHeaderSize = 16;
  static constexpr uint32_t kSilenceRecordSize = 8;

  // Field offsets of the 62-byte header.
  enum : uint32_t {
    kOffTag = 0,
    kOffVersion = 4,
    kOffHeaderSize = 6,
    kOffChannels = 8,
    kOffCodeBits = 10,  // u8, then a zero byte
    kOffRate = 12,
    kOffBandwidth = 14,
    kOffSilenceOffset = 16,
    kOffCommandOffset = 20,
    kOffCommandSize = 24,
    kOffFrameChunkOffset = 28,
    kOffFrameChunkSize = 32,
    kOffSourceBits = 36,
    kOffSourceOffset = 38,
    kOffSourceCount = 42,
    kOffPreviewBits = 46,
    kOffPreviewOffset = 48,
    kOffPreviewCount = 52,
    kOffSilenceThreshold = 56,
    kOffSilenceMinLength = 58,
    kOffVariant = 60,
  };

  // Reads the header of a file with the main tag and checks it against the
  // file: the "MCMD" header must carry its tag, and the frame data, the
  // preview, the source samples and the command records must all lie inside
  // the file. Fills the header and the "MCMD" header on success.
  static bool ReadHeader(const char* path, const char* mainTag, uint8_t header[kHeaderSize],
                         uint8_t commandHeader[kCommandHeaderSize]);

  // The source section into the data, under the data's current format.
  static bool ReadSourceSamples(const char* path, const uint8_t* header, I_WavData* data);
  // The preview section into the data, under the data's current format.
  static bool ReadPreviewSamples(const char* path, const uint8_t* header, I_WavData* data);
  // The command records as the data's events and, when the "KSIL" chunk
  // follows them, its stretches as the data's silence list.
  static bool ReadCommandsAndSilences(const char* path, const uint8_t* header, I_WavData* data);
  // The frame data that the "MFRM" header names.
  static bool ReadFrameData(const char* path, const uint8_t* header, std::vector<uint8_t>* out);

  // ---- the writing side the family's savers share ----

  // What tells one family's header from another's.
  struct S_HeaderFields {
    const char* tag;
    uint16_t channels;
    uint8_t codeBits;
    uint32_t rate;
    uint16_t bandwidth;
    uint16_t sampleBits;  // of both sample sections
    uint32_t frames;
    uint16_t variant;
  };
  // The 62-byte header for a layout of frame data up to frameEnd, then the
  // preview, the source samples and the "MCMD" chunk of commandCount records.
  // The silence fields come from `param` when it has silence parameters.
  static void FillHeader(uint8_t header[kHeaderSize], const S_HeaderFields& fields, uint32_t frameEnd,
                         uint32_t previewCount, uint32_t commandCount, I_WriteWavParam* param);

  // The data's events in list order, and the same by position (a stable sort
  // keeps list order wherever it already holds). False on a null event.
  template <class T_Command>
  static bool CollectCommands(I_WavData* data, std::vector<T_Command>* listOrder,
                              std::vector<T_Command>* byPosition);

  // The data's silent stretches for the "KSIL" chunk; one that ends before it
  // starts is no stretch and would keep the file from opening again. False
  // on a null segment.
  using Stretches = std::vector<std::pair<uint32_t, uint32_t>>;
  static bool CollectStretches(I_WavData* data, Stretches* out);
  // The stretches that cut the sound of `frames` into speech and silence, in
  // list order: stretches that are no stretch, lie past the sound or wholly
  // behind the one before are left out, the others are cut to the sound and
  // to what follows the one before. False on a null segment.
  static bool SilentStretches(I_WavData* data, uint32_t frames, Stretches* out);

  // Where the sections after a frame stream of streamBytes lie, and the end
  // of the file.
  struct S_Layout {
    uint64_t frameEnd;
    uint64_t sourceOffset;
    uint64_t commandOffset;
    uint64_t silenceOffset;
    uint64_t end;
  };
  static S_Layout LayoutFor(uint64_t streamBytes, uint64_t previewWords, uint64_t sourceWords, uint64_t commands,
                            uint64_t stretches);

  // The sections after the frame data: the preview, the source samples, the
  // "MCMD" and the "KSIL" chunk.
  template <class T_Command>
  static void WriteSections(C_SpeechFileWriter& out, const S_Layout& layout, const std::vector<uint16_t>& preview,
                            const std::vector<uint16_t>& source, const std::vector<T_Command>& commands,
                            const Stretches& stretches);

 private:
  // A sample section, little-endian words.
  static void WriteWords(C_SpeechFileWriter& out, const std::vector<uint16_t>& values);
  static void WriteSilenceChunk(C_SpeechFileWriter& out, uint64_t silenceOffset, const Stretches& stretches);
};

template <class T_Command>
bool C_MpmContainer::CollectCommands(I_WavData* data, std::vector<T_Command>* listOrder,
                                     std::vector<T_Command>* byPosition) {
  listOrder->clear();
  I_ActionEventList* list = data->GetActionEventMgr()->GetEventList();
  for (int i = 0; list && i < list->GetCount(); ++i) {
    I_ActionEvent* event = list->GetAt(i);
    if (!event) return false;
    listOrder->push_back({event->GetSamplePos(), static_cast<uint8_t>(event->GetType()),
                          static_cast<uint8_t>(event->GetValue())});
  }
  *byPosition = *listOrder;
  std::stable_sort(byPosition->begin(), byPosition->end(),
                   [](const T_Command& a, const T_Command& b) { return a.position < b.position; });
  return true;
}

template <class T_Command>
void C_MpmContainer::WriteSections(C_SpeechFileWriter& out, const S_Layout& layout,
                                   const std::vector<uint16_t>& preview, const std::vector<uint16_t>& source,
                                   const std::vector<T_Command>& commands, const Stretches& stretches) {
  WriteWords(out, preview);
  WriteWords(out, source);
  out.Bytes("MCMD", 4);
  out.U16(kCommandHeaderSize);
  out.U32(static_cast<uint32_t>(layout.commandOffset + kCommandHeaderSize));
  out.U32(static_cast<uint32_t>(commands.size()));
  for (const T_Command& command : commands) {
    out.U32(command.position);
    out.U8(command.type);
    out.U8(command.value);
  }
  WriteSilenceChunk(out, layout.silenceOffset, stretches);
}
