/*
 * Recognises an ID3v2 tag at the start of the buffered MP3 input, copies five text frames into
 * fixed UTF-16 fields and works out where the audio after the tag begins. SkipTag checks the
 * ten-byte header, lets ReadFrames walk the frames of versions 3 and 4, then discards buffers
 * until the tag's end lies inside the current one. ReadFrames passes the wanted frames to
 * CopyText. Offsets count from the input's read position, which ReadFrames does not advance, so
 * the later skip can still count from the tag's first byte.
 */
#include "decoders/mp3/id3_tag_reader.h"

#include <cstring>

#include "decoders/mp3/mp3_input_buffer.h"

namespace {

// Joins four bytes of seven bits each, dropping the top bits, so the result stays below 2^28.
// Example: 00 00 02 01 gives 2 * 128 + 1 = 257.
uint32_t SyncSafe(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0] & 0x7F) << 21) | (static_cast<uint32_t>(p[1] & 0x7F) << 14) |
         (static_cast<uint32_t>(p[2] & 0x7F) << 7) | static_cast<uint32_t>(p[3] & 0x7F);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

C_Id3TagReader::C_Id3TagReader() {
  m_title[0] = m_artist[0] = m_textWriter[0] = m_composer[0] = m_album[0] = 0;
}

// The first data byte selects the encoding: 0 widens single bytes, 1 joins byte pairs, and another
// value leaves the field empty. At most capacity - 1 units are kept, so the terminating zero fits.
void C_Id3TagReader::CopyText(char16_t* field, size_t capacity, const uint8_t* data, size_t size) {
  field[0] = 0;
  if (size < 1) return;
  const uint8_t encoding = data[0];
  const uint8_t* text = data + 1;
  const size_t n = size - 1;
  if (encoding == 0) {
    size_t i = 0;
    for (; i < n && i + 1 < capacity && text[i]; ++i) field[i] = static_cast<char16_t>(text[i]);
    field[i] = 0;
  } else if (encoding == 1) {
    // Bytes as they are (byte-order mark included), little-endian units.
    size_t i = 0;
    // The test on 2 * i + 1 drops a lone last byte of an odd-sized text instead of reading past
    // the frame.
    for (; 2 * i + 1 < n && i + 1 < capacity; ++i) {
      const char16_t c = static_cast<char16_t>(text[2 * i] | (text[2 * i + 1] << 8));
      if (!c) break;
      field[i] = c;
    }
    field[i] = 0;
  }
}

void C_Id3TagReader::ReadFrames(C_Mp3InputBuffer& input, uint32_t tagSize, int major) {
  size_t offset = 10;
  // Needs more than a frame header before the tag's end, which also keeps the subtraction in the
  // size clamp below from wrapping.
  while (offset + 10 < tagSize) {
    if (offset + 10 > input.Available()) {
      input.Refill();
      if (offset + 10 > input.Available()) return;
    }
    const uint8_t* h = input.Data() + offset;
    if (h[0] == 0) return;  // padding
    const uint32_t id = BigEndian32(h);
    // Version 4 stores frame sizes with seven bits per byte, version 3 as plain 32-bit numbers: 00
    // 00 01 00 is 128 in the first and 256 in the second.
    uint32_t size = major == 4 ? SyncSafe(h + 4) : BigEndian32(h + 4);
    // A size that runs past the tag is cut to what is left, so the offset lands on tagSize at most
    // and the walk ends.
    if (size > tagSize - offset - 10) size = static_cast<uint32_t>(tagSize - offset - 10);
    char16_t* field = nullptr;
    size_t capacity = 0;
    switch (id) {
      case 0x54495432: field = m_title; capacity = 64; break;       // TIT2
      case 0x54504531: field = m_artist; capacity = 32; break;      // TPE1
      case 0x54455854: field = m_textWriter; capacity = 32; break;  // TEXT
      case 0x54434F4D: field = m_composer; capacity = 32; break;    // TCOM
      case 0x54414C42: field = m_album; capacity = 64; break;       // TALB
      default: break;
    }
    if (field) {
      if (offset + 10 + size > input.Available()) input.Refill();
      // A text frame that does not fit the buffer ends the walk; the tag is
      // still skipped whole by its size.
      if (offset + 10 + size > input.Available()) return;
      // The data pointer is fetched again here because the refill above may have changed what the
      // buffer holds.
      CopyText(field, capacity, input.Data() + offset + 10, size);
    }
    offset += 10 + size;
  }
}

size_t C_Id3TagReader::SkipTag(C_Mp3InputBuffer& input) {
  m_position = 0;
  m_available = input.Available();
  if (input.Available() < 3) return 0;
  const uint8_t* p = input.Data();
  if (p[0] != 'I' || p[1] != 'D' || p[2] != '3') return 0;
  if (input.Available() < 10) {
    input.Refill();
    p = input.Data();
    if (input.Available() < 10) return 3;
  }
  if ((p[6] | p[7] | p[8] | p[9]) & 0x80) return 3;  // not a tag: only the letters go
  // The stored size leaves out the ten header bytes, so they are added to get the distance from
  // the first letter to the end of the tag.
  const uint32_t tagSize = SyncSafe(p + 6) + 10;
  // The revision byte goes into the high half, so a tag with a nonzero revision matches neither 3
  // nor 4: its frames are not read, but it is still skipped by size.
  const int version = p[3] | (p[4] << 8);
  if (version == 3 || version == 4) ReadFrames(input, tagSize, version);
  // Skip the whole tag, buffer by buffer when it is longer than one.
  size_t rest = tagSize;
  // Example: a tag of 5000 bytes with 2048 available per fill leaves 2952, then 904, and 904 is
  // returned. Those last bytes are not consumed here; the caller has to step over them.
  while (rest > input.Available()) {
    rest -= input.Available();
    input.ConsumeAll();
    if (!input.Refill()) return 0;  // the file ends inside the tag
  }
  m_position = rest;
  m_available = input.Available();
  return rest;
}
