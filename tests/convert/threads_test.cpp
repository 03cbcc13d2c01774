// Every road called from eight threads at once, over several rounds, each
// call with outputs of its own: each output is byte for byte what the same
// call made alone writes. Tonalis loads and releases Sonbay in every call,
// so Sonbay is unloaded and loaded again while other threads are inside it.
// The ThreadSanitizer build runs this test too (scripts/tsan.sh).
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "project/prj_stat_res_info.h"
#include "tests/convert/convert_test_util.h"
#include "tests/convert/melody_test_util.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tn_test::Quote;

constexpr int kThreads = 8;
constexpr int kRounds = 3;

using PathsProc = int (*)(const char*, const char*, const char*);
using PathsRateProc = int (*)(const char*, const char*, const char*, int);
using TwoPathsProc = int (*)(const char*, const char*);
using ModeProc = int (*)(const char*, const char*, const char*, int, int);
using OrnProc = int (*)(const char*, const char*, const char*, int, int, int, int);
using SonbayProc = int (*)(S_HostWindow*, const char*, const char*, I_PrjStatResInfo*);

// What one call left: its result and every output, in the road's order.
struct S_CallResult {
  int result = -1;
  std::vector<Bytes> outputs;
};

// A road: its outputs (names in the call's own folder; the same names in
// every folder, so that the array headers name the same array) and the call.
struct S_Road {
  std::string name;
  std::vector<std::string> outputs;
  std::function<int(const std::string& folder)> call;
};

S_CallResult RunRoad(const S_Road& road, const std::string& folder) {
  fs::create_directories(folder);
  S_CallResult r;
  r.result = road.call(folder);
  for (const std::string& name : road.outputs) r.outputs.push_back(tn_test::ReadFileBytes(folder + "/" + name));
  return r;
}

class ConvertThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_tonalis = dlopen((tn_test::OutDir() + "/libTonalis.so").c_str(), RTLD_NOW | RTLD_LOCAL); }
  static void TearDownTestSuite() {
    if (s_tonalis) dlclose(s_tonalis);
    s_tonalis = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(s_tonalis, nullptr) << dlerror();
    // Short speech with action events, so that every stage of the roads runs.
    m_wav = m_dir.file("speech.wav");
    ASSERT_TRUE(convert_test::WriteEventWav(m_wav, convert_test::SpeechLike(16000, 0.5), 16000,
                                            {{1, 1200, 2}, {3, 5000, 4}}));
  }

  template <class F>
  F Tonalis(const char* name) {
    return reinterpret_cast<F>(dlsym(s_tonalis, name));
  }

  // Runs the road alone once, then kRounds rounds of kThreads threads at
  // once; every call must give what the call made alone gave.
  void ExpectSameFromThreads(const S_Road& road) {
    SCOPED_TRACE(road.name);
    const std::string base = m_dir.file(road.name);
    const S_CallResult alone = RunRoad(road, base + "/alone");
    ASSERT_EQ(alone.result, 1);
    for (const Bytes& b : alone.outputs) ASSERT_FALSE(b.empty());
    for (int round = 0; round < kRounds; ++round) {
      std::vector<S_CallResult> results(kThreads);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        const std::string folder = base + "/" + std::to_string(round) + "_" + std::to_string(t);
        threads.emplace_back([&, folder, t] { results[static_cast<size_t>(t)] = RunRoad(road, folder); });
      }
      for (std::thread& t : threads) t.join();
      for (int t = 0; t < kThreads; ++t) {
        const S_CallResult& r = results[static_cast<size_t>(t)];
        EXPECT_EQ(r.result, alone.result) << "round " << round << ", thread " << t;
        ASSERT_EQ(r.outputs.size(), alone.outputs.size());
        for (size_t o = 0; o < r.outputs.size(); ++o)
          EXPECT_TRUE(r.outputs[o] == alone.outputs[o])
              << road.outputs[o] << " differs in round " << round << ", thread " << t;
      }
    }
    // The calls leave none of their working files behind.
    EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
  }

  // A road of Tonalis that writes a resource, a binary and its header:
  // `call`(resource path, binary path).
  static S_Road ResourceRoad(const std::string& name, const char* ext,
                             std::function<int(const char*, const char*)> call) {
    const std::string resource = std::string("out.") + ext;
    return {name, {resource, "out.bin", "out.bin.h"}, [=](const std::string& f) {
              return call((f + "/" + resource).c_str(), (f + "/out.bin").c_str());
            }};
  }

  static void RunTool(const std::string& command) { ASSERT_EQ(tn_test::Run(command + " 2>/dev/null"), 0) << command; }

  tn_test::TempDir m_dir;
  tn_test::TempDir m_tmp;
  tn_test::ScopedEnv m_tmpdir{"TMPDIR", m_tmp.path()};
  std::string m_wav;
  static inline void* s_tonalis = nullptr;
};

