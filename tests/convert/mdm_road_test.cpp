// The MDM road through the real libraries: WAV to an MDM resource and its
// chip binary (libTonalis.so loading libSonbay.so beside itself), and an
// MDM resource back to WAV.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/wav_file_format.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/speech_container.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tn_test::ScopedEnv;
using tn_test::Quote;
using tn_test::TempDir;

using PathsProc = int (*)(const char*, const char*, const char*);
using PathsRateProc = int (*)(const char*, const char*, const char*, int);
using TwoPathsProc = int (*)(const char*, const char*);

using convert_test::Inspect;
using convert_test::S_SoundInfo;

// sox's reading of a WAV file as 16-bit signed mono samples.
bool SoxSamples(const std::string& wav, const std::string& raw, std::vector<int16_t>* out) {
  // Returns false with the output vector untouched when sox fails. The raw file is in the
  // machine's own byte order, so its bytes can be copied straight into the samples.
  if (tn_test::Run("sox " + Quote(wav) + " -t raw -e signed -b 16 -c 1 " + Quote(raw) + " 2>/dev/null") != 0)
    return false;
  const Bytes b = tn_test::ReadFileBytes(raw);
  out->resize(b.size() / 2);
  std::memcpy(out->data(), b.data(), out->size() * 2);
  return true;
}

// Signal-to-noise ratio over the length of the reference. Samples missing from the result count as
// 0 and so lower it, but extra ones are ignored, so a caller has to compare the sizes itself. An
// error of 1 on samples of 1000 gives 10 * log10(1000000) = 60 dB.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const double g = i < got.size() ? got[i] : 0.0;
    const double r = ref[i];
    signal += r * r;
    noise += (r - g) * (r - g);
  }
  // Without this case equal signals would divide by zero; 200 stands for a perfect match and
  // passes any threshold used here.
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// Loads the library once for the suite and looks up the three exports again before each test.
// SetUp stops the test when the handle or a pointer is null, so the bodies call the pointers
// without checks of their own.
class ConvertMdmRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_lib = dlopen((tn_test::OutDir() + "/libTonalis.so").c_str(), RTLD_NOW | RTLD_LOCAL); }
  void SetUp() override {
    ASSERT_NE(s_lib, nullptr) << dlerror();
    wavToMdm = reinterpret_cast<PathsProc>(dlsym(s_lib, "ConvertWAVToMDM"));
    wavToMdmWithResample = reinterpret_cast<PathsRateProc>(dlsym(s_lib, "ConvertWAVToMDMWithResample"));
    mdmToWav = reinterpret_cast<TwoPathsProc>(dlsym(s_lib, "ConvertMDMToWAV"));
    ASSERT_TRUE(wavToMdm && wavToMdmWithResample && mdmToWav);
  }

  // Binary: "KMdM", the rate, the resource's frame data, one zero byte; the
  // array header beside it holds the same bytes.
  void ExpectBinaryOf(const std::string& mdm, const std::string& bin, uint32_t rate, const std::string& arrayName) {
    // Builds the expected binary from the resource itself, so the frame data is compared byte for
    // byte without knowing how it was coded. The ASSERT below leaves only this helper; the calling
    // test goes on after it.
    C_WavFileFormat format;
    EXPECT_EQ(format.DetectFileType(mdm.c_str()), 15);
    EXPECT_EQ(Inspect(mdm).rate, rate);
    const Bytes frames = tn_test::ContainerFrameData(tn_test::ReadFileBytes(mdm));
    // With no frame data the comparison would only prove the tag, the rate and the closing zero.
    ASSERT_FALSE(frames.empty());
    // The rate takes two bytes, low one first: 16000 is 0x3E80 and becomes 0x80, 0x3E. A rate
    // above 65535 would lose its upper bits here.
    Bytes expected = {'K', 'M', 'd', 'M', static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8)};
    expected.insert(expected.end(), frames.begin(), frames.end());
    expected.push_back(0);
    const Bytes binary = tn_test::ReadFileBytes(bin);
    EXPECT_EQ(binary, expected);
    // The name has to be the one the writer derives from the binary's file name, plain.bin to
    // g_abyplain_bin, or the small program does not compile and the returned bytes are empty.
    EXPECT_EQ(convert_test::CompiledHeaderBytes(bin + ".h", arrayName, m_dir.path()), binary);
  }

  TempDir m_dir;
  TempDir m_tmp;
  // Follows m_tmp, whose path it reads while the members are being initialized.
  ScopedEnv m_tmpdir{"TMPDIR", m_tmp.path()};
  PathsProc wavToMdm = nullptr;
  PathsRateProc wavToMdmWithResample = nullptr;
  TwoPathsProc mdmToWav = nullptr;
  static void* s_lib;
};
void* ConvertMdmRoad::s_lib = nullptr;

