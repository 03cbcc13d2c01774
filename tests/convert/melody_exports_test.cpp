// The melody and XMF exports through the real libraries: libTonalis.so
// loaded from the build's library folder, loading the melody libraries, the
// format converter and libSonbay.so beside itself.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert/xmf_resource_format.h"
#include "convert/xmf_writer.h"
#include "formats/wav_file_format.h"
#include "tests/convert/convert_test_util.h"
#include "tests/convert/melody_test_util.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using convert_test::C_MessageLog;
using tn_test::ScopedEnv;
using melody_test::Bytes;
using tn_test::TempDir;

using TwoPaths = int (*)(const char*, const char*);
using ThreePaths = int (*)(const char*, const char*, const char*);
using FivePaths = int (*)(const char*, const char*, const char*, const char*, const char*);
using OnePath = int (*)(const char*);
using ThreeInts = int (*)(int, int, int);
using PathsRate = int (*)(const char*, const char*, int);

// One loaded copy of libTonalis.so and its melody and XMF exports.
struct S_Tonalis {
  convert_test::C_TonalisLibrary library;
  TwoPaths midToImf = nullptr;
  ThreeInts byChip = nullptr;
  TwoPaths midToXmf = nullptr;
  TwoPaths wavToXmf = nullptr;
  PathsRate wavToXmfWithResample = nullptr;
  TwoPaths xmfToMid = nullptr;
  TwoPaths xmfToWav = nullptr;
  ThreePaths xmfToMidAndDls = nullptr;
  FivePaths xmfForPlay = nullptr;
  OnePath kind = nullptr;

  explicit S_Tonalis(const std::string& folder) : library(folder) {
    library.Get(&midToImf, "ConvertMIDToIMF");
    library.Get(&byChip, "ConvertMIDToIMFByChipItem");
    library.Get(&midToXmf, "ConvertMIDToXMF");
    library.Get(&wavToXmf, "ConvertWAVToXMF");
    library.Get(&wavToXmfWithResample, "ConvertWAVToXMFWithResample");
    library.Get(&xmfToMid, "ConvertXMFToMID");
    library.Get(&xmfToWav, "ConvertXMFToWAV");
    library.Get(&xmfToMidAndDls, "ConvertXMFToMIDAndDLS");
    library.Get(&xmfForPlay, "ConvertXMFToMIDAndDLSForPlay");
    library.Get(&kind, "GetXMFResourceType");
  }
  bool Complete() const {
    return library.handle() && midToImf && byChip && midToXmf && wavToXmf && wavToXmfWithResample && xmfToMid && xmfToWav &&
           xmfToMidAndDls && xmfForPlay && kind;
  }
};

class MelodyExports : public convert_test::C_LibraryTest<S_Tonalis> {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = m_dir.file(name);
    EXPECT_TRUE(tn_test::WriteFileBytes(path, bytes));
    return path;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> e = convert_test::FolderEntries(m_dir.path());
    std::sort(e.begin(), e.end());
    return e;
  }
  void ExpectFolder(std::vector<std::string> names) const {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Entries(), names);
  }
  // A copy of the library folder with the named libraries of the build and
  // the named stand-in variants (folder/file).
  std::string LibraryCopy(const std::string& name, const std::vector<std::string>& libraries,
                          const std::vector<std::string>& variants = {}) const {
    std::vector<std::string> files = libraries;
    for (const std::string& v : variants) files.push_back("stand-in-variants/" + v);
    return convert_test::LibraryFolder(m_libs, name, files);
  }
  // An XMF of kind 7: a MIDI file and its DLS file.
  std::string MidiWithDlsXmf(const std::string& name, const Bytes& smf) {
    const Bytes content = standin::FormatSmfWithDls(smf, melody_test::Dls());
    return Write(name, FormatXMF(standin::kSmfWithDlsFormatId, 0, 0, content.data(), content.size()));
  }
};

