// The melody road on a song of about 600k events: eight tracks of notes
// in running status, controllers and pitch bends, a conductor track with a
// few hundred tempo changes, time signatures and markers, and lyrics.
//
//   MelodyToolSmfToImf  the melody-tool library's ConvertSMFToIMF alone;
//   FormatConverterXmfToSmf  the format converter's ConvertToSMF alone;
//   MidToXmf, XmfToMid  the exports of libTonalis.so (the XMF and its array
//   header written, the melody read back).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

using Bytes = std::vector<uint8_t>;
using TwoPaths = int (*)(const char*, const char*);

// Seven tracks of 85714 events give 599998, the "about 600k" of the song. Lyrics are counted among
// them, the conductor's events are not.
constexpr int kNoteTracks = 7;
constexpr int kEventsPerTrack = 85714;
constexpr int kTempoChanges = 358;

// Appends v as a MIDI variable-length quantity: 7-bit groups are collected lowest first, then
// written highest first, with the top bit set on all but the last. 480 (0x1E0) gives groups 0x60,
// 0x03 and bytes 83 60. The do loop makes zero one byte, and five groups hold any 32-bit value.
void Quantity(Bytes* out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  while (n-- > 0) out->push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

void Meta(Bytes* out, uint32_t delta, uint8_t type, const Bytes& data) {
  Quantity(out, delta);
  out->push_back(0xFF);
  out->push_back(type);
  Quantity(out, static_cast<uint32_t>(data.size()));
  out->insert(out->end(), data.begin(), data.end());
}

void Chunk(Bytes* file, const Bytes& body) {
  file->insert(file->end(), {'M', 'T', 'r', 'k'});
  // The chunk length is big-endian and known only once the body is complete, so tracks are built
  // in their own buffer first.
  for (int shift = 24; shift >= 0; shift -= 8) file->push_back(static_cast<uint8_t>(body.size() >> shift));
  file->insert(file->end(), body.begin(), body.end());
}

Bytes Song() {
  // Format 1, eight tracks, 0x01E0 = 480 ticks per quarter note.
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kNoteTracks + 1, 0x01, 0xE0};
  // Only a note pair moves time, by 120 ticks, so this (5142840) is an upper bound on a note
  // track's length. The tempo changes then fall 14365 ticks apart.
  const uint32_t length = kEventsPerTrack / 2 * 120;
  Bytes conductor;
  Meta(&conductor, 0, 0x58, {4, 2, 24, 8});
  Meta(&conductor, 0, 0x59, {0, 0});
  const uint32_t step = length / kTempoChanges;
  for (int i = 0; i < kTempoChanges; ++i) {
    // Scatters tempos over 400000 to 699999 microseconds per quarter note, which fit the event's
    // three bytes; i = 1 gives 407919.
    const uint32_t tempo = 400000 + static_cast<uint32_t>((i * 7919) % 300000);
    Meta(&conductor, i ? step : 0, 0x51,
         {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8), static_cast<uint8_t>(tempo)});
    if (i % 16 == 0) Meta(&conductor, 0, 0x06, {'b', 'a', 'r'});
  }
  Meta(&conductor, 0, 0x2F, {});
  Chunk(&file, conductor);
  for (int t = 0; t < kNoteTracks; ++t) {
    Bytes body;
    const uint8_t channel = static_cast<uint8_t>(t);
    int events = 0;
    uint8_t last = 0;
    // Here "two" means a message of two bytes in all, status included, so b is dropped. The status
    // byte is written only when it differs from the last one (running status).
    auto channelEvent = [&](uint32_t delta, uint8_t status, uint8_t a, uint8_t b, bool two) {
      Quantity(&body, delta);
      if (status != last) body.push_back(status);
      last = status;
      body.push_back(a);
      if (!two) body.push_back(b);
      ++events;
    };
    channelEvent(0, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(t * 8), 0, true);
    // A pass adds one or two events, so the track ends with kEventsPerTrack - 1 or kEventsPerTrack
    // of them.
    for (int i = 0; events < kEventsPerTrack - 1; ++i) {
      const uint8_t key = static_cast<uint8_t>(48 + (i * 5 + t * 3) % 36);
      if (i % 32 == 31) {
        channelEvent(0, static_cast<uint8_t>(0xB0 | channel), 7, static_cast<uint8_t>(64 + i % 64), false);
      } else if (i % 32 == 15) {
        channelEvent(0, static_cast<uint8_t>(0xE0 | channel), 0, static_cast<uint8_t>(64 + i % 8), false);
      } else if (t == 0 && i % 8 == 0) {
        Meta(&body, 0, 0x05, {'l', 'a'});
        // A meta event cancels running status, so the next channel event must write its status
        // again; 0 matches no status byte.
        last = 0;
        ++events;
      } else {
        channelEvent(0, static_cast<uint8_t>(0x90 | channel), key, 96, false);
        // Note-on with velocity 0 ends the note and keeps the status unchanged, so running status
        // holds across the pair.
        channelEvent(120, static_cast<uint8_t>(0x90 | channel), key, 0, false);
      }
    }
    Meta(&body, 0, 0x2F, {});
    Chunk(&file, body);
  }
  return file;
}

