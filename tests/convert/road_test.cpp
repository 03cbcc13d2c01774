// The main road through the real libraries: libTonalis.so loaded from the
// build's library folder, loading libSonbay.so beside itself.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/wav_file_format.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_support.h"
#include "tonalis/tonalis.h"

namespace {

namespace fs = std::filesystem;
using convert_test::C_MessageLog;

using PathsProc = int (*)(const char*, const char*, const char*);
using PathsRateProc = int (*)(const char*, const char*, const char*, int);
using PathProc = int (*)(const char*);
using TwoPathsProc = int (*)(const char*, const char*);
using OrnProc = int (*)(const char*, const char*, const char*, int, int, int, int);

// One loaded copy of libTonalis.so and the exports the tests call.
struct S_Tonalis {
  convert_test::C_TonalisLibrary library;
  PathsProc wavToApm = nullptr;
  PathsRateProc wavToApmWithResample = nullptr;
  PathsRateProc wavToMdmWithResample = nullptr;
  PathProc checkSupport = nullptr;
  TwoPathsProc mdmToWav = nullptr;
  OrnProc wavToOrn = nullptr;

  explicit S_Tonalis(const std::string& folder) : library(folder) {
    library.Get(&wavToApm, "ConvertWAVToAPM");
    library.Get(&wavToApmWithResample, "ConvertWAVToAPMWithResample");
    library.Get(&wavToMdmWithResample, "ConvertWAVToMDMWithResample");
    library.Get(&checkSupport, "CheckSupportWavFile");
    library.Get(&mdmToWav, "ConvertMDMToWAV");
    library.Get(&wavToOrn, "ConvertWAVToORN");
  }
  bool Complete() const {
    return library.handle() && wavToApm && wavToApmWithResample && wavToMdmWithResample && checkSupport && mdmToWav &&
           wavToOrn;
  }
};

class ConvertRoad : public convert_test::C_LibraryTest<S_Tonalis> {};

uint32_t RateOf(const std::string& path) { return convert_test::Inspect(path).rate; }

TEST_F(ConvertRoad, WavToApmBinaryAndHeaderAtEachRate) {
  std::vector<std::pair<std::string, std::string>> sources;
  const std::string generated = m_dir.file("generated.wav");
  ASSERT_TRUE(tn_test::WriteWav16(generated, convert_test::SpeechLike(44100, 0.6), 1, 44100));
  sources.emplace_back("generated", generated);
  const std::string spoken = convert_test::EspeakWav(m_dir.file("spoken.wav"));
  if (!spoken.empty()) sources.emplace_back("espeak-ng", spoken);
  else std::cerr << "espeak-ng missing: generated speech only\n";

  for (const auto& [kind, wav] : sources) {
    for (const int rate : {8000, 16000, 22050}) {
      SCOPED_TRACE(kind + " at " + std::to_string(rate));
      const std::string base = kind.substr(0, 3) + "_" + std::to_string(rate);
      const std::string apm = m_dir.file(base + ".apm");
      const std::string bin = m_dir.file(base + ".bin");
      ASSERT_EQ(s_lib->wavToApmWithResample(wav.c_str(), apm.c_str(), bin.c_str(), rate), 1);

      // The resource: an APM at the target rate.
      EXPECT_EQ(s_lib->checkSupport(apm.c_str()), 1);
      EXPECT_EQ(RateOf(apm), static_cast<uint32_t>(rate));
      // The binary: "KADM", the rate, the ADPCM stream.
      const auto binary = tn_test::ReadFileBytes(bin);
      ASSERT_GT(binary.size(), 6u);
      EXPECT_EQ(std::string(binary.begin(), binary.begin() + 4), "KADM");
      EXPECT_EQ(convert_test::U16(binary, 4), rate);
      // The header beside it compiles and holds the same bytes.
      EXPECT_EQ(convert_test::CompiledHeaderBytes(bin + ".h", "g_aby" + base + "_bin", m_dir.path()), binary);
      // Nothing of the call's working files is left behind.
      EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
    }
  }
}

// WAV files as sox and ffmpeg write them, each taken down the main road: the
// APM's 12-bit source samples are the sound resampled and mixed to mono as
// sox does it (a channel taken alone, a wrong 8-bit offset, a wrong length
// or a sample format read wrongly shows here). Formats the reader does not
// take fail without leaving a file.
TEST_F(ConvertRoad, ToolMadeWavsTakeTheRoadAsSoxHearsThem) {
  TN_REQUIRE_TOOL("sox");
  TN_REQUIRE_TOOL("ffmpeg");
  using tn_test::Quote;
  // Two channels that tell each other apart: 440 Hz left, 1000 Hz right.
  const std::string stereo = m_dir.file("stereo.wav");
  ASSERT_EQ(tn_test::Run("sox -n -r 22050 -c 2 -b 16 " + Quote(stereo) + " synth 0.5 sine 440 sine 1000 vol 0.5"), 0);
  struct Case {
    const char* name;
    std::string make;  // %i: the stereo source, %o: the file to make
    bool takes;
  } cases[] = {
      {"u8", "sox %i -b 8 -e unsigned %o", true},
      {"s24 extensible", "sox %i -r 44100 -b 24 %o", true},
      {"s32 with LIST", "ffmpeg -loglevel error -y -i %i -c:a pcm_s32le -metadata title=x %o", true},
      {"six channels", "ffmpeg -loglevel error -y -i %i -ac 6 -ar 48000 -c:a pcm_s16le %o", true},
      {"ima adpcm", "sox %i -e ima-adpcm %o", true},
      {"ms adpcm", "ffmpeg -loglevel error -y -i %i -c:a adpcm_ms %o", true},
      {"float", "sox %i -e floating-point -b 32 %o", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = m_dir.file("made" + std::to_string(&c - cases));
    const std::string wav = base + ".wav", apm = base + ".apm", bin = base + ".bin";
    std::string make = c.make;
    make.replace(make.find("%i"), 2, Quote(stereo));
    make.replace(make.find("%o"), 2, Quote(wav));
    ASSERT_EQ(tn_test::Run(make), 0) << make;
    if (!c.takes) {
      EXPECT_EQ(s_lib->wavToApmWithResample(wav.c_str(), apm.c_str(), bin.c_str(), 16000), 0);
      for (const std::string& p : {apm, bin, bin + ".h"}) EXPECT_FALSE(tn_test::FileExists(p)) << p;
      continue;
    }
    ASSERT_EQ(s_lib->wavToApmWithResample(wav.c_str(), apm.c_str(), bin.c_str(), 16000), 1);
    const std::vector<uint8_t> a = tn_test::ReadFileBytes(apm);
    ASSERT_GE(a.size(), 76u);
    const uint32_t at = convert_test::U32(a, 56), count = convert_test::U32(a, 60);
    ASSERT_LE(uint64_t{at} + 2ull * count, a.size());
    const std::string ref = m_dir.file("ref.raw");
    ASSERT_EQ(tn_test::Run("sox -D " + Quote(wav) + " -t raw -e signed -b 16 -L -c 1 -r 16000 " + Quote(ref)), 0);
    const std::vector<uint8_t> r = tn_test::ReadFileBytes(ref);
    const size_t refCount = r.size() / 2;
    EXPECT_LE(count > refCount ? count - refCount : refCount - count, 2u) << count << " against " << refCount;
    const size_t n = std::min<size_t>(count, refCount);
    ASSERT_GT(n, 1000u);
    double ours = 0, theirs = 0, both = 0, sumOurs = 0, sumTheirs = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = (convert_test::U16(a, at + 2 * i) - 2048.0) * 16;
      const double y = static_cast<int16_t>(convert_test::U16(r, 2 * i));
      ours += x * x;
      theirs += y * y;
      both += x * y;
      sumOurs += x;
      sumTheirs += y;
    }
    EXPECT_GT(both / std::sqrt(ours * theirs), 0.99);
    EXPECT_NEAR(std::sqrt(ours / theirs), 1.0, 0.05);
    EXPECT_NEAR((sumOurs - sumTheirs) / n, 0.0, 32.0);  // two 12-bit steps
    const std::vector<uint8_t> b = tn_test::ReadFileBytes(bin);
    ASSERT_GT(b.size(), 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KADM");
    EXPECT_EQ(convert_test::U16(b, 4), 16000);
  }
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// Without resampling the WAV's events travel into the APM resource, which
// grows by their records.
TEST_F(ConvertRoad, WavToApmKeepsEventsAndAcceptsAnApmSource) {
  const auto samples = convert_test::SpeechLike(8000, 0.8);
  const std::string plain = m_dir.file("plain.wav");
  const std::string marked = m_dir.file("marked.wav");
  ASSERT_TRUE(tn_test::WriteWav16(plain, samples, 1, 8000));
  ASSERT_TRUE(convert_test::WriteEventWav(marked, samples, 8000, {{2, 800, 1}, {4, 4000, 9}}));
  ASSERT_EQ(s_lib->wavToApm(plain.c_str(), m_dir.file("plain.apm").c_str(), m_dir.file("plain.bin").c_str()), 1);
  ASSERT_EQ(s_lib->wavToApm(marked.c_str(), m_dir.file("marked.apm").c_str(), m_dir.file("marked.bin").c_str()), 1);
  EXPECT_GT(fs::file_size(m_dir.file("marked.apm")), fs::file_size(m_dir.file("plain.apm")));

  // An APM as the sound: decoded and encoded again.
  const std::string again = m_dir.file("again.apm");
  ASSERT_EQ(s_lib->wavToApm(m_dir.file("plain.apm").c_str(), again.c_str(), m_dir.file("again.bin").c_str()), 1);
  EXPECT_EQ(RateOf(again), 8000u);
  EXPECT_TRUE(tn_test::FileExists(m_dir.file("again.bin.h")));
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// Each failure returns 0 and leaves no output and no working file.
TEST_F(ConvertRoad, FailuresLeaveNoPartialOutput) {
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(16000, 0.4), 1, 16000));
  const std::string text = m_dir.file("readme.txt");
  ASSERT_TRUE(tn_test::WriteFileBytes(text, {'h', 'e', 'l', 'l', 'o', '\n'}));
  // Compressed audio is for the MP3 exports; a real one where lame is at hand.
  const std::string mp3 = m_dir.file("voice.mp3");
  if (!tn_test::HaveTool("lame") ||
      tn_test::Run("lame --quiet " + tn_test::Quote(wav) + " " + tn_test::Quote(mp3) + " 2>/dev/null") != 0) {
    ASSERT_TRUE(tn_test::WriteFileBytes(mp3, {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64}));
  }
  // A regular file in place of a folder: no one, not even root, writes below it.
  const std::string blocker = m_dir.file("blocker");
  ASSERT_TRUE(tn_test::WriteFileBytes(blocker, {0}));
  const std::string out = m_dir.file("out");
  struct Case {
    const char* why;
    std::string input;
    std::string apm;
    std::string bin;
    int rate;
  } cases[] = {
      {"missing input", m_dir.file("missing.wav"), out + ".apm", out + ".bin", 8000},
      {"input of an unsupported kind", text, out + ".apm", out + ".bin", 8000},
      {"input with an unsupported extension", mp3, out + ".apm", out + ".bin", 8000},
      {"resource folder cannot be written", wav, blocker + "/out.apm", out + ".bin", 8000},
      {"binary folder cannot be written", wav, out + ".apm", blocker + "/out.bin", 8000},
      {"resource over the input", wav, wav, out + ".bin", 8000},
      {"binary over the input", wav, out + ".apm", wav, 8000},
      {"rate 0", wav, out + ".apm", out + ".bin", 0},
      {"negative rate", wav, out + ".apm", out + ".bin", -8000},
  };
  const auto original = tn_test::ReadFileBytes(wav);
  for (const auto& c : cases) {
    EXPECT_EQ(s_lib->wavToApmWithResample(c.input.c_str(), c.apm.c_str(), c.bin.c_str(), c.rate), 0) << c.why;
    // The road without resampling has no rate to refuse.
    if (c.rate > 0) {
      EXPECT_EQ(s_lib->wavToApm(c.input.c_str(), c.apm.c_str(), c.bin.c_str()), 0) << c.why;
    }
    for (const std::string& p : {c.apm, c.bin, c.bin + ".h"}) {
      if (p != wav) {
        EXPECT_FALSE(tn_test::FileExists(p)) << c.why << ": " << p;
      }
    }
    EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path())) << c.why;
  }
  EXPECT_EQ(tn_test::ReadFileBytes(wav), original);
}

