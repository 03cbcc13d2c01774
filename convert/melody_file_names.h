#pragma once
// The names the melody road gives the files it reads and leaves beside the
// caller's: the speech clips of a MIDI file, and what the conversion of a
// clip leaves beside it. The host names the same files in its help and in
// what it announces.
#include <string>

#include "convert/speech_slot_list.h"

constexpr int kSpeechClipCount = C_SpeechSlotList::kSlotCount;

// Clip n (1 to kSpeechClipCount) of a MIDI file: "<MIDI path without its
// extension>_<n>.wav". The text form names the clips in help ("IN_n.wav").
std::string SpeechClipPath(const char* midiPath, int n);
std::string SpeechClipPath(const char* midiPath, const std::string& n);
// A WAV clip's APM resource: "<clip path>.tmp".
std::string ClipResourcePath(const char* clipPath);
// A clip's chip binary: "<clip path without its extension>.bin".
std::string ClipBinaryPath(const char* clipPath);
