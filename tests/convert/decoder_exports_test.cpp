// The exports that take compressed audio, through libTonalis.so, on files
// that lame and ffmpeg made.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/wav_file_format.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_support.h"

namespace {

using tn_test::Quote;
using tn_test::TempDir;

using convert_test::Inspect;
using convert_test::S_SoundInfo;

// The library handle is shared by the suite, while the folders and the source WAV are made anew
// for each test. Tests therefore can reuse plain names such as a.wav without meeting another
// test's output.
class ConvertDecoderExports : public ::testing::Test {
 protected:
  // Loaded once and kept, as a host keeps it.
  static void SetUpTestSuite() { s_lib = dlopen((tn_test::OutDir() + "/libTonalis.so").c_str(), RTLD_NOW | RTLD_LOCAL); }
  void SetUp() override {
    // A failed assertion here keeps the test body from running, so Export is not reached with a
    // null handle.
    ASSERT_NE(s_lib, nullptr) << dlerror();
    // One second of a two-tone stereo signal, 44.1 kHz.
    m_source = m_dir.file("tone.wav");
    std::vector<int16_t> stereo;
    const auto left = tn_test::Sine(440, 44100, 44100, 0.4);
    const auto right = tn_test::Sine(660, 44100, 44100, 0.4);
    // WAV frames are interleaved, left before right: 44100 samples a side become 88200 values,
    // which the writer is told to take as 2 channels.
    for (size_t i = 0; i < left.size(); ++i) {
      stereo.push_back(left[i]);
      stereo.push_back(right[i]);
    }
    ASSERT_TRUE(tn_test::WriteWav16(m_source, stereo, 2, 44100));
  }
  // dlsym gives null for a name the library does not export, so each test asserts its pointers
  // before the first call. F must match the export's real signature, as the cast checks nothing.
  template <class F>
  F Export(const char* name) {
    return reinterpret_cast<F>(dlsym(s_lib, name));
  }
  // The helpers that return a path use EXPECT, because a fatal gtest assertion needs a void
  // function. After a failed encoder run the test goes on, and the conversion that follows reports
  // the unusable file as well.
  std::string MakeMp3() {
    const std::string mp3 = m_dir.file("tone.mp3");
    EXPECT_EQ(tn_test::Run("lame --quiet -b 128 " + Quote(m_source) + " " + Quote(mp3)), 0);
    return mp3;
  }
  std::string MakeWma(const char* codec) {
    // The codec is part of the name, so the files of the two WMA versions stand side by side.
    const std::string wma = m_dir.file(std::string("tone_") + codec + ".wma");
    EXPECT_EQ(tn_test::Run("ffmpeg -loglevel error -y -i " + Quote(m_source) + " -c:a " + codec + " -b:a 128k " +
                           Quote(wma)),
              0);
    return wma;
  }

