// MP3 to WAV conversion: the WAV file as written, ID3v2 tags, damaged and
// foreign input, time limits and progress.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "decoders/mp3/mp3_wav_converter.h"
#include "decoders/mp3/pcm_wav_writer.h"
#include "foundation/progress_callback.h"
#include "tests/decoders/mp3/mp3_test_support.h"

using namespace mp3_test;

namespace {

// Encodes synthetic signals with lame, converts the MP3 bytes to WAV in a temporary folder and
// compares the samples with a plain conversion of the same MP3. The fixture keeps both the MP3
// bytes and that reference, so a test can put tags, junk or a second stream around the bytes and
// still know which samples must come out. Undecodable and damaged inputs are mostly built by hand
// and judged by return value and by what is on disk. Progress callbacks are recorded as one list
// of numbers, which lets a test check their order as well as their values.
class RecordingProgress : public I_ProgressCallback {
 public:
  // Begin and end are stored as -1 and -2, outside the range of a percentage, so one list shows
  // the order of all three callbacks.
  void BeginProgress() override { calls.push_back(-1); }
  void SetProgress(int percent) override { calls.push_back(percent); }
  void EndProgress() override { calls.push_back(-2); }
  std::vector<int> calls;
};

struct Fixture {
  tn_test::TempDir dir;
  std::string mp3;
  Bytes bytes;
  S_Wav wav;
  // Has to succeed before mp3, bytes or wav are used. An empty reference counts as failure, since
  // a later comparison of two empty sample lists would pass without proving anything.
  bool Make(Signal s, int rate, int channels, const std::string& opts, double seconds = 1.0) {
    mp3 = dir.file("in.mp3");
    if (!EncodeWithLame(dir.file("in.wav"), mp3, MakeSignal(s, rate, channels, seconds), rate, channels, opts))
      return false;
    bytes = Read(mp3);
    // The reference WAV stays in the folder as plain.wav, where the header test reads it again as
    // raw bytes.
    wav = Decode(mp3, dir.file("plain.wav"));
    return wav.ok && !wav.samples.empty();
  }
};

// Seven bits go into each byte and the top bit stays clear, so a size can never look like a frame
// sync. 19990 becomes 00 01 1C 16: 1 * 16384 + 28 * 128 + 22. Bits above the 28th are dropped.
void PutSyncSafe(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>((v >> 21) & 0x7F));
  b.push_back(static_cast<uint8_t>((v >> 14) & 0x7F));
  b.push_back(static_cast<uint8_t>((v >> 7) & 0x7F));
  b.push_back(static_cast<uint8_t>(v & 0x7F));
}

void PutBig32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// An ID3v2 tag of exactly tagBytes bytes with a Latin-1 title frame whose
// text is textBytes long, then padding.
Bytes Id3Tag(int major, uint32_t tagBytes, uint32_t textBytes, const std::string& title) {
  Bytes t = {'I', 'D', '3', static_cast<uint8_t>(major), 0, 0};
  // The size field leaves out the ten header bytes, so tagBytes must be at least 10 or the
  // subtraction wraps around.
  PutSyncSafe(t, tagBytes - 10);
  // Version 2.2 has three-letter frame names and another frame header, so such a tag is made of
  // the header and padding alone.
  if (major >= 3) {
    t.insert(t.end(), {'T', 'I', 'T', '2'});
    // Version 2.4 stores frame sizes sync-safe, 2.3 as plain big-endian numbers. The two agree up
    // to 127 and differ from 128 on. The added 1 is the encoding byte in front of the text.
    if (major == 4)
      PutSyncSafe(t, textBytes + 1);
    else
      PutBig32(t, textBytes + 1);
    // The first two zeros are the frame's flags.
    t.push_back(0);
    t.push_back(0);
    t.push_back(0);  // Latin-1
    for (uint32_t i = 0; i < textBytes; ++i) t.push_back(static_cast<uint8_t>(i < title.size() ? title[i] : 'x'));
  }
  // This cuts as well as pads: with a title frame, tagBytes must be at least 21 + textBytes (tag
  // header 10, frame header 10, encoding 1) or the text loses its end.
  t.resize(tagBytes, 0);
  return t;
}

