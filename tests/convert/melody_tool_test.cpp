// The melody tool and pipeline in this process. The test program sits in a
// folder of its own beside links to the melody libraries and the resource
// converter, as libTonalis.so sits beside them, so both load by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/array_header.h"
#include "convert/melody_pipeline.h"
#include "convert/melody_tool.h"
#include "convert/melody_work_files.h"
#include "convert/xmf_writer.h"
#include "formats/wav_file_format.h"
#include "foundation/cu_string_list.h"
#include "tests/convert/convert_test_util.h"
#include "tests/convert/melody_test_util.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tn_test::ScopedEnv;
using melody_test::Bytes;
using tn_test::TempDir;

std::string VariantFolder(const char* name) { return tn_test::OutDir() + "/stand-in-variants/" + name + "/"; }

bool HasMessage(const tn_test::RecordingSink& sink, const std::string& caption, const std::string& text) {
  for (const auto& m : sink.messages()) {
    if (m.caption == caption && m.text.find(text) != std::string::npos) return true;
  }
  return false;
}

class MelodyTool : public ::testing::Test {
 protected:
  std::string WriteSong(const Bytes& midi, const std::string& name = "song.mid") {
    const std::string path = m_dir.file(name);
    EXPECT_TRUE(tn_test::WriteFileBytes(path, midi));
    return path;
  }
  // The folder holds nothing but these names.
  void ExpectFolder(std::vector<std::string> names) {
    std::vector<std::string> entries = convert_test::FolderEntries(m_dir.path());
    std::sort(entries.begin(), entries.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(entries, names);
  }

  TempDir m_dir;
  TempDir m_tmp;
  ScopedEnv m_tmpdir{"TMPDIR", m_tmp.path()};
  tn_test::RecordingSink m_sink;
};

// Three used slots 0, 2 and 5 with clips of 100, 0 (failed) and 50 bytes
// after a 1000-byte IMF; a used slot without a path keeps entry 0.
TEST_F(MelodyTool, BundleEntriesPointAtTheClipData) {
  const Bytes body(1000, 0x11);
  const Bytes clip0(100, 0xA0);
  const Bytes clip5(50, 0xA5);
  const std::vector<S_BundleClip> clips = {
      {0, true, &clip0}, {2, true, nullptr}, {5, true, &clip5}, {7, false, nullptr}};
  const Bytes bundle = FormatBundle("KIBN", body, clips);
  ASSERT_EQ(bundle.size(), 5 + 16 + 1000 + 150u);
  EXPECT_EQ(melody_test::Tag(bundle), "KIBN");
  EXPECT_EQ(bundle[4], 4);
  EXPECT_EQ(melody_test::U32(bundle, 5), 1021u);
  EXPECT_EQ(melody_test::U32(bundle, 9), (2u << 24) | 1121u);
  EXPECT_EQ(melody_test::U32(bundle, 13), (5u << 24) | 1121u);
  EXPECT_EQ(melody_test::U32(bundle, 17), 0u);
  EXPECT_EQ(Bytes(bundle.begin() + 21, bundle.begin() + 1021), body);
  EXPECT_EQ(Bytes(bundle.begin() + 1121, bundle.end()), clip5);

  // The same three slots alone: 1017, 1117, 1117.
  const Bytes three = FormatBundle("KCBN", body, {clips[0], clips[1], clips[2]});
  EXPECT_EQ(melody_test::U32(three, 5), 1017u);
  EXPECT_EQ(melody_test::U32(three, 9) & 0xFFFFFF, 1117u);
  EXPECT_EQ(melody_test::U32(three, 13), (5u << 24) | 1117u);

  // A clip that would begin beyond 24 bits cannot be addressed: no bundle.
  const Bytes big(kMaxBundleOffset, 0);
  EXPECT_TRUE(FormatBundle("KIBN", big, {{0, true, &clip0}}).empty());
  EXPECT_FALSE(FormatBundle("KIBN", Bytes(kMaxBundleOffset - 9), {{0, true, &clip0}}).empty());
}

TEST_F(MelodyTool, LyricContainerIsKnownByItsHead) {
  const Bytes imf(30, 1);
  const Bytes lyrics(7, 2);
  const Bytes c = FormatLyricContainer(imf, lyrics);
  const Bytes head = {'K', 'K', 'L', 'B', 0x00, 0x01, 16, 0, 0, 0, 1, 46, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(c.begin(), c.begin() + 16), head);
  EXPECT_EQ(c.size(), 16u + 30 + 7);
  struct Case {
    Bytes bytes;
    bool container;
  } cases[] = {{c, true},
               {Bytes(c.begin(), c.begin() + 16), true},
               {Bytes(c.begin(), c.begin() + 15), false},
               {Bytes{'K', 'K', 'L', 'B', 0, 1, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0}, false},
               {Bytes{'K', 'K', 'L', 'X', 0, 1, 16, 0, 0, 0, 1, 46, 0, 0, 0, 0}, false}};
  for (const auto& k : cases) {
    EXPECT_EQ(IsLyricContainer(k.bytes.data(), k.bytes.size()), k.container);
    const std::string path = m_dir.file("c.bin");
    ASSERT_TRUE(tn_test::WriteFileBytes(path, k.bytes));
    EXPECT_EQ(C_MelodyTool::IsLyricContainerFile(path.c_str()), k.container);
  }
  EXPECT_FALSE(C_MelodyTool::IsLyricContainerFile(m_dir.file("missing").c_str()));
}

// Note-ons on channel index 9 with keys 96 to 127 mark slots 0 to 31.
TEST_F(MelodyTool, SpeechSlotsAreMarkedByTheirNotes) {
  using namespace melody_test;
  const Bytes track1 = Cat({NoteOn(0, 9, 95), NoteOn(0, 8, 100), NoteOn(0, 9, 127), NoteOn(0, 9, 96, 0),
                            NoteOff(0, 9, 98), EndOfTrack()});
  const Bytes track2 = Cat({NoteOn(10, 9, 97), NoteOn(0, 0, 99), EndOfTrack()});
  const std::string midi = WriteSong(midi_test::File(1, {track1, track2}));
  C_MelodyPipeline pipeline;
  C_SpeechSlotListRef slots(C_SpeechSlotList::Create());
  ASSERT_TRUE(slots->FillDefault());
  slots->Slot(3)->speechPath = "left over";
  slots->Slot(3)->used = 1;
  ASSERT_EQ(pipeline.MarkSpeechSlots(midi.c_str(), slots.get()), 1);
  std::vector<int> used;
  for (int i = 0; i < slots->GetCount(); ++i) {
    if (slots->Slot(i)->used) used.push_back(i);
    EXPECT_EQ(slots->Slot(i)->speechPath, "");
    EXPECT_EQ(slots->Slot(i)->resType, 5);
  }
  EXPECT_EQ(used, (std::vector<int>{1, 31}));
  EXPECT_EQ(pipeline.MarkSpeechSlots(WriteSong({'n', 'o', 'p', 'e'}, "bad.mid").c_str(), slots.get()), 0);
}

// song.mid with only song_3.wav beside it: entry 2 is its path and "APM".
TEST_F(MelodyTool, ClipsAreCollectedBySlotNumber) {
  const std::string midi = WriteSong(melody_test::SongWithCalls({2}));
  const std::string clip = melody_test::WriteClip(m_dir, "song", 3);
  C_CUStringList speech, types;
  CollectSpeechClips(midi.c_str(), &speech, &types);
  ASSERT_EQ(speech.GetCount(), 32);
  ASSERT_EQ(types.GetCount(), 32);
  for (int i = 0; i < 32; ++i) {
    EXPECT_STREQ(speech.GetAt(i), i == 2 ? clip.c_str() : "") << i;
    EXPECT_STREQ(types.GetAt(i), i == 2 ? "APM" : "") << i;
  }
}

// A used slot without a clip is a warning naming its number; the bundle
// still has its entry (0) and the melody.
TEST_F(MelodyTool, UsedSlotWithoutClipWarnsWithItsNumber) {
  const std::string midi = WriteSong(melody_test::SongWithCalls({4}));
  C_CUStringList speech, types;
  for (int i = 0; i < 32; ++i) {
    speech.Add(i == 0 ? m_dir.file("other.wav").c_str() : "");
    types.Add(i == 0 ? "APM" : "");
  }
  C_MelodyPipeline pipeline;
  const std::string mbn = m_dir.file("out.mbn");
  testing::internal::CaptureStdout();
  const int built = pipeline.BuildMBN(midi.c_str(), mbn.c_str(), &speech, &types);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(built, 1);
  EXPECT_EQ(out, "Warning: '" + midi + "' - Speech file of index 5 is not specified !!\n");
  const Bytes bundle = tn_test::ReadFileBytes(mbn);
  ASSERT_GT(bundle.size(), 9u);
  EXPECT_EQ(melody_test::Tag(bundle), "KIBN");
  EXPECT_EQ(bundle[4], 1);
  EXPECT_EQ(melody_test::U32(bundle, 5), 0u);
  standin::S_Melody melody;
  EXPECT_EQ(standin::ParseImf(bundle.data() + 9, bundle.size() - 9, &melody), bundle.size() - 9);
  EXPECT_EQ(melody.events.size(), 7u);  // six notes and the tempo
  EXPECT_TRUE(melody.clips.empty());
  // The bundle and its header; the working MIDI copy and IMF are gone.
  ExpectFolder({"song.mid", "out.mbn", "out.h"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// The melody tool's IMF, alone or in the lyrics container.
TEST_F(MelodyTool, ImfWithLyricsOnlyWhenTheMelodyHasThem) {
  for (const bool lyrics : {false, true}) {
    SCOPED_TRACE(lyrics);
    const std::string midi = WriteSong(melody_test::SongWithCalls({}, lyrics));
    const std::string out = m_dir.file("out.imf");
    C_MelodyWorkFiles files;
    C_MelodyTool tool(&files);
    ASSERT_TRUE(tool.WriteIMFWithLyric(midi.c_str(), out.c_str()));
    const Bytes bytes = tn_test::ReadFileBytes(out);
    EXPECT_EQ(C_MelodyTool::IsLyricContainerFile(out.c_str()), lyrics);
    standin::S_Melody melody;
    if (lyrics) {
      ASSERT_EQ(melody_test::Tag(bytes), "KKLB");
      const uint32_t lyricAt = melody_test::U32(bytes, 11);
      EXPECT_EQ(standin::ParseImf(bytes.data() + 16, bytes.size() - 16, &melody), lyricAt - 16);
      // Two lyric events: tick, length, text.
      EXPECT_EQ(Bytes(bytes.begin() + lyricAt, bytes.end()),
                (Bytes{192, 0, 0, 0, 2, 0, 'l', 'a', 202, 0, 0, 0, 2, 0, 'l', 'u'}));
    } else {
      EXPECT_EQ(standin::ParseImf(bytes.data(), bytes.size(), &melody), bytes.size());
    }
    EXPECT_EQ(melody.tempo, 400000u);
    ExpectFolder({"song.mid", "out.imf"});
    fs::remove(out);
  }
}

// A WAV clip is saved as APM to <clip>.tmp and converted to <clip without
// extension>.bin; both stay. An APM clip is converted as it is; other types
// are refused.
TEST_F(MelodyTool, ClipsBecomeChipBinariesBesideThemselves) {
  const std::string wav = melody_test::WriteClip(m_dir, "song", 1);
  {
    C_MelodyWorkFiles files;
    C_MelodyTool tool(&files);
    Bytes binary;
    ASSERT_TRUE(tool.ReadConvertedSpeech(wav.c_str(), &binary, 5));
    EXPECT_EQ(melody_test::Tag(binary), "KADM");
    EXPECT_EQ(tn_test::ReadFileBytes(m_dir.file("song_1.bin")), binary);
    C_WavFileFormat format;
    EXPECT_EQ(format.DetectFileType(m_dir.file("song_1.wav.tmp").c_str()), 5);

    // The APM by-product as a clip: converted directly, nothing more made.
    const std::string apm = m_dir.file("direct.apm");
    fs::copy_file(m_dir.file("song_1.wav.tmp"), apm);
    Bytes again;
    ASSERT_TRUE(tool.ReadConvertedSpeech(apm.c_str(), &again, 5));
    EXPECT_EQ(again, binary);

    // A text file and a WAV saved as an unknown type are refused.
    const std::string text = m_dir.file("notes.txt");
    ASSERT_TRUE(tn_test::WriteFileBytes(text, {'h', 'i'}));
    EXPECT_FALSE(tool.ReadConvertedSpeech(text.c_str(), &again, 5));
    EXPECT_FALSE(tool.ConvertSpeechToBinary(wav.c_str(), m_dir.file("x.bin").c_str(), 0));
  }
  // What the refused clips would have made is gone with the call.
  ExpectFolder({"song_1.wav", "song_1.wav.tmp", "song_1.bin", "direct.apm", "direct.bin", "notes.txt"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// A clip of a type other than WAV, APM, PC8 or P16 is refused: an MDM clip.
TEST_F(MelodyTool, MdmClipIsRefused) {
  const std::string wav = melody_test::WriteClip(m_dir, "song", 1);
  const std::string mdm = m_dir.file("clip.mdm");
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(wav.c_str(), 1, 1);
  ASSERT_NE(file, nullptr);
  const int saved = file->SaveAs(15, mdm.c_str());
  file->Release();
  if (!saved) GTEST_SKIP() << "this build does not save MDM";
  ASSERT_EQ(format.DetectFileType(mdm.c_str()), 15);
  C_MelodyWorkFiles files;
  C_MelodyTool tool(&files);
  EXPECT_FALSE(tool.ConvertSpeechToBinary(mdm.c_str(), m_dir.file("clip.bin").c_str(), 5));
  EXPECT_TRUE(m_sink.messages().empty());
}

// Names the user's files already carry are never written over or deleted:
// the call makes its files in its private folder instead.
TEST_F(MelodyTool, FilesOfTheUserBesideTheSongStayUntouched) {
  const std::string midi = WriteSong(melody_test::SongWithCalls({0}));
  melody_test::WriteClip(m_dir, "song", 1);
  const Bytes mine = {'m', 'i', 'n', 'e'};
  const std::vector<std::string> theirs = {"song.imf", "song_out_tmp.mid", "song_1.bin", "song_1.wav.tmp",
                                           "song.mid.imf", "song.mid.lyr", "song.cmf"};
  for (const std::string& name : theirs) ASSERT_TRUE(tn_test::WriteFileBytes(m_dir.file(name), mine));
  C_CUStringList speech, types;
  CollectSpeechClips(midi.c_str(), &speech, &types);
  C_MelodyPipeline pipeline;
  const std::string xmf = m_dir.file("song.xmf");
  ASSERT_EQ(pipeline.BuildMelodyXMF(midi.c_str(), xmf.c_str(), 0, 0, 0, &speech, &types, 0), 1);
  for (const std::string& name : theirs) EXPECT_EQ(tn_test::ReadFileBytes(m_dir.file(name)), mine) << name;
  // The bundle still carries the clip.
  const melody_test::S_Node node = melody_test::NodeOfFile(xmf);
  ASSERT_EQ(node.kind, 3);
  const Bytes bundle = node.content;
  ASSERT_EQ(bundle[4], 1);
  const uint32_t entry = melody_test::U32(bundle, 5);
  EXPECT_EQ(entry >> 24, 0u);
  EXPECT_EQ(melody_test::Tag(bundle, entry & 0xFFFFFF), "KADM");
  // The same through the chip road, which also writes the CMF working file.
  const std::string cbnXmf = m_dir.file("chip.xmf");
  ASSERT_EQ(pipeline.BuildMelodyXMF(midi.c_str(), cbnXmf.c_str(), 1, 0, 0, &speech, &types, 0), 1);
  for (const std::string& name : theirs) EXPECT_EQ(tn_test::ReadFileBytes(m_dir.file(name)), mine) << name;
  std::vector<std::string> expected = theirs;
  expected.insert(expected.end(), {"song.mid", "song_1.wav", "song.xmf", "song.h", "chip.xmf", "chip.h"});
  ExpectFolder(expected);
}

// The four kinds of melody file, kept beside the MIDI file or not: the
// XMF's identifier follows the kind, and nothing else stays behind.
TEST_F(MelodyTool, PipelineBuildsEachKind) {
  const std::string midi = WriteSong(melody_test::SongWithCalls({1}));
  const std::string lyricMidi = WriteSong(melody_test::SongWithCalls({1}, true), "sung.mid");
  melody_test::WriteClip(m_dir, "song", 2);
  const std::string clip = m_dir.file("song_2.wav");
  struct Case {
    const char* why;
    std::string midi;
    int chip;
    bool speech;
    int kind;
    const char* kept;
  } cases[] = {
      {"IMF", midi, 0, false, 1, ".imf"},
      {"IMF with lyrics", lyricMidi, 0, false, 6, ".imf"},
      {"chip flag tested on its low byte", midi, 0x100, false, 1, ".imf"},
      {"MBN", midi, 0, true, 3, ".mbn"},
      {"CMF", midi, 1, false, 2, ".cmf"},
      {"CBN", midi, 1, true, 4, ".cbn"},
  };
  for (const auto& c : cases) {
    for (const int keep : {0, 1}) {
      SCOPED_TRACE(std::string(c.why) + (keep ? " kept" : ""));
      C_CUStringList speech, types;
      for (int i = 0; i < 32; ++i) {
        speech.Add(c.speech && i == 1 ? clip.c_str() : "");
        types.Add(c.speech && i == 1 ? "APM" : "");
      }
      const std::vector<std::string> before = convert_test::FolderEntries(m_dir.path());
      const std::string xmf = m_dir.file("out.xmf");
      {
        C_MelodyPipeline pipeline;
        ASSERT_EQ(pipeline.BuildMelodyXMF(c.midi.c_str(), xmf.c_str(), c.chip, 0, 0, &speech, &types, keep), 1);
      }
      const melody_test::S_Node node = melody_test::NodeOfFile(xmf);
      EXPECT_EQ(node.kind, c.kind);
      const std::string kept = c.midi + c.kept;
      EXPECT_EQ(tn_test::FileExists(kept), keep == 1);
      if (keep) {
        // The kept file is the XMF's content.
        EXPECT_EQ(node.content, tn_test::ReadFileBytes(kept));
        fs::remove(kept);
        fs::remove(ArrayHeaderPathForFile(kept.c_str()));
      }
      fs::remove(xmf);
      fs::remove(m_dir.file("out.h"));
      std::vector<std::string> after = convert_test::FolderEntries(m_dir.path());
      // Only the clip's by-products may have come.
      std::erase_if(after, [&](const std::string& n) {
        return std::find(before.begin(), before.end(), n) != before.end() || n == "song_2.bin" ||
               n == "song_2.wav.tmp";
      });
      EXPECT_TRUE(after.empty()) << after.front();
      EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
    }
  }
  EXPECT_TRUE(m_sink.messages().empty());
}

// A MIDI file that cannot be read builds nothing, whatever the kind.
TEST_F(MelodyTool, UnreadableMidiBuildsNothing) {
  const std::string bad = WriteSong({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 9, 0, 96}, "bad.mid");
  const std::string clip = melody_test::WriteClip(m_dir, "bad", 1);
  for (const int chip : {0, 1}) {
    for (const bool withSpeech : {false, true}) {
      C_CUStringList speech, types;
      speech.Add(withSpeech ? clip.c_str() : "");
      types.Add(withSpeech ? "APM" : "");
      C_MelodyPipeline pipeline;
      const std::string xmf = m_dir.file("out.xmf");
      EXPECT_EQ(pipeline.BuildMelodyXMF(bad.c_str(), xmf.c_str(), chip, 0, 0, &speech, &types, 0), 0);
    }
  }
  ExpectFolder({"bad.mid", "bad_1.wav"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// A file with all the tracks a header can count has no room for the clip
// track: the bundle fails with that reason, and nothing is left behind.
TEST_F(MelodyTool, FullTrackCountLeavesNoRoomForTheClipTrack) {
  const Bytes calls = melody_test::Cat({melody_test::NoteOn(0, 9, 96), melody_test::NoteOff(10, 9, 96), melody_test::EndOfTrack()});
  Bytes midi = midi_test::Header(1, 0xFFFF);
  const Bytes chunk = midi_test::Chunk(calls);
  for (int i = 0; i < 0xFFFF; ++i) midi.insert(midi.end(), chunk.begin(), chunk.end());
  const std::string song = WriteSong(midi);
  const std::string clip = melody_test::WriteClip(m_dir, "song", 1);
  C_CUStringList speech, types;
  speech.Add(clip.c_str());
  types.Add("APM");
  {
    C_MelodyPipeline pipeline;
    EXPECT_EQ(pipeline.BuildMelodyXMF(song.c_str(), m_dir.file("song.xmf").c_str(), 0, 0, 0, &speech, &types, 0), 0);
  }
  EXPECT_TRUE(HasMessage(m_sink, "Midi Tool", "it has the most tracks a MIDI file can hold"));
  EXPECT_FALSE(HasMessage(m_sink, "Midi Tool", "Out of memory."));
  ExpectFolder({"song.mid", "song_1.wav"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// The MIDI filter gets the chip name before Initial and the chip values
// after it; with a slot list it also sees the used slots.
TEST_F(MelodyTool, MidiFilterGetsTheChipSettings) {
  const std::string midi = WriteSong(melody_test::SongWithCalls({0, 3}));
  C_MelodyWorkFiles files;
  C_MelodyTool tool(&files);
  C_SpeechSlotListRef slots(C_SpeechSlotList::Create());
  ASSERT_TRUE(slots->FillDefault());
  slots->Slot(0)->used = 1;
  slots->Slot(3)->used = 1;
  slots->Slot(3)->resType = 8;
  for (C_SpeechSlotList* list : {static_cast<C_SpeechSlotList*>(nullptr), slots.get()}) {
    const std::string cmf = m_dir.file("out.cmf");
    ASSERT_TRUE(tool.CallMidiFilter(midi.c_str(), cmf.c_str(), list, true));
    const Bytes bytes = tn_test::ReadFileBytes(cmf);
    standin::S_CmfHead head;
    standin::S_Melody melody;
    std::vector<standin::S_AudioSlot> used;
    ASSERT_EQ(standin::ParseCmf(bytes.data(), bytes.size(), &head, &melody, &used), bytes.size());
    EXPECT_STREQ(std::string(head.chipName, 8).c_str(), "Q7301");
    EXPECT_EQ(head.channels, 16);
    EXPECT_EQ(head.flag32, 0);
    EXPECT_EQ(head.flag65, 1);
    EXPECT_EQ(head.clock, 6310100u);
    EXPECT_EQ(head.flag72, 1);
    EXPECT_EQ(melody.events.size(), 9u);  // eight notes and the tempo
    ASSERT_EQ(used.size(), list ? 2u : 0u);
    if (list) {
      EXPECT_EQ(used[0].slot, 0);
      EXPECT_EQ(used[0].resType, 5);
      EXPECT_EQ(used[1].slot, 3);
      EXPECT_EQ(used[1].resType, 8);
    }
    EXPECT_EQ(convert_test::CompiledHeaderBytes(m_dir.file("out.h"), "g_abyout", m_dir.path()), bytes);
  }
  EXPECT_TRUE(m_sink.messages().empty());
}

// What a missing library or procedure does to each step.
TEST_F(MelodyTool, MissingLibrariesAndProcedures) {
  const std::string midi = WriteSong(melody_test::SongWithCalls({0}));
  const std::string out = m_dir.file("out.bin");
  TempDir empty;
  struct Case {
    const char* why;
    std::string folder;
    int step;  // 0 IMF, 1 IMF with lyrics, 2 CMF
    const char* message;  // null: no box at all
  } cases[] = {
      {"filter lacks MidiFilter", VariantFolder("q740x-initial-only"), 2, nullptr},
      {"no Initial", VariantFolder("none"), 2, "GetProcAddress Initial() failed"},
      {"no ConvertSMFToIMF", VariantFolder("none"), 0, "GetProcAddress ConvertSMFToIMF() failed"},
      {"no ConvertSMFToIMFWithLyric", VariantFolder("none"), 1, "GetProcAddress ConvertSMFToIMFWithLyric() failed"},
      {"no melody tool", empty.path() + "/", 0, "LoadLibrary Pavorel.dll failed"},
      {"no MIDI filter", empty.path() + "/", 2, "LoadLibrary Q740x.dll failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    m_sink.clear();
    C_MelodyWorkFiles files;
    C_MelodyTool tool(&files, c.folder.c_str());
    bool done = true;
    if (c.step == 0) done = tool.CallConvertSMFToIMF(midi.c_str(), out.c_str(), true);
    if (c.step == 1) done = tool.WriteIMFWithLyric(midi.c_str(), out.c_str());
    if (c.step == 2) done = tool.CallMidiFilter(midi.c_str(), out.c_str(), nullptr, true);
    EXPECT_FALSE(done);
    if (c.message) {
      ASSERT_EQ(m_sink.messages().size(), 1u);
      EXPECT_EQ(m_sink.messages()[0].caption, "Midi Tool");
      EXPECT_EQ(m_sink.messages()[0].text, c.message);
    } else {
      EXPECT_TRUE(m_sink.messages().empty());
    }
    EXPECT_FALSE(tn_test::FileExists(out));
  }
  ExpectFolder({"song.mid"});
}

// The melody tool's own way to the resource converter: the binary, no
// array header, and by-products removed only when the converter made them.
TEST_F(MelodyTool, ResourceConverterCallKeepsFilesItDidNotMake) {
  const std::string wav = melody_test::WriteClip(m_dir, "clip", 1);
  const std::string apm = m_dir.file("clip.apm");
  {
    C_WavFileFormat format;
    C_WavFile* file = format.OpenFile(wav.c_str(), 1, 1);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->SaveAs(5, apm.c_str()), 1);
    file->Release();
  }
  const Bytes mine = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(tn_test::WriteFileBytes(apm + "_dec.bin", mine));
  C_MelodyWorkFiles files;
  C_MelodyTool tool(&files);
  const std::string bin = m_dir.file("clip.bin");
  ASSERT_TRUE(tool.CallResourceConverter(apm.c_str(), bin.c_str()));
  EXPECT_EQ(melody_test::Tag(tn_test::ReadFileBytes(bin)), "KADM");
  EXPECT_EQ(tn_test::ReadFileBytes(apm + "_dec.bin"), mine);
  EXPECT_FALSE(tn_test::FileExists(bin + ".h"));
  // A resource the converter refuses: its box, false.
  const std::string text = m_dir.file("text.apm");
  ASSERT_TRUE(tn_test::WriteFileBytes(text, {'n', 'o'}));
  EXPECT_FALSE(tool.CallResourceConverter(text.c_str(), m_dir.file("text.bin").c_str()));
  EXPECT_TRUE(HasMessage(m_sink, "Midi Tool", "Can't convert " + text + " file."));
}

}  // namespace
