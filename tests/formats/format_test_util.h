#pragma once
// Helpers shared by the speech-format tests (the early files, the MPM and
// EAM families and the vocoder formats): generated sounds with events and
// silences, reading them back, opening files through the registry,
// little-endian expectations, patches that damage a good file, and saving
// under a file size limit. Built into both builds, as the tests are.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/wav_data.h"
#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "tests/support/test_support.h"

namespace format_test {

using Bytes = std::vector<uint8_t>;
using Segments = std::vector<std::pair<uint32_t, uint32_t>>;

struct S_Event {
  uint32_t position;
  int type;
  int value;
};

inline bool operator==(const S_Event& a, const S_Event& b) {
  return a.position == b.position && a.type == b.type && a.value == b.value;
}

// ---- sounds ----

// Tone, a silent gap, a modulated tone: 16-bit signed at 8000 Hz. With
// fades the tones fade in and out over 10 ms, as speech does around its
// pauses.
inline std::vector<int16_t> SpeechLike(size_t frames, bool fades = true) {
  std::vector<int16_t> s(frames, 0);
  const size_t a = frames * 3 / 8, b = frames * 5 / 8;
  auto fade = [fades](size_t from, size_t to, size_t i) {
    return fades ? std::min(1.0, std::min(i - from, to - 1 - i) / 80.0) : 1.0;
  };
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    double v = 0;
    if (i < a) {
      v = (0.3 * std::sin(2 * M_PI * 440 * t) + 0.15 * std::sin(2 * M_PI * 1250 * t)) * fade(0, a, i);
    } else if (i >= b) {
      v = 0.45 * std::sin(2 * M_PI * 700 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) * fade(b, frames, i);
    }
    s[i] = static_cast<int16_t>(std::lround(v * 32767));
  }
  return s;
}

// Two channels, sample by sample.
inline std::vector<int16_t> Interleave(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
    out.push_back(left[i]);
    out.push_back(right[i]);
  }
  return out;
}

// Each sample at minus half its value: a right channel unlike the left.
inline std::vector<int16_t> MinusHalf(const std::vector<int16_t>& s) {
  std::vector<int16_t> out;
  for (int16_t v : s) out.push_back(static_cast<int16_t>(-v / 2));
  return out;
}

// Every other word, from the first and from the second.
inline std::pair<std::vector<uint16_t>, std::vector<uint16_t>> Deinterleave(const std::vector<uint16_t>& w) {
  std::pair<std::vector<uint16_t>, std::vector<uint16_t>> out;
  for (size_t i = 0; i + 1 < w.size(); i += 2) {
    out.first.push_back(w[i]);
    out.second.push_back(w[i + 1]);
  }
  return out;
}

// 16-bit signed samples, interleaved.
inline C_WavData* MakeSound(const std::vector<int16_t>& interleaved, uint16_t channels, uint32_t rate = 8000) {
  auto* d = new C_WavData;
  const uint32_t bytes = static_cast<uint32_t>(interleaved.size() * 2);
  d->SetData(interleaved.data(), bytes);
  d->SetFormat(rate, bytes, channels, 16, 16, 1);
  return d;
}

inline void AddEvents(C_WavData* d, const std::vector<S_Event>& events) {
  d->GetActionEventMgr()->SetSampleRate(d->GetWavInfo()->GetSampleRate());
  for (const S_Event& e : events) d->GetActionEventMgr()->AddEventAtSample(e.type, e.position, nullptr, e.value);
}

inline void SetSilences(C_WavData* d, const Segments& segments) {
  C_SilenceList list;
  for (auto [a, b] : segments) list.Add(new C_SilenceSegment(a, b));
  d->SetSilenceList(&list);
}

// ---- reading a sound back ----

inline std::vector<uint16_t> Words(I_WavData* d) {
  std::vector<uint16_t> w(d->GetDataLength() / 2);
  if (!w.empty()) std::memcpy(w.data(), d->GetData(), w.size() * 2);
  return w;
}

inline std::vector<S_Event> EventsOf(I_WavData* d) {
  std::vector<S_Event> out;
  I_ActionEventList* list = d->GetActionEventMgr()->GetEventList();
  for (int i = 0; i < list->GetCount(); ++i) {
    I_ActionEvent* e = list->GetAt(i);
    out.push_back({e->GetSamplePos(), e->GetType(), e->GetValue()});
  }
  return out;
}