TEST_F(ConvertMdmRoad, WavToMdmBinaryAndHeader) {
  const std::string wav = m_dir.file("in.wav");
  // The one event sits at sample 1600, which is 100 ms at 16 kHz; the count taken from the MDM
  // below shows whether it came through.
  ASSERT_TRUE(convert_test::WriteEventWav(wav, convert_test::SpeechLike(16000, 0.6), 16000, {{2, 1600, 3}}));
  const std::string mdm = m_dir.file("plain.mdm"), bin = m_dir.file("plain.bin");
  ASSERT_EQ(wavToMdm(wav.c_str(), mdm.c_str(), bin.c_str()), 1);
  ExpectBinaryOf(mdm, bin, 16000, "g_abyplain_bin");
  // The WAV's event travels into the resource.
  EXPECT_EQ(Inspect(mdm).events, 1);
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));

  std::vector<std::pair<std::string, std::string>> sources = {{"generated", wav}};
  const std::string spoken = convert_test::EspeakWav(m_dir.file("spoken.wav"));
  // Speech from the tool is an extra source: without espeak-ng the loop runs on the generated
  // signal alone.
  if (!spoken.empty()) sources.emplace_back("espeak-ng", spoken);
  for (const auto& [kind, source] : sources) {
    // For the 16 kHz generated signal these are one rate below and one above its own, so
    // resampling is tried in both directions.
    for (const int rate : {8000, 22050}) {
      SCOPED_TRACE(kind + " at " + std::to_string(rate));
      // Three letters of the kind are enough to keep the files apart, and they leave out the
      // hyphen of "espeak-ng", which cannot stand in a C array name. The first round gives
      // gen_8000 and expects g_abygen_8000_bin.
      const std::string base = kind.substr(0, 3) + "_" + std::to_string(rate);
      const std::string res = m_dir.file(base + ".mdm"), out = m_dir.file(base + ".bin");
      ASSERT_EQ(wavToMdmWithResample(source.c_str(), res.c_str(), out.c_str(), rate), 1);
      ExpectBinaryOf(res, out, static_cast<uint32_t>(rate), "g_aby" + base + "_bin");
      EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
    }
  }
}

// Back to WAV: the samples the resource keeps, at its rate, as sox reads them.
TEST_F(ConvertMdmRoad, MdmToWavGivesTheSourceBack) {
  const std::vector<int16_t> samples = convert_test::SpeechLike(11025, 0.5);
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, samples, 1, 11025));
  // An upper-case extension takes the same road.
  const std::string mdm = m_dir.file("voice.MDM");
  ASSERT_EQ(wavToMdm(wav.c_str(), mdm.c_str(), m_dir.file("voice.bin").c_str()), 1);
  const std::string back = m_dir.file("back.wav");
  ASSERT_EQ(mdmToWav(mdm.c_str(), back.c_str()), 1);
  const S_SoundInfo sound = Inspect(back);
  EXPECT_EQ(sound.rate, 11025u);
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(C_WavFileFormat().DetectFileType(back.c_str()), 2);
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));

  // The checks above need no tool, so they have run by the time a missing sox skips the rest.
  if (!tn_test::HaveTool("sox")) GTEST_SKIP() << "sox missing";
  std::vector<int16_t> decoded;
  ASSERT_TRUE(SoxSamples(back, m_dir.file("back.raw"), &decoded));
  // Has to come before the ratio, which would not notice surplus samples at the end.
  ASSERT_EQ(decoded.size(), samples.size());
  // 12 bits kept (this signal gives some 57 dB).
  EXPECT_GT(SnrDb(samples, decoded), 50.0);
}