// A copy of the library folder without libSonbay.so: the road stops at the
// converter's loading, with its message, and takes its resource back.
TEST_F(ConvertRoad, MissingResourceConverterShowsItsMessage) {
  const std::string libs = convert_test::LibraryFolder(m_dir, "libs", {"libTonalis.so", "libAttrion.so"});
  C_MessageLog log(m_dir);
  S_Tonalis copy(libs);
  ASSERT_TRUE(copy.Complete()) << dlerror();
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(16000, 0.3), 1, 16000));
  const std::string apm = m_dir.file("out.apm");
  const std::string bin = m_dir.file("out.bin");
  EXPECT_EQ(copy.wavToApmWithResample(wav.c_str(), apm.c_str(), bin.c_str(), 8000), 0);
  const std::string messages = log.Text();
  EXPECT_NE(messages.find("Resource converter: Load 'Sonbay.dll' failed !"), std::string::npos) << messages;
  for (const std::string& p : {apm, bin, bin + ".h"}) EXPECT_FALSE(tn_test::FileExists(p)) << p;
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// Programs load libTonalis by its versioned name, through the links an
// installation makes: the library still finds its folder, and libSonbay.so
// in it, by the name it was loaded with.
TEST_F(ConvertRoad, LoadedThroughItsVersionedNameItFindsSonbayBesideItself) {
  const std::string libs = convert_test::LibraryFolder(m_dir, "lib", {"libSonbay.so", "libAttrion.so"});
  const fs::path real = fs::canonical(tn_test::OutDir() + "/libTonalis.so");
  fs::copy_file(real, fs::path(libs) / real.filename());
  fs::create_symlink(real.filename(), fs::path(libs) / "libTonalis.so.1");
  void* handle = dlopen((libs + "/libTonalis.so.1").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto wavToApm = reinterpret_cast<decltype(&::ConvertWAVToAPM)>(dlsym(handle, "ConvertWAVToAPM"));
  ASSERT_NE(wavToApm, nullptr);
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(8000, 0.2), 1, 8000));
  const std::string bin = m_dir.file("in.bin");
  EXPECT_EQ(wavToApm(wav.c_str(), m_dir.file("in.apm").c_str(), bin.c_str()), 1);
  EXPECT_TRUE(tn_test::FileExists(bin + ".h"));
  dlclose(handle);
}