inline Segments SilencesOf(I_WavData* d) {
  Segments out;
  I_SilenceList* list = d->GetSilenceList();
  for (int i = 0; i < list->GetCount(); ++i) out.emplace_back(list->GetAt(i)->GetStart(), list->GetAt(i)->GetEnd());
  return out;
}

// Signal to noise of `got` against `ref` in dB, each word taken as
// centre(word); a missing word counts as silence, no noise as 200 dB.
template <class F>
double SnrDbCentred(const std::vector<uint16_t>& ref, const std::vector<uint16_t>& got, F centre) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const double r = centre(ref[i]);
    const double g = i < got.size() ? centre(got[i]) : 0.0;
    signal += r * r;
    noise += (r - g) * (r - g);
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// ---- files ----

struct S_FileDeleter {
  void operator()(C_WavFile* f) const {
    if (f) f->Release();
  }
};
using FilePtr = std::unique_ptr<C_WavFile, S_FileDeleter>;

// A class of the type, from the registry's creator.
inline C_WavFile* NewClass(E_ResType type) {
  const S_WavFileFormatRow* row = FindWavFileFormatRow(type);
  return row ? row->create() : nullptr;
}

// Through the registry.
inline FilePtr Open(const std::string& path, int loadArgument = 0) {
  C_WavFileFormat format;
  return FilePtr(format.OpenFile(path.c_str(), 1, loadArgument));
}

inline E_ResType Detect(const std::string& path) {
  C_WavFileFormat format;
  return format.DetectFileType(path.c_str());
}

// The frame data a speech container's "MFRM" header names.
inline Bytes FrameData(const Bytes& file) {
  if (file.size() < 76) return {};
  const uint32_t offset = GetU32(file.data() + 62 + 6), length = GetU32(file.data() + 62 + 10);
  if (offset > file.size() || length > file.size() - offset) return {};
  return Bytes(file.begin() + offset, file.begin() + offset + length);
}

inline size_t CountFiles(const std::string& dir) {
  size_t n = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++n;
  }
  return n;
}

// Each test's table of types has a type and an extension per row.
template <class T>
std::string NameOf(const T& t) {
  return std::to_string(t.type) + t.ext;
}

template <class T, size_t N>
const T& FindType(const T (&types)[N], E_ResType type) {
  for (const T& t : types) {
    if (t.type == type) return t;
  }
  return types[0];
}

// Saves a sound as the type into the folder; the file's bytes, empty when
// the save fails.
template <class T>
Bytes SaveBytes(C_WavData* sound, const T& t, const tn_test::TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name + t.ext);
  if (sound->SaveAs(t.type, path.c_str()) != 1) return {};
  return tn_test::ReadFileBytes(path);
}

// Two sox files in the folder ("sox<n>.wav"), 8-bit mono at 11025 Hz and
// 24-bit stereo at 16000 Hz, appended to the inputs.
inline void AddSoxInputs(const tn_test::TempDir& dir, std::vector<std::string>* inputs) {
  for (const char* options : {"-b 8 -c 1 -r 11025", "-b 24 -c 2 -r 16000"}) {
    const std::string out = dir.file(std::string("sox") + std::to_string(inputs->size()) + ".wav");
    ASSERT_EQ(tn_test::Run("sox -n " + std::string(options) + " " + tn_test::Quote(out) +
                           " synth 0.25 sine 300 gain -6 2>/dev/null"),
              0);
    inputs->push_back(out);
  }
}

