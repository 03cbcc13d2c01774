#pragma once
// Fixtures of the melody and XMF tests: MIDI files put together from the
// published layout, speech clips, and what the stand-ins' formats hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "stand-ins/common/melody_formats.h"
#include "stand-ins/common/xmf_reader.h"
#include "tests/convert/convert_test_util.h"
#include "tests/convert/midi/midi_test_util.h"
#include "tests/support/test_support.h"

namespace melody_test {

using Bytes = std::vector<uint8_t>;
using midi_test::Cat;

inline Bytes Quantity(uint32_t v) {
  Bytes b{static_cast<uint8_t>(v & 0x7F)};
  while (v >>= 7) b.insert(b.begin(), static_cast<uint8_t>((v & 0x7F) | 0x80));
  return b;
}

// One event of a track body: the delta time, then the message bytes.
inline Bytes Ev(uint32_t delta, Bytes message) { return Cat({Quantity(delta), message}); }
inline Bytes NoteOn(uint32_t delta, int channel, int key, int velocity = 100) {
  return Ev(delta, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
}
inline Bytes NoteOff(uint32_t delta, int channel, int key) {
  return Ev(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0});
}
inline Bytes Lyric(uint32_t delta, const std::string& text) {
  Bytes m{0xFF, 0x05};
  const Bytes q = Quantity(static_cast<uint32_t>(text.size()));
  m.insert(m.end(), q.begin(), q.end());
  m.insert(m.end(), text.begin(), text.end());
  return Ev(delta, m);
}
inline Bytes Tempo(uint32_t delta, uint32_t microseconds) {
  return Ev(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds >> 16), static_cast<uint8_t>(microseconds >> 8),
                    static_cast<uint8_t>(microseconds)});
}
inline Bytes EndOfTrack() { return Ev(0, {0xFF, 0x2F, 0x00}); }

// A melody on channel 0 and speech calls on channel index 9 (keys 96 up).
inline Bytes SongWithCalls(const std::vector<int>& slots, bool lyrics = false) {
  Bytes melody = Cat({Tempo(0, 400000), NoteOn(0, 0, 60), NoteOff(96, 0, 60), NoteOn(0, 0, 64), NoteOff(96, 0, 64)});
  if (lyrics) melody = Cat({melody, Lyric(0, "la"), Lyric(10, "lu")});
  melody = Cat({melody, EndOfTrack()});
  Bytes calls;
  for (size_t i = 0; i < slots.size(); ++i) {
    calls = Cat({calls, NoteOn(i == 0 ? 48 : 24, 9, 96 + slots[i]), NoteOff(24, 9, 96 + slots[i])});
  }
  calls = Cat({calls, EndOfTrack()});
  return midi_test::File(1, {melody, calls});
}

// The channel messages of a MIDI file as (absolute tick, bytes), merged over
// its tracks in time order, as a melody holds them.
struct S_Note {
  uint32_t tick;
  uint8_t status, data1, data2;
  bool operator==(const S_Note& o) const {
    return tick == o.tick && status == o.status && data1 == o.data1 && data2 == o.data2;
  }
};
inline std::vector<S_Note> ChannelEvents(const std::string& midiPath) {
  standin::S_Melody melody;
  std::vector<S_Note> out;
  if (!standin::ReadMelodyFromMidi(midiPath.c_str(), &melody, nullptr)) return out;
  for (const auto& e : melody.events) {
    if (e.status < 0xF0) out.push_back({e.tick, e.status, e.data1, e.data2});
  }
  return out;
}

// A short clip beside the song: song_<n>.wav.
inline std::string WriteClip(const tn_test::TempDir& dir, const std::string& song, int n, double seconds = 0.15) {
  const std::string path = dir.file(song + "_" + std::to_string(n) + ".wav");
  EXPECT_TRUE(tn_test::WriteWav16(path, convert_test::SpeechLike(8000, seconds), 1, 8000));
  return path;
}

inline uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline std::string Tag(const Bytes& b, size_t at = 0) {
  return b.size() >= at + 4
             ? std::string(b.begin() + static_cast<ptrdiff_t>(at), b.begin() + static_cast<ptrdiff_t>(at) + 4)
             : std::string();
}

// The node of an XMF file (kind 0 when it is none), with a copy of its content.
struct S_Node {
  int kind = 0;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
  Bytes content;
};
inline S_Node Node(const Bytes& xmf) {
  standin::S_XmfNode node;
  if (!standin::ParseXmf(xmf.data(), xmf.size(), &node)) return {};
  return {node.kind, node.value1, node.value2, Bytes(node.content, node.content + node.length)};
}
inline S_Node NodeOfFile(const std::string& path) { return Node(tn_test::ReadFileBytes(path)); }

// A minimal DLS file: RIFF, its length, "DLS ", one empty chunk.
inline Bytes Dls() { return {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'D', 'L', 'S', ' ', 'v', 'e', 'r', 'h', 0, 0, 0, 0}; }

}  // namespace melody_test
