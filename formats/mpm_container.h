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
#include <cstdint>
#include <vector>

#include "audio/wav_data.h"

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
};
