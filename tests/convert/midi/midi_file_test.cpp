/*
 * Exercises loading, checking, editing, saving and converting of MIDI files through C_MidiData and
 * C_MidiFile. Byte arrays built with the midi_test helpers go in through Load, or through a
 * temporary folder and Read, and the resulting model is turned into one string of delta times and
 * message bytes for comparison. The disk path is tried both as a whole file and as ReadHeader
 * followed by ReadTracks on the same open stream, and must agree with the memory path. The editing
 * tests also pin down who owns a track, and what Save changes in the model before it writes.
 * Refusals must leave no tracks after a load and an untouched target after a save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/midi/midi_file.h"
#include "convert/whole_file.h"
#include "tests/convert/midi/midi_test_util.h"
#include "tests/support/test_support.h"

using midi_test::Bytes;
using midi_test::Cat;
using midi_test::Chunk;
using midi_test::File;
using midi_test::Header;
using midi_test::Hex;

namespace {

// Delta time 0 followed by the end-of-track meta event. It carries its own delta, so it can be
// appended directly to a list of complete events.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Tempo track and a melody track with running status, as sequencers write them.
Bytes TwoTrackSong() {
  // The tempo bytes 06 1A 80 are 0x061A80 = 400000 microseconds per quarter note. In the second
  // track, 60 3C 00 has no status byte: it reuses 90, giving a note-on of velocity 0 after 96
  // ticks.
  return File(1, {Cat({{0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80, 0x00, 0xFF, 0x03, 0x02, 'A', 'B'}, kEnd}),
                  Cat({{0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x00, 0x3E, 0x40, 0x60, 0x80,
                        0x3E, 0x00},
                       kEnd})});
}

// Writes each track as [delta:bytes, ...], with decimal deltas and hex message bytes. One string
// comparison thus covers track count, event order, timing and content, and running status shows up
// expanded because each event holds its own status byte.
std::string EventList(const C_MidiData& midi) {
  std::string out;
  for (int t = 0; t < midi.GetTrackCount(); ++t) {
    const C_MidiTrack* track = midi.GetTrack(t);
    out += "[";
    for (int i = 0; i < track->GetEventCount(); ++i) {
      const C_MidiEvent* e = track->GetEvent(i);
      if (i) out += ", ";
      out += std::to_string(e->GetDeltaTime()) + ":" + Hex(e->GetData(), static_cast<size_t>(e->GetLength()));
    }
    out += "]";
  }
  return out;
}

// Load reports some refusals on stdout, and that text tells which stage refused the bytes.
// GoogleTest allows one stdout capture at a time, so this must not be called while another capture
// is open.
int LoadCapturing(C_MidiData* midi, const Bytes& bytes, std::string* printed) {
  testing::internal::CaptureStdout();
  const int result = midi->Load(bytes.data(), bytes.size());
  *printed = testing::internal::GetCapturedStdout();
  return result;
}

}  // namespace

TEST(MidiFile, LoadsHeaderTracksAndTempo) {
  // The values before a load: format 0, 120 ticks per quarter note, and 500000 microseconds per
  // quarter note, which is 120 beats a minute.
  C_MidiData midi;
  EXPECT_EQ(midi.GetFormat(), 0);
  EXPECT_EQ(midi.GetDivision(), 120);
  EXPECT_EQ(midi.GetTempo(), 500000u);
  const Bytes song = TwoTrackSong();
  ASSERT_EQ(midi.Load(song.data(), song.size()), 1);
  EXPECT_EQ(midi.GetFormat(), 1);
  EXPECT_EQ(midi.GetTrackCount(), 2);
  EXPECT_EQ(midi.GetDivision(), 96);
  EXPECT_EQ(midi.GetTempo(), 400000u);
  EXPECT_EQ(EventList(midi),
            "[0:FF 51 03 06 1A 80, 0:FF 03 02 41 42, 0:FF 2F 00]"
            "[0:C0 05, 0:90 3C 40, 96:90 3C 00, 0:90 3E 40, 96:80 3E 00, 0:FF 2F 00]");
  // Valid indexes run from 0 to 1 here; the index equal to the count already gives null.
  EXPECT_EQ(midi.GetTrack(2), nullptr);

  // Loading again replaces the tracks.
  const Bytes one = File(0, {Cat({{0x00, 0x90, 0x3C, 0x40}, kEnd})});
  ASSERT_EQ(midi.Load(one.data(), one.size()), 1);
  EXPECT_EQ(midi.GetTrackCount(), 1);
  // This file has no tempo event, so the 400000 of the previous load must have been replaced by
  // the default.
  EXPECT_EQ(midi.GetTempo(), 500000u);

  // A header chunk longer than 6 bytes is stepped over, as the format allows.
  Bytes longHeader = Cat({Header(0, 1, 96, 8), {0xAB, 0xCD}, Chunk(Cat({{0x00, 0x90, 0x3C, 0x40}, kEnd}))});
  // The length field says 8, so the first track chunk begins at 8 + 8 = 16 instead of 14. A reader
  // that assumed a 14-byte header would look for MTrk two bytes too early.
  ASSERT_EQ(midi.Load(longHeader.data(), longHeader.size()), 1);
  EXPECT_EQ(EventList(midi), "[0:90 3C 40, 0:FF 2F 00]");
  // Trailing bytes after the last track are not the tracks' business.
  longHeader.insert(longHeader.end(), {'j', 'u', 'n', 'k'});
  EXPECT_EQ(midi.Load(longHeader.data(), longHeader.size()), 1);
}

TEST(MidiFile, MalformedAndHostileFilesFailCleanly) {
  const Bytes track = Cat({{0x00, 0x90, 0x3C, 0x40}, kEnd});
  // The file header takes 14 bytes and the chunk type 4 more, so the big-endian chunk length lies
  // at bytes 18 to 21.
  Bytes chunkTooLong = File(0, {track});
  // The track body is 8 bytes, and raising the lowest length byte makes it 9, the smallest overrun
  // possible.
  chunkTooLong[21] += 1;  // body length one beyond the file
  Bytes chunkHuge = File(0, {track});
  // Gives the length 0xFFFFFFFF, where adding it to a 32-bit position would wrap around instead of
  // exceeding the file size.
  for (int i = 18; i < 22; ++i) chunkHuge[i] = 0xFF;
  // The expected text separates the stages: nothing for a bad header tag or size, a message of its
  // own for a bad format or track count, "Track ID mismatch" when a track chunk is not found, and
  // "Set Track Data failed" when its body cannot be taken. The exclusive length 81 80 80 00 is 1
  // << 21 = 2097152 bytes.
  const struct Case {
    const char* what;
    Bytes bytes;
    const char* printed;
  } cases[] = {
      {"empty", {}, ""},
      {"shorter than a header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0}, ""},
      {"RIFF instead of MThd", Cat({{'R', 'I', 'F', 'F'}, Bytes(10, 0), Chunk(track)}), ""},
      {"header length below 6", Cat({Header(0, 1, 96, 5), Chunk(track)}), ""},
      {"format 3", Cat({Header(3, 1), Chunk(track)}), "FormatNo > 2\n"},
      {"no tracks", Header(1, 0), "TrackNo == 0\n"},
      {"first chunk not MTrk", Cat({Header(0, 1), Chunk(track, "MTrX")}), "Track ID mismatch\n"},
      {"second chunk missing", Cat({Header(1, 2), Chunk(track)}), "Track ID mismatch\n"},
      {"65535 tracks announced", Cat({Header(1, 0xFFFF), Chunk(track)}), "Track ID mismatch\n"},
      {"chunk header cut short", Cat({Header(0, 1), {'M', 'T', 'r', 'k', 0, 0}}), "Track ID mismatch\n"},
      {"header length beyond the file", Cat({Header(0, 1, 96, 0xFFFFFFF0), Chunk(track)}), "Track ID mismatch\n"},
      {"chunk length beyond the file", chunkTooLong, "Set Track Data failed\n"},
      {"chunk length 4 GiB", chunkHuge, "Set Track Data failed\n"},
      {"running status first", File(0, {{0x00, 0x3C, 0x40}}), "Set Track Data failed\n"},
      {"endless delta", File(0, {Bytes(64, 0x80)}), "Set Track Data failed\n"},
      {"meta of 268435455 bytes", File(0, {{0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'x'}}),
       "Set Track Data failed\n"},
      {"exclusive of 2 MiB", File(0, {{0x00, 0xF0, 0x81, 0x80, 0x80, 0x00, 0xF7}}), "Set Track Data failed\n"},
      {"good track then a bad one", File(1, {track, {0x00, 0x90}}), "Set Track Data failed\n"},
  };
  for (const auto& c : cases) {
    C_MidiData midi;
    std::string printed;
    EXPECT_EQ(LoadCapturing(&midi, c.bytes, &printed), 0) << c.what;
    EXPECT_EQ(printed, c.printed) << c.what;
    // Holds for the last case too: its first track is good, yet the failure of the second must
    // discard both.
    EXPECT_EQ(midi.GetTrack(0), nullptr) << c.what;
    EXPECT_EQ(midi.GetTrackCount(), 0) << c.what;
  }
  C_MidiData midi;
  // A null pointer is refused even though the length claims 100 bytes.
  EXPECT_EQ(midi.Load(nullptr, 100), 0);
}

TEST(MidiFile, OtherChunksAndBytesAfterTheEndOfTrackAreSkipped) {
  const Bytes notes = {0x00, 0x99, 0x64, 0x40, 0x60, 0x64, 0x00};
  const Bytes melody = Cat({notes, kEnd});
  const Bytes tempo = Cat({{0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80}, kEnd});
  const std::string expected = "[0:FF 51 03 06 1A 80, 0:FF 2F 00][0:99 64 40, 96:99 64 00, 0:FF 2F 00]";
  Bytes lengthBeyond = Chunk({1, 2, 3}, "XFIH");
  // Byte 7 is the lowest byte of the chunk length, so 3 becomes 127. Only 3 bytes of body and the
  // 19 bytes of the melody chunk follow, so skipping the chunk would run past the end.
  lengthBeyond[7] = 0x7F;
  // A skipped chunk does not count towards the tracks the header announces: each good case
  // announces two and finds two. When a chunk cannot be skipped, or the file runs out before the
  // count is reached, the load fails as a missing track.
  const struct Case {
    const char* what;
    Bytes bytes;
    const char* events;  // null: the file fails with "Track ID mismatch\n"
  } cases[] = {
      {"vendor chunk between tracks", Cat({Header(1, 2), Chunk(tempo), Chunk({'d', 'a', 't', 'a'}, "XFIH"), Chunk(melody)}),
       expected.c_str()},
      {"vendor chunks first, one empty",
       Cat({Header(1, 2), Chunk({}, "XFKM"), Chunk(Bytes(9, 0xEE), "MTr "), Chunk(tempo), Chunk(melody)}),
       expected.c_str()},
      // Zero padding after the end-of-track would read as running-status
      // notes, or fail the file, if the track went on to the chunk's end.
      {"padding after the end-of-track", Cat({Header(1, 2), Chunk(Cat({tempo, {0x00, 0x00, 0x00}})), Chunk(melody)}),
       expected.c_str()},
      {"events after the end-of-track", Cat({Header(1, 2), Chunk(tempo), Chunk(Cat({melody, notes}))}),
       expected.c_str()},
      {"no chunk type", Cat({Header(1, 2), Chunk(tempo), Chunk({1}, "\x01XFI"), Chunk(melody)}), nullptr},
      {"vendor chunk longer than the file", Cat({Header(1, 2), Chunk(tempo), lengthBeyond, Chunk(melody)}), nullptr},
      {"only vendor chunks", Cat({Header(0, 1), Chunk({1, 2}, "XFIH")}), nullptr},
  };
  tn_test::TempDir dir;
  const std::string path = dir.file("chunks.mid");
  for (const auto& c : cases) {
    C_MidiData memory;
    std::string printed;
    EXPECT_EQ(LoadCapturing(&memory, c.bytes, &printed), c.events ? 1 : 0) << c.what;
    EXPECT_EQ(printed, c.events ? "" : "Track ID mismatch\n") << c.what;
    if (c.events) {
      EXPECT_EQ(EventList(memory), c.events) << c.what;
    }
    // The same from disk, whole and chunk by chunk.
    ASSERT_TRUE(tn_test::WriteFileBytes(path, c.bytes));
    // The disk reads print the same kind of refusals; they are captured just to keep the test
    // output quiet, since the text was already compared for the memory load.
    testing::internal::CaptureStdout();
    C_MidiFile whole(path.c_str());
    EXPECT_EQ(whole.Read(), c.events ? 1 : 0) << c.what;
    C_MidiFile chunked(path.c_str());
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The order matters: both calls work on the same stream, and the tracks follow the header
    // there. When the header is refused, && keeps ReadTracks from being called.
    EXPECT_EQ(chunked.ReadHeader(f) && chunked.ReadTracks(f), c.events ? 1 : 0) << c.what;
    fclose(f);
    testing::internal::GetCapturedStdout();
    if (c.events) {
      EXPECT_EQ(EventList(whole), c.events) << c.what;
      EXPECT_EQ(EventList(chunked), c.events) << c.what;
    }
  }
}

TEST(MidiFile, EveryTruncationOfAFileFailsFromMemoryAndFromDisk) {
  const Bytes song = TwoTrackSong();
  tn_test::TempDir dir;
  const std::string path = dir.file("cut.mid");
  testing::internal::CaptureStdout();
  // Runs from the empty file to the file without its last byte. Even that last cut fails, because
  // the end-of-track then lacks its length byte; a cut exactly between the two tracks fails
  // because the header announces two.
  for (size_t n = 0; n < song.size(); ++n) {
    C_MidiData memory;
    EXPECT_EQ(memory.Load(song.data(), n), 0) << n;
    ASSERT_TRUE(tn_test::WriteFileBytes(path, Bytes(song.begin(), song.begin() + static_cast<ptrdiff_t>(n))));
    C_MidiFile read(path.c_str());
    EXPECT_EQ(read.Read(), 0) << n;
    // A cut inside the second track must not leave the complete first track in the model.
    EXPECT_EQ(read.GetTrackCount(), 0) << n;
    C_MidiFile chunked(path.c_str());
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(chunked.ReadHeader(f) && chunked.ReadTracks(f), 0) << n;
    fclose(f);
  }
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(tn_test::WriteFileBytes(path, song));
  C_MidiFile whole(path.c_str());
  ASSERT_EQ(whole.Read(), 1);
  C_MidiFile chunked(path.c_str());
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(chunked.ReadHeader(f), 1);
  EXPECT_EQ(chunked.ReadTracks(f), 1);
  fclose(f);
  // Reading chunk by chunk gives the same events as reading the whole file at once, and the tempo
  // is worked out on that path as well.
  EXPECT_EQ(EventList(chunked), EventList(whole));
  EXPECT_EQ(chunked.GetTempo(), 400000u);
}

TEST(MidiFile, ReadAndCheckFileRefuseWhatIsNoMelody) {
  tn_test::TempDir dir;
  const Bytes song = TwoTrackSong();
  // The header decides these results: formats 0 to 2 with at least one track pass, while 13 bytes
  // are one short of a full header.
  const struct Case {
    const char* name;
    Bytes bytes;
    int check;
  } cases[] = {
      {"song.mid", TwoTrackSong(), 1},
      {"format2.mid", Cat({Header(2, 1), Chunk(kEnd)}), 1},
      {"format3.mid", Cat({Header(3, 1), Chunk(kEnd)}), 0},
      {"notracks.mid", Header(1, 0), 0},
      {"short.mid", Bytes(song.begin(), song.begin() + 13), 0},
      {"riff.mid", Cat({{'R', 'I', 'F', 'F'}, Bytes(20, 0)}), 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tn_test::WriteFileBytes(dir.file(c.name), c.bytes));
    C_MidiFile midi(dir.file(c.name).c_str());
    EXPECT_EQ(midi.CheckFile(), c.check) << c.name;
    EXPECT_EQ(midi.GetTrackCount(), 0) << c.name;  // checking leaves the model alone
  }
  C_MidiFile missing(dir.file("missing.mid").c_str());
  EXPECT_EQ(missing.CheckFile(), 0);
  EXPECT_EQ(missing.Read(), 0);
  // A pipe that nobody writes to, and a folder, are refused without waiting.
  ASSERT_EQ(mkfifo(dir.file("pipe.mid").c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.mid")));
  for (const char* name : {"pipe.mid", "folder.mid"}) {
    C_MidiFile odd(dir.file(name).c_str());
    EXPECT_EQ(odd.CheckFile(), 0) << name;
    EXPECT_EQ(odd.Read(), 0) << name;
    std::vector<uint8_t> bytes;
    // The pipe and the folder are already refused at opening, so the limit of 1024 bytes plays no
    // part.
    EXPECT_EQ(ReadWholeFile(dir.file(name).c_str(), 1024, &bytes), E_WholeRead::kCannotOpen) << name;
  }
  // A file object without a path can still be used as a model in memory; reading, checking and
  // saving to null just return 0.
  C_MidiFile noPath(nullptr);
  EXPECT_EQ(noPath.GetPath(), nullptr);
  EXPECT_EQ(noPath.CheckFile(), 0);
  EXPECT_EQ(noPath.Read(), 0);
  EXPECT_EQ(noPath.Save(nullptr), 0);

  // A file far beyond any melody is not read into memory at all.
  const std::string big = dir.file("big.mid");
  ASSERT_TRUE(tn_test::WriteFileBytes(big, TwoTrackSong()));
  // Here truncate lengthens the file to one byte over the limit. The song at its start is valid
  // and bytes after the last track are ignored, so the size alone makes Read fail.
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(C_MidiFile::kMaxFileSize + 1)), 0);
  C_MidiFile huge(big.c_str());
  // CheckFile still accepts it, so a successful check does not promise that Read will succeed.
  EXPECT_EQ(huge.CheckFile(), 1);
  EXPECT_EQ(huge.Read(), 0);
}

TEST(MidiFile, TempoBeforeTheFirstNote) {
  const Bytes tempo400 = {0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80};
  const Bytes tempo500 = {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  const Bytes note = {0x90, 0x3C, 0x40};
  // Puts a delta time before a message. The delta is a single byte, so it must stay below 128;
  // from 0x80 on it would be read as the start of a longer quantity.
  const auto ev = [](uint8_t delta, const Bytes& m) { return Cat({{delta}, m}); };
  // The tempo is taken from the first tempo event that comes before the first sounding note in
  // time, with ties settled by track order. Tempo at 20 and a note at 10 leaves 500000; both at 10
  // gives 400000 if the tempo's track comes first, and 500000 if the note's track does.
  const struct Case {
    const char* what;
    Bytes file;
    uint32_t tempo;
  } cases[] = {
      {"no tempo", File(0, {Cat({ev(0, note), kEnd})}), 500000},
      {"07 A1 20 before the note", File(0, {Cat({ev(0, tempo500), ev(0, note), kEnd})}), 500000},
      {"in the conductor track", File(1, {Cat({ev(0, tempo400), kEnd}), Cat({ev(10, note), kEnd})}), 400000},
      {"after the note of another track", File(1, {Cat({ev(20, tempo400), kEnd}), Cat({ev(10, note), kEnd})}),
       500000},
      {"at the time of the first note", File(1, {Cat({ev(10, tempo400), kEnd}), Cat({ev(10, note), kEnd})}), 400000},
      {"behind a note in an earlier track", File(1, {Cat({ev(0, note), kEnd}), Cat({ev(0, tempo400), kEnd})}),
       500000},
      {"after the note in its own track", File(0, {Cat({ev(0, note), ev(0, tempo400), kEnd})}), 500000},
      {"the first of two", File(0, {Cat({ev(0, tempo400), ev(0, tempo500), ev(0, note), kEnd})}), 400000},
      {"a file without notes", File(1, {kEnd, Cat({ev(90, tempo400), kEnd})}), 400000},
      {"a note-on of velocity 0 is no note", File(0, {Cat({ev(0, {0x90, 0x3C, 0x00}), ev(5, tempo400), kEnd})}),
       400000},
  };
  for (const auto& c : cases) {
    C_MidiData midi;
    ASSERT_EQ(midi.Load(c.file.data(), c.file.size()), 1) << c.what;
    EXPECT_EQ(midi.GetTempo(), c.tempo) << c.what;
  }
}

TEST(MidiFile, TracksInsertedAndRemoved) {
  C_MidiData midi;
  // A new track does not belong to the track list until InsertTrack accepts it, which is why the
  // count and format change at the insertion and not here.
  C_MidiTrack* a = midi.NewTrack();
  C_MidiTrack* b = midi.NewTrack();
  ASSERT_EQ(midi.InsertTrack(0, a), 1);
  EXPECT_EQ(midi.GetFormat(), 0);
  // Inserting at 0 moves the first track to index 1, and a second track raises format 0 to 1,
  // since format 0 holds a single track.
  ASSERT_EQ(midi.InsertTrack(0, b), 1);
  EXPECT_EQ(midi.GetFormat(), 1);
  EXPECT_EQ(midi.GetTrackCount(), 2);
  EXPECT_EQ(midi.GetTrack(0), b);
  EXPECT_EQ(midi.InsertTrack(0, a), 0);  // already held
  C_MidiTrack* refused = midi.NewTrack();
  // With two tracks held, index 2 would append; 3 would leave a gap and is refused.
  EXPECT_EQ(midi.InsertTrack(3, refused), 0);
  // A refused insertion does not take ownership, so the track has to be deleted here.
  midi.DeleteTrack(refused);  // still the caller's
  EXPECT_EQ(midi.InsertTrack(0, nullptr), 0);
  // Format 2 also allows several tracks, so the next insertion must leave it as it is.
  midi.SetFormat(2);
  C_MidiTrack* c = midi.NewTrack();
  ASSERT_EQ(midi.InsertTrack(2, c), 1);
  EXPECT_EQ(midi.GetFormat(), 2);

  // The list is b, a, c at this point. Deleting b shifts the others down, so a is at 0 and c at 1
  // afterwards.
  midi.DeleteTrack(b);  // held: removed first
  EXPECT_EQ(midi.GetTrackCount(), 2);
  EXPECT_EQ(midi.GetTrack(0), a);
  EXPECT_EQ(midi.RemoveTrack(5), 0);
  EXPECT_EQ(midi.RemoveTrack(1), 1);
  EXPECT_EQ(midi.GetTrackCount(), 1);

  // The count in the header cannot hold more than 65535 tracks.
  Bytes full = Header(1, 0xFFFF);
  for (int i = 0; i < 0xFFFF; ++i) {
    const Bytes c = Chunk(kEnd);
    full.insert(full.end(), c.begin(), c.end());
  }
  // Loading replaces the tracks inserted above, so pointers such as a must not be used after this.
  ASSERT_EQ(midi.Load(full.data(), full.size()), 1);
  EXPECT_EQ(midi.GetTrackCount(), 0xFFFF);
  C_MidiTrack* extra = midi.NewTrack();
  // One more track would make 65536, which wraps to 0 in the 16-bit count of the header. The
  // insertion is refused and the track stays with the caller, who deletes it below.
  EXPECT_EQ(midi.InsertTrack(0, extra), 0);
  EXPECT_EQ(midi.GetTrackCount(), 0xFFFF);
  midi.DeleteTrack(extra);
}

TEST(MidiFile, SaveNormalisesAndWritesWithRunningStatus) {
  tn_test::TempDir dir;
  const std::string out = dir.file("out.mid");
  {
    // A track of only notes gets an end-of-track; a lone track is format 0.
    C_MidiFile midi(nullptr);
    midi.SetFormat(1);
    midi.SetDivision(480);
    C_MidiTrack* track = midi.NewTrack();
    ASSERT_EQ(midi.InsertTrack(0, track), 1);
    // The delta 83 60 is 3 * 128 + 96 = 480 ticks, and the second note event relies on running
    // status. No end-of-track is included, and Parse accepts that.
    const Bytes body = {0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x3C, 0x00};
    ASSERT_EQ(track->Parse(body.data(), body.size()), 1);
    ASSERT_EQ(midi.InsertTrack(1, midi.NewTrack()), 1);  // empty: dropped
    ASSERT_EQ(midi.Save(out.c_str()), 1);
    // Save changes the model itself, not just the bytes written: the empty track is gone from it
    // and the format has dropped to 0.
    EXPECT_EQ(midi.GetTrackCount(), 1);
    EXPECT_EQ(midi.GetFormat(), 0);
    // The division 480 appears as 01 E0. The chunk length 0C is the 8 bytes of notes plus the 4
    // bytes of the added end-of-track, and the second note is again written without its status
    // byte.
    EXPECT_EQ(Hex(tn_test::ReadFileBytes(out)),
              "4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 4D 54 72 6B 00 00 00 0C "
              "00 90 3C 40 83 60 3C 00 00 FF 2F 00");
  }
  {
    // Several tracks written as format 0 become format 1; format 2 stays.
    for (uint16_t format : {0, 2, 7}) {
      const Bytes song = TwoTrackSong();
      C_MidiFile midi(nullptr);
      ASSERT_EQ(midi.Load(song.data(), song.size()), 1);
      midi.SetFormat(format);
      ASSERT_EQ(midi.Save(out.c_str()), 1);
      const Bytes written = tn_test::ReadFileBytes(out);
      // Bytes 8 and 9 of the file hold the format, high byte first, so byte 9 is enough for these
      // small values.
      EXPECT_EQ(written[9], format == 2 ? 2 : 1) << format;
      if (format == 2) continue;
      EXPECT_EQ(written, song);  // the same bytes, running status and all
    }
  }
  {
    // A track starting with end-of-track counts as empty; nothing left fails
    // and leaves the file that was there.
    C_MidiFile midi(nullptr);
    C_MidiTrack* track = midi.NewTrack();
    midi.InsertTrack(0, track);
    track->Parse(kEnd.data(), kEnd.size());
    // These three bytes mark a file that must survive. The refused saves in the next block are
    // checked against the same content.
    ASSERT_TRUE(tn_test::WriteFileBytes(out, {1, 2, 3}));
    EXPECT_EQ(midi.Save(out.c_str()), 0);
    EXPECT_EQ(tn_test::ReadFileBytes(out), (Bytes{1, 2, 3}));
  }
  {
    // An event that is not one whole message would make the rest of the
    // track read as something else: not written.
    const Bytes bad[] = {{0x3C, 0x40}, {0x90, 0x3C}, {0x90, 0x3C, 0x40, 0x00}, {0xFF, 0x01, 0x05, 'a'}};
    // In turn: data bytes without a status, a note-on lacking its velocity, a note-on with one
    // byte too many, and a text event that announces 5 bytes but holds 1. The song is loaded
    // afresh each time so that one bad event is the sole reason to refuse.
    for (const Bytes& b : bad) {
      const Bytes song = TwoTrackSong();
      C_MidiFile midi(nullptr);
      ASSERT_EQ(midi.Load(song.data(), song.size()), 1);
      C_MidiTrack* track = midi.GetTrack(1);
      C_MidiEvent* e = track->NewEvent();
      e->SetRawData(b.data(), static_cast<int>(b.size()));
      ASSERT_EQ(track->InsertEvent(1, e, 1), 1);
      EXPECT_EQ(midi.Save(out.c_str()), 0) << Hex(b);
      EXPECT_EQ(tn_test::ReadFileBytes(out), (Bytes{1, 2, 3})) << Hex(b);
    }
    C_MidiFile midi(nullptr);
    C_MidiTrack* track = midi.NewTrack();
    midi.InsertTrack(0, track);
    // An event that was never given a message has no bytes at all, and a track holding one cannot
    // be saved either.
    track->InsertEvent(0, track->NewEvent(), 0);  // empty event
    EXPECT_EQ(midi.Save(out.c_str()), 0);
  }
  C_MidiFile midi(nullptr);
  const Bytes song = TwoTrackSong();
  ASSERT_EQ(midi.Load(song.data(), song.size()), 1);
  EXPECT_EQ(midi.Save(dir.file("no-such-folder/x.mid").c_str()), 0);
  EXPECT_EQ(midi.Save(""), 0);
}

TEST(MidiFile, EmbeddedClipEventRoundTrips) {
  // The melody tool's use: a new first track carrying a clip as a text event.
  tn_test::TempDir dir;
  const std::string in = dir.file("song.mid"), out = dir.file("song_out_tmp.mid");
  ASSERT_TRUE(tn_test::WriteFileBytes(in, TwoTrackSong()));
  C_MidiFile midi(in.c_str());
  ASSERT_EQ(midi.Read(), 1);
  C_MidiTrack* clips = midi.NewTrack();
  ASSERT_EQ(midi.InsertTrack(0, clips), 1);
  Bytes clip(300);
  // Multiplying by 7 and keeping the low 8 bits runs through all 256 byte values within 300 steps.
  // The clip therefore contains bytes such as F7 and FF, which must pass as text data and not be
  // taken for status bytes.
  for (size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<uint8_t>(i * 7);
  Bytes message = {0xFF, 0x01};
  uint8_t quantity[4];
  // The length counts the slot byte as well: 301 is written as 82 2D, because 2 * 128 + 45 = 301.
  // The whole message is 2 + 2 + 1 + 300 = 305 bytes.
  const int n = C_MidiEvent::WriteQuantity(static_cast<uint32_t>(clip.size() + 1), quantity);
  message.insert(message.end(), quantity, quantity + n);
  message.push_back(4);  // slot index
  message.insert(message.end(), clip.begin(), clip.end());
  C_MidiEvent* event = clips->NewEvent();
  ASSERT_EQ(event->SetRawData(message.data(), static_cast<int>(message.size())), 1);
  ASSERT_EQ(clips->InsertEvent(clips->GetEventCount(), event, 1), 1);
  ASSERT_EQ(midi.Save(out.c_str()), 1);

  C_MidiFile back(out.c_str());
  ASSERT_EQ(back.Read(), 1);
  EXPECT_EQ(back.GetTrackCount(), 3);
  EXPECT_EQ(back.GetFormat(), 1);
  // The clip event and the end-of-track, which was not inserted by hand.
  ASSERT_EQ(back.GetTrack(0)->GetEventCount(), 2);
  const C_MidiEvent* got = back.GetTrack(0)->GetEvent(0);
  EXPECT_EQ(Bytes(got->GetData(), got->GetData() + got->GetLength()), message);
  // The comparison uses the model as it stands after Save, so it includes whatever Save
  // normalised.
  EXPECT_EQ(EventList(back), EventList(midi));
}

TEST(MidiFile, ConvertingToFormat0MergesByTime) {
  const Bytes file = File(1, {
                                 {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x80,  // 0
                                  0x81, 0x00, 0xFF, 0x06, 0x01, 'M',         // 128
                                  0x83, 0x00, 0xFF, 0x2F, 0x00},             // ends at 512
                                 {0x10, 0x90, 0x3C, 0x40,                    // 16
                                  0x70, 0x3C, 0x00,                          // 128
                                  0x00, 0xFF, 0x2F, 0x00},
                                 {0x10, 0x91, 0x40, 0x40,  // 16
                                  0x78, 0x40, 0x00,        // 136
                                  0x00, 0xFF, 0x2F, 0x00},
                             });
  C_MidiFile midi(nullptr);
  ASSERT_EQ(midi.Load(file.data(), file.size()), 1);
  // Deltas are recomputed from absolute times: 16, 16, 128, 128, 136 and 512 give 16, 0, 112, 0, 8
  // and 376. Joining the tracks without this would play them one after another.
  ASSERT_EQ(midi.ConvertFormat(0), 1);
  EXPECT_EQ(midi.GetFormat(), 0);
  EXPECT_EQ(midi.GetTrackCount(), 1);
  // Ties keep track order; the one end-of-track keeps the longest track's length.
  EXPECT_EQ(EventList(midi),
            "[0:FF 51 03 06 1A 80, 16:90 3C 40, 0:91 40 40, 112:FF 06 01 4D, 0:90 3C 00, 8:91 40 00, "
            "376:FF 2F 00]");
  // The conversion goes one way: a format 0 file is not split back into tracks.
  EXPECT_EQ(midi.ConvertFormat(1), 0);

  C_MidiFile two(nullptr);
  const Bytes f2 = Cat({Header(2, 1), Chunk(kEnd)});
  ASSERT_EQ(two.Load(f2.data(), f2.size()), 1);
  // The tracks of format 2 are independent sequences without a common time line, so merging is
  // refused even when there is just one.
  EXPECT_EQ(two.ConvertFormat(0), 0);

  // Events put after an end-of-track inside a track keep their time.
  C_MidiFile inner(nullptr);
  C_MidiTrack* track = inner.NewTrack();
  ASSERT_EQ(inner.InsertTrack(0, track), 1);
  // The end-of-track lies at 5 and the note at 5 + 5 = 10. The merge drops the inner end-of-track
  // but keeps its delta in the sum, then closes the track at 10.
  for (const Bytes& message : {Bytes{0xFF, 0x2F, 0x00}, Bytes{0x90, 0x3C, 0x40}}) {
    C_MidiEvent* event = track->NewEvent();
    ASSERT_EQ(event->SetRawData(message.data(), static_cast<int>(message.size())), 1);
    event->SetDeltaTime(5);
    ASSERT_EQ(track->InsertEvent(track->GetEventCount(), event, 0), 1);
  }
  ASSERT_EQ(inner.ConvertToFormat0(), 1);
  EXPECT_EQ(EventList(inner), "[10:90 3C 40, 0:FF 2F 00]");
}

TEST(MidiFile, StripLeadingSilence) {
  const Bytes file = File(1, {
                                 {0x60, 0xFF, 0x03, 0x01, 'T', 0x00, 0xFF, 0x2F, 0x00},
                                 {0x81, 0x00, 0xC0, 0x01, 0x20, 0x90, 0x3C, 0x40, 0x30, 0x3E, 0x40, 0x00, 0xFF,
                                  0x2F, 0x00},
                             });
  C_MidiFile midi(nullptr);
  ASSERT_EQ(midi.Load(file.data(), file.size()), 1);
  // The first note sounds at 128 + 32 = 160, so the title at 96 and the program change at 128 move
  // to 0 and keep their order. The second note goes from 208 to 48. The two tracks come out merged
  // into one.
  ASSERT_EQ(midi.StripLeadingSilence(), 1);
  EXPECT_EQ(EventList(midi), "[0:FF 03 01 54, 0:C0 01, 0:90 3C 40, 48:90 3E 40, 0:FF 2F 00]");

  // Without any note the timing stays.
  C_MidiFile quiet(nullptr);
  const Bytes f = File(0, {{0x60, 0xFF, 0x03, 0x01, 'T', 0x10, 0xFF, 0x2F, 0x00}});
  ASSERT_EQ(quiet.Load(f.data(), f.size()), 1);
  ASSERT_EQ(quiet.StripLeadingSilence(), 1);
  EXPECT_EQ(EventList(quiet), "[96:FF 03 01 54, 16:FF 2F 00]");
}

TEST(MidiFile, CrashFixtures) {
  // Inputs the fuzzer turned up; each must simply fail or load.
  const std::string folder = TN_MIDI_FIXTURES;
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception, and the assertion below then reports it.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().string());
  ASSERT_FALSE(names.empty());
  testing::internal::CaptureStdout();
  for (const std::string& name : names) {
    const Bytes bytes = tn_test::ReadFileBytes(name);
    C_MidiFile midi(nullptr);
    // Whether an input loads is left open, and the later results are ignored; reaching the end
    // without a crash is the test. Save comes before the silence is stripped, so it meets the
    // tracks as they were loaded.
    if (midi.Load(bytes.data(), bytes.size())) {
      tn_test::TempDir dir;
      midi.Save(dir.file("x.mid").c_str());
      midi.StripLeadingSilence();
    }
  }
  testing::internal::GetCapturedStdout();
}
