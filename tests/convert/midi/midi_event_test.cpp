#include <gtest/gtest.h>

#include "convert/midi/midi_event.h"
#include "tests/convert/midi/midi_test_util.h"

using midi_test::Bytes;
using midi_test::Hex;

TEST(MidiEvent, DeltaTimeQuantitiesAtTheirLimits) {
  struct Case {
    int ticks;
    const char* bytes;
  } cases[] = {
      {0, "00"},           {0x7F, "7F"},          {0x80, "81 00"},          {0x3FFF, "FF 7F"},
      {0x4000, "81 80 00"}, {0x1FFFFF, "FF FF 7F"}, {0x200000, "81 80 80 00"}, {268435455, "FF FF FF 7F"},
  };
  for (const auto& c : cases) {
    C_MidiEvent event;
    event.SetDeltaTime(c.ticks);
    uint8_t out[8] = {};
    const int n = event.WriteDeltaTime(out);
    EXPECT_EQ(Hex(out, static_cast<size_t>(n)), c.bytes) << c.ticks;
    EXPECT_EQ(event.GetDeltaTimeSize(), n) << c.ticks;

    C_MidiEvent back;
    EXPECT_EQ(back.ParseDeltaTime(out, static_cast<size_t>(n)), n) << c.ticks;
    EXPECT_EQ(back.GetDeltaTime(), c.ticks);
    // The quantity must end within the bytes given: one byte short fails.
    C_MidiEvent shortRead;
    if (n > 1) {
      EXPECT_EQ(shortRead.ParseDeltaTime(out, static_cast<size_t>(n - 1)), 0) << c.ticks;
    }
  }
}