TEST(Mp3Converter, WritesTheFortyFourByteHeader) {
  TN_REQUIRE_TOOL("lame");
  Fixture f;
  ASSERT_TRUE(f.Make(Signal::kTone, 22050, 1, "-b 32"));
  const Bytes out = Read(f.dir.file("plain.wav"));
  ASSERT_GT(out.size(), 44u);
  // Both sizes are taken from the length of the file, so the check does not depend on how many
  // frames the encoder produced.
  const uint32_t data = static_cast<uint32_t>(out.size() - 44);
  const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  const Bytes expected = {
      'R', 'I', 'F', 'F', static_cast<uint8_t>(riff), static_cast<uint8_t>(riff >> 8),
      static_cast<uint8_t>(riff >> 16), static_cast<uint8_t>(riff >> 24), 'W', 'A', 'V', 'E',
      'f', 'm', 't', ' ', 16, 0, 0, 0,
      1, 0,                     // PCM
      1, 0,                     // channels
      0x22, 0x56, 0, 0,         // 22050 Hz
      0x44, 0xAC, 0, 0,         // 44100 bytes per second
      2, 0, 16, 0,              // block align, bits
      'd', 'a', 't', 'a', static_cast<uint8_t>(data), static_cast<uint8_t>(data >> 8),
      static_cast<uint8_t>(data >> 16), static_cast<uint8_t>(data >> 24)};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 44), expected);
  // At 22050 Hz a frame has 576 samples, and mono 16-bit makes that 576 * 2 = 1152 bytes.
  EXPECT_EQ(data % 1152, 0u);  // whole frames of 576 samples
}

TEST(Mp3Converter, SkipsId3v2TagsWhole) {
  TN_REQUIRE_TOOL("lame");
  Fixture f;
  ASSERT_TRUE(f.Make(Signal::kMusic, 44100, 2, "-b 128"));
  struct {
    const char* what;
    Bytes tag;
    bool title;
  } cases[] = {
      {"20000-byte v2.3 tag", Id3Tag(3, 20000, 10, "Test title"), true},
      {"v2.4 tag", Id3Tag(4, 3000, 10, "Test title"), true},
      // The text is MP3 data: were the tag not skipped whole, it would decode.
      {"text frame larger than the buffer", Id3Tag(3, 40000, 30000, std::string(f.bytes.begin(), f.bytes.end())),
       false},
      {"v2.2 tag, frames not read", Id3Tag(2, 5000, 0, ""), false},
      {"two tags", [] {
         Bytes a = Id3Tag(3, 700, 5, "First");
         Bytes b = Id3Tag(4, 900, 6, "Second");
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }(), true},
  };
  for (const auto& c : cases) {
    Bytes tagged = c.tag;
    tagged.insert(tagged.end(), f.bytes.begin(), f.bytes.end());
    const std::string path = f.dir.file("tagged.mp3");
    Write(path, tagged);
    // A new converter for each case keeps a title read from an earlier tag from satisfying the
    // check below.
    C_Mp3WavConverter conv;
    ASSERT_EQ(conv.Convert(path.c_str(), f.dir.file("tagged.wav").c_str(), nullptr, 0), 1) << c.what;
    // Equal samples show both that no tag byte was decoded as audio and that no real frame was
    // lost behind the tag.
    EXPECT_EQ(ReadWav(f.dir.file("tagged.wav")).samples, f.wav.samples) << c.what;
    if (c.title) {
      EXPECT_NE(conv.TagReader().Title()[0], 0) << c.what;
    }
  }
  // The text itself.
  Bytes tagged = Id3Tag(3, 20000, 10, "Test title");
  tagged.insert(tagged.end(), f.bytes.begin(), f.bytes.end());
  Write(f.dir.file("t.mp3"), tagged);
  C_Mp3WavConverter conv;
  ASSERT_EQ(conv.Convert(f.dir.file("t.mp3").c_str(), f.dir.file("t.wav").c_str(), nullptr, 0), 1);
  EXPECT_EQ(std::u16string(conv.TagReader().Title()), u"Test title");
}

