// The action-mark packers: CLP frames repacked with their marks, and library
// frames with mark groups put before them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <stdlib.h>

#include "codecs/clp_mark_packer.h"
#include "codecs/clp_segment_coder.h"
#include "codecs/clp_vocoder.h"
#include "codecs/trx_mark_packer.h"
#include "tests/codecs/codec_signals.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Marks = std::vector<S_ActionMark>;

// Writes the low byte first whatever the host's byte order. CLP frame words and the library
// stream's header both use this order.
void Put16(Bytes* b, uint16_t w) {
  b->push_back(static_cast<uint8_t>(w));
  b->push_back(static_cast<uint8_t>(w >> 8));
}

Bytes Words(std::initializer_list<uint16_t> words) {
  Bytes b;
  for (uint16_t w : words) Put16(&b, w);
  return b;
}

// W0: coded, fraction code 1, lag field 85, subframe 1 code 0x15; W2: LSF
// index 0x12, subframe 2 code 0x0C; W3 pitch gains 0x5A5A; three stage words.
const Bytes kMode1Frame = Words({0x56AB, 0xABCD, 0x0C12, 0x5A5A, 0x1111, 0x2222, 0x3333});

struct S_Run {
  int result;
  Bytes out;
};

// Serves both packers, whose PackFiles take the same arguments. Each run gets a new packer and
// folder, and the output is read back before the folder object goes out of scope. The write is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
template <typename Packer>
S_Run RunPack(const Bytes& input, int mode, uint32_t start, const Marks& marks) {
  tn_test::TempDir dir;
  const std::string in = dir.file("in.vcd"), out = dir.file("out.clp");
  EXPECT_TRUE(tn_test::WriteFileBytes(in, input));
  Packer packer;
  S_Run r;
  r.result = packer.PackFiles(in.c_str(), out.c_str(), mode, start, marks.data(), static_cast<int>(marks.size()));
  r.out = tn_test::ReadFileBytes(out);
  return r;
}

Bytes Repeat(const Bytes& frame, int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.insert(b.end(), frame.begin(), frame.end());
  return b;
}

TEST(ClpMarkPacker, RepacksAFrameWithItsMarks) {
  // The second mark lies after the first frame's window (0..159); the third,
  // 200 samples into the last frame's window, gets quarter 2 (not 3).
  const Marks marks = {{10, 5, 0x47}, {170, 6, 1}, {360, 7, 2}};
  const S_Run r = RunPack<C_ClpMarkPacker>(Repeat(kMode1Frame, 2), 1, 0, marks);
  EXPECT_EQ(r.result, 1);
  // H0 0x26AC holds the mode in bits 13 to 15, the mark count in bits 10 to 12 and the lag field
  // 85 in bits 3 to 9. The pitch gains move up one bit, 0x5A5A to 0xB4B4, and another field's bit
  // fills the space. A mark word has the mark's second field in its low byte; above it stand six
  // bits of the third field, 0x47 & 0x3F = 7, and two bits for the quarter.
  const Bytes frame0 = Words({0x26AC, 0xABCD, 0x5512, 0xB4B5, 0x1111, 0x2222, 0x3333, 0x0705});
  const Bytes frame1 = Words({0x2AAC, 0xABCD, 0x5512, 0xB4B5, 0x1111, 0x2222, 0x3333, 0x0106, 0x8207});
  Bytes expected = frame0;
  expected.insert(expected.end(), frame1.begin(), frame1.end());
  EXPECT_EQ(r.out, expected);  // 8 + 6 + 2 x marks bytes per frame
}