TEST_F(ConvertRoad, CheckSupportWavFile) {
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(8000, 0.2), 1, 8000));
  const std::string apm = m_dir.file("in.apm");
  ASSERT_EQ(s_lib->wavToApm(wav.c_str(), apm.c_str(), m_dir.file("in.bin").c_str()), 1);
  const std::string text = m_dir.file("notes.txt");
  ASSERT_TRUE(tn_test::WriteFileBytes(text, {'R', 'I', 'F', 'F', 'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'}));
  const std::string empty = m_dir.file("empty.wav");
  ASSERT_TRUE(tn_test::WriteFileBytes(empty, {}));
  struct Case {
    std::string path;
    int result;
  } cases[] = {{wav, 1}, {apm, 1}, {text, 0}, {empty, 0}, {m_dir.file("missing.wav"), 0}, {m_dir.path(), 0}};
  for (const auto& c : cases) EXPECT_EQ(s_lib->checkSupport(c.path.c_str()), c.result) << c.path;
}

// The extension decides the road, whatever the letters' case: a wave file
// named ".mdm" or ".rbf" is no MDM or RBF resource and gives 0 without a
// message. Any other extension gives 0 without a message and without
// opening the file.
TEST_F(ConvertRoad, MdmToWavRoutesByExtension) {
  const auto samples = convert_test::SpeechLike(8000, 0.2);
  C_MessageLog log(m_dir);
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {{"x.mdm", nullptr}, {"X.MDM", nullptr}, {"x.Rbf", nullptr},
               {"x.wav", nullptr},          {"x.apm", nullptr},          {"x", nullptr}};
  for (const auto& c : cases) {
    log.Clear();
    const std::string input = m_dir.file(c.name);
    ASSERT_TRUE(tn_test::WriteWav16(input, samples, 1, 8000));
    const std::string wav = m_dir.file("out.wav");
    EXPECT_EQ(s_lib->mdmToWav(input.c_str(), wav.c_str()), 0) << c.name;
    EXPECT_FALSE(tn_test::FileExists(wav)) << c.name;
    const std::string messages = log.Text();
    if (c.message) {
      EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
    } else {
      EXPECT_EQ(messages, "") << c.name;
    }
    fs::remove(input);
  }
}