// The melody road: song.mid and the clips it calls become an MBN bundle in
// an XMF; the clips' binaries are in it; the melody comes back as MIDI.
TEST_F(MelodyExports, MidiWithClipsBecomesXmfAndBack) {
  const std::string midi = Write("song.mid", melody_test::SongWithCalls({0, 1, 2}));
  melody_test::WriteClip(m_dir, "song", 1);
  const std::string spoken = convert_test::EspeakWav(m_dir.file("song_3.wav"), "three");
  if (spoken.empty()) melody_test::WriteClip(m_dir, "song", 3, 0.3);
  const std::string xmf = m_dir.file("song.xmf");
  ASSERT_EQ(s_lib->midToXmf(midi.c_str(), xmf.c_str()), 1);

  const Bytes file = tn_test::ReadFileBytes(xmf);
  const melody_test::S_Node node = melody_test::Node(file);
  ASSERT_EQ(node.kind, 3);
  EXPECT_EQ(s_lib->kind(xmf.c_str()), 3);
  const Bytes& bundle = node.content;
  ASSERT_EQ(melody_test::Tag(bundle), "KIBN");
  ASSERT_EQ(bundle[4], 3);
  // Slot 1 has no clip (song_2.wav is missing): entry 0. Slots 0 and 2 point
  // at their binaries, which are the files beside their clips.
  EXPECT_EQ(melody_test::U32(bundle, 9), 0u);
  const uint32_t at0 = melody_test::U32(bundle, 5) & 0xFFFFFF;
  const uint32_t e2 = melody_test::U32(bundle, 13);
  EXPECT_EQ(e2 >> 24, 2u);
  const Bytes bin1 = tn_test::ReadFileBytes(m_dir.file("song_1.bin"));
  const Bytes bin3 = tn_test::ReadFileBytes(m_dir.file("song_3.bin"));
  ASSERT_EQ(melody_test::Tag(bin1), "KADM");
  ASSERT_EQ(melody_test::Tag(bin3), "KADM");
  EXPECT_EQ(Bytes(bundle.begin() + at0, bundle.begin() + at0 + bin1.size()), bin1);
  EXPECT_EQ((e2 & 0xFFFFFF) - at0, bin1.size());
  EXPECT_EQ(Bytes(bundle.begin() + (e2 & 0xFFFFFF), bundle.end()), bin3);
  // The melody in the bundle saw both clips in the MIDI copy it was made from.
  standin::S_Melody melody;
  ASSERT_GT(standin::ParseImf(bundle.data() + 17, bundle.size() - 17, &melody), 0u);
  ASSERT_EQ(melody.clips.size(), 2u);
  EXPECT_EQ(melody.clips[0].slot, 0);
  EXPECT_EQ(melody.clips[0].length, bin1.size());
  EXPECT_EQ(melody.clips[1].slot, 2);
  EXPECT_EQ(melody.clips[1].length, bin3.size());

  // The array header beside the XMF holds its bytes.
  EXPECT_EQ(convert_test::CompiledHeaderBytes(m_dir.file("song.h"), "g_abysong", m_dir.path()), file);
  // What stays: the XMF, its header, and each clip's APM and binary.
  ExpectFolder({"song.mid", "song.xmf", "song.h", "song_1.wav", "song_1.wav.tmp", "song_1.bin", "song_3.wav",
                "song_3.wav.tmp", "song_3.bin"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));

  // Back to MIDI: the channel messages of the song, in time order.
  const std::string back = m_dir.file("back.mid");
  ASSERT_EQ(s_lib->xmfToMid(xmf.c_str(), back.c_str()), 1);
  EXPECT_EQ(melody_test::ChannelEvents(back), melody_test::ChannelEvents(midi));
  EXPECT_EQ(melody_test::ChannelEvents(back).size(), 10u);
}

