// The XMF writer: the file layout, the extra field, the kinds, the header
// beside the file; and the format converter's reader on what it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/melody_tool.h"
#include "convert/midi/midi_event.h"
#include "convert/xmf_resource_format.h"
#include "convert/xmf_writer.h"
#include "tests/convert/convert_test_util.h"
#include "tests/convert/melody_test_util.h"
#include "tests/support/test_support.h"

namespace {

using melody_test::Bytes;
using tn_test::TempDir;

Bytes Content(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// The file as the layout table lays it out, from N and F worked out by hand.
Bytes Expected(uint32_t n, uint32_t f, int kindId, const Bytes& extra, const Bytes& content) {
  const Bytes fq = melody_test::Quantity(f);
  Bytes b = {'X', 'M', 'F', '_', '1', '.', '0', '0'};
  b.insert(b.end(), fq.begin(), fq.end());
  b.insert(b.end(), {0x02, 0x00, static_cast<uint8_t>(2 * fq.size() + 11)});
  b.insert(b.end(), fq.begin(), fq.end());
  const Bytes nq = melody_test::Quantity(n);
  b.insert(b.end(), nq.begin(), nq.end());
  const uint8_t e = static_cast<uint8_t>(extra.size());
  b.insert(b.end(), {0x00, static_cast<uint8_t>(n - content.size() - 1), static_cast<uint8_t>(e + 25), 0x00, 0x03, 0x00,
                     static_cast<uint8_t>(e + 21), 0x06, 0x03});
  b.insert(b.end(), kXmfResourceFormatIds[kindId - 1], kXmfResourceFormatIds[kindId - 1] + 19);
  b.insert(b.end(), extra.begin(), extra.end());
  b.insert(b.end(), {0x01, 0x01});
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

// The lengths of the examples, and the lengths where a quantity grows.
TEST(XmfWriter, LayoutAndSelfCountingLengths) {
  TempDir dir;
  struct Case {
    size_t length;
    uint32_t n;  // node length
    uint32_t f;  // file length
    size_t treeStart;
  } cases[] = {
      {100, 133, 148, 15},  // N and F each take two bytes
      {50, 82, 95, 13},     // one byte each
      {95, 127, 142, 15},   // N just fits one byte; F does not
      {96, 129, 144, 15},   // N = 128 needs two bytes, which makes it 129
      {0, 32, 45, 13},
      {16384, 16418, 16435, 17},  // three-byte quantities
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes content = Content(c.length);
    const std::string in = dir.file("in.bin");
    const std::string xmf = dir.file("out.xmf");
    ASSERT_TRUE(tn_test::WriteFileBytes(in, content));
    ASSERT_EQ(WriteXMF(in.c_str(), xmf.c_str(), kXmfKindSpeech, 0, 0), 1);
    const Bytes written = tn_test::ReadFileBytes(xmf);
    EXPECT_EQ(written.size(), c.f);
    EXPECT_EQ(written, Expected(c.n, c.f, 5, {0x00}, content));
    ASSERT_GT(written.size(), 9u);
    EXPECT_EQ(written[8 + melody_test::Quantity(c.f).size() + 2], c.treeStart);
    // The format converter's reader finds the node and its content.
    const melody_test::S_Node node = melody_test::Node(written);
    EXPECT_EQ(node.kind, 5);
    EXPECT_EQ(node.content, content);
  }
}

TEST(XmfWriter, ExtraFieldCarriesBothValuesWithTheirTopBits) {
  struct Case {
    uint16_t v1, v2;
    Bytes field;
  } cases[] = {
      {0, 0, {0x00}},
      {0x1234, 0, {0x90, 0xA4, 0x34}},
      {0, 0x1234, {0xA0, 0xA4, 0x34}},
      {0xC001, 0x8002, {0xBB, 0x80, 0x01, 0x80, 0x02}},  // bits 14-15 in the flag byte
      {0xFFFF, 0x0001, {0xB3, 0xFF, 0x7F, 0x80, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v1);
    EXPECT_EQ(XmfExtraField(c.v1, c.v2), c.field);
    const Bytes content = Content(10);
    const Bytes xmf = FormatXMF(kXmfResourceFormatIds[2], c.v1, c.v2, content.data(), content.size());
    const melody_test::S_Node node = melody_test::Node(xmf);
    EXPECT_EQ(node.kind, 3);
    EXPECT_EQ(node.value1, c.v1);
    EXPECT_EQ(node.value2, c.v2);
    EXPECT_EQ(node.content, content);
  }
}

// Kinds 1 to 5 carry identifiers 1 to 5; kind 8 carries identifier 6 with
// a lyrics container (whole) and identifier 1 otherwise (without the
// container head); other kinds write nothing at all.
TEST(XmfWriter, KindsChooseTheIdentifier) {
  TempDir dir;
  const Bytes plain = Content(40);
  const Bytes container = FormatLyricContainer(Content(30, 3), Content(5, 9));
  Bytes emptyLyrics = container;
  emptyLyrics[11] = emptyLyrics[12] = emptyLyrics[13] = emptyLyrics[14] = 0;  // "KKLB", but no lyric offset
  struct Case {
    int kind;
    Bytes input;
    int id;  // 0: refused
    Bytes content;
  } cases[] = {
      {1, plain, 1, plain},
      {2, plain, 2, plain},
      {3, plain, 3, plain},
      {4, plain, 4, plain},
      {5, plain, 5, plain},
      {8, container, 6, container},
      {8, emptyLyrics, 1, Bytes(emptyLyrics.begin() + 16, emptyLyrics.end())},
      {8, plain, 1, Bytes(plain.begin() + 16, plain.end())},
      {8, Content(16), 0, {}},  // nothing after the head
      {0, plain, 0, {}},
      {6, plain, 0, {}},
      {7, plain, 0, {}},
      {9, plain, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string in = dir.file("in.bin");
    const std::string xmf = dir.file("out.xmf");
    ASSERT_TRUE(tn_test::WriteFileBytes(in, c.input));
    EXPECT_EQ(WriteXMF(in.c_str(), xmf.c_str(), c.kind, 0, 0), c.id ? 1 : 0);
    EXPECT_EQ(tn_test::FileExists(xmf), c.id != 0);
    EXPECT_EQ(tn_test::FileExists(dir.file("out.h")), c.id != 0);
    if (c.id) {
      const melody_test::S_Node node = melody_test::NodeOfFile(xmf);
      EXPECT_EQ(node.kind, c.id);
      EXPECT_EQ(node.content, c.content);
    }
    std::remove(xmf.c_str());
    std::remove(dir.file("out.h").c_str());
  }
}

// The array header is named by the XMF's title with its dots as "_".
TEST(XmfWriter, ArrayHeaderBesideTheFileHoldsItsBytes) {
  TempDir dir;
  const std::string in = dir.file("voice.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(in, Content(300)));
  const std::string xmf = dir.file("my.song.xmf");
  ASSERT_EQ(WriteXMF(in.c_str(), xmf.c_str(), kXmfKindSpeech, 7, 0), 1);
  const std::string header = dir.file("my_song.h");
  ASSERT_TRUE(tn_test::FileExists(header));
  EXPECT_EQ(convert_test::CompiledHeaderBytes(header, "g_abymy_song", dir.path()), tn_test::ReadFileBytes(xmf));
}

TEST(XmfWriter, FailuresWriteNothing) {
  TempDir dir;
  const std::string in = dir.file("in.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(in, Content(20)));
  const std::string blocker = dir.file("blocker");
  ASSERT_TRUE(tn_test::WriteFileBytes(blocker, {0}));
  struct Case {
    const char* why;
    std::string input;
    std::string xmf;
  } cases[] = {
      {"missing input", dir.file("missing.bin"), dir.file("a.xmf")},
      {"input is a folder", dir.path(), dir.file("a.xmf")},
      {"folder cannot be written", in, blocker + "/a.xmf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteXMF(c.input.c_str(), c.xmf.c_str(), kXmfKindSpeech, 0, 0), 0) << c.why;
  }
  EXPECT_EQ(convert_test::FolderEntries(dir.path()).size(), 2u);
  EXPECT_EQ(WriteXMF(nullptr, dir.file("a.xmf").c_str(), 1, 0, 0), 0);
  EXPECT_EQ(WriteXMF(in.c_str(), nullptr, 1, 0, 0), 0);
}

// Every cut of a file, and every changed byte of its head, is refused or
// read within the bytes (the sanitizer build checks the reading).
TEST(XmfWriter, ReaderRefusesCutFiles) {
  const Bytes content = Content(200);
  const Bytes xmf = FormatXMF(kXmfResourceFormatIds[0], 0x1234, 0x0042, content.data(), content.size());
  for (size_t n = 0; n < xmf.size(); ++n) {
    standin::S_XmfNode node;
    EXPECT_FALSE(standin::ParseXmf(xmf.data(), n, &node)) << n;
  }
  // Heads that lie within the bytes but disagree with the node: a node
  // that ends before the tree would hand on a cut content as whole.
  const Bytes small = FormatXMF(kXmfResourceFormatIds[4], 0x1234, 0x0042, content.data(), 50);
  ASSERT_EQ(small.size(), 99u);  // one-byte quantities: F at 8, N at 13
  struct Damage {
    const char* why;
    size_t at;
    uint8_t value;
  } damages[] = {
      {"node shorter than the tree", 13, 85},
      {"node header one byte short", 15, static_cast<uint8_t>(small[15] - 1)},
      {"node header one byte long", 15, static_cast<uint8_t>(small[15] + 1)},
      {"a metadata type that is not there", 10, 1},
      {"metadata types table longer than its count", 9, 3},
  };
  for (const auto& d : damages) {
    Bytes bad = small;
    bad[d.at] = d.value;
    standin::S_XmfNode node;
    EXPECT_FALSE(standin::ParseXmf(bad.data(), bad.size(), &node)) << d.why;
  }
  for (size_t at = 0; at < 48; ++at) {
    for (const uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
      Bytes bad = xmf;
      bad[at] = v;
      standin::S_XmfNode node;
      if (standin::ParseXmf(bad.data(), bad.size(), &node)) {
        EXPECT_LE(node.content + node.length, bad.data() + bad.size());
      }
    }
  }
}

// The format converter takes a node's melody only when it fills its place:
// a damaged count that still parses must not pass a shorter melody on.
TEST(XmfWriter, ReaderTakesOnlyAMelodyThatFillsItsPlace) {
  standin::S_Melody melody;
  melody.events = {{0, 0x90, 60, 100}, {96, 0x80, 60, 0}, {96, 0xC0, 5, 0}};
  const Bytes imf = standin::FormatImf(melody);
  Bytes fewer = imf;
  fewer[12] = 2;  // event count, after "KIMF", the version, division and tempo
  Bytes longer = imf;
  longer.push_back(0);
  const Bytes clip(9, 0x55);
  const Bytes bundle = FormatBundle("KIBN", imf, {{4, true, &clip}});
  Bytes entryEarly = bundle;
  entryEarly[5] = static_cast<uint8_t>(entryEarly[5] - 1);
  Bytes entryBeyond = bundle;
  entryBeyond[5] = static_cast<uint8_t>(bundle.size() + 1);
  const Bytes lyrics = FormatLyricContainer(imf, Bytes(6, 'a'));
  Bytes lyricsEarly = lyrics;
  lyricsEarly[11] = static_cast<uint8_t>(lyricsEarly[11] - 1);
  struct Case {
    const char* what;
    int kind;
    Bytes content;
    bool taken;
  } cases[] = {
      {"IMF", 1, imf, true},
      {"IMF counting one event less", 1, fewer, false},
      {"IMF with a byte after it", 1, longer, false},
      {"nothing", 1, {}, false},
      {"bundle", 3, bundle, true},
      {"bundle whose clip begins inside the melody", 3, entryEarly, false},
      {"bundle whose clip begins beyond it", 3, entryBeyond, false},
      {"lyrics container", 6, lyrics, true},
      {"lyrics that begin inside the melody", 6, lyricsEarly, false},
  };
  for (const auto& c : cases) {
    standin::S_Melody read;
    EXPECT_EQ(standin::MelodyOfContent(c.kind, c.content.data(), c.content.size(), &read), c.taken) << c.what;
    if (c.taken) {
      EXPECT_EQ(read.events.size(), 3u) << c.what;
    }
  }
}

// Melody records as the stand-ins write them: channel data bytes masked to
// 7 bits, meta events whole; a record the writer never makes is refused.
TEST(XmfWriter, MelodyRecordsReadBackAsWritten) {
  standin::S_Melody melody;
  const std::string text = "intro";
  melody.metaData = {0x06, 0x1A, 0x80};
  melody.metaData.insert(melody.metaData.end(), text.begin(), text.end());
  melody.events = {{0, 0xFF, 0x51, 0, 0, 3}, {0, 0x90, 0xBC, 0xCC}, {5, 0xFF, 0x01, 0, 3, 5}, {9, 0xC0, 0x85, 0}};
  const Bytes imf = standin::FormatImf(melody);
  standin::S_Melody read;
  ASSERT_EQ(standin::ParseImf(imf.data(), imf.size(), &read), imf.size());
  ASSERT_EQ(read.events.size(), 4u);
  EXPECT_EQ(read.events[1].data1, 0x3C);
  EXPECT_EQ(read.events[1].data2, 0x4C);
  EXPECT_EQ(read.events[3].data1, 0x05);
  for (size_t i : {0, 2}) {
    const standin::S_MelodyEvent& e = read.events[i];
    const standin::S_MelodyEvent& w = melody.events[i];
    EXPECT_EQ(e.data1, w.data1);
    EXPECT_EQ(Bytes(read.metaData.begin() + e.metaOffset, read.metaData.begin() + e.metaOffset + e.metaLength),
              Bytes(melody.metaData.begin() + w.metaOffset, melody.metaData.begin() + w.metaOffset + w.metaLength));
  }
  // After 16 bytes of head ("KIMF", version, division, tempo, count) the
  // tempo record takes 13 bytes and the note 8 (its data 1 at 34); the
  // text record has FF at 41, its type at 42 and its length at 43.
  ASSERT_EQ(imf[41], 0xFF);
  const auto patched = [&](size_t at, uint8_t value) {
    Bytes b = imf;
    b[at] = value;
    return b;
  };
  standin::S_Melody shortTempo = melody;
  shortTempo.events[0].metaLength = 2;
  const struct Case {
    const char* what;
    Bytes bytes;
  } refused[] = {
      {"a tempo record shorter than a tempo", standin::FormatImf(shortTempo)},
      {"an end-of-track record", patched(42, 0x2F)},
      {"a meta type the writer does not keep", patched(42, 0x7F)},
      {"a meta record running past the end", patched(43, 0xF0)},
      {"a channel data byte of 80 or more", patched(34, 0xBC)},
  };
  for (const auto& c : refused) EXPECT_EQ(standin::ParseImf(c.bytes.data(), c.bytes.size(), &read), 0u) << c.what;
}

// Back to MIDI every record keeps its tick: across a gap longer than one
// delta time holds too. Only a melody without a tempo event of its own
// gets its tempo field at tick 0.
TEST(XmfWriter, MelodyAsSmfKeepsEveryTick) {
  TempDir dir;
  const std::string path = dir.file("back.mid");
  const uint32_t far = 3 * C_MidiEvent::kMaxQuantity + 5;
  standin::S_Melody melody;
  melody.tempo = 400000;
  melody.events = {{0, 0x90, 60, 100}, {far, 0x80, 60, 0}, {far + 1, 0xC0, 5, 0}};
  ASSERT_TRUE(standin::WriteMelodyAsSmf(melody, path.c_str()));
  standin::S_Melody back;
  ASSERT_TRUE(standin::ReadMelodyFromMidi(path.c_str(), &back, nullptr));
  EXPECT_EQ(back.tempo, 400000u);
  std::vector<uint32_t> ticks;
  for (const auto& e : back.events) {
    if (e.status != 0xFF) ticks.push_back(e.tick);
  }
  EXPECT_EQ(ticks, (std::vector<uint32_t>{0, far, far + 1}));

  melody.metaData = {0x07, 0xA1, 0x20};
  melody.events.insert(melody.events.begin() + 1, {10, 0xFF, 0x51, 0, 0, 3});
  ASSERT_TRUE(standin::WriteMelodyAsSmf(melody, path.c_str()));
  ASSERT_TRUE(standin::ReadMelodyFromMidi(path.c_str(), &back, nullptr));
  EXPECT_EQ(back.tempo, 500000u);  // the default, up to the tempo at tick 10
  std::vector<uint32_t> tempos;
  for (const auto& e : back.events) {
    if (e.status == 0xFF && e.data1 == 0x51) tempos.push_back(e.tick);
  }
  EXPECT_EQ(tempos, std::vector<uint32_t>{10});
}

}  // namespace
