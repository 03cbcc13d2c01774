// Building a track event by event, as the format converter does when it
// writes a melody back as MIDI, and reading a large file: both should grow
// linearly with the number of events ("BigO" of the runs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "convert/midi/midi_file.h"

namespace {

void BM_AppendEvents(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const uint8_t note[] = {0x90, 0x3C, 0x40};
  for (auto _ : state) {
    C_MidiTrack track;
    for (int i = 0; i < count; ++i) {
      C_MidiEvent* e = track.NewEvent();
      e->SetRawData(note, 3);
      e->SetDeltaTime(1);
      if (!track.InsertEvent(track.GetEventCount(), e, 0)) track.DeleteEvent(e);
    }
    benchmark::DoNotOptimize(track.GetEventCount());
  }
  state.SetComplexityN(count);
}
BENCHMARK(BM_AppendEvents)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

void BM_LoadTrack(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  for (size_t i = 0; i < count; ++i) file.insert(file.end(), {0x01, 0x90, 0x3C, static_cast<uint8_t>(i & 0x7F)});
  file.insert(file.end(), {0x00, 0xFF, 0x2F, 0x00});
  const size_t body = file.size() - 22;
  for (int i = 0; i < 4; ++i) file[18 + static_cast<size_t>(i)] = static_cast<uint8_t>(body >> (24 - 8 * i));
  for (auto _ : state) {
    C_MidiData midi;
    benchmark::DoNotOptimize(midi.Load(file.data(), file.size()));
  }
  state.SetComplexityN(static_cast<int64_t>(count));
}
BENCHMARK(BM_LoadTrack)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

}  // namespace