// Failures give 0 and write nothing: no resource, a wave file that is only
// named ".mdm", an output over the input, an output that cannot be written.
TEST_F(ConvertMdmRoad, MdmToWavFailures) {
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(8000, 0.3), 1, 8000));
  const std::string mdm = m_dir.file("good.mdm");
  ASSERT_EQ(wavToMdm(wav.c_str(), mdm.c_str(), m_dir.file("good.bin").c_str()), 1);
  // Serves twice: its first half becomes the cut resource, and the whole is compared at the end to
  // show that no call changed the input.
  const Bytes original = tn_test::ReadFileBytes(mdm);
  const std::string named = m_dir.file("named.mdm");
  fs::copy_file(wav, named);
  const std::string cut = m_dir.file("cut.mdm");
  ASSERT_TRUE(tn_test::WriteFileBytes(cut, Bytes(original.begin(), original.begin() + original.size() / 2)));
  // A regular file used as if it were a folder: no path below it can be created, whatever rights
  // the test runs with, while a read-only folder would not stop root.
  const std::string blocker = m_dir.file("blocker");
  ASSERT_TRUE(tn_test::WriteFileBytes(blocker, {0}));
  struct Case {
    const char* why;
    std::string input;
    std::string output;
  } cases[] = {
      {"missing resource", m_dir.file("missing.mdm"), m_dir.file("o.wav")},
      {"wave file named .mdm", named, m_dir.file("o.wav")},
      {"cut resource", cut, m_dir.file("o.wav")},
      {"output over the input", mdm, mdm},
      {"output cannot be written", mdm, blocker + "/o.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mdmToWav(c.input.c_str(), c.output.c_str()), 0) << c.why;
    // When the output is the input, the file has to exist, so that case is judged by its unchanged
    // bytes after the loop.
    if (c.output != c.input) {
      EXPECT_FALSE(tn_test::FileExists(c.output)) << c.why;
    }
  }
  EXPECT_EQ(tn_test::ReadFileBytes(mdm), original);
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// The resource's folder cannot take the MDM, or the binary's the binary:
// the call gives 0 and leaves none of its outputs.
TEST_F(ConvertMdmRoad, WavToMdmFailuresLeaveNothing) {
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(16000, 0.3), 1, 16000));
  const std::string blocker = m_dir.file("blocker");
  ASSERT_TRUE(tn_test::WriteFileBytes(blocker, {0}));
  const std::string out = m_dir.file("out");
  // The first two cases fail at different steps. If the MDM is already in place when the binary
  // cannot be written, it has to be gone again when the call returns.
  struct Case {
    const char* why;
    std::string mdm;
    std::string bin;
  } cases[] = {
      {"resource folder cannot be written", blocker + "/o.mdm", out + ".bin"},
      {"binary folder cannot be written", out + ".mdm", blocker + "/o.bin"},
      {"resource over the input", wav, out + ".bin"},
  };
  const Bytes original = tn_test::ReadFileBytes(wav);
  for (const Case& c : cases) {
    EXPECT_EQ(wavToMdm(wav.c_str(), c.mdm.c_str(), c.bin.c_str()), 0) << c.why;
    // The asked 8000 differs from the file's 16000, so this call has real resampling to do, and
    // its temporary folder must be just as empty afterwards.
    EXPECT_EQ(wavToMdmWithResample(wav.c_str(), c.mdm.c_str(), c.bin.c_str(), 8000), 0) << c.why;
    for (const std::string& p : {c.mdm, c.bin, c.bin + ".h"}) {
      // In the last case the resource path is the source WAV, which must stay; its bytes are
      // compared after the loop.
      if (p != wav) {
        EXPECT_FALSE(tn_test::FileExists(p)) << c.why << ": " << p;
      }
    }
  }
  EXPECT_EQ(tn_test::ReadFileBytes(wav), original);
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

}  // namespace
