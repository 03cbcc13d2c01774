#pragma once
// Turns an MP3 file into a 16-bit PCM RIFF WAVE file, optionally only its
// first milliseconds, reporting progress to an optional sink. The exports
// that take MP3 input create one on their stack and call Convert once.
#include <cstdint>
#include <cstdio>

#include "decoders/mp3/id3_tag_reader.h"
#include "decoders/mp3/mp3_decoder.h"
#include "decoders/mp3/mp3_input_buffer.h"

class I_ProgressCallback;

class C_Mp3WavConverter {
 public:
  C_Mp3WavConverter();
  virtual ~C_Mp3WavConverter();
  C_Mp3WavConverter(const C_Mp3WavConverter&) = delete;
  C_Mp3WavConverter& operator=(const C_Mp3WavConverter&) = delete;

  // 1 when a complete WAV file of at least one decoded frame stands at the
  // destination; 0 otherwise, and then the destination is left as it was.
  // timeLimitMs 0 means the whole file.
  int Convert(const char* sourcePath, const char* destinationPath, I_ProgressCallback* progress,
              uint32_t timeLimitMs);

  const C_Id3TagReader& TagReader() const { return m_tagReader; }

 private:
  int OpenStream(std::FILE* file);
  // The next decoded block and its count of 16-bit values, or null at the end.
  const int16_t* NextFrame(int* sampleCount);
  void CloseStream();
  // After a jump to a sync: does a frame really start there?
  bool ConfirmSync() const;
  // Before the first frame of a stream that does not begin the file or
  // follow an ID3v2 tag: a run of frames whose headers agree.
  bool ConfirmRun() const;

  S_Mp3Decoder* m_decoder = nullptr;
  bool m_end = false;
  bool m_inSync = false;  // the read position is where the last frame ended
  bool m_started = false;  // the stream's first frame has been found
  bool m_atHead = false;   // the read position is the file's start or a tag's end
  C_Mp3InputBuffer m_input;
  int16_t m_output[kMp3MaxFrameValues];
  S_Mp3FrameInfo m_frameInfo{};
  C_Id3TagReader m_tagReader;
};