// A frame's window opens 32 samples before the frame: with start 1000, frame 0 takes 968 to 1159
// and frame 1 begins at 1160. The last frame has no successor to take its final 32 samples, so its
// window runs to the frame's end. With start 20, going back 32 would pass zero, so the mark at 5
// is dropped and the one at 20 kept. The count field has three bits, so it cannot count an eighth
// mark.
TEST(ClpMarkPacker, MarkWindows) {
  struct S_Case {
    const char* name;
    int frames;
    uint32_t start;
    Marks marks;
    std::vector<int> counts;  // marks written per frame
  } cases[] = {
      {"eight marks in one window: seven are written", 1, 0,
       Marks(8, S_ActionMark{100, 1, 1}), {7}},
      {"windows meet without overlap", 3, 1000, {{1159, 1, 0}, {1160, 2, 0}, {1000 - 32, 3, 0}, {1000 - 33, 4, 0}},
       {2, 1, 0}},
      {"the last window reaches to p + 191", 2, 0, {{192 + 191, 1, 0}, {192 + 192, 2, 0}}, {0, 1}},
      {"a start of 32 or less opens the window at the start", 1, 20, {{5, 1, 0}, {20, 2, 0}}, {1}},
  };
  for (const S_Case& c : cases) {
    const S_Run r = RunPack<C_ClpMarkPacker>(Repeat(kMode1Frame, c.frames), 1, c.start, c.marks);
    EXPECT_EQ(r.result, 1) << c.name;
    size_t pos = 0;
    for (int count : c.counts) {
      ASSERT_LE(pos + 2, r.out.size()) << c.name;
      const int h0 = r.out[pos] | (r.out[pos + 1] << 8);
      EXPECT_EQ((h0 >> 10) & 7, count) << c.name;
      EXPECT_EQ(h0 >> 13, 1) << c.name;
      // A mode 1 frame is seven words, plus one word per mark. The step uses the expected count,
      // so after a wrong count the following headers are read from the wrong place.
      pos += 14 + 2 * static_cast<size_t>(count);
    }
    // Proves that no frame follows the listed ones.
    EXPECT_EQ(pos, r.out.size()) << c.name;
  }
}

// Input that ends inside a frame still counts as success here, and the piece is dropped. The
// library packer treats the same ending as a failure.
TEST(ClpMarkPacker, InputEndsAndBadArguments) {
  EXPECT_EQ(RunPack<C_ClpMarkPacker>({}, 1, 0, {}).result, 1);
  const S_Run partial = RunPack<C_ClpMarkPacker>(Bytes(kMode1Frame.begin(), kMode1Frame.end() - 1), 1, 0, {});
  EXPECT_EQ(partial.result, 1);
  EXPECT_TRUE(partial.out.empty());
  // A partial frame after whole ones is not copied.
  Bytes oneAndABit = kMode1Frame;
  oneAndABit.insert(oneAndABit.end(), {1, 2, 3});
  EXPECT_EQ(RunPack<C_ClpMarkPacker>(oneAndABit, 1, 0, {}).out.size(), 14u);
  EXPECT_EQ(RunPack<C_ClpMarkPacker>(kMode1Frame, 0, 0, {}).result, 0);
  EXPECT_EQ(RunPack<C_ClpMarkPacker>(kMode1Frame, 4, 0, {}).result, 0);
  C_ClpMarkPacker packer;
  EXPECT_EQ(packer.PackFiles("/nonexistent/in", "/nonexistent/out", 1, 0, nullptr, 0), 0);
}

TEST(ClpMarkPacker, PackFilesProtectsItsInput) {
  tn_test::TempDir dir;
  const std::string in = dir.file("in.vcd");
  ASSERT_TRUE(tn_test::WriteFileBytes(in, kMode1Frame));
  C_ClpMarkPacker packer;
  // A missing input creates no output.
  const std::string out = dir.file("out.clp");
  // The input has to be opened before the output is created, or a failed call would leave an empty
  // file.
  EXPECT_EQ(packer.PackFiles(dir.file("missing.vcd").c_str(), out.c_str(), 1, 0, nullptr, 0), 0);
  EXPECT_FALSE(tn_test::FileExists(out));
  // The same file as input and output would truncate the input.
  EXPECT_EQ(packer.PackFiles(in.c_str(), in.c_str(), 1, 0, nullptr, 0), 0);
  EXPECT_EQ(tn_test::ReadFileBytes(in), kMode1Frame);
}