TEST_F(ConvertThreads, SpeechRoadsOfTonalis) {
  auto wavToApm = Tonalis<PathsProc>("ConvertWAVToAPM");
  auto wavToMdm = Tonalis<PathsProc>("ConvertWAVToMDM");
  auto wavToMdmWithResample = Tonalis<PathsRateProc>("ConvertWAVToMDMWithResample");
  // The vocoder roads load a codec library in every call.
  auto wavToOrn = Tonalis<OrnProc>("ConvertWAVToORN");
  auto wavToTrx = Tonalis<ModeProc>("ConvertWAVToTRX");
  auto wavToKlp = Tonalis<ModeProc>("ConvertWAVToKLP");
  ASSERT_TRUE(wavToApm && wavToMdm && wavToMdmWithResample && wavToOrn && wavToTrx && wavToKlp);
  const char* wav = m_wav.c_str();
  ExpectSameFromThreads(ResourceRoad("apm", "apm", [=](const char* r, const char* b) { return wavToApm(wav, r, b); }));
  ExpectSameFromThreads(ResourceRoad("mdm", "mdm", [=](const char* r, const char* b) { return wavToMdm(wav, r, b); }));
  ExpectSameFromThreads(ResourceRoad(
      "mdm8k", "mdm", [=](const char* r, const char* b) { return wavToMdmWithResample(wav, r, b, 8000); }));
  ExpectSameFromThreads(
      ResourceRoad("orn", "orn", [=](const char* r, const char* b) { return wavToOrn(wav, r, b, 8000, 3, 32000, 0); }));
  ExpectSameFromThreads(
      ResourceRoad("trx", "trx", [=](const char* r, const char* b) { return wavToTrx(wav, r, b, 0, 0x101); }));
  ExpectSameFromThreads(
      ResourceRoad("klp", "klp", [=](const char* r, const char* b) { return wavToKlp(wav, r, b, 0, 0x201); }));
}

TEST_F(ConvertThreads, CompressedAudioRoadsOfTonalis) {
  bool any = false;
  if (tn_test::HaveTool("lame")) {
    any = true;
    const std::string mp3 = m_dir.file("speech.mp3");
    RunTool("lame --quiet -b 64 " + Quote(m_wav) + " " + Quote(mp3));
    auto mp3ToApm = Tonalis<PathsRateProc>("ConvertMP3ToAPMWithResample");
    auto mp3ToMdm = Tonalis<PathsRateProc>("ConvertMP3ToMDMWithResample");
    ASSERT_TRUE(mp3ToApm && mp3ToMdm);
    ExpectSameFromThreads(ResourceRoad(
        "mp3apm", "apm", [=](const char* r, const char* b) { return mp3ToApm(mp3.c_str(), r, b, 8000); }));
    ExpectSameFromThreads(ResourceRoad(
        "mp3mdm", "mdm", [=](const char* r, const char* b) { return mp3ToMdm(mp3.c_str(), r, b, 8000); }));
  }
  if (tn_test::HaveTool("ffmpeg")) {
    any = true;
    const std::string wma = m_dir.file("speech.wma");
    RunTool("ffmpeg -loglevel error -y -i " + Quote(m_wav) + " -c:a wmav2 -b:a 64k " + Quote(wma));
    auto wmaToWav = Tonalis<TwoPathsProc>("ConvertWMAToWAV");
    ASSERT_NE(wmaToWav, nullptr);
    ExpectSameFromThreads(
        {"wma", {"out.wav"}, [=](const std::string& f) { return wmaToWav(wma.c_str(), (f + "/out.wav").c_str()); }});
  }
  if (!any) GTEST_SKIP() << "lame and ffmpeg missing";
}