// Without clips the melody is an IMF; with lyrics, an IMF with lyrics.
TEST_F(MelodyExports, MidiWithoutClipsBecomesImfXmf) {
  for (const bool lyrics : {false, true}) {
    SCOPED_TRACE(lyrics);
    const std::string midi = Write("tune.mid", melody_test::SongWithCalls({3}, lyrics));
    const std::string xmf = m_dir.file("tune.xmf");
    ASSERT_EQ(s_lib->midToXmf(midi.c_str(), xmf.c_str()), 1);
    EXPECT_EQ(s_lib->kind(xmf.c_str()), lyrics ? 6 : 1);
    const std::string back = m_dir.file("back.mid");
    ASSERT_EQ(s_lib->xmfToMid(xmf.c_str(), back.c_str()), 1);
    EXPECT_EQ(melody_test::ChannelEvents(back), melody_test::ChannelEvents(midi));
    ExpectFolder({"tune.mid", "tune.xmf", "tune.h", "back.mid"});
    fs::remove(back);
  }
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

TEST_F(MelodyExports, MidiToXmfFailuresLeaveNothing) {
  const std::string midi = Write("song.mid", melody_test::SongWithCalls({0}));
  const std::string bad = Write("bad.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6});
  melody_test::WriteClip(m_dir, "bad", 1);
  const std::string blocker = Write("blocker", {0});
  const std::string header = Write("tune.h", melody_test::SongWithCalls({}));  // a MIDI file, oddly named
  struct Case {
    const char* why;
    std::string midi;
    std::string xmf;
  } cases[] = {
      {"missing MIDI", m_dir.file("missing.mid"), m_dir.file("out.xmf")},
      {"MIDI that does not read", bad, m_dir.file("out.xmf")},
      {"XMF over the MIDI", midi, midi},
      {"XMF's header over the MIDI", header, m_dir.file("tune.xmf")},
      {"folder cannot be written", midi, blocker + "/out.xmf"},
      {"XMF that would be its own header", midi, m_dir.file("out.h")},
  };
  const std::vector<std::string> before = Entries();
  for (const auto& c : cases) {
    EXPECT_EQ(s_lib->midToXmf(c.midi.c_str(), c.xmf.c_str()), 0) << c.why;
    EXPECT_EQ(Entries(), before) << c.why;
    EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path())) << c.why;
  }
  EXPECT_EQ(tn_test::ReadFileBytes(midi), melody_test::SongWithCalls({0}));
}

