#pragma once
// Fixtures of the conversion tests: speech-like signals, WAV files with
// action events, espeak-ng speech, what a written sound holds, libTonalis.so
// loaded as a host loads it (from the build's folder or a copy of it), the
// libraries' message log, and compiling an array header to read its bytes
// back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "formats/wav_file_format.h"
#include "tests/support/test_support.h"

namespace convert_test {

// Voiced stretches (a 120 Hz pulse train through two formant-like
// resonances), a noise burst and silence gaps: enough of speech's shape to
// exercise the encoder and the silence handling.
inline std::vector<int16_t> SpeechLike(int rate, double seconds) {
  const size_t n = static_cast<size_t>(rate * seconds);
  std::vector<int16_t> out(n, 0);
  const std::vector<int16_t> noise = tn_test::Noise(n, 0.2, 7);
  const double pi = 3.14159265358979323846;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double phase = std::fmod(t / seconds, 1.0);
    double v = 0;
    if (phase < 0.35 || (phase > 0.5 && phase < 0.8)) {
      const double f0 = 120 + 30 * std::sin(2 * pi * 3 * t);
      for (int h = 1; h <= 20; ++h) {
        const double f = f0 * h;
        if (f > rate / 2.0) break;
        const double gain = std::exp(-std::pow((f - 700) / 250, 2)) + 0.6 * std::exp(-std::pow((f - 1200) / 300, 2));
        v += 0.35 * gain * std::sin(2 * pi * f * t);
      }
      v *= std::sin(pi * std::fmod(phase, 0.5) / 0.35 * 0.5 + 0.1);
    } else if (phase > 0.85 && phase < 0.95) {
      v = noise[i] / 32768.0;
    }
    out[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 20000));
  }
  return out;
}

struct S_Event {
  int type;
  uint32_t sample;
  int value;
};

// A 16-bit mono WAV whose events travel as cue points with "(type,value)" labels.
inline bool WriteEventWav(const std::string& path, const std::vector<int16_t>& samples, int rate,
                          const std::vector<S_Event>& events) {
  C_WavData* data = new C_WavData;
  data->SetFormat(static_cast<uint32_t>(rate), 0, 1, 16, 16, 1);
  data->SetData(samples.data(), static_cast<uint32_t>(samples.size() * 2));
  data->GetActionEventMgr()->SetSampleRate(static_cast<uint32_t>(rate));
  for (const S_Event& e : events) data->GetActionEventMgr()->AddEventAtSample(e.type, e.sample, nullptr, e.value);
  const int saved = data->SaveAs(2, path.c_str());
  data->Release();
  return saved == 1;
}

// espeak-ng's voice (22050 Hz, 16-bit mono); empty when the tool is missing.
inline std::string EspeakWav(const std::string& path, const char* text = "Seven chips speak clearly.") {
  if (!tn_test::HaveTool("espeak-ng")) return {};
  if (tn_test::Run("espeak-ng -v en -s 170 -w " + tn_test::Quote(path) + " " + tn_test::Quote(text) +
                   " >/dev/null 2>&1") != 0)
    return {};
  return path;
}

inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

// What a sound file holds, as this process opens it (its stored samples);
// all zero when it does not open.
struct S_SoundInfo {
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint32_t frames = 0;
  int events = 0;
};

inline S_SoundInfo Inspect(const std::string& path) {
  S_SoundInfo s;
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(path.c_str(), 1, 1);
  if (!file) return s;
  I_WavData* data = file->GetWavData();
  s.rate = data->GetWavInfo()->GetSampleRate();
  s.channels = data->GetWavInfo()->GetChannels();
  const uint32_t frameBytes = s.channels * ((data->GetWavInfo()->GetContainerBits() + 7) / 8);
  s.frames = frameBytes ? data->GetDataLength() / frameBytes : 0;
  s.events = data->GetActionEventMgr()->GetEventList()->GetCount();
  file->Release();
  return s;
}