TEST(MidiEvent, DeltaTimesBeyondFourBytesAreRefusedOrKeptInRange) {
  // A fifth continued byte is no quantity of this format: reading stops after four.
  const uint8_t endless[] = {0x80, 0x80, 0x80, 0x80, 0x00};
  const uint8_t allHigh[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  C_MidiEvent event;
  event.SetDeltaTime(7);
  EXPECT_EQ(event.ParseDeltaTime(endless, sizeof endless), 0);
  EXPECT_EQ(event.ParseDeltaTime(allHigh, sizeof allHigh), 0);
  EXPECT_EQ(event.ParseDeltaTime(endless, 0), 0);
  EXPECT_EQ(event.GetDeltaTime(), 7);

  event.SetDeltaTime(0x10000000);
  EXPECT_EQ(event.GetDeltaTime(), 268435455);
  event.SetDeltaTime(-5);
  EXPECT_EQ(event.GetDeltaTime(), 0);
}

TEST(MidiEvent, MessageLengthsByStatus) {
  struct Case {
    Bytes bytes;
    size_t length;  // 0: cannot be found within the bytes
  } cases[] = {
      {{0x90, 0x3C, 0x40, 0x00}, 3},
      {{0xB5, 0x07, 0x64}, 3},
      {{0xE0, 0x00, 0x40}, 3},
      {{0xC3, 0x05, 0x99}, 2},
      {{0xD0, 0x20}, 2},
      {{0xF1, 0x10}, 2},
      {{0xF3, 0x01}, 2},
      {{0xF2, 0x01, 0x02}, 3},
      {{0xF6, 0x00}, 1},
      {{0xF8}, 1},
      {{0xFE}, 1},
      {{0xFF, 0x2F, 0x00, 0x00}, 3},
      {{0xFF, 0x01, 0x81, 0x00}, 0},  // 128 text bytes announced, none there
      {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 6},
      {{0xF0, 0x03, 0x43, 0x12, 0xF7, 0x00}, 5},
      // A divided exclusive message: the first packet does not end in F7.
      {{0xF0, 0x02, 0x43, 0x12, 0x00, 0xF7}, 4},
      // An escape: F7, length, any bytes.
      {{0xF7, 0x02, 0x01, 0xF7}, 4},
      {{0x3C, 0x40}, 0},                          // no status
      {{0x90, 0x3C}, 0},                          // cut short
      {{0xFF}, 0},                                // meta without type
      {{0xFF, 0x01, 0x80, 0x80, 0x80, 0x80}, 0},  // endless length quantity
      {{0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}, 0},  // 268435455 bytes announced
  };
  for (const auto& c : cases) {
    EXPECT_EQ(C_MidiEvent::MessageLength(c.bytes.data(), c.bytes.size()), c.length) << Hex(c.bytes);
  }
}

TEST(MidiEvent, StatusChannelAndKinds) {
  struct Case {
    Bytes bytes;
    int status, channel, type;
    bool noteOn, endOfTrack, tempo;
    uint32_t tempoValue;
  } cases[] = {
      {{}, 0, -1, 0, false, false, false, 0},
      {{0x99, 0x60, 0x40}, 0x99, 9, 0x90, true, false, false, 0},
      {{0x99, 0x60, 0x00}, 0x99, 9, 0x90, false, false, false, 0},  // velocity 0 is a note-off
      {{0x82, 0x3C, 0x40}, 0x82, 2, 0x80, false, false, false, 0},
      {{0xFF, 0x2F, 0x00}, 0xFF, -1, 0xF0, false, true, false, 0},
      {{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 0xFF, -1, 0xF0, false, false, true, 500000},
      {{0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}, 0xFF, -1, 0xF0, false, false, true, 400000},
      // 51 in the second byte of anything but a meta event is no tempo, and
      // a tempo event too short for its three bytes is none either.
      {{0xF0, 0x51, 0x03, 0x07, 0xA1, 0x20}, 0xF0, -1, 0xF0, false, false, false, 0},
      {{0xF1, 0x51}, 0xF1, -1, 0xF0, false, false, false, 0},
      {{0xFF, 0x51, 0x00}, 0xFF, -1, 0xF0, false, false, false, 0},
      {{0xFF, 0x51, 0x81, 0x00, 0x07, 0xA1}, 0xFF, -1, 0xF0, false, false, false, 0},  // a long length
      {{0x3C, 0x40}, 0x3C, -1, 0x30, false, false, false, 0},  // not a status byte
  };
  for (const auto& c : cases) {
    C_MidiEvent event;
    event.SetRawData(c.bytes.data(), static_cast<int>(c.bytes.size()));
    const std::string what = Hex(c.bytes);
    EXPECT_EQ(event.GetStatus(), c.status) << what;
    EXPECT_EQ(event.GetChannel(), c.channel) << what;
    EXPECT_EQ(event.GetStatusType(), c.type) << what;
    EXPECT_EQ(event.IsNoteOn(), c.noteOn) << what;
    EXPECT_EQ(event.IsEndOfTrack() != 0, c.endOfTrack) << what;
    EXPECT_EQ(event.IsTempo(), c.tempo) << what;
    EXPECT_EQ(event.GetTempo(), c.tempoValue) << what;
  }
}

TEST(MidiEvent, SettingMessagesAndChannels) {
  C_MidiEvent event;
  const uint8_t data[] = {0x3C, 0x40};
  EXPECT_EQ(event.SetMessage(0x91, data, 3), 1);
  EXPECT_EQ(Hex(event.GetData(), 3), "91 3C 40");
  event.SetChannel(0x1E);
  EXPECT_EQ(Hex(event.GetData(), 3), "9E 3C 40");
  EXPECT_EQ(event.SetMessage(0xF8, nullptr, 1), 1);
  EXPECT_EQ(event.GetLength(), 1);
  event.SetChannel(3);  // no channel to replace
  EXPECT_EQ(event.GetStatus(), 0xF8);

  EXPECT_EQ(event.SetMessage(0x90, data, 0), 0);
  EXPECT_EQ(event.GetLength(), 0);
  EXPECT_EQ(event.GetData(), nullptr);
  EXPECT_EQ(event.SetMessage(0x90, nullptr, 3), 0);
  EXPECT_EQ(event.GetLength(), 0);

  EXPECT_EQ(event.SetRawData(data, 2), 1);
  EXPECT_EQ(event.SetRawData(data, -1), 0);
  EXPECT_EQ(event.GetData(), nullptr);

  // Setting an event from its own bytes keeps them.
  const uint8_t text[] = {0xFF, 0x01, 0x02, 'h', 'i'};
  event.SetRawData(text, 5);
  EXPECT_EQ(event.SetRawData(event.GetData(), 5), 1);
  EXPECT_EQ(Hex(event.GetData(), 5), "FF 01 02 68 69");

  event.SetDeltaTime(200);
  uint8_t out[16];
  int length = 0;
  EXPECT_EQ(event.GetSize(), 7);
  EXPECT_EQ(event.Serialize(out, &length, 0), 7);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(Hex(out, 7), "81 48 FF 01 02 68 69");
  EXPECT_EQ(event.Serialize(out, &length, 1), 6);
  EXPECT_EQ(Hex(out, 6), "81 48 01 02 68 69");
}