TEST(Mp3Converter, StepsOverJunkByteByByte) {
  TN_REQUIRE_TOOL("lame");
  Fixture f;
  ASSERT_TRUE(f.Make(Signal::kMusic, 44100, 2, "-b 128"));
  // 0xFF before a header reads as a layer I sync one byte early; a 4-byte
  // run of a bad header; zeros.
  // More junk than the input buffer holds does not end the stream either.
  const Bytes prefixes[] = {{0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFB, 0xF0, 0x00}, Bytes(300, 0), Bytes(40000, 0x20)};
  // The samples must match from the first one on. Were more than one byte dropped after a refused
  // header, the lone 0xFF would take the start of the real header with it and the first frame
  // would be lost.
  for (const Bytes& pre : prefixes) {
    Bytes junk = pre;
    junk.insert(junk.end(), f.bytes.begin(), f.bytes.end());
    Write(f.dir.file("j.mp3"), junk);
    const S_Wav w = Decode(f.dir.file("j.mp3"), f.dir.file("j.wav"));
    ASSERT_TRUE(w.ok) << pre.size();
    EXPECT_EQ(w.samples, f.wav.samples) << pre.size();
  }
}

TEST(Mp3Converter, InputWithoutDecodableFrameFailsAndWritesNothing) {
  tn_test::TempDir dir;
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"empty", {}},
      {"text", Bytes(5000, 'a')},
      {"tag only", Id3Tag(3, 2000, 10, "Nothing")},
      {"bad headers", [] {
         Bytes b;
         // Each group has a valid sync and layer but the forbidden bit-rate index 15, so 3000
         // candidates are found and none may decode.
         for (int i = 0; i < 3000; ++i) b.insert(b.end(), {0xFF, 0xFB, 0xF0, 0x00});
         return b;
       }()},
  };
  if (tn_test::HaveTool("ffmpeg")) {
    const std::string mp2 = dir.file("layer2.mp2");
    ASSERT_EQ(tn_test::Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=440:d=1 -c:a mp2 " +
                           tn_test::Quote(mp2)),
              0);
    inputs.push_back({"layer II from ffmpeg", Read(mp2)});
  }
  for (const auto& [what, bytes] : inputs) {
    const std::string in = dir.file("in.bin");
    const std::string out = dir.file("out.wav");
    Write(in, bytes);
    // The destination already exists with known content, which shows that a failed conversion
    // leaves the old file as it was instead of emptying it.
    Write(out, {'k', 'e', 'e', 'p'});
    C_Mp3WavConverter conv;
    EXPECT_EQ(conv.Convert(in.c_str(), out.c_str(), nullptr, 0), 0) << what;
    EXPECT_EQ(Read(out), (Bytes{'k', 'e', 'e', 'p'})) << what;
    EXPECT_EQ(Read(in), bytes) << what;
  }
  // Nothing left behind beside the destination.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 3);
  C_Mp3WavConverter conv;
  EXPECT_EQ(conv.Convert(dir.file("missing.mp3").c_str(), dir.file("x.wav").c_str(), nullptr, 0), 0);
  EXPECT_FALSE(tn_test::FileExists(dir.file("x.wav")));
  EXPECT_EQ(conv.Convert(nullptr, dir.file("x.wav").c_str(), nullptr, 0), 0);
}