// Saves the sound as each type to the target while files may grow to
// `limit` bytes, so that writes fail part-way with EFBIG; each type's
// result.
template <class T, size_t N>
std::vector<std::pair<int, int>> SaveEachUnderSizeLimit(C_WavData* sound, const T (&types)[N],
                                                        const std::string& target, rlim_t limit) {
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved = {};
  getrlimit(RLIMIT_FSIZE, &saved);
  std::vector<std::pair<int, int>> results;
  for (const T& t : types) {
    rlimit small = saved;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = sound->SaveAs(t.type, target.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    results.emplace_back(t.type, result);
  }
  sigaction(SIGXFSZ, &previous, nullptr);
  return results;
}

// Saves into a folder that does not exist fail for every type and create
// nothing.
template <class T, size_t N>
void ExpectSavesIntoAMissingFolderFail(C_WavData* sound, const T (&types)[N], const tn_test::TempDir& dir) {
  for (const T& t : types) {
    SCOPED_TRACE(NameOf(t));
    EXPECT_EQ(sound->SaveAs(t.type, dir.file(std::string("missing/x") + t.ext).c_str()), 0);
    EXPECT_EQ(CountFiles(dir.path()), 0u);
  }
}

// Saves that fail once they have started, for every type: writes that the
// file size limit stops part-way leave the file already at the target as
// it was, and no working file beside it; a rate the 16-bit header field
// cannot hold is refused before writing. The folder holds nothing else.
template <class T, size_t N>
void ExpectFailedSavesKeepTheTarget(C_WavData* sound, const T (&types)[N], const tn_test::TempDir& dir) {
  // Writes that fail part-way: the file size limit stops them with EFBIG.
  const std::string target = dir.file("target");
  ASSERT_TRUE(tn_test::WriteFileBytes(target, {'o', 'l', 'd'}));
  for (auto [type, result] : SaveEachUnderSizeLimit(sound, types, target, 3000)) {
    EXPECT_EQ(result, 0) << type;
  }
  EXPECT_EQ(tn_test::ReadFileBytes(target), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(CountFiles(dir.path()), 1u);

  // A rate the 16-bit header field cannot hold is refused before writing.
  C_WavData* fast = MakeSound(tn_test::Sine(400, 96000, 300), 1, 96000);
  for (const T& t : types) EXPECT_EQ(fast->SaveAs(t.type, dir.file("fast").c_str()), 0) << t.type;
  EXPECT_FALSE(tn_test::FileExists(dir.file("fast")));
  fast->Release();
}

// ---- little-endian expectations ----

struct S_Le {
  Bytes b;
  S_Le& tag(const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
    return *this;
  }
  S_Le& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  S_Le& u16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  S_Le& u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    return u16(static_cast<uint16_t>(v >> 16));
  }
  S_Le& zeros(size_t n) {
    for (size_t i = 0; i < n; ++i) b.push_back(0);
    return *this;
  }
};

// Up to n bytes from at; empty past the end.
inline Bytes Slice(const Bytes& b, size_t at, size_t n) {
  if (at > b.size()) return {};
  return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(b.size(), at + n)));
}

// ---- damaged files ----

// One way to damage a good file; headerLevel: detection refuses it too.
struct S_Patch {
  const char* name;
  std::function<void(Bytes&)> apply;
  bool headerLevel;
};

inline std::function<void(Bytes&)> Truncate(size_t keep) {
  return [keep](Bytes& b) { b.resize(std::min(b.size(), keep)); };
}
inline std::function<void(Bytes&)> Cut(size_t less) {
  return [less](Bytes& b) { b.resize(b.size() - less); };
}
inline std::function<void(Bytes&)> Put16(size_t at, uint16_t v) {
  return [at, v](Bytes& b) { PutU16(b.data() + at, v); };
}
inline std::function<void(Bytes&)> Put32(size_t at, uint32_t v) {
  return [at, v](Bytes& b) { PutU32(b.data() + at, v); };
}
// A 32-bit value at `add` bytes past the offset the header field holds.
inline std::function<void(Bytes&)> PutRelative32(uint32_t headerField, uint32_t add, uint32_t v) {
  return [=](Bytes& b) { PutU32(b.data() + GetU32(b.data() + headerField) + add, v); };
}

// Each patch applied to the good file of a type and written to
// "bad<type><ext>" in the folder, for check(type, patch, path) to try.
template <class T, class F>
void ForEachPatch(const tn_test::TempDir& dir, const T& t, const Bytes& original, const std::vector<S_Patch>& patches,
                  F check) {
  for (const S_Patch& p : patches) {
    SCOPED_TRACE(NameOf(t) + ": " + p.name);
    Bytes b = original;
    p.apply(b);
    const std::string path = dir.file("bad" + std::to_string(t.type) + t.ext);
    ASSERT_TRUE(tn_test::WriteFileBytes(path, b));
    check(t, p, path);
  }
}

// The same for each type, whose good file holds a speech-like sound with
// two events and a silence.
template <class T, size_t N, class F>
void ForEachDamagedFile(const tn_test::TempDir& dir, const T (&types)[N], const std::vector<S_Patch>& patches,
                        F check) {
  for (const T& t : types) {
    C_WavData* sound = MakeSound(SpeechLike(3000), 1);
    AddEvents(sound, {{100, 1, 1}, {2000, 2, 2}});
    SetSilences(sound, {{1200, 1799}});
    const Bytes original = SaveBytes(sound, t, dir, "good" + std::to_string(t.type));
    sound->Release();
    ASSERT_FALSE(original.empty());
    ASSERT_NO_FATAL_FAILURE(ForEachPatch(dir, t, original, patches, check));
  }
}

}  // namespace format_test
