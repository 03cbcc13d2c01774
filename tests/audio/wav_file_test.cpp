// The WAV file object: its base behaviour, reading RIFF WAVE files of every
// shape (and broken ones), and writing them back with their chunks.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "audio/cipher_container_file.h"
#include "audio/wav_file.h"
#include "pcm_test_util.h"
#include "wav_test_util.h"

using audio_test::Format;
using audio_test::FromValues;
using audio_test::Holder;
using audio_test::ReadValues;
using tn_test::TempDir;
using wav_test::Bytes;

namespace {

// Returns the entry names as a set, so two listings compare equal whatever order readdir gives.
// The entries "." and ".." are kept, which is why a folder without files has size 2 in
// AFailedSaveLeavesNothingBehind.
std::set<std::string> ListFolder(const std::string& path) {
  std::set<std::string> names;
  // A folder that can't be opened gives an empty set, which no caller can mistake for an existing
  // empty folder, since that still holds its dot entries.
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The path comes back even when the write fails: EXPECT_TRUE records the failure and goes on, so
// the caller's own open then fails as well.
std::string WriteBytes(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = dir.file(name);
  EXPECT_TRUE(tn_test::WriteFileBytes(path, bytes));
  return path;
}

// GetChunkInfo hands out an untyped pointer, so the caller must pair kind and T correctly; nothing
// checks the cast. The pairs used below are 1 with I_WavDataCueInfo, 3 with I_WavDataSamplerInfo,
// 4 with I_WavDataListInfo and 5 with I_WavDataExtraChunkInfo.
template <class T>
T* Info(I_WavData* data, int kind) {
  void* p = nullptr;
  data->GetChunkInfo(kind, &p);
  return static_cast<T*>(p);
}

// Reads a little-endian 32-bit field; at + 3 must lie inside b. The top byte is widened to
// uint32_t before its shift, because a byte of 0x80 or more shifted by 24 as a promoted int would
// run into the sign bit.
uint32_t U32At(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// ---- the file base ----

TEST(WavFileBase, ReferenceCountAndData) {
  // A new object counts no added references, so AddRef gives 1 and the matching Release gives 0
  // with the object still alive. The last Release in this test also returns 0 but destroys it, so
  // the return value does not tell the two apart.
  auto* file = new C_WavFile;
  EXPECT_EQ(file->AddRef(), 1);
  EXPECT_EQ(file->Release(), 0);  // one added reference taken back
  // These null results depend on the order: nothing has called GetWavData yet, and that call is
  // what makes the data object.
  EXPECT_EQ(file->GetWavInfo(), nullptr);
  EXPECT_EQ(file->GetData(), nullptr);
  EXPECT_EQ(file->GetWriteWavParam(), nullptr);
  // Starts as a non-null value so that the check after the call proves GetChunkInfo writes null
  // when it has no data, and does not merely leave the pointer alone.
  void* info = reinterpret_cast<void*>(1);
  EXPECT_EQ(file->GetChunkInfo(1, &info), 0);
  EXPECT_EQ(info, nullptr);
  // The first GetWavData creates an empty data object, after which GetWavInfo is no longer null
  // and reports a length of 0.
  ASSERT_NE(file->GetWavData(), nullptr);
  ASSERT_NE(file->GetWavInfo(), nullptr);
  EXPECT_EQ(file->GetWavInfo()->GetDataLength(), 0u);
  EXPECT_EQ(file->DetachWavData(), nullptr);  // owned data is not handed out

  // Attached data follows other ownership rules than data the file made itself: DetachWavData
  // gives it back once, then returns null, and from then on the test holds it and must release it.
  auto* other = new C_WavData;
  other->SetFormat(22050, 0, 1, 16, 16, 1);
  file->AttachWavData(other);  // the owned data is released (ASan checks)
  EXPECT_EQ(other->GetActionEventMgr()->GetSampleRate(), 22050u);
  EXPECT_EQ(file->GetWavInfo()->GetSampleRate(), 22050u);
  EXPECT_EQ(file->DetachWavData(), other);
  EXPECT_EQ(file->DetachWavData(), nullptr);
  other->Release();
  EXPECT_EQ(file->Release(), 0);  // destroyed
}

TEST(WavFileBase, UnreadableTimeShowsTheEpoch) {
  C_WavFile file;
  // The path can't be read, yet RecordFileInfo still keeps the name. The time stays at zero, and
  // January 1, 1601 is where the Windows file time count starts.
  file.RecordFileInfo("/nonexistent/folder/none.wav");
  EXPECT_STREQ(file.GetFileTime()->GetText(), "1601/01/01 AM 00:00");
  EXPECT_STREQ(file.GetFileName(), "/nonexistent/folder/none.wav");
}

TEST(WavFileBase, HeaderFileInfoAndReadFileHeader) {
  TempDir dir;
  // Three 16-bit mono samples make 12 bytes of RIFF header, 24 of "fmt " chunk, 8 of "data" header
  // and 6 of samples: the 50 bytes expected below.
  const std::string path = WriteBytes(dir, "a.wav", wav_test::SimpleWav16({1, 2, 3}, 1, 8000));
  C_WavFile file;
  EXPECT_EQ(file.OpenHeader(path.c_str(), nullptr), 1);
  EXPECT_EQ(file.GetFileLength(), 50u);
  EXPECT_STRNE(file.GetFileTime()->GetText(), "1601/01/01 AM 00:00");
  EXPECT_EQ(file.GetWavInfo(), nullptr);  // a header-only open makes no data
  uint8_t head[64];
  uint32_t length = 0, position = 0;
  // A read of 12 bytes reports the length of the whole file and the position after the read, not
  // the number of bytes asked for in both.
  EXPECT_EQ(C_WavFile::ReadFileHeader(path.c_str(), head, 12, &length, &position), 1);
  EXPECT_EQ(length, 50u);
  EXPECT_EQ(position, 12u);
  // 60 bytes fit the 64-byte buffer but not the 50-byte file, so the 0 comes from the file being
  // too short.
  EXPECT_EQ(C_WavFile::ReadFileHeader(path.c_str(), head, 60, &length, &position), 0);
}

// ---- reading ----

TEST(WavRead, LowerCaseIdsAndPadBytesEitherWay) {
  TempDir dir;
  // Three bytes make an odd "data" chunk, so the LIST chunk behind it starts one byte later with
  // the pad than without. As unsigned 8-bit samples centred on 128 they decode to 0, 16 and 32.
  const Bytes odd{0x80, 0x90, 0xA0};
  for (bool pad : {true, false}) {
    Bytes chunks = wav_test::Chunk("fmt ", wav_test::Fmt(1, 1, 8000, 1, 8));
    wav_test::Append(chunks, wav_test::Chunk("data", odd, pad));
    // The LIST payload is the type "adtl" followed by a "labl" sub-chunk: a 4-byte cue id, the
    // text and its closing zero. That is 7 bytes for "hi", so this inner chunk carries a pad byte
    // in both rounds.
    Bytes labels;
    wav_test::Id(labels, "adtl");
    Bytes labl;
    wav_test::U32(labl, 1);
    for (char c : std::string("hi")) labl.push_back(static_cast<uint8_t>(c));
    labl.push_back(0);
    wav_test::Append(labels, wav_test::Chunk("labl", labl));
    wav_test::Append(chunks, wav_test::Chunk("LIST", labels));
    const std::string path = WriteBytes(dir, "odd.wav", wav_test::Riff(chunks, "riff", "wave"));
    C_WavFile* file = wav_test::Load(path);
    ASSERT_NE(file, nullptr) << pad;
    EXPECT_EQ(wav_test::Values(file->GetWavData()), (std::vector<int32_t>{0, 16, 32}));
    EXPECT_EQ(file->GetWavInfo()->IsSigned(), 0);
    // Finding the label proves that the reader landed on the LIST chunk. A reader that took a pad
    // byte for granted, or never skipped one, would be a byte off in one of the two rounds.
    EXPECT_EQ(Info<I_WavDataListInfo>(file->GetWavData(), 4)->GetCount(), 1) << pad;
    file->Release();
  }
}

TEST(WavRead, SampleWidthsFromBlockAlign) {
  TempDir dir;
  // One layout of a mono sample: blockAlign is the stored bytes per sample, bits the part of them
  // that carries the value, and container the width the loaded data must report.
  struct S_Case {
    const char* name;
    uint16_t blockAlign;  // mono
    uint16_t bits;
    Bytes stored;
    uint16_t container;
    std::vector<int32_t> values;
  };
  // The value sits in the high bits of its stored bytes and is shifted down by the unused ones.
  // For 12 bits, F0 7F is 0x7FF0 = 32752, and 32752 / 16 = 2047. For 24 in 32, 00 01 00 00 is 256,
  // and 256 / 256 = 1.
  const S_Case cases[] = {
      // 12 bits left-justified in 16: the low four bits are padding.
      {"12-bit", 2, 12, {0x10, 0x00, 0xF0, 0xFF, 0xF0, 0x7F}, 16, {1, -1, 2047}},
      // 20 bits in three bytes, 24 bits in three bytes: widened to 32.
      {"20-bit", 3, 20, {0x10, 0x00, 0x00, 0xF0, 0xFF, 0xFF}, 32, {1, -1}},
      {"24-bit", 3, 24, {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 32, {1, -1, 8388607}},
      {"24-in-32", 4, 24, {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, 32, {1, -1}},
      {"32-bit", 4, 32, {0x01, 0x00, 0x00, 0x80}, 32, {-2147483647}},
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes chunks = wav_test::Chunk("fmt ", wav_test::Fmt(1, 1, 8000, c.blockAlign, c.bits));
    // The three 24-bit samples fill 9 bytes, so that chunk gets a pad byte, and the frame count
    // must still be 3.
    wav_test::Append(chunks, wav_test::Chunk("data", c.stored));
    const std::string path = WriteBytes(dir, "w.wav", wav_test::Riff(chunks));
    C_WavFile* file = wav_test::Load(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetWavInfo()->GetValidBits(), c.bits);
    // Three-byte samples have no container of their own once loaded: 20 and 24 bits in three bytes
    // both report 32, although the file stores 24 bits for each.
    EXPECT_EQ(file->GetWavInfo()->GetContainerBits(), c.container);
    EXPECT_EQ(file->GetWavInfo()->GetFrameCount(), c.values.size());
    EXPECT_EQ(wav_test::Values(file->GetWavData()), c.values);
    file->Release();
  }
}

TEST(WavRead, FilesMadeBySoxAndFfmpegReadAsSoxReadsThem) {
  TN_REQUIRE_TOOL("sox");
  TN_REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const std::string src = dir.file("src.wav");
  ASSERT_TRUE(tn_test::WriteWav16(src, tn_test::Noise(501, 0.5, 3), 1, 8000));
  struct S_Case {
    // Used as the snprintf format itself, so each row needs two %s, in this order, and a literal
    // percent sign would have to be doubled.
    const char* command;  // %s: source, then output
    uint16_t valid;
  };
  const S_Case cases[] = {
      {"sox %s -b 8 -e unsigned %s", 8},
      {"sox %s -b 24 %s", 24},                                                   // extensible
      {"sox %s -b 32 %s", 32},
      {"ffmpeg -loglevel error -y -i %s -c:a pcm_s24le %s", 24},
      {"ffmpeg -loglevel error -y -i %s -ac 3 -c:a pcm_s16le %s", 16},           // extensible, 3 channels
      {"ffmpeg -loglevel error -y -i %s -c:a pcm_u8 %s", 8},
      // Written to a pipe: the sizes stay all ones.
      {"ffmpeg -loglevel error -i %s -c:a pcm_s16le -f wav - < /dev/null > %s", 16},
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string out = dir.file("made.wav"), ref = dir.file("ref.raw");
    // snprintf cuts what does not fit, so the longest row with both quoted paths must stay under
    // 512 characters.
    char command[512];
    std::snprintf(command, sizeof(command), c.command, tn_test::Quote(src).c_str(), tn_test::Quote(out).c_str());
    ASSERT_EQ(tn_test::Run(command), 0);
    // sox acts as the reference reader: it turns whatever was made into raw signed 32-bit
    // little-endian samples, which need no header parsing here.
    ASSERT_EQ(tn_test::Run("sox " + tn_test::Quote(out) + " -t raw -e signed -b 32 -L " + tn_test::Quote(ref)), 0);
    const Bytes raw = tn_test::ReadFileBytes(ref);
    std::vector<int32_t> expected;
    // sox puts a narrower sample in the high bits of the 32, so the shift brings it back to its
    // own scale: a 16-bit 5 arrives as 0x00050000 and becomes 5 after a shift by 16. The cast to
    // int32_t comes before the shift so that negative samples keep their sign.
    for (size_t i = 0; i + 3 < raw.size(); i += 4) expected.push_back(static_cast<int32_t>(U32At(raw, i)) >> (32 - c.valid));
    C_WavFile* file = wav_test::Load(out);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetWavInfo()->GetValidBits(), c.valid);
    EXPECT_EQ(wav_test::Values(file->GetWavData()), expected);
    file->Release();
  }
}

TEST(WavRead, BrokenFilesFailOrReadWhatIsThere) {
  TempDir dir;
  // The sound fmt chunk shared by the cases that break something else: PCM, mono, 8000 Hz, two
  // bytes per frame. The four samples next to it therefore make 4 frames.
  const Bytes fmt = wav_test::Chunk("fmt ", wav_test::Fmt(1, 1, 8000, 2, 16));
  const Bytes samples = wav_test::Pcm16({5, 6, 7, 8});
  // Open and LoadSamples are judged apart, since a file may open and then have nothing to load.
  // Where opens is 0 the other two numbers are not looked at.
  struct S_Case {
    const char* name;
    Bytes file;
    int opens;             // Open(path, 1) result
    int loads;             // LoadSamples result
    size_t frames;         // frames after loading
  };
  // Joins chunks into a RIFF form. A riffSize of -1 writes the true size. The parameter is an
  // int64_t so that 0xFFFFFFFF stays 4294967295 and is written as given, instead of turning into
  // that -1.
  auto with = [&](std::initializer_list<Bytes> parts, int64_t riffSize = -1) {
    Bytes chunks;
    for (const Bytes& p : parts) wav_test::Append(chunks, p);
    return wav_test::Riff(chunks, "RIFF", "WAVE", riffSize);
  };
  // Ten bytes end inside the form id, as the RIFF header alone takes twelve.
  Bytes riffOnly = with({fmt});
  riffOnly.resize(10);
  // Wrong sizes still read what is there, while an unusable format already fails in Open. In "data
  // cut mid-frame" 3000 bytes are declared and 3 exist, which leaves 1 whole frame. In "sized,
  // data size 0" the 8 bytes of "junk" would show up as 4 frames if they were taken for samples.
  S_Case cases[] = {
      {"sizes larger than the file", with({fmt, wav_test::Chunk("data", samples, true, 0x7FFFFFF0)}, 0xFFFFFFF0), 1, 1, 4},
      {"data size all ones", with({fmt, wav_test::Chunk("data", samples, true, 0xFFFFFFFF)}), 1, 1, 4},
      {"data cut mid-frame", with({fmt, wav_test::Chunk("data", Bytes{1, 0, 2}, false, 3000)}), 1, 1, 1},
      // A streamed file's empty "data" chunk holds the rest of the file; in a
      // file with its sizes filled in, it is empty.
      {"streamed, data size 0", with({fmt, wav_test::Chunk("data", samples, true, 0)}, 0), 1, 1, 4},
      {"streamed, all ones, data size 0", with({fmt, wav_test::Chunk("data", samples, true, 0)}, 0xFFFFFFFF), 1, 1, 4},
      {"sized, data size 0", with({fmt, wav_test::Chunk("data", Bytes{}), wav_test::Chunk("junk", samples)}), 1, 1, 0},
      {"missing data", with({fmt}), 1, 0, 0},
      {"missing fmt", with({wav_test::Chunk("data", samples)}), 0, 0, 0},
      {"0 channels", with({wav_test::Chunk("fmt ", wav_test::Fmt(1, 0, 8000, 2, 16)), wav_test::Chunk("data", samples)}), 0, 0, 0},
      {"0 rate", with({wav_test::Chunk("fmt ", wav_test::Fmt(1, 1, 0, 2, 16)), wav_test::Chunk("data", samples)}), 0, 0, 0},
      {"0 bits", with({wav_test::Chunk("fmt ", wav_test::Fmt(1, 1, 8000, 2, 0)), wav_test::Chunk("data", samples)}), 0, 0, 0},
      {"bits beyond block", with({wav_test::Chunk("fmt ", wav_test::Fmt(1, 1, 8000, 2, 24)), wav_test::Chunk("data", samples)}), 0, 0, 0},
      {"block align 5", with({wav_test::Chunk("fmt ", wav_test::Fmt(1, 1, 8000, 5, 16)), wav_test::Chunk("data", samples)}), 0, 0, 0},
      {"floating point", with({wav_test::Chunk("fmt ", wav_test::Fmt(3, 1, 8000, 4, 32)), wav_test::Chunk("data", samples)}), 0, 0, 0},
      {"short fmt", with({wav_test::Chunk("fmt ", Bytes{1, 0, 1, 0, 0x40, 0x1F}), wav_test::Chunk("data", samples)}), 0, 0, 0},
      {"fmt cut by the end", with({wav_test::Chunk("fmt ", Bytes{1, 0, 1, 0}, true, 16)}), 0, 0, 0},
      {"header only", riffOnly, 0, 0, 0},
      {"not a WAVE form", wav_test::Riff(fmt, "RIFF", "AVI "), 0, 0, 0},
      {"cue, smpl, LIST cut short",
       with({fmt, wav_test::Chunk("data", samples), wav_test::Chunk("cue ", Bytes{9, 9, 9, 9, 9}),
             wav_test::Chunk("smpl", Bytes(20, 1)), wav_test::Chunk("LIST", Bytes{'a', 'd', 't', 'l', 'l', 'a'})}),
       1, 1, 4},
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteBytes(dir, "broken.wav", c.file);
    // The file lives on the stack here, so each round closes and frees it at the end of the scope,
    // with no Release call.
    C_WavFile file;
    ASSERT_EQ(file.Open(path.c_str(), 1, nullptr), c.opens);
    // After a refused Open there is nothing to load or measure.
    if (!c.opens) continue;
    EXPECT_EQ(file.LoadSamples(0), c.loads);
    // The frame count is read only after a successful load, because GetWavInfo may be null before
    // any data exists.
    if (c.loads) {
      EXPECT_EQ(file.GetWavInfo()->GetFrameCount(), c.frames);
      // Mono 16-bit means two bytes per frame: the file cut mid-frame has 3 bytes of samples but
      // must report a length of 2.
      EXPECT_EQ(file.GetWavData()->GetDataLength(), 2 * c.frames);  // no half sample
    }
  }
}

TEST(WavRead, LabelsBecomeEvents) {
  TempDir dir;
  // A cue chunk is a count followed by 24-byte records: id, position, the id of the chunk it
  // points into, chunk start, block start and sample offset. The positions are ten times the id,
  // so a mix-up of cue points shows in the event's position.
  Bytes cue;
  wav_test::U32(cue, 3);
  for (uint32_t id : {1u, 2u, 3u}) {
    wav_test::U32(cue, id);
    wav_test::U32(cue, id * 10);
    wav_test::Id(cue, "data");
    wav_test::U32(cue, 0);
    wav_test::U32(cue, 0);
    wav_test::U32(cue, id * 10);
  }
  Bytes adtl;
  wav_test::Id(adtl, "adtl");
  // Each text tests one condition. An event needs both parentheses and a cue point with the
  // label's id. "12,34" has no parentheses, "(4,5" is never closed, and text around the pair, as
  // in "x(12,34)y", does no harm.
  const std::pair<uint32_t, std::string> labels[] = {{1, "x(12,34)y"}, {2, "12,34"}, {3, "(4,5"}, {9, "(6,7)"}};
  for (const auto& [id, text] : labels) {
    Bytes l;
    wav_test::U32(l, id);
    for (char ch : text) l.push_back(static_cast<uint8_t>(ch));
    l.push_back(0);
    wav_test::Append(adtl, wav_test::Chunk("labl", l));
  }
  Bytes chunks = wav_test::Chunk("fmt ", wav_test::Fmt(1, 1, 8000, 2, 16));
  // 100 frames keep the cue positions 10, 20 and 30 inside the data.
  wav_test::Append(chunks, wav_test::Chunk("data", wav_test::Pcm16(std::vector<int16_t>(100, 0))));
  wav_test::Append(chunks, wav_test::Chunk("cue ", cue));
  wav_test::Append(chunks, wav_test::Chunk("LIST", adtl));
  C_WavFile* file = wav_test::Load(WriteBytes(dir, "labels.wav", wav_test::Riff(chunks)));
  ASSERT_NE(file, nullptr);
  C_ActionEventMgr* events = static_cast<C_WavData*>(file->GetWavData())->GetActionEventMgr();
  // Only "x(12,34)y" names an event; "(6,7)" names cue 9, which is absent.
  ASSERT_EQ(events->GetCount(), 1);
  // The label gives type and value, "(12,34)" becoming type 12 and value 34, while the position
  // comes from cue 1, which sits at sample 10.
  EXPECT_EQ(events->EventAt(0)->GetType(), 12);
  EXPECT_EQ(events->EventAt(0)->GetValue(), 34);
  EXPECT_EQ(events->EventAt(0)->GetSamplePos(), 10u);
  // The event manager takes its rate from the fmt chunk, since neither cue points nor labels carry
  // one.
  EXPECT_EQ(events->GetSampleRate(), 8000u);
  file->Release();
}

// ---- writing ----

TEST(WavWrite, OddDataGetsItsPadByteAndReadsBack) {
  TempDir dir;
  // Three one-byte samples give an odd data size. 127 is stored as 255 in unsigned form, so a last
  // byte of 0 can only be the pad.
  Holder data(FromValues(Format{8, 8, 0}, 1, {-128, 0, 127}));
  const std::string path = dir.file("odd8.wav");
  ASSERT_EQ(data->SaveAs(2, path.c_str()), 1);
  const Bytes b = tn_test::ReadFileBytes(path);
  // RIFF header, fmt chunk with its header, data header, then 3 samples and the pad: 48 bytes.
  ASSERT_EQ(b.size(), 12u + 24u + 8u + 4u);
  // The RIFF size counts everything after its own first 8 bytes, pad included, so it is 40 here,
  // while the data size below leaves the pad out.
  EXPECT_EQ(U32At(b, 4), b.size() - 8);
  // The data chunk starts at 12 + 24 = 36, and its size field follows the 4-byte id.
  EXPECT_EQ(U32At(b, 36 + 4), 3u);  // the data size stays odd
  EXPECT_EQ(b.back(), 0);           // the pad byte
  C_WavFile* file = wav_test::Load(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(wav_test::Values(file->GetWavData()), (std::vector<int32_t>{-128, 0, 127}));
  file->Release();
}

TEST(WavWrite, SampleFormsAsRiffWaveStoresThem) {
  TempDir dir;
  // values go in, and readBack is what a load of the written file gives. They differ only where
  // the writer changes the scale.
  struct S_Case {
    Format format;
    std::vector<int64_t> values;
    uint16_t bits;       // written bits per sample
    uint16_t blockAlign;  // mono
    std::vector<int32_t> readBack;
  };
  // The 12-bit row has no 12-bit form in the file: 2047 goes out as 2047 * 16 = 32752 and is read
  // back as a 16-bit value. The 20-bit row keeps its precision, is stored in 3 bytes, and returns
  // with its scale unchanged.
  const S_Case cases[] = {
      // 12-bit chip data: 16-bit signed, values times 16.
      {{12, 16, 0}, {-2048, 0, 2047}, 16, 2, {-32768, 0, 32752}},
      {{16, 16, 0}, {-32768, 5}, 16, 2, {-32768, 5}},  // unsigned 16-bit goes out signed
      {{24, 32, 1}, {-8388608, 1, 8388607}, 24, 3, {-8388608, 1, 8388607}},
      {{20, 32, 1}, {-1, 1}, 20, 3, {-1, 1}},
      {{32, 32, 1}, {-2147483647 - 1, 7}, 32, 4, {-2147483647 - 1, 7}},
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.format.valid);
    Holder data(FromValues(c.format, 1, c.values));
    const std::string path = dir.file("form.wav");
    ASSERT_EQ(data->SaveAs(2, path.c_str()), 1);
    const Bytes b = tn_test::ReadFileBytes(path);
    // The fmt payload starts at 12 + 8 = 20, with the block align at +12 and the bits per sample
    // at +14. Both are 16-bit little-endian fields, but their values stay below 256, so the low
    // byte is enough.
    EXPECT_EQ(b[20 + 12], c.blockAlign);
    EXPECT_EQ(b[20 + 14], c.bits);
    C_WavFile* file = wav_test::Load(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(wav_test::Values(file->GetWavData()), c.readBack);
    file->Release();
  }
}

TEST(WavWrite, EventsTravelAsCuePointsAndLabels) {
  TempDir dir;
  // 1200 samples, so that an event at 1000 lies inside the data.
  Holder data(FromValues(Format{16, 16, 1}, 1, std::vector<int64_t>(1200, 0)));
  data->GetActionEventMgr()->SetSampleRate(8000);
  // Added with the later position first. The cue ids in the file follow the position, not the
  // order of adding: sample 20 gets id 1 and sample 1000 gets id 2.
  data->GetActionEventMgr()->AddEventAtSample(3, 1000, nullptr, 7);
  data->GetActionEventMgr()->AddEventAtSample(5, 20, nullptr, 0);
  const std::string path = dir.file("events.wav");
  ASSERT_EQ(data->SaveAs(2, path.c_str()), 1);
  C_WavFile* file = wav_test::Load(path);
  ASSERT_NE(file, nullptr);
  auto* cues = Info<I_WavDataCueInfo>(file->GetWavData(), 1);
  auto* labels = Info<I_WavDataListInfo>(file->GetWavData(), 4);
  ASSERT_EQ(cues->GetCount(), 2);
  EXPECT_EQ(cues->FindByCueID(1)->GetPosition(), 20u);
  EXPECT_EQ(cues->FindByCueID(2)->GetPosition(), 1000u);
  EXPECT_STREQ(cues->FindByCueID(2)->GetChunkID(), "data");
  ASSERT_EQ(labels->GetCount(), 2);
  uint32_t id = 0;
  // The label text is type and value, "(5,0)" for type 5 with value 0. GetLabel also writes the id
  // of the cue point the text belongs to.
  EXPECT_STREQ(labels->GetLabel(0, &id), "(5,0)");
  EXPECT_EQ(id, 1u);
  EXPECT_STREQ(labels->GetLabel(1, &id), "(3,7)");
  C_ActionEventMgr* events = static_cast<C_WavData*>(file->GetWavData())->GetActionEventMgr();
  // The events are rebuilt from cue points and labels on loading and come out in order of
  // position.
  ASSERT_EQ(events->GetCount(), 2);
  EXPECT_EQ(events->EventAt(0)->GetSamplePos(), 20u);
  EXPECT_EQ(events->EventAt(1)->GetType(), 3);
  EXPECT_EQ(events->EventAt(1)->GetValue(), 7);

  // Saved again, the file carries the same two cue points: the labels that
  // only repeat an event are not written twice.
  const std::string again = dir.file("again.wav");
  // The loaded data now holds each event twice, once in the event manager and once as a cue point
  // with its label. A writer that added both would give 4 cue points.
  ASSERT_EQ(file->GetWavData()->SaveAs(2, again.c_str()), 1);
  C_WavFile* second = wav_test::Load(again);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Info<I_WavDataCueInfo>(second->GetWavData(), 1)->GetCount(), 2);
  EXPECT_EQ(Info<I_WavDataListInfo>(second->GetWavData(), 4)->GetCount(), 2);
  second->Release();

  // A cue point that another label also names stays, and the event that
  // travelled on it takes a free id.
  Info<I_WavDataListInfo>(file->GetWavData(), 4)->AddLabel(2, "Verse");
  // Cue 2 now carries "(3,7)" and "Verse". It has to stay for "Verse", so the event moves to a new
  // cue 3 at the same sample, which gives 3 cue points and 3 labels.
  ASSERT_EQ(file->GetWavData()->SaveAs(2, again.c_str()), 1);
  C_WavFile* third = wav_test::Load(again);
  ASSERT_NE(third, nullptr);
  auto* thirdCues = Info<I_WavDataCueInfo>(third->GetWavData(), 1);
  ASSERT_EQ(thirdCues->GetCount(), 3);
  EXPECT_EQ(thirdCues->FindByCueID(2)->GetPosition(), 1000u);
  EXPECT_EQ(thirdCues->FindByCueID(3)->GetPosition(), 1000u);
  EXPECT_EQ(Info<I_WavDataListInfo>(third->GetWavData(), 4)->GetCount(), 3);
  // The extra cue point must not turn into an extra event: "Verse" names none, so there are still
  // two.
  EXPECT_EQ(static_cast<C_WavData*>(third->GetWavData())->GetActionEventMgr()->GetCount(), 2);
  third->Release();
  file->Release();
}

TEST(WavWrite, KeepsTheCallersChunksAndLeavesThemUntouched) {
  TempDir dir;
  // Each round saves the same material, once directly and once through a format change. The extra
  // chunks must survive both ways.
  for (bool convert : {false, true}) {
    SCOPED_TRACE(convert ? "converted copy" : "as it is");
    // 400 values in two channels are 200 frames, which leaves room for the event at 50 and the
    // loop end at 150.
    Holder data(FromValues(Format{16, 16, 1}, 2, std::vector<int64_t>(400, 3)));
    data->GetActionEventMgr()->SetSampleRate(8000);
    data->GetActionEventMgr()->AddEventAtSample(2, 50, nullptr, 1);
    auto* cues = Info<I_WavDataCueInfo>(data.get(), 1);
    auto* sampler = Info<I_WavDataSamplerInfo>(data.get(), 3);
    auto* labels = Info<I_WavDataListInfo>(data.get(), 4);
    auto* extras = Info<I_WavDataExtraChunkInfo>(data.get(), 5);
    cues->AddCuePoint(1, 10, "data", 0, 0, 10);  // the caller's own cue 1
    labels->AddLabel(1, "Intro");
    sampler->AddLoop(1, 0, 10, 150, 0, 0);
    // Five bytes make an odd chunk. Its size must come back as 5, without the pad, and the last
    // byte '!' must survive.
    const uint8_t kiod[5] = {'K', 'I', 'O', 'D', '!'};
    extras->AddChunkFromBytes("KIOD", kiod, 5);
    extras->AddChunkFromBytes("TSOW", kiod, 4);
    if (convert) data->GetWriteWavParam()->SetOutputFormat(8, 8, 0);
    const std::string path = dir.file("keep.wav");
    ASSERT_EQ(data->SaveAs(2, path.c_str()), 1);
    // The caller's informations are as they were.
    EXPECT_EQ(cues->GetCount(), 1);
    EXPECT_EQ(labels->GetCount(), 1);
    EXPECT_EQ(sampler->GetLoopCount(), 1);

    C_WavFile* file = wav_test::Load(path);
    ASSERT_NE(file, nullptr);
    I_WavData* back = file->GetWavData();
    // Proves that the round really took the path it names: 8 valid bits after conversion, 16
    // without.
    EXPECT_EQ(back->GetWavInfo()->GetValidBits(), convert ? 8 : 16);
    auto* backCues = Info<I_WavDataCueInfo>(back, 1);
    auto* backLabels = Info<I_WavDataListInfo>(back, 4);
    ASSERT_EQ(backCues->GetCount(), 2);
    EXPECT_EQ(backCues->FindByCueID(1)->GetPosition(), 10u);
    EXPECT_EQ(backCues->FindByCueID(2)->GetPosition(), 50u);  // the event takes the next free id
    ASSERT_EQ(backLabels->GetCount(), 2);
    uint32_t id = 0;
    EXPECT_STREQ(backLabels->GetLabel(0, &id), "Intro");
    // The event of type 2 and value 1 gets its label on cue 2, since id 1 belongs to the caller's
    // "Intro".
    EXPECT_STREQ(backLabels->GetLabel(1, &id), "(2,1)");
    EXPECT_EQ(id, 2u);
    auto* backSampler = Info<I_WavDataSamplerInfo>(back, 3);
    ASSERT_EQ(backSampler->GetLoopCount(), 1);
    EXPECT_EQ(backSampler->GetLoop(0)->GetEnd(), 150u);
    auto* backExtras = Info<I_WavDataExtraChunkInfo>(back, 5);
    ASSERT_NE(backExtras->FindChunk("KIOD"), nullptr);
    ASSERT_NE(backExtras->FindChunk("TSOW"), nullptr);
    const uint8_t* payload = nullptr;
    EXPECT_EQ(backExtras->FindChunk("KIOD")->GetData(&payload), 5u);
    EXPECT_EQ(payload[4], '!');
    file->Release();
  }
}

TEST(WavWrite, AFailedSaveLeavesNothingBehind) {
  TempDir dir;
  Holder data(FromValues(Format{16, 16, 1}, 1, {1, 2, 3}));
  // Three different reasons to fail: a folder that does not exist, data without any format or
  // samples, and a file kind that SaveAs refuses.
  EXPECT_EQ(data->SaveAs(2, (dir.path() + "/missing/x.wav").c_str()), 0);
  Holder empty(new C_WavData);
  EXPECT_EQ(empty->SaveAs(2, dir.file("empty.wav").c_str()), 0);
  EXPECT_EQ(data->SaveAs(9, dir.file("midi.wav").c_str()), 0);
  // Listed after all three attempts, so a half-written output or a leftover working file from any
  // of them would raise the count.
  EXPECT_EQ(ListFolder(dir.path()).size(), 2u);  // "." and ".."
}

TEST(WavWrite, ReadBackByIndependentTools) {
  TN_REQUIRE_TOOL("sox");
  TN_REQUIRE_TOOL("ffprobe");
  TN_REQUIRE_TOOL("sndfile-info");
  TempDir dir;
  std::vector<int64_t> values;
  const std::vector<int16_t> tone = tn_test::Sine(300, 11025, 1501, 0.4);
  // The second channel is the first one negated, and the values are interleaved, so 1501 tone
  // samples become 1501 frames and 3002 values.
  for (int16_t s : tone) {
    values.push_back(s);
    values.push_back(-s);
  }
  Holder data(FromValues(Format{16, 16, 1}, 2, values, 11025));
  data->GetActionEventMgr()->SetSampleRate(11025);
  data->GetActionEventMgr()->AddEventAtSample(5, 20, nullptr, 0);
  data->GetActionEventMgr()->AddEventAtSample(3, 1000, nullptr, 7);
  Info<I_WavDataSamplerInfo>(data.get(), 3)->AddLoop(1, 0, 20, 1000, 0, 0);
  const std::string path = dir.file("tools.wav");
  ASSERT_EQ(data->SaveAs(2, path.c_str()), 1);

  std::string out;
  ASSERT_EQ(tn_test::Run("sox --i " + tn_test::Quote(path) + " 2>&1", &out), 0);
  EXPECT_NE(out.find("Channels       : 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Sample Rate    : 11025"), std::string::npos) << out;
  EXPECT_NE(out.find("Precision      : 16-bit"), std::string::npos) << out;
  EXPECT_NE(out.find("= 1501 samples"), std::string::npos) << out;

  // ffprobe shows cue points as chapters, with the label as the title and the start counted in
  // samples.
  ASSERT_EQ(tn_test::Run("ffprobe -v error -show_streams -show_chapters " + tn_test::Quote(path), &out), 0);
  EXPECT_NE(out.find("sample_rate=11025"), std::string::npos) << out;
  EXPECT_NE(out.find("channels=2"), std::string::npos) << out;
  EXPECT_NE(out.find("bits_per_sample=16"), std::string::npos) << out;
  EXPECT_NE(out.find("duration_ts=1501"), std::string::npos) << out;
  // The newline in the pattern matters: without it "start=20" would also match a start of 200 or
  // 2000.
  EXPECT_NE(out.find("start=20\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TAG:title=(5,0)"), std::string::npos) << out;
  EXPECT_NE(out.find("start=1000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TAG:title=(3,7)"), std::string::npos) << out;

  ASSERT_EQ(tn_test::Run("sndfile-info " + tn_test::Quote(path), &out), 0);
  EXPECT_NE(out.find("Frames      : 1501"), std::string::npos) << out;
  EXPECT_NE(out.find("Count : 2"), std::string::npos) << out;
  // The tools' column spacing is part of these patterns, so a change in their output layout fails
  // here even when the file is right.
  EXPECT_NE(out.find("Cue ID :  1  Pos :    20"), std::string::npos) << out;
  EXPECT_NE(out.find("Cue ID :  2  Pos :  1000"), std::string::npos) << out;
  EXPECT_NE(out.find("Loop Count   : 1"), std::string::npos) << out;
  EXPECT_NE(out.find("Start :    20  End :  1000"), std::string::npos) << out;
  EXPECT_NE(out.find("labl : 1 : (5,0)"), std::string::npos) << out;
  EXPECT_NE(out.find("labl : 2 : (3,7)"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;

  // Other sample forms: what sox reads matches what we meant.
  struct S_Form {
    Format format;
    const char* precision;
  };
  // The 12-bit form is reported as 16-bit, because it is written scaled up to 16 bits.
  for (const S_Form& f : {S_Form{{8, 8, 0}, "8-bit"}, S_Form{{24, 32, 1}, "24-bit"}, S_Form{{12, 16, 0}, "16-bit"}}) {
    Holder d(FromValues(f.format, 1, {0, 1, -1, 5}));
    const std::string p = dir.file("form.wav");
    ASSERT_EQ(d->SaveAs(2, p.c_str()), 1);
    ASSERT_EQ(tn_test::Run("sox --i " + tn_test::Quote(p) + " 2>&1", &out), 0);
    EXPECT_NE(out.find(std::string("Precision      : ") + f.precision), std::string::npos) << out;
    EXPECT_NE(out.find("= 4 samples"), std::string::npos) << out;
  }
}

// ---- enciphered input ----

TEST(WavContainer, DecipheredIntoAPrivateTemporaryFile) {
  TempDir dir;
  const std::string plain = dir.file("voice.wav");
  ASSERT_TRUE(tn_test::WriteWav16(plain, {1, 2, 3, 4}, 1, 8000));
  const std::string sealed = dir.file("voice.kmd");
  C_CipherContainerFile cipher;
  // EncryptFile reports success with 0, unlike Open and SaveAs, which return 1.
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), sealed.c_str(), "QZR27403", nullptr), 0);
  // Taken once both files exist, so the comparison after the load shows anything that reading or
  // the refused SaveAs left in this folder.
  const std::set<std::string> before = ListFolder(dir.path());

  std::string temp;
  {
    C_WavFile* file = wav_test::Load(sealed);
    ASSERT_NE(file, nullptr);
    // Copied into a string that outlives the object, as the path is needed after Release to see
    // that the file is gone.
    temp = file->GetTempPath();
    // The file object answers with the path of the deciphered copy, not with that of the container
    // it was given.
    EXPECT_EQ(std::string(file->GetFileName()), temp);
    EXPECT_EQ(temp.find(dir.path()), std::string::npos);  // not beside the source
    EXPECT_NE(temp.find("/xxx"), std::string::npos);
    EXPECT_TRUE(tn_test::FileExists(temp));
    EXPECT_EQ(wav_test::Values(file->GetWavData()), (std::vector<int32_t>{1, 2, 3, 4}));
    // Plain data of an enciphered input is never written out through it.
    EXPECT_EQ(file->SaveAs(2, dir.file("out.wav").c_str()), 0);
    // Release destroys the object, and with it go the temporary file and the folder made for it.
    file->Release();
  }
  EXPECT_FALSE(tn_test::FileExists(temp));
  // Cutting the path at its last slash leaves the folder that held the file.
  EXPECT_FALSE(tn_test::FileExists(temp.substr(0, temp.rfind('/'))));  // nor its private folder
  EXPECT_EQ(ListFolder(dir.path()), before);

  // A container this reader may not open: Open fails, and the temporary
  // file goes with the object.
  const std::string locked = dir.file("locked.kmd");
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), locked.c_str(), "other", nullptr), 0);
  {
    C_WavFile file;
    EXPECT_EQ(file.Open(locked.c_str(), 1, nullptr), 0);
    temp = file.GetTempPath();
    // The path must be known even though Open failed. An empty one would let the checks behind
    // this block pass without testing anything.
    EXPECT_FALSE(temp.empty());
  }
  EXPECT_FALSE(tn_test::FileExists(temp));
  EXPECT_FALSE(tn_test::FileExists(temp.substr(0, temp.rfind('/'))));
}