// Other files named .mp3 hold sync patterns too: a stream's first frame
// needs a run of agreeing frames behind it unless it begins the file or
// follows an ID3v2 tag. ffmpeg's MP3 reader decodes nothing from such files
// (mpg123 decodes their false frames, a "Frankenstein track").
TEST(Mp3Converter, OtherContainersAreRefusedWithAMessage) {
  tn_test::TempDir dir;
  // Quiet noise: many 0xFF 0xEx pairs, some of them followed by an agreeing
  // false header; the earlier one-header check took these as streams.
  std::mt19937 gen(1);
  std::vector<int16_t> noise(22050 * 2);
  for (int16_t& v : noise) v = static_cast<int16_t>(static_cast<int>(gen() % 801) - 400);
  const std::string wav = dir.file("noise.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, noise, 2, 22050));
  Bytes ogg = {'O', 'g', 'g', 'S'};
  const Bytes samples = Read(wav);
  ogg.insert(ogg.end(), samples.begin() + 44, samples.end());
  const struct {
    const char* what;
    Bytes bytes;
  } inputs[] = {{"RIFF", Read(wav)}, {"Ogg", ogg}};
  for (const auto& in : inputs) {
    const std::string mp3 = dir.file("in.mp3");
    const std::string out = dir.file("out.wav");
    Write(mp3, in.bytes);
    if (tn_test::HaveTool("ffmpeg")) {
      std::string pcm;
      tn_test::Run("ffmpeg -nostdin -loglevel quiet -f mp3 -i " + tn_test::Quote(mp3) + " -f s16le - 2>/dev/null", &pcm);
      EXPECT_TRUE(pcm.empty()) << in.what << ": ffmpeg decoded " << pcm.size() << " bytes";
    }
    tn_test::RecordingSink sink;
    C_Mp3WavConverter conv;
    EXPECT_EQ(conv.Convert(mp3.c_str(), out.c_str(), nullptr, 0), 0) << in.what;
    EXPECT_FALSE(tn_test::FileExists(out)) << in.what;
    ASSERT_EQ(sink.messages().size(), 1u) << in.what;
    EXPECT_NE(sink.messages()[0].text.find(std::string("not an MP3 file (a ") + in.what + " file"), std::string::npos)
        << sink.messages()[0].text;
  }
}

// What real streams show is still taken: MPEG audio inside a RIFF WAVE
// file, a stream that starts after junk and has only two frames, and a lone
// frame at the start of the file or after a tag.
TEST(Mp3Converter, StreamStartsTakeRunsTagsAndTheFileStart) {
  TN_REQUIRE_TOOL("lame");
  Fixture f;
  ASSERT_TRUE(f.Make(Signal::kTone, 22050, 1, "-b 32", 0.5));
  const std::vector<size_t> at = FrameOffsets(f.bytes);
  ASSERT_GT(at.size(), 4u);
  const Bytes first(f.bytes.begin() + static_cast<std::ptrdiff_t>(at[0]),
                    f.bytes.begin() + static_cast<std::ptrdiff_t>(at[1]));
  const Bytes two(f.bytes.begin() + static_cast<std::ptrdiff_t>(at[0]),
                  f.bytes.begin() + static_cast<std::ptrdiff_t>(at[2]));
  Bytes junkThenTwo(100, 0x11);
  junkThenTwo.insert(junkThenTwo.end(), two.begin(), two.end());
  Bytes tagThenOne = Id3Tag(3, 200, 4, "Solo");
  tagThenOne.insert(tagThenOne.end(), first.begin(), first.end());
  Bytes junkThenOne(100, 0x11);
  junkThenOne.insert(junkThenOne.end(), first.begin(), first.end());
  const struct {
    const char* what;
    Bytes bytes;
    size_t frames;  // 0: refused
  } cases[] = {{"junk, two frames", junkThenTwo, 2}, {"lone frame", first, 1}, {"tag, lone frame", tagThenOne, 1},
               {"junk, lone frame", junkThenOne, 0}};
  for (const auto& c : cases) {
    Write(f.dir.file("c.mp3"), c.bytes);
    const S_Wav w = Decode(f.dir.file("c.mp3"), f.dir.file("c.wav"));
    EXPECT_EQ(w.ok, c.frames > 0) << c.what;
    EXPECT_EQ(w.samples.size(), c.frames * 576) << c.what;
  }
  if (tn_test::HaveTool("ffmpeg")) {
    const std::string riff = f.dir.file("riff.wav");
    ASSERT_EQ(tn_test::Run("ffmpeg -nostdin -loglevel error -y -i " + tn_test::Quote(f.mp3) +
                           " -c:a copy -f wav " + tn_test::Quote(riff)),
              0);
    const S_Wav w = Decode(riff, f.dir.file("r.wav"));
    ASSERT_TRUE(w.ok);
    EXPECT_GE(w.samples.size(), f.wav.samples.size() - 576);
  }
}

// A free-format stream after junk is measured for its run of frames as the
// decoder measures it: from the end of the side information on. Here the
// first frame's side information holds a repeat of its header (in the
// fields of an empty last granule), which a search from the side
// information's start would take for the next frame.
TEST(Mp3Converter, FreeFormatRunAfterJunkIsMeasuredPastTheSideInformation) {
  TN_REQUIRE_TOOL("lame");
  Fixture f;
  ASSERT_TRUE(f.Make(Signal::kMusic, 44100, 2, "--freeformat -b 320 -m s -t", 0.5));
  const int first = FindMp3FrameSync(f.bytes.data(), static_cast<int>(f.bytes.size()));
  ASSERT_GE(first, 0);
  Bytes stream(f.bytes.begin() + first, f.bytes.end());
  ASSERT_EQ(stream[1], 0xFB);  // MPEG-1 layer III without CRC
  ASSERT_EQ(stream[2] >> 4, 0);  // free format
  ASSERT_NE(stream[3] >> 6, 3);  // two channels: 32 bytes of side information
  uint8_t* side = stream.data() + 4;
  auto put = [side](int bit, int width, uint32_t v) {
    for (int i = 0; i < width; ++i) {
      const int b = bit + i;
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (b & 7));
      side[b / 8] = static_cast<uint8_t>(((v >> (width - 1 - i)) & 1) ? side[b / 8] | mask : side[b / 8] & ~mask);
    }
  };
  // Granule 1, channel 1 (from bit 197): no bits, no big values, no scale
  // factor bits, long blocks; its table and region fields then say nothing.
  put(197, 12, 0);
  put(209, 9, 0);
  put(226, 4, 0);
  put(230, 1, 0);
  side[29] = 0xFF;
  side[30] = stream[1];
  side[31] = static_cast<uint8_t>(stream[2] & 0xFC);
  Write(f.dir.file("head.mp3"), stream);
  const S_Wav head = Decode(f.dir.file("head.mp3"), f.dir.file("head.wav"));
  ASSERT_TRUE(head.ok);
  ASSERT_FALSE(head.samples.empty());
  Bytes junk(100, 0x11);
  junk.insert(junk.end(), stream.begin(), stream.end());
  Write(f.dir.file("junk.mp3"), junk);
  const S_Wav w = Decode(f.dir.file("junk.mp3"), f.dir.file("junk.wav"));
  ASSERT_TRUE(w.ok);
  ASSERT_EQ(w.samples.size(), head.samples.size());
  EXPECT_TRUE(w.samples == head.samples);
}