struct S_Setup {
  std::string dir, song, imf, xmf, back;
  void* tonalis = nullptr;
  void* pavorel = nullptr;
  void* dorvex = nullptr;
  TwoPaths midToXmf = nullptr, xmfToMid = nullptr, smfToImf = nullptr, toSmf = nullptr;

  static void* Open(const char* name) {
    // RTLD_NOW makes an unresolved function fail here rather than during a timed call.
    void* lib = dlopen((std::string(TN_BENCH_OUT_DIR "/") + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      std::fprintf(stderr, "%s\n", dlerror());
      std::abort();
    }
    return lib;
  }
  // The cast isn't checked: the export must really have the signature of T.
  template <typename T>
  static void Get(void* lib, T* proc, const char* name) {
    *proc = reinterpret_cast<T>(dlsym(lib, name));
    if (!*proc) std::abort();
  }

  S_Setup() {
    dir = bench_util::MakeTempDir("tn_melody_bench_");
    if (dir.empty()) std::abort();
    song = dir + "/song.mid";
    imf = dir + "/song.imf";
    xmf = dir + "/song.xmf";
    back = dir + "/back.mid";
    const Bytes bytes = Song();
    // The temporary stream is closed at the end of this statement, so the song is on disk before
    // midToXmf reads it.
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    tonalis = Open("libTonalis.so");
    pavorel = Open("libPavorel.so");
    dorvex = Open("libDorvex.so");
    Get(tonalis, &midToXmf, "ConvertMIDToXMF");
    Get(tonalis, &xmfToMid, "ConvertXMFToMID");
    Get(pavorel, &smfToImf, "ConvertSMFToIMF");
    Get(dorvex, &toSmf, "ConvertToSMF");
    // Two of the steps read the XMF, so it is made here and they work whichever benchmarks are
    // selected.
    if (midToXmf(song.c_str(), xmf.c_str()) != 1) std::abort();
  }
  ~S_Setup() { bench_util::RemoveFolder(dir); }
};

S_Setup& Setup() {
  static S_Setup s;
  return s;
}

// The values index the three arrays in BM_Melody, so both orders must change together.
enum class E_Step { kMelodyTool, kFormatConverter, kMidToXmf, kXmfToMid };

void BM_Melody(benchmark::State& state, E_Step step) {
  // The first call builds the song and loads the libraries, outside the timed loop.
  S_Setup& s = Setup();
  const TwoPaths procs[] = {s.smfToImf, s.toSmf, s.midToXmf, s.xmfToMid};
  const std::string* from[] = {&s.song, &s.xmf, &s.song, &s.xmf};
  const std::string* to[] = {&s.imf, &s.back, &s.xmf, &s.back};
  const int i = static_cast<int>(step);
  for (auto _ : state) {
    if (procs[i](from[i]->c_str(), to[i]->c_str()) != 1) return state.SkipWithError("the step failed");
  }
}
BENCHMARK_CAPTURE(BM_Melody, MelodyToolSmfToImf, E_Step::kMelodyTool)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Melody, FormatConverterXmfToSmf, E_Step::kFormatConverter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Melody, MidToXmf, E_Step::kMidToXmf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Melody, XmfToMid, E_Step::kXmfToMid)->Unit(benchmark::kMillisecond);

}  // namespace
