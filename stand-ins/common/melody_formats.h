#pragma once
// The melody formats of the stand-ins of the melody libraries. They are our
// own, small and deterministic; only the stand-ins write and read them.
//
// Melody body (IMF and CMF), little-endian:
//   u16 division (as the MIDI header holds it, SMPTE too),
//   u32 tempo (microseconds per quarter note, found as the MIDI model finds
//   it: the tempo that holds at the first note),
//   u32 record count, then the records in order of time (ties in track
//   order, then in the order of their track):
//     channel message: u32 tick (absolute), status 80-EF, data 1, data 2
//       (0 for two-byte messages), one byte 0; 8 bytes. Data bytes are
//       written masked to 7 bits, so that every melody written reads back.
//     meta event: u32 tick, FF, type, u32 length, the data; 10 + length
//       bytes. Kept are the tempo map (every set-tempo event of any track),
//       time and key signatures, and the text events 01-0F (text, copyright,
//       names, lyrics, markers, cue points).
//   Back to MIDI every record goes at its tick, so the notes keep their
//   real times; the tempo field is written at tick 0 only for a body
//   without a tempo record (such as one of the layout's first form, which
//   had channel messages alone).
//
// A speech clip that Tonalis embeds for the melody tool (a text event at
// tick 0 of the first track whose first data byte, the slot, is below 32)
// is no text of the song: it goes to the IMF's clip table only.
//
// IMF (melody tool):  "KIMF", u16 version 1, the body, u8 clip count, then
//   per speech clip found in the MIDI file: u8 slot, u32 length of the
//   clip data.
// Lyric file:         per lyric event (FF 05): u32 tick, u16 length, text.
// CMF (MIDI filter):  "KCMF", the chip name (8 bytes, zero-padded), u16
//   channels, u8 flag 32, u8 flag 65, u32 clock, u8 flag 72 (the caller's
//   settings), the body, u8 audio slot count, then per used slot of the slot
//   list: u8 slot, u8 resource type.
// SMF with DLS (format converter, XMF kind 7): "KSDL", u32 SMF length, the
//   SMF, then the DLS file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Files above this are not melodies of these chips.
inline constexpr size_t kMaxFileBytes = 64u << 20;

struct S_MelodyEvent {
  uint32_t tick = 0;
  uint8_t status = 0;  // 80-EF a channel message, FF a meta event
  uint8_t data1 = 0;   // a meta event's type
  uint8_t data2 = 0;
  // A meta event's data: metaLength bytes at metaOffset of S_Melody::metaData.
  uint32_t metaOffset = 0;
  uint32_t metaLength = 0;
};

// True for the meta types a melody keeps (see above).
bool IsKeptMetaType(uint8_t type);

struct S_SpeechClipRef {
  uint8_t slot = 0;
  uint32_t length = 0;
};

struct S_Melody {
  uint16_t division = 120;
  uint32_t tempo = 500000;
  std::vector<S_MelodyEvent> events;
  std::vector<uint8_t> metaData;
  std::vector<S_SpeechClipRef> clips;
};

struct S_Lyric {
  uint32_t tick = 0;
  std::string text;
};

struct S_CmfHead {
  char chipName[8] = {};
  uint16_t channels = 0;
  uint8_t flag32 = 0;
  uint8_t flag65 = 0;
  uint32_t clock = 0;
  uint8_t flag72 = 0;
};

struct S_AudioSlot {
  uint8_t slot = 0;
  uint8_t resType = 0;
};

// Reads a Standard MIDI file into a melody (lyrics too when asked).
bool ReadMelodyFromMidi(const char* path, S_Melody* melody, std::vector<S_Lyric>* lyrics);

std::vector<uint8_t> FormatImf(const S_Melody& melody);
std::vector<uint8_t> FormatLyrics(const std::vector<S_Lyric>& lyrics);
std::vector<uint8_t> FormatCmf(const S_CmfHead& head, const S_Melody& melody, const std::vector<S_AudioSlot>& slots);
std::vector<uint8_t> FormatSmfWithDls(const std::vector<uint8_t>& smf, const std::vector<uint8_t>& dls);

// Each parser reads only within length and returns the bytes its file
// takes, 0 when the bytes do not hold one.
size_t ParseImf(const uint8_t* bytes, size_t length, S_Melody* melody);
size_t ParseCmf(const uint8_t* bytes, size_t length, S_CmfHead* head, S_Melody* melody,
                std::vector<S_AudioSlot>* slots);
bool ParseSmfWithDls(const uint8_t* bytes, size_t length, std::vector<uint8_t>* smf, std::vector<uint8_t>* dls);
// The melody of an XMF node's content by the node's kind: 1 IMF, 2 CMF,
// 3 MBN and 4 CBN bundles (tag, count, entries, melody up to the first
// clip), 6 the lyrics container (the IMF between the offsets at 6 and 11).
// The melody must fill its place exactly.
bool MelodyOfContent(int kind, const uint8_t* bytes, size_t length, S_Melody* melody);

// A format-0 Standard MIDI file of the melody: its events at their ticks
// (the tempo field at tick 0 when the melody holds no tempo event), an end
// of track; written whole or not at all.
bool WriteMelodyAsSmf(const S_Melody& melody, const char* path);

bool ReadFile(const char* path, std::vector<uint8_t>* bytes);
bool WriteFile(const char* path, const std::vector<uint8_t>& bytes);

}  // namespace standin