// The melody road loads the melody libraries and Sonbay in every call. Its
// clips' working files lie beside the clips, so each call has the song and
// its clips in its own folder.
TEST_F(ConvertThreads, MelodyAndXmfRoadsOfTonalis) {
  auto wavToXmf = Tonalis<TwoPathsProc>("ConvertWAVToXMF");
  auto midToXmf = Tonalis<TwoPathsProc>("ConvertMIDToXMF");
  ASSERT_TRUE(wavToXmf && midToXmf);
  const std::string wav = m_wav;
  ExpectSameFromThreads(
      {"xmf", {"out.xmf", "out.h"}, [=](const std::string& f) { return wavToXmf(wav.c_str(), (f + "/out.xmf").c_str()); }});

  const std::vector<std::string> inputs = {m_dir.file("song.mid"), melody_test::WriteClip(m_dir, "song", 1),
                                           melody_test::WriteClip(m_dir, "song", 3)};
  ASSERT_TRUE(tn_test::WriteFileBytes(inputs[0], melody_test::SongWithCalls({0, 2})));
  ExpectSameFromThreads({"midi", {"song.xmf", "song.h", "song_1.bin", "song_3.bin"}, [=](const std::string& f) {
                           for (const std::string& in : inputs) fs::copy_file(in, f + "/" + fs::path(in).filename().string());
                           return midToXmf((f + "/song.mid").c_str(), (f + "/song.xmf").c_str());
                         }});
}

// Sonbay alone, loaded as a host loads it: a WAV source converted first to
// the record's format, then to the chip binary; the record gets the events.
TEST_F(ConvertThreads, WaveSourcesThroughSonbay) {
  void* sonbay = dlopen((tn_test::OutDir() + "/libSonbay.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(sonbay, nullptr) << dlerror();
  auto toBinary = reinterpret_cast<SonbayProc>(dlsym(sonbay, "ConvertResourceToBinary"));
  ASSERT_NE(toBinary, nullptr);
  const struct {
    const char* name;
    int format;
  } targets[] = {{"apm", 5}, {"cp1", 22}, {"cp2", 23}, {"cp3", 16}};
  for (const auto& target : targets) {
    const int format = target.format;
    const std::string wav = m_wav;
    ExpectSameFromThreads({target.name, {"out.bin", "events"}, [=](const std::string& f) {
                             C_PrjStatResInfo record("speech", nullptr);
                             record.SetFormatID(format);
                             const int result = toBinary(nullptr, wav.c_str(), (f + "/out.bin").c_str(), &record);
                             std::ostringstream events;
                             for (int i = 0; i < record.Events().GetCount(); ++i)
                               events << record.Events().EventAt(i)->GetType() << ' '
                                      << record.Events().EventAt(i)->GetTimeMs() << ' '
                                      << record.Events().EventAt(i)->GetValue() << '\n';
                             const std::string text = events.str();
                             tn_test::WriteFileBytes(f + "/events", Bytes(text.begin(), text.end()));
                             return result;
                           }});
  }
  dlclose(sonbay);
}

}  // namespace
