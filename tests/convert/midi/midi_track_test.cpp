#include <gtest/gtest.h>

#include <vector>

#include "convert/midi/midi_track.h"
#include "tests/convert/midi/midi_test_util.h"

using midi_test::Bytes;
using midi_test::Hex;

namespace {

std::vector<std::string> Events(const C_MidiTrack& track) {
  std::vector<std::string> out;
  for (int i = 0; i < track.GetEventCount(); ++i) {
    const C_MidiEvent* e = track.GetEvent(i);
    out.push_back(std::to_string(e->GetDeltaTime()) + ": " + Hex(e->GetData(), static_cast<size_t>(e->GetLength())));
  }
  return out;
}

Bytes Serialized(const C_MidiTrack& track) {
  Bytes out(track.GetSerializedSize());
  EXPECT_EQ(track.Serialize(out.data()), out.size());
  return out;
}

C_MidiEvent* Event(int delta, const Bytes& bytes) {
  C_MidiEvent* e = new C_MidiEvent;
  e->SetDeltaTime(delta);
  e->SetRawData(bytes.data(), static_cast<int>(bytes.size()));
  return e;
}

}  // namespace

TEST(MidiTrack, ParsesEveryKindOfMessageWithRunningStatus) {
  const Bytes body = {
      0x00, 0x90, 0x3C, 0x40,                    // note-on
      0x0A, 0x3E, 0x40,                          // running status
      0x00, 0xFF, 0x01, 0x02, 'h', 'i',          // a meta event keeps running status when reading...
      0x05, 0x40, 0x40,                          // ...as many writers expect
      0x00, 0xC1, 0x05, 0x00, 0x06,              // program change, two bytes, running
      0x81, 0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7,  // exclusive
      0x00, 0xF0, 0x02, 0x43, 0x12,              // divided exclusive: first packet...
      0x00, 0xF7, 0x02, 0x01, 0xF7,              // ...and the escaped rest
      0x00, 0xF8,                                // one-byte message
      0x00, 0xF2, 0x01, 0x02,                    // song position
      0x00, 0xFF, 0x2F, 0x00,
  };
  C_MidiTrack track;
  ASSERT_EQ(track.Parse(body.data(), body.size()), 1);
  EXPECT_EQ(Events(track), (std::vector<std::string>{
                               "0: 90 3C 40", "10: 90 3E 40", "0: FF 01 02 68 69", "5: 90 40 40", "0: C1 05",
                               "0: C1 06", "128: F0 03 43 12 F7", "0: F0 02 43 12", "0: F7 02 01 F7", "0: F8",
                               "0: F2 01 02", "0: FF 2F 00"}));
  EXPECT_TRUE(track.EndsWithEndOfTrack());
  EXPECT_FALSE(track.IsEmpty());
}