// libTonalis.so of a folder, opened as a host opens it (RTLD_LOCAL) and
// closed with this object; the handle is null when it does not load.
class C_TonalisLibrary {
 public:
  explicit C_TonalisLibrary(const std::string& folder)
      : m_handle(dlopen((folder + "/libTonalis.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~C_TonalisLibrary() {
    if (m_handle) dlclose(m_handle);
  }
  C_TonalisLibrary(const C_TonalisLibrary&) = delete;
  C_TonalisLibrary& operator=(const C_TonalisLibrary&) = delete;

  void* handle() const { return m_handle; }
  // Sets the export of the name; leaves it null when the library did not load.
  template <class F>
  void Get(F* proc, const char* name) const {
    if (m_handle) *proc = reinterpret_cast<F>(dlsym(m_handle, name));
  }

 private:
  void* m_handle;
};

// A suite that loads its set of exports (T_Library, built from a folder,
// with Complete()) once from the build's library folder. Each test has a
// folder of its own, one for copies of the library folder, and one for the
// libraries' working files (TMPDIR, set after the others are made), which
// must be empty again after every call.
template <class T_Library>
class C_LibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_lib = new T_Library(tn_test::OutDir()); }
  static void TearDownTestSuite() {
    delete s_lib;
    s_lib = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_lib->Complete()) << dlerror(); }

  tn_test::TempDir m_dir;
  tn_test::TempDir m_libs;
  tn_test::TempDir m_tmp;
  tn_test::ScopedEnv m_tmpdir{"TMPDIR", m_tmp.path()};
  static inline T_Library* s_lib = nullptr;
};

// A folder `name` in `libs` with the named files of the build's library
// folder (paths below it), each under its own file name.
inline std::string LibraryFolder(const tn_test::TempDir& libs, const std::string& name,
                                 const std::vector<std::string>& files) {
  const std::string folder = libs.file(name);
  std::filesystem::create_directory(folder);
  for (const std::string& f : files) {
    std::filesystem::copy_file(tn_test::OutDir() + "/" + f,
                               folder + "/" + std::filesystem::path(f).filename().string());
  }
  return folder;
}

// The messages the libraries show go to stderr and, with
// TONALIS_MESSAGE_LOG set, to that file: the libraries have their own sink.
class C_MessageLog {
 public:
  explicit C_MessageLog(const tn_test::TempDir& dir)
      : m_path(dir.file("messages.log")), m_env("TONALIS_MESSAGE_LOG", m_path) {}
  std::string Text() const { return tn_test::ReadFileText(m_path); }
  void Clear() const { std::filesystem::remove(m_path); }

 private:
  std::string m_path;
  tn_test::ScopedEnv m_env;
};

inline bool IsEmptyFolder(const std::string& path) {
  return std::filesystem::is_directory(path) && std::filesystem::is_empty(path);
}

inline std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
  return names;
}

// Compiles a program around the header with g++ and returns the bytes of
// the array as the program sees them; empty with a test failure otherwise.
inline std::vector<uint8_t> CompiledHeaderBytes(const std::string& header, const std::string& arrayName,
                                                const std::string& workDir) {
  const std::string source = workDir + "/read_header.cpp";
  const std::string program = workDir + "/read_header";
  const std::string text = "#include <cstdio>\n#include \"" + header +
                           "\"\nint main() { return std::fwrite(" + arrayName + ", 1, sizeof " + arrayName +
                           ", stdout) == sizeof " + arrayName + " ? 0 : 1; }\n";
  EXPECT_TRUE(tn_test::WriteFileBytes(source, std::vector<uint8_t>(text.begin(), text.end())));
  std::string log;
  if (tn_test::Run("g++ -std=c++17 -Wall -Werror -o " + tn_test::Quote(program) + " " + tn_test::Quote(source) +
                       " 2>&1",
                   &log) != 0) {
    ADD_FAILURE() << "the header does not compile:\n" << log;
    return {};
  }
  const std::string out = workDir + "/header_bytes";
  if (tn_test::Run(tn_test::Quote(program) + " > " + tn_test::Quote(out)) != 0) {
    ADD_FAILURE() << "the header program failed";
    return {};
  }
  std::vector<uint8_t> bytes = tn_test::ReadFileBytes(out);
  std::filesystem::remove(source);
  std::filesystem::remove(program);
  std::filesystem::remove(out);
  return bytes;
}

}  // namespace convert_test
