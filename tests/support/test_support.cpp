/*
 * Gives the tests their surroundings and their input data. Folders, message sinks and environment
 * changes are tied to object lifetime, so they are undone even when a test returns early. Shell
 * commands go through Run, which HaveTool also uses with a quoted name. Signals are built as
 * 16-bit samples, and WriteWav16 lays them out in memory before one call writes the file. The
 * environment and the message sink belong to the whole process, so their overrides affect all code
 * running meanwhile.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/message_sink.h"

namespace tn_test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tn_test_XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  // mkdtemp replaces the X characters in place, so it needs a writable, terminated copy of the
  // template.
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

RecordingSink::RecordingSink(int answer) : m_answer(answer) { tn::SetMessageSink(&Record, this); }
RecordingSink::~RecordingSink() { tn::SetMessageSink(nullptr, nullptr); }

int RecordingSink::Record(void* user, const char* caption, const char* text, unsigned type) {
  auto* self = static_cast<RecordingSink*>(user);
  self->m_messages.push_back({caption, text, type});
  return self->m_answer;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
  // An unset variable leaves m_old empty, which differs from a variable set to an empty string;
  // the destructor unsets the first and restores the second.
  if (const char* old = std::getenv(name)) m_old = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
  else unsetenv(m_name.c_str());
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A single quote cannot appear inside single quotes, so the text is closed, an escaped quote
    // added and the text reopened: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

bool HaveTool(const std::string& name) {
  return Run("command -v " + Quote(name) + " >/dev/null 2>&1") == 0;
}

int Run(const std::string& command, std::string* out) {
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  // The output is read to its end even when the caller does not want it, so the command cannot
  // block on a full pipe.
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
    if (out) out->append(buf, n);
  }
  int status = pclose(p);
  // A command ended by a signal has no exit status and gives -1, as does a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // A file that cannot be opened yields an empty vector, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string OutDir() {
  const char* d = std::getenv("TN_OUT_DIR");
  return d && *d ? d : TN_TEST_OUT_DIR;
}

std::string SourceDir() {
  const char* d = std::getenv("TN_SOURCE_DIR");
  return d && *d ? d : TN_TEST_SOURCE_DIR;
}

// An amplitude of up to 1 stays within 16 bits; 0.5 peaks near 16384.
std::vector<int16_t> Sine(double freq, double rate, size_t frames, double amplitude) {
  std::vector<int16_t> s(frames);
  for (size_t i = 0; i < frames; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate)));
  return s;
}

std::vector<int16_t> Noise(size_t frames, double amplitude, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  std::vector<int16_t> s(frames);
  for (auto& v : s) v = static_cast<int16_t>(std::lround(dist(gen) * 32767.0));
  return s;
}

static void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
static void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

bool WriteWav16(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate) {
  std::vector<uint8_t> b;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The size leaves out the first eight bytes: 36 is 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header.
  Put32(b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, static_cast<uint32_t>(channels));
  Put32(b, static_cast<uint32_t>(rate));
  Put32(b, static_cast<uint32_t>(rate * channels * 2));
  Put16(b, static_cast<uint32_t>(channels * 2));
  Put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, dataBytes);
  for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
  return WriteFileBytes(path, b);
}

}  // namespace tn_test