TEST(MidiTrack, BodiesThatDoNotHoldWholeEventsFail) {
  const struct Case {
    const char* what;
    Bytes body;
  } cases[] = {
      {"running status first", {0x00, 0x3C, 0x40}},
      {"running status after exclusive", {0x00, 0x90, 0x3C, 0x40, 0x00, 0xF0, 0x01, 0xF7, 0x00, 0x3C, 0x40}},
      {"running status after system common", {0x00, 0x90, 0x3C, 0x40, 0x00, 0xF3, 0x01, 0x00, 0x3C, 0x40}},
      {"delta without message", {0x00, 0x90, 0x3C, 0x40, 0x10}},
      {"endless delta", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
      {"delta cut short", {0x81}},
      {"note cut short", {0x00, 0x90, 0x3C}},
      {"running status cut short", {0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C}},
      {"meta length beyond the body", {0x00, 0xFF, 0x01, 0x7F, 'a'}},
      {"meta length endless", {0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"meta without type", {0x00, 0xFF}},
      {"exclusive of 268435455 bytes", {0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0xF7}},
      {"exclusive without length", {0x00, 0xF0}},
  };
  for (const auto& c : cases) {
    C_MidiTrack track;
    EXPECT_EQ(track.Parse(c.body.data(), c.body.size()), 0) << c.what;
  }
  C_MidiTrack empty;
  EXPECT_EQ(empty.Parse(nullptr, 0), 1);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.EndsWithEndOfTrack());
}

TEST(MidiTrack, RunningStatusOnWriting) {
  const Bytes noteA = {0x90, 0x3C, 0x40}, noteB = {0x90, 0x3E, 0x40}, other = {0x91, 0x3C, 0x40};
  const struct Case {
    const char* what;
    std::vector<Bytes> events;
    const char* bytes;
  } cases[] = {
      {"same status twice", {noteA, noteB}, "00 90 3C 40 00 3E 40"},
      {"another channel", {noteA, other, other}, "00 90 3C 40 00 91 3C 40 00 3C 40"},
      // Exclusive, system-common and meta events end running status: the
      // status after them is written again, as the format asks of writers.
      {"meta between", {noteA, {0xFF, 0x01, 0x01, 'x'}, noteB}, "00 90 3C 40 00 FF 01 01 78 00 90 3E 40"},
      {"exclusive between", {noteA, {0xF0, 0x01, 0xF7}, noteB}, "00 90 3C 40 00 F0 01 F7 00 90 3E 40"},
      {"song select between", {noteA, {0xF3, 0x01}, noteB}, "00 90 3C 40 00 F3 01 00 90 3E 40"},
      // A real-time byte does not interrupt a running status.
      {"clock between", {noteA, {0xF8}, noteB}, "00 90 3C 40 00 F8 00 3E 40"},
      // A data byte with bit 7 set, copied from a sloppy file, would read back
      // as a status of its own without the status before it.
      {"data byte with bit 7", {noteA, {0x90, 0xF8, 0x40}, noteB}, "00 90 3C 40 00 90 F8 40 00 3E 40"},
  };
  for (const auto& c : cases) {
    C_MidiTrack track;
    for (const Bytes& e : c.events) ASSERT_EQ(track.InsertEvent(track.GetEventCount(), Event(0, e), 0), 1);
    const Bytes out = Serialized(track);
    EXPECT_EQ(Hex(out), c.bytes) << c.what;
    // What is written reads back as the same events.
    C_MidiTrack back;
    ASSERT_EQ(back.Parse(out.data(), out.size()), 1) << c.what;
    EXPECT_EQ(Events(back), Events(track)) << c.what;
  }
}

TEST(MidiTrack, InsertingAndRemovingKeepsTheTiming) {
  C_MidiTrack track;
  C_MidiEvent* a = Event(10, {0x90, 0x3C, 0x40});
  C_MidiEvent* b = Event(30, {0x80, 0x3C, 0x00});
  ASSERT_EQ(track.InsertEvent(0, a, 1), 1);
  ASSERT_EQ(track.InsertEvent(1, b, 1), 1);
  // Inserted before b with adjust: b keeps its absolute time.
  C_MidiEvent* mid = Event(12, {0xFF, 0x01, 0x00});
  ASSERT_EQ(track.InsertEvent(1, mid, 1), 1);
  EXPECT_EQ(b->GetDeltaTime(), 18);
  // A new event later than the one it goes before leaves it at 0.
  C_MidiEvent* late = Event(50, {0xF8});
  ASSERT_EQ(track.InsertEvent(2, late, 1), 1);
  EXPECT_EQ(b->GetDeltaTime(), 0);
  EXPECT_EQ(track.IndexOf(b), 3);
  EXPECT_EQ(track.IndexOf(nullptr), -1);

  // Refused insertions leave the event with the caller.
  C_MidiEvent* spare = Event(0, {0xF8});
  EXPECT_EQ(track.InsertEvent(-1, spare, 0), 0);
  EXPECT_EQ(track.InsertEvent(6, spare, 0), 0);
  EXPECT_EQ(track.InsertEvent(0, a, 0), 0);  // already held
  EXPECT_EQ(track.InsertEvent(0, nullptr, 0), 0);
  delete spare;

  // Removing passes the delta on.
  ASSERT_EQ(track.RemoveEvent(1), 1);  // mid, 12
  EXPECT_EQ(late->GetDeltaTime(), 62);
  EXPECT_EQ(track.RemoveEvent(3), 0);
  EXPECT_EQ(track.RemoveEvent(-1), 0);
  EXPECT_EQ(track.GetEvent(3), nullptr);
  EXPECT_EQ(track.GetEvent(-1), nullptr);
  EXPECT_EQ(track.GetLastEvent(), b);

  // Deleting an event the track holds takes it out first.
  track.DeleteEvent(late);
  EXPECT_EQ(track.GetEventCount(), 2);
  EXPECT_EQ(b->GetDeltaTime(), 62);
  track.DeleteEvent(track.NewEvent());  // one it does not hold
  track.DeleteEvent(nullptr);
  // Another track's event is neither taken nor freed.
  C_MidiTrack other;
  EXPECT_EQ(other.InsertEvent(0, b, 0), 0);
  other.DeleteEvent(b);
  EXPECT_EQ(track.GetLastEvent(), b);
  EXPECT_EQ(b->GetDeltaTime(), 62);

  track.RemoveFirstEvent();  // no adjustment
  EXPECT_EQ(track.GetEventCount(), 1);
  EXPECT_EQ(b->GetDeltaTime(), 62);
  track.RemoveFirstEvent();
  track.RemoveFirstEvent();
  EXPECT_EQ(track.GetLastEvent(), nullptr);
  EXPECT_TRUE(track.IsEmpty());

  // A carried delta stays within what a quantity can hold.
  track.InsertEvent(0, Event(200000000, {0xF8}), 0);
  track.InsertEvent(1, Event(200000000, {0xF8}), 0);
  track.RemoveEvent(0);
  EXPECT_EQ(track.GetEvent(0)->GetDeltaTime(), 268435455);
}