TEST(ClpMarkPacker, AFailedWriteFails) {
  tn_test::TempDir dir;
  const std::string in = dir.file("in.vcd"), ro = dir.file("readonly");
  ASSERT_TRUE(tn_test::WriteFileBytes(in, Repeat(kMode1Frame, 3)));
  // The file must exist beforehand, since opening with "rb" does not create it.
  ASSERT_TRUE(tn_test::WriteFileBytes(ro, {}));
  std::FILE* input = std::fopen(in.c_str(), "rb");
  std::FILE* output = std::fopen(ro.c_str(), "rb");  // writes to it fail
  ASSERT_TRUE(input && output);
  C_ClpMarkPacker clp;
  EXPECT_EQ(clp.Pack(input, output, 1, 0, nullptr, 0), 0);
  std::rewind(input);
  C_TrxMarkPacker trx;
  EXPECT_EQ(trx.Pack(input, output, 0, 0, nullptr, 0), 0);
  // Pack leaves both streams open; they belong to the caller.
  std::fclose(input);
  std::fclose(output);
}

// ---- library frames ----

Bytes LibraryStream(uint16_t frameSize, uint16_t samples, const std::vector<Bytes>& frames) {
  // The header is four bytes: frame size, then samples per frame. Frames follow with no lengths of
  // their own.
  Bytes b;
  Put16(&b, frameSize);
  Put16(&b, samples);
  for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
  return b;
}

// A group is a byte with the mark count above a low nibble of 3, then three bytes per mark. The
// first of these is the offset into the frame, halved so that 0 to 319 fits in a byte. An even
// count makes 1 + 3n odd, hence the padding byte after two marks. The stream's header is not
// copied.
TEST(TrxMarkPacker, CopiesFramesWithMarkGroups) {
  const Bytes a = {0x10, 1, 2, 3, 4, 5};
  const Bytes b5 = {0x25, 1, 2, 3, 4, 5, 6, 7};  // low nibble 5: two bytes more
  const Bytes c = {0x30, 9, 9, 9, 9, 9};
  Marks marks = {{5, 9, 9},        // before the start: skipped
                 {20 + 300, 1, 2}};  // 300 into frame 0: 300 / 2
  // These fall at the start of frame 1, samples 340 to 659. The count nibble stops at 15, and the
  // mark left over does not move on to frame 2.
  for (int i = 0; i < 16; ++i) marks.push_back({20 + 320 + static_cast<uint32_t>(i), 3, static_cast<uint8_t>(i)});
  marks.push_back({20 + 640, 4, 200});
  marks.push_back({20 + 641, 5, 201});
  const S_Run r = RunPack<C_TrxMarkPacker>(LibraryStream(6, 320, {a, b5, c}), 0, 20, marks);
  EXPECT_EQ(r.result, 1);
  Bytes expected = {0x13, 150, 1, 2};
  expected.insert(expected.end(), a.begin(), a.end());
  expected.push_back(0xF3);  // 15 marks; the sixteenth is written nowhere
  for (int i = 0; i < 15; ++i) expected.insert(expected.end(), {static_cast<uint8_t>(i / 2), 3, static_cast<uint8_t>(i)});
  expected.insert(expected.end(), b5.begin(), b5.end());
  expected.insert(expected.end(), {0x23, 0, 4, 200, 0, 5, 201, 0});  // two marks: a zero byte pads the group
  expected.insert(expected.end(), c.begin(), c.end());
  EXPECT_EQ(r.out, expected);
}

// The input may end only where a new frame would begin. One byte more commits the packer to a
// whole frame, including the two extra bytes of nibble 5.
TEST(TrxMarkPacker, BadStreams) {
  const Bytes frame = {0x10, 1, 2, 3, 4, 5};
  struct S_Case {
    const char* name;
    Bytes input;
    int result;
  } cases[] = {
      {"header only: ends at a frame boundary", LibraryStream(6, 320, {}), 1},
      {"no header", {}, 0},
      {"half a header", {6, 0, 64}, 0},
      {"frame size below 2", LibraryStream(1, 320, {frame}), 0},
      {"no samples per frame", LibraryStream(6, 0, {frame}), 0},
      {"short frame", LibraryStream(6, 320, {Bytes(frame.begin(), frame.end() - 1)}), 0},
      {"a lone byte after a frame", LibraryStream(6, 320, {frame, {0x10}}), 0},
      {"a frame of nibble 5 without its two bytes", LibraryStream(6, 320, {{0x15, 1, 2, 3, 4, 5}}), 0},
  };
  for (const S_Case& c : cases) EXPECT_EQ(RunPack<C_TrxMarkPacker>(c.input, 0, 0, {}).result, c.result) << c.name;
}

