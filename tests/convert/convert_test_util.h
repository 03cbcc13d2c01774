#pragma once
// Fixtures of the conversion tests: speech-like signals, WAV files with
// action events, espeak-ng speech, environment overrides, and compiling an
// array header to read its bytes back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/wav_data.h"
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

// Sets an environment variable for a scope and puts the old value back.
class C_ScopedEnv {
 public:
  C_ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~C_ScopedEnv() {
    if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
    else unsetenv(m_name.c_str());
  }

 private:
  std::string m_name;
  std::optional<std::string> m_old;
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
