#pragma once
// Finds an ID3v2 tag at the read position of the MP3 input, keeps the text
// of five frames (versions 3 and 4) and tells how many bytes to skip.
#include <cstddef>
#include <cstdint>

class C_Mp3InputBuffer;

class C_Id3TagReader {
 public:
  C_Id3TagReader();
  virtual ~C_Id3TagReader() = default;

  // 0 when no tag starts at the read position; otherwise the bytes from the
  // (possibly refilled) read position to the end of the tag, never more than
  // are available. Refills the input, and consumes whole buffers of a tag
  // longer than the buffer.
  size_t SkipTag(C_Mp3InputBuffer& input);

  // UTF-16 texts, zero-terminated.
  const char16_t* Title() const { return m_title; }
  const char16_t* Artist() const { return m_artist; }
  const char16_t* TextWriter() const { return m_textWriter; }
  const char16_t* Composer() const { return m_composer; }
  const char16_t* Album() const { return m_album; }

 private:
  void ReadFrames(C_Mp3InputBuffer& input, uint32_t tagSize, int major);
  static void CopyText(char16_t* field, size_t capacity, const uint8_t* data, size_t size);

  size_t m_position = 0;   // offset of the tag walk from the read position
  size_t m_available = 0;  // bytes available at the read position
  char16_t m_title[64];
  char16_t m_artist[32];
  char16_t m_textWriter[32];
  char16_t m_composer[32];
  char16_t m_album[64];
};
