#pragma once
// Shared helpers of the tests: a temporary folder per test, a recording
// message sink, environment overrides, running the reference tools, and
// generated signals.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tn_test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Records every message box shown while it lives; restores the default sink after.
class RecordingSink {
 public:
  struct Message {
    std::string caption;
    std::string text;
    unsigned type;
  };
  explicit RecordingSink(int answer = 1);
  ~RecordingSink();
  const std::vector<Message>& messages() const { return m_messages; }
  void clear() { m_messages.clear(); }

 private:
  static int Record(void* user, const char* caption, const char* text, unsigned type);
  std::vector<Message> m_messages;
  int m_answer;
};

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// True when the program is found on PATH.
bool HaveTool(const std::string& name);
// Runs a shell command; returns its exit status and fills its stdout when asked.
int Run(const std::string& command, std::string* out = nullptr);
// Quotes a path for the shell.
std::string Quote(const std::string& text);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The whole file as text; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// Folder holding the built libraries and the host (set by CTest).
std::string OutDir();
// The source tree (set by CTest).
std::string SourceDir();

// Generated signals, 16-bit mono.
std::vector<int16_t> Sine(double freq, double rate, size_t frames, double amplitude = 0.5);
std::vector<int16_t> Noise(size_t frames, double amplitude = 0.3, uint32_t seed = 1);

// Writes a plain 16-bit PCM RIFF WAVE file (interleaved samples).
bool WriteWav16(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate);

}  // namespace tn_test

// Skips the current test when a reference tool is missing (CI installs them).
#define TN_REQUIRE_TOOL(name)                                   \
  do {                                                          \
    if (!tn_test::HaveTool(name)) GTEST_SKIP() << name " missing"; \
  } while (0)