TEST(Mp3Converter, NeverWritesOverItsInput) {
  TN_REQUIRE_TOOL("lame");
  Fixture f;
  ASSERT_TRUE(f.Make(Signal::kTone, 44100, 1, "-b 64"));
  C_Mp3WavConverter conv;
  // The bytes were read into the fixture before this call, so the comparison below would reveal an
  // input truncated by opening it for output.
  EXPECT_EQ(conv.Convert(f.mp3.c_str(), f.mp3.c_str(), nullptr, 0), 0);
  EXPECT_EQ(Read(f.mp3), f.bytes);
}

TEST(Mp3Converter, FormatChangeEndsTheWavCleanly) {
  TN_REQUIRE_TOOL("lame");
  Fixture a;
  ASSERT_TRUE(a.Make(Signal::kMusic, 44100, 2, "-b 128"));
  Fixture b;
  ASSERT_TRUE(b.Make(Signal::kTone, 22050, 1, "-b 32"));
  Bytes both = a.bytes;
  // A WAV has a single format for all its samples, so the output must end where the 22050 Hz mono
  // stream begins and hold exactly the samples of the first stream.
  both.insert(both.end(), b.bytes.begin(), b.bytes.end());
  Write(a.dir.file("both.mp3"), both);
  const S_Wav w = Decode(a.dir.file("both.mp3"), a.dir.file("both.wav"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.samples, a.wav.samples);
  const Bytes out = Read(a.dir.file("both.wav"));
  // Bytes 40 to 43 are the little-endian data size. The top byte is widened to unsigned first,
  // because shifting it by 24 as an int could reach the sign bit.
  EXPECT_EQ(out[40] | (out[41] << 8) | (out[42] << 16) | (static_cast<uint32_t>(out[43]) << 24), out.size() - 44);
}

TEST(Mp3Converter, TimeLimitCutsTheLastBlockAndReportsProgress) {
  TN_REQUIRE_TOOL("lame");
  Fixture f;
  ASSERT_TRUE(f.Make(Signal::kMusic, 44100, 2, "-b 128", 2.0));
  RecordingProgress progress;
  C_Mp3WavConverter conv;
  ASSERT_EQ(conv.Convert(f.mp3.c_str(), f.dir.file("cut.wav").c_str(), &progress, 1000), 1);
  const S_Wav w = ReadWav(f.dir.file("cut.wav"));
  // One second of stereo is 44100 * 2 = 88200 values. A frame gives 2304, so 38 whole frames make
  // 87552 and only 648 values of the next one are kept.
  ASSERT_EQ(w.samples.size(), 88200u);
  EXPECT_TRUE(std::equal(w.samples.begin(), w.samples.end(), f.wav.samples.begin()));
  // The shortest list that can pass is begin, 0, 100, end.
  ASSERT_GE(progress.calls.size(), 4u);
  EXPECT_EQ(progress.calls.front(), -1);
  EXPECT_EQ(progress.calls[1], 0);
  EXPECT_EQ(progress.calls[progress.calls.size() - 2], 100);
  EXPECT_EQ(progress.calls.back(), -2);
  // Starts at the first value after the 0 and leaves out the end marker, whose -2 would break the
  // rising order.
  for (size_t i = 2; i + 1 < progress.calls.size(); ++i) EXPECT_GT(progress.calls[i], progress.calls[i - 1]);

  // Without a limit, progress follows the bytes consumed (the last frame
  // may already reach 100 before the closing 100).
  RecordingProgress whole;
  ASSERT_EQ(conv.Convert(f.mp3.c_str(), f.dir.file("all.wav").c_str(), &whole, 0), 1);
  EXPECT_EQ(ReadWav(f.dir.file("all.wav")).samples, f.wav.samples);
  ASSERT_GE(whole.calls.size(), 4u);
  EXPECT_EQ(whole.calls[whole.calls.size() - 2], 100);
  for (size_t i = 2; i + 2 < whole.calls.size(); ++i) EXPECT_GT(whole.calls[i], whole.calls[i - 1]);
}

TEST(Mp3Converter, DamagedFramesNeverStallTheStream) {
  // Valid headers with side information that asks for more bits than exist,
  // and frames whose main data reaches before the stream start.
  tn_test::TempDir dir;
  Bytes b;
  for (int i = 0; i < 400; ++i) {
    // The length follows from the header: 144 * 128000 / 44100 is 417 when rounded down.
    Bytes frame(417, 0x11);  // 128 kbit/s 44.1 kHz, no padding
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x40;
    // Covers the 32 bytes of stereo side information and mixes in the frame number, so the frames
    // differ from each other.
    for (int k = 4; k < 36; ++k) frame[static_cast<size_t>(k)] = static_cast<uint8_t>(0xF0 ^ (k * 37 + i));
    frame[4] = 0x00;  // main-data begin 0
    // The field has nine bits: all of byte 4 and the top bit of byte 5, which is why this bit is
    // cleared too.
    frame[5] &= 0x7F;
    b.insert(b.end(), frame.begin(), frame.end());
  }
  Write(dir.file("d.mp3"), b);
  C_Mp3WavConverter conv;
  const int r = conv.Convert(dir.file("d.mp3").c_str(), dir.file("d.wav").c_str(), nullptr, 0);
  // Either result is accepted, as long as it agrees with the disk: success needs a readable WAV,
  // failure must leave none. Reaching this line at all shows that the stream did not stall.
  if (r) {
    const S_Wav w = ReadWav(dir.file("d.wav"));
    EXPECT_TRUE(w.ok);
  } else {
    EXPECT_FALSE(tn_test::FileExists(dir.file("d.wav")));
  }
}

TEST(Mp3PcmWavWriter, PatchesOnlyTheFieldsItWrote) {
  tn_test::TempDir dir;
  const std::string path = dir.file("w.wav");
  {
    C_PcmWavWriter w;
    ASSERT_EQ(w.Open(path.c_str()), 1);
    EXPECT_EQ(w.Write("x", 0), 0);  // an empty item fails
    ASSERT_EQ(w.Close(), 1);
  }
  // No format or data was written, so the file ends after the 12-byte RIFF head and its size field
  // is 12 - 8 = 4. Closing must not patch a data size that has no place in the file.
  EXPECT_EQ(Read(path), (Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}));
  C_PcmWavWriter w;
  EXPECT_EQ(w.WriteFormat(S_PcmWaveFormat{}), 0);  // not open
  EXPECT_EQ(w.Open(dir.file("no/such/folder.wav").c_str()), 0);
}

}  // namespace