// ORN through the codec library beside the library: a rate of 0, or the
// source's own, keeps the source's rate; any other resamples first. The
// chain writes the resource, the binary and its header, and nothing else.
TEST_F(ConvertRoad, WavToOrnAtAnyRate) {
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(16000, 0.3), 1, 16000));
  C_MessageLog log(m_dir);
  for (const auto& [rate, saved] : {std::pair{0, 16000u}, {16000, 16000u}, {8000, 8000u}}) {
    log.Clear();
    const std::string orn = m_dir.file("out.orn");
    const std::string bin = m_dir.file("out.bin");
    EXPECT_EQ(s_lib->wavToOrn(wav.c_str(), orn.c_str(), bin.c_str(), rate, 3, 16000, 1), 1) << rate;
    EXPECT_EQ(log.Text(), "") << rate;
    EXPECT_EQ(RateOf(orn), saved) << rate;
    const std::vector<uint8_t> binary = tn_test::ReadFileBytes(bin);
    ASSERT_GE(binary.size(), 8u) << rate;
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 4), "KORN") << rate;
    EXPECT_EQ(convert_test::U16(binary, 4), saved) << rate;
    EXPECT_TRUE(tn_test::FileExists(bin + ".h")) << rate;
    for (const std::string& p : {orn, bin, bin + ".h"}) fs::remove(p);
  }
  // A missing sound stops before any of that.
  log.Clear();
  EXPECT_EQ(s_lib->wavToOrn(m_dir.file("missing.wav").c_str(), m_dir.file("o.orn").c_str(),
                            m_dir.file("o.bin").c_str(), 0, 3, 16000, 1),
            0);
  EXPECT_EQ(log.Text(), "");
  // So does a negative rate, which is no rate to resample to.
  EXPECT_EQ(s_lib->wavToOrn(wav.c_str(), m_dir.file("o.orn").c_str(), m_dir.file("o.bin").c_str(), -16000, 3, 16000, 1),
            0);
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// The host's command for the main road, as the README's example runs it.
TEST_F(ConvertRoad, HostCommandRunsTheMainRoad) {
  const std::string host = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(22050, 0.3), 1, 22050));
  const std::string apm = m_dir.file("out.apm");
  const std::string bin = m_dir.file("out.bin");
  std::string out;
  EXPECT_EQ(tn_test::Run(host + " wav-to-apm-with-resample " + tn_test::Quote(wav) + " " + tn_test::Quote(apm) + " " +
                             tn_test::Quote(bin) + " 8000",
                         &out),
            0);
  EXPECT_NE(out.find("wrote " + bin), std::string::npos) << out;
  EXPECT_EQ(tn_test::ReadFileBytes(bin).size() > 6, true);
  EXPECT_TRUE(tn_test::FileExists(bin + ".h"));

  // A failed conversion: exit status 2 and nothing written.
  const std::string missing = m_dir.file("missing.wav");
  EXPECT_EQ(tn_test::Run(host + " wav-to-apm-with-resample " + tn_test::Quote(missing) + " " +
                         tn_test::Quote(m_dir.file("x.apm")) + " " + tn_test::Quote(m_dir.file("x.bin")) +
                         " 8000 >/dev/null 2>&1"),
            2);
  EXPECT_FALSE(tn_test::FileExists(m_dir.file("x.apm")));

  out.clear();
  EXPECT_EQ(tn_test::Run(host + " wav-to-apm-with-resample --help", &out), 0);
  EXPECT_NE(out.find("usage: tonalis wav-to-apm-with-resample IN.wav OUT.apm OUT.bin RATE"), std::string::npos)
      << out;
  out.clear();
  EXPECT_EQ(tn_test::Run(host + " --help", &out), 0);
  for (const char* command : {"wav-to-apm ", "wav-to-apm-with-resample", "check-support-wav-file", "wav-resample",
                              "mdm-to-wav", "wav-to-orn", "mp3-to-apm-with-resample", "get-xmf-resource-type"}) {
    EXPECT_NE(out.find(command), std::string::npos) << command;
  }
}

}  // namespace