// ---- the segment road through temporary frame files ----

// Points the temporary folder at a private one for the test.
class ClpSegmentCoder : public ::testing::Test {
 protected:
  // Skipping names that start with a dot leaves out the "." and ".." entries.
  int FilesLeft() const {
    int n = 0;
    if (DIR* d = opendir(m_dir.path().c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  }
  // Must be declared before m_tmpdir, which is built from its path.
  tn_test::TempDir m_dir;
  tn_test::ScopedEnv m_tmpdir{"TMPDIR", m_dir.path()};
};

TEST_F(ClpSegmentCoder, CodesDecodesAndPacksThroughFilesItRemoves) {
  const std::vector<int16_t> x = codec_test::WhiteNoise(8000, 0.1, 0.3, 4);  // 800 samples: 4 frames + 32
  const Marks marks = {{1000 + 10, 1, 2}, {1000 + 400, 3, 4}};
  std::vector<int16_t> decoded;
  Bytes packed;
  ASSERT_TRUE(ClpCodeSegment(x.data(), static_cast<uint32_t>(x.size()), 2, 1000, marks.data(), 2, &decoded, &packed));
  EXPECT_EQ(FilesLeft(), 0);
  // The same as the in-memory road.
  Bytes frames;
  ASSERT_EQ(ClpEncodeFrames(x.data(), x.size(), 2, &frames), 1);
  // The 32 samples after the fourth frame are never decoded. The segment coder must still return
  // them, as zeros, for the sizes to match.
  std::vector<int16_t> expected(x.size(), 0);
  ASSERT_EQ(ClpDecodeFrames(frames.data(), frames.size(), 2, expected.data(), expected.size(), nullptr), 1);
  EXPECT_EQ(decoded, expected);
  // Ten words for each mode 2 frame, and one word for each of the two marks.
  EXPECT_EQ(packed.size(), 4 * 20u + 2 * 2u);
  // Words are stored low byte first, so byte 1 holds the upper half of H0.
  EXPECT_EQ(packed[1] >> 5, 2);                  // H0 mode bits
  EXPECT_EQ((packed[1] >> 2) & 7, 1);            // one mark in the first frame
  // Frames of 22, 20, 22 and 20 bytes: the mark at 400 is in the third frame's window.
  EXPECT_EQ((packed[22 + 1] >> 2) & 7, 0);
  EXPECT_EQ((packed[42 + 1] >> 2) & 7, 1);
  EXPECT_EQ((packed[64 + 1] >> 2) & 7, 0);
}

TEST_F(ClpSegmentCoder, FailuresLeaveNothingBehind) {
  const std::vector<int16_t> x(384, 100);
  // Filled beforehand, so that finding both empty shows the failed call cleared them.
  std::vector<int16_t> decoded = {1};
  Bytes packed = {1};
  EXPECT_FALSE(ClpCodeSegment(x.data(), 384, 0, 0, nullptr, 0, &decoded, &packed));
  EXPECT_TRUE(decoded.empty());
  EXPECT_TRUE(packed.empty());
  EXPECT_EQ(FilesLeft(), 0);
  // The mode is valid this time; the failure comes from a temporary folder that does not exist.
  // The last argument lets setenv replace the value the fixture has set.
  setenv("TMPDIR", m_dir.file("missing").c_str(), 1);
  EXPECT_FALSE(ClpCodeSegment(x.data(), 384, 1, 0, nullptr, 0, &decoded, &packed));
  setenv("TMPDIR", m_dir.path().c_str(), 1);
  EXPECT_EQ(FilesLeft(), 0);
}

}  // namespace
