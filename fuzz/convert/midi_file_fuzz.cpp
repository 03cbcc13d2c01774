// Reads arbitrary bytes as a Standard MIDI File, from memory and through an
// open file. Whatever loads must write and read back as the same events,
// and must survive the merge into one track and the silence strip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/midi/midi_file.h"

namespace {

std::string Dump(const C_MidiData& midi) {
  std::string out;
  for (int t = 0; t < midi.GetTrackCount(); ++t) {
    const C_MidiTrack* track = midi.GetTrack(t);
    out += '|';
    for (int i = 0; i < track->GetEventCount(); ++i) {
      const C_MidiEvent* e = track->GetEvent(i);
      out += std::to_string(e->GetDeltaTime()) + ':';
      out.append(reinterpret_cast<const char*>(e->GetData()), static_cast<size_t>(e->GetLength()));
    }
  }
  return out;
}

// The file as Save writes it, in memory.
bool Write(C_MidiFile& midi, std::string* bytes) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  if (!f) return false;
  const bool ok = midi.WriteHeader(f) && midi.WriteTracks(f);
  fclose(f);
  bytes->assign(buffer ? buffer : "", size);
  free(buffer);
  return ok;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The model prints its reasons to standard output.
  if (!freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  C_MidiFile midi(nullptr);
  const int loaded = midi.Load(data, size);

  // The open-file road gives the same answer.
  if (size > 0) {
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f) {
      C_MidiFile chunked(nullptr);
      const int read = chunked.ReadHeader(f) && chunked.ReadTracks(f);
      fclose(f);
      Check(read == loaded);
      if (read) Check(Dump(chunked) == Dump(midi));
    }
  }

  // The bytes as one track body, too.
  C_MidiTrack track;
  if (track.Parse(data, size)) {
    std::string body(track.GetSerializedSize(), '\0');
    Check(track.Serialize(reinterpret_cast<uint8_t*>(body.data())) == body.size());
    C_MidiTrack back;
    Check(back.Parse(reinterpret_cast<const uint8_t*>(body.data()), body.size()) == 1);
    Check(back.GetEventCount() == track.GetEventCount());
  }

  if (!loaded || !midi.Normalize()) return 0;
  for (int t = 0; t < midi.GetTrackCount(); ++t) {
    for (int i = 0; i < midi.GetTrack(t)->GetEventCount(); ++i) Check(midi.GetTrack(t)->GetEvent(i)->IsWholeMessage());
  }
  std::string bytes;
  Check(Write(midi, &bytes));
  C_MidiFile back(nullptr);
  Check(back.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == 1);
  Check(Dump(back) == Dump(midi));

  if (midi.StripLeadingSilence() && midi.Normalize()) {
    Check(midi.GetTrackCount() == 1 && midi.GetFormat() == 0);
    Check(Write(midi, &bytes));
    C_MidiFile merged(nullptr);
    Check(merged.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == 1);
    Check(Dump(merged) == Dump(midi));
  }
  return 0;
}