  TempDir m_dir;
  TempDir m_tmp;
  // Declared after m_tmp because its initializer reads that folder's path, and members are set up
  // in the order of declaration.
  tn_test::ScopedEnv m_tmpdir{"TMPDIR", m_tmp.path()};
  std::string m_source;
  static void* s_lib;
};
void* ConvertDecoderExports::s_lib = nullptr;

using DecodeProc = int (*)(const char*, const char*);
using DecodeRateProc = int (*)(const char*, const char*, int);
using RoadProc = int (*)(const char*, const char*, const char*, int);

// Decoded length within a tenth of the second the encoders were given
// (their own delay and padding included).
void ExpectDecoded(const std::string& wav, uint32_t rate) {
  const S_SoundInfo s = Inspect(wav);
  EXPECT_EQ(s.rate, rate) << wav;
  EXPECT_EQ(s.channels, 2) << wav;
  // Frames divided by the rate are seconds, so one bound serves all rates: at 16000 Hz, 14400 to
  // 17600 frames pass.
  EXPECT_NEAR(static_cast<double>(s.frames) / rate, 1.0, 0.1) << wav;
}

TEST_F(ConvertDecoderExports, Mp3ToWavWithAndWithoutResampling) {
  TN_REQUIRE_TOOL("lame");
  const std::string mp3 = MakeMp3();
  auto toWav = Export<DecodeProc>("ConvertMP3ToWAV");
  auto toWavResampled = Export<DecodeRateProc>("ConvertMP3ToWAVWithResample");
  ASSERT_TRUE(toWav && toWavResampled);
  ASSERT_EQ(toWav(mp3.c_str(), m_dir.file("a.wav").c_str()), 1);
  ExpectDecoded(m_dir.file("a.wav"), 44100);
  ASSERT_EQ(toWavResampled(mp3.c_str(), m_dir.file("b.wav").c_str(), 16000), 1);
  ExpectDecoded(m_dir.file("b.wav"), 16000);
  // No MP3: nothing is written.
  EXPECT_EQ(toWavResampled(m_source.c_str(), m_dir.file("c.wav").c_str(), 16000), 0);
  EXPECT_FALSE(tn_test::FileExists(m_dir.file("c.wav")));
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

TEST_F(ConvertDecoderExports, WmaToWavWithAndWithoutResampling) {
  TN_REQUIRE_TOOL("ffmpeg");
  auto toWav = Export<DecodeProc>("ConvertWMAToWAV");
  auto toWavResampled = Export<DecodeRateProc>("ConvertWMAToWAVWithResample");
  ASSERT_TRUE(toWav && toWavResampled);
  // Both codec versions go through the same two exports; the second round writes over a.wav and
  // b.wav of the first.
  for (const char* codec : {"wmav1", "wmav2"}) {
    SCOPED_TRACE(codec);
    const std::string wma = MakeWma(codec);
    ASSERT_EQ(toWav(wma.c_str(), m_dir.file("a.wav").c_str()), 1);
    ExpectDecoded(m_dir.file("a.wav"), 44100);
    ASSERT_EQ(toWavResampled(wma.c_str(), m_dir.file("b.wav").c_str(), 8000), 1);
    ExpectDecoded(m_dir.file("b.wav"), 8000);
  }
  // The input is the PCM source WAV, a valid sound but no WMA, so the export has to refuse it
  // instead of copying it through.
  EXPECT_EQ(toWav(m_source.c_str(), m_dir.file("c.wav").c_str()), 0);
  EXPECT_FALSE(tn_test::FileExists(m_dir.file("c.wav")));
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// Decoded, resampled, then the road of ConvertWAVToAPM or ConvertWAVToMDM.
TEST_F(ConvertDecoderExports, Mp3ToSpeechResourceAndBinary) {
  TN_REQUIRE_TOOL("lame");
  const std::string mp3 = MakeMp3();
  auto toApm = Export<RoadProc>("ConvertMP3ToAPMWithResample");
  auto toMdm = Export<RoadProc>("ConvertMP3ToMDMWithResample");
  ASSERT_TRUE(toApm && toMdm);
  const std::string apm = m_dir.file("tone.apm");
  const std::string bin = m_dir.file("tone.bin");
  ASSERT_EQ(toApm(mp3.c_str(), apm.c_str(), bin.c_str(), 8000), 1);
  EXPECT_EQ(Inspect(apm).rate, 8000u);
  const auto binary = tn_test::ReadFileBytes(bin);
  // The reads below need six bytes: four of tag and two of rate, low byte first, so 8000 (0x1F40)
  // is stored as 0x40, 0x1F. A fatal check keeps them inside the buffer.
  ASSERT_GT(binary.size(), 6u);
  EXPECT_EQ(std::string(binary.begin(), binary.begin() + 4), "KADM");
  EXPECT_EQ(convert_test::U16(binary, 4), 8000);
  EXPECT_TRUE(tn_test::FileExists(bin + ".h"));

  // MDM keeps the mono mix of the decoded stereo at the asked rate.
  const std::string mdm = m_dir.file("tone.mdm");
  const std::string mdmBin = m_dir.file("tone_mdm.bin");
  ASSERT_EQ(toMdm(mp3.c_str(), mdm.c_str(), mdmBin.c_str(), 11025), 1);
  C_WavFileFormat format;
  EXPECT_EQ(format.DetectFileType(mdm.c_str()), 15);
  const S_SoundInfo sound = Inspect(mdm);
  EXPECT_EQ(sound.rate, 11025u);
  EXPECT_EQ(sound.channels, 1);
  // One second at 11025 Hz, give or take 1102.5 frames for the encoder's delay and padding.
  EXPECT_NEAR(sound.frames, 11025.0, 11025 * 0.1);
  const auto mdmBinary = tn_test::ReadFileBytes(mdmBin);
  // Eight bytes at least: the tag, the rate, one byte of frame data and the closing zero that is
  // checked below.
  ASSERT_GT(mdmBinary.size(), 7u);
  EXPECT_EQ(std::string(mdmBinary.begin(), mdmBinary.begin() + 4), "KMdM");
  EXPECT_EQ(convert_test::U16(mdmBinary, 4), 11025);
  EXPECT_EQ(mdmBinary.back(), 0);
  EXPECT_TRUE(tn_test::FileExists(mdmBin + ".h"));
  // A rate of 0 is refused and leaves nothing.
  const std::string none = m_dir.file("none.mdm");
  EXPECT_EQ(toMdm(mp3.c_str(), none.c_str(), m_dir.file("none.bin").c_str(), 0), 0);
  // The array header is checked too, since it is a third output whose path the caller does not
  // pass.
  for (const std::string& p : {none, m_dir.file("none.bin"), m_dir.file("none.bin.h")}) {
    EXPECT_FALSE(tn_test::FileExists(p)) << p;
  }
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

}  // namespace
