// The frame decoder on its own: header checks, reservoir, free format,
// frame sizes and the mended faults.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "decoders/mp3/mp3_decoder.h"
#include "tests/decoders/mp3/mp3_test_support.h"

using namespace mp3_test;

namespace {

// Passes MP3 bytes directly to the frame decoder and checks its result codes, how far it moves the
// input pointer and the samples it returns. Whole streams go through DecodeAll, which keeps one
// decoder context from sync to sync and lets each result code decide whether to store samples,
// step one byte or stop; the collected run can then be compared with another. Tests of a single
// call make their own context, hand over pointer and remaining length by address and free the
// context afterwards. Input comes from lame, sometimes patched, cut or joined, or is built byte by
// byte.
struct S_Run {
  std::vector<int> results;  // per decode call
  std::vector<int16_t> pcm;  // output of the successful frames
  int ok = 0;
};

// Feeds a whole stream to one context, stepping like the converter does.
S_Run DecodeAll(const Bytes& stream) {
  S_Run run;
  // One context serves the whole stream because a layer III frame may take main data from the
  // frames before it.
  S_Mp3Decoder* d = CreateMp3Decoder();
  const uint8_t* p = stream.data();
  int left = static_cast<int>(stream.size());
  std::vector<int16_t> out(kMp3MaxFrameValues);
  // The bound ends the loop even if a decoder fault kept the input from ever running out.
  for (int guard = 0; guard < 100000; ++guard) {
    const int s = FindMp3FrameSync(p, left);
    if (s < 0) break;
    p += s;
    // Pointer and remaining length must move together, here and in the byte step below, or the
    // decoder would read past the end.
    left -= s;
    const uint8_t* before = p;
    const int r = DecodeMp3Frame(d, &p, &left, out.data(), 0);
    run.results.push_back(r);
    if (r == kMp3Ok) {
      S_Mp3FrameInfo info;
      GetMp3FrameInfo(d, &info);
      // The buffer has room for the largest frame and is used again for each one, so only the
      // values this frame reported are copied.
      run.pcm.insert(run.pcm.end(), out.begin(), out.begin() + info.outputValues);
      ++run.ok;
    } else if (r == kMp3ErrHeader) {
      // A refused header leaves the input where it was, so the caller has to step over one byte
      // itself. Otherwise the same sync would be found again and again.
      EXPECT_EQ(p, before);
      ++p;
      --left;
    } else if (r == kMp3ErrInputShort || r == kMp3ErrFreeFormat || r == kMp3ErrNoContext) {
      break;
    } else {
      // After the remaining errors the loop goes on without stepping, so the decoder must have
      // moved past the frame itself.
      EXPECT_GT(p, before) << "error " << r << " consumed nothing";
    }
  }
  FreeMp3Decoder(d);
  return run;
}

// An encoder failure gives an empty stream, so callers check for that or for a minimum number of
// frames before relying on the result.
Bytes EncodeFile(const tn_test::TempDir& dir, const std::string& name, Signal s, int rate, int channels,
                 const std::string& opts, double seconds = 1.0) {
  const std::string mp3 = dir.file(name + ".mp3");
  if (!EncodeWithLame(dir.file(name + ".wav"), mp3, MakeSignal(s, rate, channels, seconds), rate, channels, opts))
    return {};
  return Read(mp3);
}

// A sync is 0xFF followed by a byte with its top three bits set: 0xE0 is enough, 0xDF is not. In
// the fourth case the pair at offset 1 therefore fails and the one at 3 is found.
TEST(Mp3Decoder, FindsSyncOnlyAtElevenSetBits) {
  struct {
    Bytes bytes;
    int expected;
  } cases[] = {
      {{}, -1},
      {{0xFF}, -1},
      {{0xFF, 0xE0}, 0},
      {{0x00, 0xFF, 0xDF, 0xFF, 0xFB}, 3},
      {{0xFF, 0x7F, 0x12, 0xFF}, -1},  // the last 0xFF has no following byte
      {{0x12, 0xFF, 0xFF, 0x00}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindMp3FrameSync(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected);
  EXPECT_EQ(FindMp3FrameSync(nullptr, 10), -1);
}

TEST(Mp3Decoder, RefusesBadHeadersAndOtherLayersWithoutConsuming) {
  // Byte 1 / byte 2 variations of an MPEG-1 layer III 128 kbit/s 44.1 kHz header.
  struct {
    // Bits 2 and 1 of the first byte are the layer: 11 is layer I, 10 layer II, 00 reserved, and
    // 0xFB has 01 for layer III. In the second byte, 0x9C sets both rate bits and 0xF0 all four
    // bit-rate bits.
    uint8_t b1, b2;
    const char* what;
  } cases[] = {
      {0xFF, 0x90, "layer I"},        {0xFD, 0x90, "layer II"},     {0xF9, 0x90, "layer code 0"},
      {0xFB, 0x9C, "rate index 3"},   {0xFB, 0xF0, "bit-rate 15"},
  };
  S_Mp3Decoder* d = CreateMp3Decoder();
  ASSERT_NE(d, nullptr);
  std::vector<int16_t> out(kMp3MaxFrameValues, 123);
  for (const auto& c : cases) {
    // 2000 bytes are far more than the 417 of a frame at this rate, so the refusal cannot come
    // from short input.
    Bytes frame(2000, 0);
    frame[0] = 0xFF;
    frame[1] = c.b1;
    frame[2] = c.b2;
    frame[3] = 0x00;
    const uint8_t* p = frame.data();
    int left = static_cast<int>(frame.size());
    EXPECT_EQ(DecodeMp3Frame(d, &p, &left, out.data(), 0), kMp3ErrHeader) << c.what;
    EXPECT_EQ(p, frame.data()) << c.what;
    EXPECT_EQ(left, 2000) << c.what;
  }
  S_Mp3FrameInfo info;
  GetMp3FrameInfo(d, &info);
  EXPECT_EQ(info.layer, 0);  // nothing decoded: all zeros
  EXPECT_EQ(info.sampleRate, 0);
  FreeMp3Decoder(d);

  const uint8_t* p = out.empty() ? nullptr : reinterpret_cast<const uint8_t*>(out.data());
  int left = 4;
  EXPECT_EQ(DecodeMp3Frame(nullptr, &p, &left, out.data(), 0), kMp3ErrNoContext);
  GetMp3FrameInfo(nullptr, &info);
  EXPECT_EQ(info.bitRate, 0);
  FreeMp3Decoder(nullptr);
}

TEST(Mp3Decoder, ReportsFrameFormatAndValueCounts) {
  TN_REQUIRE_TOOL("lame");
  tn_test::TempDir dir;
  struct {
    int rate, channels;
    const char* opts;
    // Values count all channels together: 1152 samples per channel for MPEG-1 and 576 for the
    // lower versions, so 22050 Hz stereo gives 576 * 2 = 1152. Versions 0, 1 and 2 stand for
    // MPEG-1, MPEG-2 and MPEG-2.5.
    int values, version;
  } cases[] = {
      {44100, 1, "-b 64", 1152, 0},
      {44100, 2, "-b 128", 2304, 0},
      {22050, 2, "-b 64", 1152, 1},
      {8000, 1, "-b 16", 576, 2},
  };
  for (const auto& c : cases) {
    const Bytes mp3 = EncodeFile(dir, "f", Signal::kTone, c.rate, c.channels, c.opts, 0.3);
    ASSERT_FALSE(mp3.empty());
    S_Mp3Decoder* d = CreateMp3Decoder();
    const uint8_t* p = mp3.data();
    int left = static_cast<int>(mp3.size());
    std::vector<int16_t> out(kMp3MaxFrameValues);
    ASSERT_EQ(DecodeMp3Frame(d, &p, &left, out.data(), 0), kMp3Ok);
    S_Mp3FrameInfo info;
    GetMp3FrameInfo(d, &info);
    EXPECT_EQ(info.outputValues, c.values) << c.rate;
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.sampleRate, c.rate);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.layer, 3);
    EXPECT_EQ(info.version, c.version);
    FreeMp3Decoder(d);
  }
}

TEST(Mp3Decoder, ReservedVersionBitsDecodeAsMpeg1) {
  TN_REQUIRE_TOOL("lame");
  tn_test::TempDir dir;
  // With -t lame leaves out its information frame, so the stream begins with audio.
  const Bytes mp3 = EncodeFile(dir, "v", Signal::kMusic, 44100, 2, "-b 128 -t");
  const std::vector<size_t> frames = FrameOffsets(mp3);
  ASSERT_GT(frames.size(), 10u);
  Bytes patched = mp3;
  // Bits 4 and 3 of the second header byte are the version. They are cleared and set to the
  // reserved 01, which turns 0xFB into 0xEB and leaves layer and protection bit alone.
  for (size_t f : frames) patched[f + 1] = static_cast<uint8_t>((patched[f + 1] & ~0x18) | 0x08);
  const S_Run a = DecodeAll(mp3);
  const S_Run b = DecodeAll(patched);
  EXPECT_EQ(a.ok, static_cast<int>(frames.size()));
  EXPECT_EQ(a.pcm, b.pcm);
}

TEST(Mp3Decoder, StreamStartingInsideTheReservoirRecovers) {
  TN_REQUIRE_TOOL("lame");
  tn_test::TempDir dir;
  // Noise at a low rate makes the encoder lean on the reservoir.
  const Bytes mp3 = EncodeFile(dir, "r", Signal::kNoise, 44100, 2, "-b 64 -t");
  const std::vector<size_t> frames = FrameOffsets(mp3);
  ASSERT_GT(frames.size(), 20u);
  // Start at the first frame (after a few) whose main data reaches back.
  size_t start = 0;
  for (size_t i = 5; i < frames.size() && !start; ++i) {
    const uint8_t* side = &mp3[frames[i] + 4];
    // Main-data begin is nine bits, the first side byte and the top bit of the second: 0x12 0x80
    // gives 36 + 1 = 37 bytes back. Reading it at offset 4 relies on frames without a CRC.
    if (((side[0] << 1) | (side[1] >> 7)) > 0) start = frames[i];
  }
  ASSERT_NE(start, 0u);
  const Bytes cut(mp3.begin() + static_cast<long>(start), mp3.end());
  S_Mp3Decoder* d = CreateMp3Decoder();
  const uint8_t* p = cut.data();
  int left = static_cast<int>(cut.size());
  // Filled with 7, so the zeros checked below must have been written by the decoder.
  std::vector<int16_t> out(kMp3MaxFrameValues, 7);
  // This error still yields a frame of silence and a valid value count.
  EXPECT_EQ(DecodeMp3Frame(d, &p, &left, out.data(), 0), kMp3ErrReservoir);
  S_Mp3FrameInfo info;
  GetMp3FrameInfo(d, &info);
  ASSERT_GT(info.outputValues, 0);
  for (int i = 0; i < info.outputValues; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0) << i;
  FreeMp3Decoder(d);
  const S_Run run = DecodeAll(cut);
  ASSERT_FALSE(run.results.empty());
  EXPECT_EQ(run.results[0], kMp3ErrReservoir);
  // Allows for the frames cut off in front and for those lost until enough earlier data has been
  // gathered.
  EXPECT_GE(run.ok, static_cast<int>(frames.size()) - 25);
  EXPECT_EQ(run.results.back(), kMp3Ok);
}

TEST(Mp3Decoder, FreeFormatSizeAppliesOnlyToFreeFormatFrames) {
  TN_REQUIRE_TOOL("lame");
  tn_test::TempDir dir;
  const Bytes freeFmt = EncodeFile(dir, "a", Signal::kMusic, 44100, 2, "--freeformat -b 400 -t");
  const Bytes normal = EncodeFile(dir, "b", Signal::kMusic, 44100, 2, "-b 128 -t");
  ASSERT_FALSE(freeFmt.empty());
  ASSERT_FALSE(normal.empty());
  const S_Run a = DecodeAll(freeFmt);
  const S_Run b = DecodeAll(normal);
  ASSERT_GT(a.ok, 10);
  ASSERT_GT(b.ok, 10);
  Bytes both = freeFmt;
  both.insert(both.end(), normal.begin(), normal.end());
  const S_Run ab = DecodeAll(both);
  // Each half was counted with its own context. The joined stream reaches the same sum only if the
  // size found for free-format frames is not carried over to the frames whose header gives a bit
  // rate.
  EXPECT_EQ(ab.ok, a.ok + b.ok);
}

// Free-format frames of the largest legal size with random side information
// and main data reaching back as far as the syntax allows.
Bytes LargestFrames(bool mpeg25, int count, uint32_t seed) {
  // The fixed seed makes the same stream on every run.
  std::mt19937 gen(seed);
  // MPEG-2.5 8 kHz mono or MPEG-1 32 kHz mono, bit-rate index 0, no CRC.
  const uint8_t b1 = mpeg25 ? 0xE3 : 0xFB;
  // Bit-rate index 0 means free format. Rate index 2 means 32 kHz for MPEG-1 and 8 kHz for
  // MPEG-2.5, so one value serves both.
  const uint8_t b2 = 0x08;
  // Works out to 5760 bytes for MPEG-2.5 and 2880 for MPEG-1.
  const int size = mpeg25 ? 72000 * 640 / 8000 : 144000 * 640 / 32000;
  Bytes out;
  for (int f = 0; f < count; ++f) {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(size));
    out[at] = 0xFF;
    out[at + 1] = b1;
    out[at + 2] = b2;
    out[at + 3] = 0xC0;
    // Keeping the top bit clear means no 0xFF among the random bytes, so a sync can only be found
    // at the start of a frame.
    for (int i = 4; i < size; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(gen() & 0x7F);
    // Main-data begin 510 (MPEG-1) or 255 (MPEG-2.5): as far back as the
    // syntax goes without putting a sync pattern into the side information.
    out[at + 4] = 0xFF;
  }
  return out;
}

TEST(Mp3Decoder, ReservoirHoldsTheLargestLegalFrames) {
  for (bool mpeg25 : {false, true}) {
    const Bytes stream = LargestFrames(mpeg25, 12, mpeg25 ? 1 : 2);
    const S_Run run = DecodeAll(stream);
    // Every frame is taken as a frame (consumed whole), whatever its content.
    EXPECT_GE(run.results.size(), 11u) << mpeg25;
    // A header error would mean that DecodeAll had lost the frame grid and was stepping byte by
    // byte.
    for (int r : run.results) EXPECT_NE(r, kMp3ErrHeader) << mpeg25;
  }
}

TEST(Mp3Decoder, UseSizeDecodesOneFrameInPlace) {
  TN_REQUIRE_TOOL("lame");
  tn_test::TempDir dir;
  const Bytes mp3 = EncodeFile(dir, "u", Signal::kTone, 44100, 2, "-b 128 -t");
  const std::vector<size_t> frames = FrameOffsets(mp3);
  ASSERT_GT(frames.size(), 3u);
  // The first frame reaches back to nothing.
  const int len = static_cast<int>(frames[1] - frames[0]);
  S_Mp3Decoder* d = CreateMp3Decoder();
  std::vector<int16_t> out(kMp3MaxFrameValues);
  const uint8_t* p = mp3.data() + frames[0];
  // In this mode the length passed in is that of the one frame, and a successful call must use up
  // all of it.
  int left = len;
  EXPECT_EQ(DecodeMp3Frame(d, &p, &left, out.data(), 1), kMp3Ok);
  EXPECT_EQ(left, 0);
  // A frame whose main data begins in an earlier frame is refused.
  for (size_t i = 1; i + 1 < frames.size(); ++i) {
    const uint8_t* side = &mp3[frames[i] + 4];
    if (((side[0] << 1) | (side[1] >> 7)) == 0) continue;
    p = mp3.data() + frames[i];
    left = static_cast<int>(frames[i + 1] - frames[i]);
    // The context has decoded the frame before, yet decoding in place looks only at the bytes
    // passed in, so data from an earlier frame counts as missing.
    EXPECT_EQ(DecodeMp3Frame(d, &p, &left, out.data(), 1), kMp3ErrHeader);
    break;
  }
  FreeMp3Decoder(d);
}

// Inputs the fuzzers found, each as small as it came.
TEST(Mp3Decoder, FuzzFindingsStayFixed) {
  struct {
    const char* name;
    Bytes bytes;
    int useSize;
  } cases[] = {
      // useSize with fewer bytes than the header's bit rate implies.
      {"use_size_frame_shorter_than_its_header_says",
       {0xFF, 0xE2, 0x5B, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x07, 0xFF, 0xFF, 0x41, 0x0A},
       1},
  };
  std::vector<int16_t> out(kMp3MaxFrameValues);
  for (const auto& c : cases) {
    S_Mp3Decoder* d = CreateMp3Decoder();
    const uint8_t* p = c.bytes.data();
    int left = static_cast<int>(c.bytes.size());
    for (int i = 0; i < 100 && left > 0; ++i) {
      const int s = FindMp3FrameSync(p, left);
      if (s < 0) break;
      p += s;
      left -= s;
      const uint8_t* before = p;
      const int r = DecodeMp3Frame(d, &p, &left, out.data(), c.useSize);
      // A negative remainder would mean that the decoder trusted the length implied by the header
      // over the bytes it was given.
      ASSERT_GE(left, 0) << c.name;
      // The result code does not matter here. Whatever it was, a call that consumed nothing is
      // followed by a one-byte step so that the loop advances.
      if (p == before) {
        ++p;
        --left;
      }
      (void)r;
    }
    FreeMp3Decoder(d);
  }
}

TEST(Mp3Decoder, FullScaleSaturatesInsteadOfWrapping) {
  TN_REQUIRE_TOOL("lame");
  tn_test::TempDir dir;
  const Bytes mp3 = EncodeFile(dir, "c", Signal::kClipped, 44100, 1, "-b 320 -t");
  const S_Run run = DecodeAll(mp3);
  ASSERT_GT(run.ok, 10);
  int top = 0, bottom = 0, maxStep = 0;
  for (size_t i = 0; i < run.pcm.size(); ++i) {
    top += run.pcm[i] == 32767;
    bottom += run.pcm[i] == -32768;
    // The subtraction is done in int, so even 32767 - (-32768) = 65535 is held without overflow.
    if (i) maxStep = std::max(maxStep, std::abs(run.pcm[i] - run.pcm[i - 1]));
  }
  // Both limits must really be reached, or the check on the largest step would say nothing about
  // saturation.
  EXPECT_GT(top, 0);
  EXPECT_GT(bottom, 0);
  EXPECT_LT(maxStep, 20000);  // a wrapped value would jump by about 65536
}

}  // namespace