// Without libSonbay.so the clips cannot become binaries: the melody is
// still built, each clip's entry points where its data would begin, and
// both boxes say why.
TEST_F(MelodyExports, MissingResourceConverterLeavesTheClipsOut) {
  const std::string libs = LibraryCopy("no-sonbay", {"libTonalis.so", "libAttrion.so", "libPavorel.so"});
  C_MessageLog log(m_libs);
  S_Tonalis copy(libs);
  ASSERT_TRUE(copy.Complete()) << dlerror();
  const std::string midi = Write("song.mid", melody_test::SongWithCalls({0}));
  melody_test::WriteClip(m_dir, "song", 1);
  const std::string xmf = m_dir.file("song.xmf");
  ASSERT_EQ(copy.midToXmf(midi.c_str(), xmf.c_str()), 1);
  const Bytes bundle = melody_test::NodeOfFile(xmf).content;
  ASSERT_EQ(bundle.size() > 9, true);
  EXPECT_EQ(melody_test::U32(bundle, 5) & 0xFFFFFF, bundle.size());
  const std::string messages = log.Text();
  EXPECT_NE(messages.find("Resource converter: Load 'Sonbay.dll' failed !"), std::string::npos) << messages;
  EXPECT_NE(messages.find("Midi Tool: Can't find Sonbay.dll.  Program is terminated.\n"), std::string::npos)
      << messages;
  // The clip's APM stays beside it only when its binary was made.
  ExpectFolder({"song.mid", "song_1.wav", "song.xmf", "song.h"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

TEST_F(MelodyExports, MidiToImfWritesTheImfAndItsHeader) {
  const std::string midi = Write("song.mid", melody_test::SongWithCalls({0}));
  const std::string imf = m_dir.file("song.imf");
  ASSERT_EQ(s_lib->midToImf(midi.c_str(), imf.c_str()), 1);
  const Bytes bytes = tn_test::ReadFileBytes(imf);
  standin::S_Melody melody;
  EXPECT_EQ(standin::ParseImf(bytes.data(), bytes.size(), &melody), bytes.size());
  EXPECT_EQ(convert_test::CompiledHeaderBytes(m_dir.file("song.h"), "g_abysong", m_dir.path()), bytes);

  // A MIDI file the melody tool refuses is a failure, and an IMF that was
  // there before stays as it was.
  const std::string bad = Write("bad.mid", {'n', 'o', 't'});
  EXPECT_EQ(s_lib->midToImf(bad.c_str(), imf.c_str()), 0);
  EXPECT_EQ(tn_test::ReadFileBytes(imf), bytes);
  EXPECT_EQ(s_lib->midToImf(bad.c_str(), m_dir.file("new.imf").c_str()), 0);
  EXPECT_EQ(s_lib->midToImf(midi.c_str(), midi.c_str()), 0);
  // An IMF named like its own header would be replaced by it.
  EXPECT_EQ(s_lib->midToImf(midi.c_str(), m_dir.file("tune.h").c_str()), 0);
  ExpectFolder({"song.mid", "song.imf", "song.h", "bad.mid"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// The three values reach the melody tool unchanged; its result gives 1 or 0.
TEST_F(MelodyExports, ChipItemPassesItsValuesOn) {
  const std::string trace = m_dir.file("trace.txt");
  ScopedEnv env("TONALIS_STANDIN_PAVOREL_TRACE", trace);
  EXPECT_EQ(s_lib->byChip(7, -2, 3), 1);
  EXPECT_EQ(s_lib->byChip(0, 1, 2), 0);
  EXPECT_EQ(tn_test::ReadFileText(trace), "ConvertMelodyToIMFByChip 7 -2 3\nConvertMelodyToIMFByChip 0 1 2\n");

  const std::string none = LibraryCopy("no-pavorel", {"libTonalis.so", "libAttrion.so"});
  C_MessageLog log(m_libs);
  S_Tonalis copy(none);
  ASSERT_TRUE(copy.Complete()) << dlerror();
  EXPECT_EQ(copy.byChip(7, 1, 1), 0);
  EXPECT_NE(log.Text().find("Q730RSConverter: Load '" + none + "/Pavorel.dll' failed !"), std::string::npos)
      << log.Text();
  const std::string bare = LibraryCopy("pavorel-none", {"libTonalis.so", "libAttrion.so"}, {"none/libPavorel.so"});
  log.Clear();
  S_Tonalis bareCopy(bare);
  EXPECT_EQ(bareCopy.byChip(7, 1, 1), 0);
  EXPECT_EQ(log.Text(), "");
}

// XMF back to MIDI for every melody kind; a speech XMF is no melody.
TEST_F(MelodyExports, XmfToMidByKind) {
  const Bytes smf = melody_test::SongWithCalls({0, 5});
  const std::string midi = Write("song.mid", smf);
  const std::string speechXmf = m_dir.file("speech.xmf");
  const std::string wav = melody_test::WriteClip(m_dir, "voice", 1);
  ASSERT_EQ(s_lib->wavToXmf(wav.c_str(), speechXmf.c_str()), 1);
  const std::string withDls = MidiWithDlsXmf("dls.xmf", smf);
  const std::string noise = Write("noise.xmf", {'X', 'M', 'F', '_', '1', '.', '0', '0', 5});
  struct Case {
    std::string xmf;
    int kind;
    int result;
  } cases[] = {{speechXmf, 5, 0}, {withDls, 7, 1}, {noise, 0, 0}, {m_dir.file("missing.xmf"), 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xmf);
    EXPECT_EQ(s_lib->kind(c.xmf.c_str()), c.kind);
    const std::string out = m_dir.file("out.mid");
    EXPECT_EQ(s_lib->xmfToMid(c.xmf.c_str(), out.c_str()), c.result);
    EXPECT_EQ(tn_test::FileExists(out), c.result == 1);
    if (c.result) {
      EXPECT_EQ(tn_test::ReadFileBytes(out), smf);
    }
    fs::remove(out);
  }
  EXPECT_EQ(s_lib->xmfToMid(withDls.c_str(), withDls.c_str()), 0);
  EXPECT_EQ(s_lib->kind(withDls.c_str()), 7);
}

TEST_F(MelodyExports, XmfToMidAndDlsForPlay) {
  const Bytes smf = melody_test::SongWithCalls({0});
  const std::string xmf = MidiWithDlsXmf("song.xmf", smf);
  const std::string midi = m_dir.file("out.mid"), dls = m_dir.file("out.dls");
  const std::string playMidi = m_dir.file("play.mid"), playDls = m_dir.file("play.dls");
  ASSERT_EQ(s_lib->xmfToMidAndDls(xmf.c_str(), midi.c_str(), dls.c_str()), 1);
  EXPECT_EQ(tn_test::ReadFileBytes(midi), smf);
  EXPECT_EQ(tn_test::ReadFileBytes(dls), melody_test::Dls());
  fs::remove(midi);
  fs::remove(dls);

  ASSERT_EQ(s_lib->xmfForPlay(xmf.c_str(), midi.c_str(), dls.c_str(), playMidi.c_str(), playDls.c_str()), 1);
  // The playable MIDI starts its first track with bank select 0.
  const Bytes play = tn_test::ReadFileBytes(playMidi);
  ASSERT_GT(play.size(), 30u);
  EXPECT_EQ(Bytes(play.begin() + 22, play.begin() + 30), (Bytes{0x00, 0xB0, 0x00, 0x00, 0x00, 0xB0, 0x20, 0x00}));
  EXPECT_EQ(melody_test::ChannelEvents(playMidi).size(), melody_test::ChannelEvents(midi).size() + 2);
  EXPECT_EQ(tn_test::ReadFileBytes(playDls), melody_test::Dls());
  for (const std::string& p : {midi, dls, playMidi, playDls}) fs::remove(p);

  // The DLS step answers 2: that result comes back and all four go.
  {
    ScopedEnv steer("TONALIS_STANDIN_FIXEDDLS_RESULT", "2");
    EXPECT_EQ(s_lib->xmfForPlay(xmf.c_str(), midi.c_str(), dls.c_str(), playMidi.c_str(), playDls.c_str()), 2);
    ExpectFolder({"song.xmf"});
  }
  // Not kind 7, or two outputs that are one file: 0, nothing written.
  const std::string imfXmf = m_dir.file("tune.xmf");
  const std::string tune = Write("tune.mid", smf);
  ASSERT_EQ(s_lib->midToXmf(tune.c_str(), imfXmf.c_str()), 1);
  EXPECT_EQ(s_lib->xmfToMidAndDls(imfXmf.c_str(), midi.c_str(), dls.c_str()), 0);
  EXPECT_EQ(s_lib->xmfForPlay(imfXmf.c_str(), midi.c_str(), dls.c_str(), playMidi.c_str(), playDls.c_str()), 0);
  EXPECT_EQ(s_lib->xmfForPlay(xmf.c_str(), midi.c_str(), dls.c_str(), midi.c_str(), playDls.c_str()), 0);
  EXPECT_EQ(s_lib->xmfToMidAndDls(xmf.c_str(), midi.c_str(), midi.c_str()), 0);
  ExpectFolder({"song.xmf", "tune.xmf", "tune.h", "tune.mid"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// A speech resource into XMF, with or without resampling, and back through
// its RBF (the chip binary) to a WAV file as long as the resampled sound.
TEST_F(MelodyExports, SpeechXmfRoundTrip) {
  const std::string wav = m_dir.file("voice.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(16000, 0.3), 1, 16000));
  const std::string xmf = m_dir.file("voice.xmf");
  ASSERT_EQ(s_lib->wavToXmfWithResample(wav.c_str(), xmf.c_str(), 8000), 1);
  const melody_test::S_Node node = melody_test::NodeOfFile(xmf);
  ASSERT_EQ(node.kind, 5);
  ASSERT_EQ(melody_test::Tag(node.content), "KADM");
  EXPECT_EQ(convert_test::U16(node.content, 4), 8000);
  EXPECT_TRUE(tn_test::FileExists(m_dir.file("voice.h")));
  EXPECT_EQ(s_lib->wavToXmfWithResample(wav.c_str(), wav.c_str(), 8000), 0);
  EXPECT_EQ(s_lib->wavToXmfWithResample(wav.c_str(), m_dir.file("voice2.h").c_str(), 8000), 0);
  EXPECT_EQ(s_lib->wavToXmf(wav.c_str(), m_dir.file("voice2.h").c_str()), 0);

  const std::string out = m_dir.file("back.wav");
  EXPECT_EQ(s_lib->xmfToWav(xmf.c_str(), out.c_str()), 1);
  {
    C_WavFileFormat format;
    C_WavFile* back = format.OpenFile(out.c_str(), 1, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWavData()->GetWavInfo()->GetSampleRate(), 8000u);
    EXPECT_NEAR(back->GetWavData()->GetDataLength() / 2.0, 2400.0, 16.0);
    back->Release();
  }
  ExpectFolder({"voice.wav", "voice.xmf", "voice.h", "back.wav"});
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// What each export does when the format converter is missing, or lacks a
// procedure.
TEST_F(MelodyExports, FormatConverterMissingOrLackingProcedures) {
  const Bytes smf = melody_test::SongWithCalls({0});
  const std::string xmf = MidiWithDlsXmf("song.xmf", smf);
  const std::string speechXmf = m_dir.file("speech.xmf");
  ASSERT_EQ(s_lib->wavToXmf(melody_test::WriteClip(m_dir, "voice", 1).c_str(), speechXmf.c_str()), 1);
  const std::vector<std::string> base = {"libTonalis.so", "libAttrion.so", "libSonbay.so"};
  struct Case {
    const char* name;
    std::vector<std::string> variants;
    int kind;  // of the kind-7 file
  } cases[] = {
      {"none", {}, -1},
      {"no-kind", {"dorvex-no-kind/libDorvex.so"}, -1},
      {"kind-only", {"dorvex-kind-only/libDorvex.so"}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S_Tonalis copy(LibraryCopy(c.name, base, c.variants));
    ASSERT_TRUE(copy.Complete()) << dlerror();
    C_MessageLog log(m_libs);
    EXPECT_EQ(copy.kind(xmf.c_str()), c.kind);
    const std::string midi = m_dir.file("o.mid"), dls = m_dir.file("o.dls");
    const std::string pm = m_dir.file("p.mid"), pd = m_dir.file("p.dls");
    // Without the procedures nothing is written, which is no success.
    EXPECT_EQ(copy.xmfToMid(xmf.c_str(), midi.c_str()), 0);
    EXPECT_EQ(copy.xmfToMidAndDls(xmf.c_str(), midi.c_str(), dls.c_str()), 0);
    EXPECT_EQ(copy.xmfForPlay(xmf.c_str(), midi.c_str(), dls.c_str(), pm.c_str(), pd.c_str()), 0);
    EXPECT_EQ(copy.xmfToWav(speechXmf.c_str(), m_dir.file("o.wav").c_str()), 0);
    EXPECT_EQ(log.Text(), "");  // the format converter's exports are silent
    ExpectFolder({"song.xmf", "speech.xmf", "speech.h", "voice_1.wav"});
  }
  EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
}

// The host's commands for the melody road.
TEST_F(MelodyExports, HostCommands) {
  const std::string host = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  const std::string midi = Write("song.mid", melody_test::SongWithCalls({}));
  const std::string xmf = m_dir.file("song.xmf");
  std::string out;
  EXPECT_EQ(tn_test::Run(host + " mid-to-xmf " + tn_test::Quote(midi) + " " + tn_test::Quote(xmf), &out), 0);
  EXPECT_NE(out.find("wrote " + xmf), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(tn_test::Run(host + " get-xmf-resource-type " + tn_test::Quote(xmf), &out), 0);
  EXPECT_NE(out.find("1"), std::string::npos) << out;
  EXPECT_EQ(tn_test::Run(host + " xmf-to-mid " + tn_test::Quote(m_dir.file("missing.xmf")) + " " +
                         tn_test::Quote(m_dir.file("x.mid")) + " >/dev/null 2>&1"),
            2);
  out.clear();
  EXPECT_EQ(tn_test::Run(host + " mid-to-xmf --help", &out), 0);
  EXPECT_NE(out.find("usage: tonalis mid-to-xmf IN.mid OUT.xmf"), std::string::npos) << out;
}

// The stand-ins export exactly the names of their lists.
TEST_F(MelodyExports, StandInsExportOnlyTheirProcedures) {
  TN_REQUIRE_TOOL("nm");
  struct Case {
    const char* library;
    std::vector<std::string> names;
  } cases[] = {
      {"libPavorel.so", {"ConvertMelodyToIMFByChip", "ConvertSMFToIMF", "ConvertSMFToIMFWithLyric"}},
      {"libQ740x.so", {"FilterWithAudioStream", "Initial", "MidiFilter"}},
      {"libDorvex.so",
       {"ConvertToRBF", "ConvertToSMF", "ConvertToSMFWithDLS", "FixedDls", "GetXMFResourceType", "InsertBankEvent"}},
      {"stand-in-variants/dorvex-kind-only/libDorvex.so", {"GetXMFResourceType"}},
      {"stand-in-variants/none/libPavorel.so", {}},
  };
  for (const auto& c : cases) {
    std::string out;
    tn_test::Run("nm -D --defined-only " + tn_test::Quote(tn_test::OutDir() + "/" + c.library), &out);
    std::vector<std::string> names;
    std::istringstream lines(out);
    std::string address, type, name;
    while (lines >> address >> type >> name) names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.library;
  }
}

}  // namespace
