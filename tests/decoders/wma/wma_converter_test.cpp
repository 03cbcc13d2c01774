// The conversion on patched and unusual files, its observer, progress and
// output handling.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "decoders/wma/wma_reader.h"
#include "decoders/wma/wma_tables.h"
#include "decoders/wma/wma_wav_converter.h"
#include "tests/decoders/wma/wma_test_support.h"
#include "tests/support/test_support.h"

using namespace tn_wma;
using namespace wma_test;
namespace fs = std::filesystem;

namespace {

// One ffmpeg file shared by the tests of this suite.
class WmaConversion : public ::testing::Test {
 protected:
  // Encoding runs once for the whole suite, as it is the slow part. Without ffmpeg s_dir stays
  // null and s_ready false, which SetUp deals with before a test body can use them.
  static void SetUpTestSuite() {
    if (!tn_test::HaveTool("ffmpeg")) return;
    s_dir = new tn_test::TempDir;
    s_ready = EncodeWma(s_dir->path(), "base", "wmav2", 44100, 2, "128k", 1.0);
    if (s_ready) s_base = tn_test::ReadFileBytes(s_dir->file("base.wma"));
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also holds when the set-up returned early.
    delete s_dir;
    s_dir = nullptr;
  }
  void SetUp() override {
    // The tool check has to come first: it handles a missing ffmpeg, so that the assertion after
    // it only reports an encoding that failed although the tool is there.
    TN_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(s_ready);
  }
  // Files go to the folder of the running test, so patched copies never touch the shared base
  // file. Writing the same name again within a test replaces the earlier contents.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir.file(name);
    EXPECT_TRUE(tn_test::WriteFileBytes(path, bytes));
    return path;
  }
  std::string Base() const { return s_dir->file("base.wma"); }

  // GoogleTest builds a new fixture object for each test, so this folder is fresh every time,
  // unlike the static one below.
  tn_test::TempDir dir;
  static tn_test::TempDir* s_dir;
  static bool s_ready;
  // Bytes of the shared file. Tests patch a copy, since a change made here would carry over into
  // the tests that run later.
  static std::vector<uint8_t> s_base;
};
tn_test::TempDir* WmaConversion::s_dir = nullptr;
bool WmaConversion::s_ready = false;
std::vector<uint8_t> WmaConversion::s_base;

// Opens a file and runs the set-up steps of the decode driver.
struct S_Opened {
  std::FILE* file = nullptr;
  std::unique_ptr<S_WmaInputSource> input = std::make_unique<S_WmaInputSource>();
  S_WmaDecoderContext* ctx = nullptr;
  // Results of the two steps; -1 means that the step was not reached. Init runs only after a
  // header check of 0, so a refused header leaves init at -1.
  int check = -1, init = -1;
  S_WmaOutputFormat out;
  explicit S_Opened(const std::string& path, int wanted = 1) {
    file = std::fopen(path.c_str(), "rb");
    if (!file || !InitWmaFileSource(input.get(), file) || WmaReaderCreate(&ctx, input.get()) != 0) return;
    // The stream is selected before the header check, and the same number is passed to the init
    // step.
    WmaReaderSelectStream(ctx, wanted);
    check = WmaReaderCheckHeader(ctx);
    if (check == 0) init = WmaReaderInit(ctx, 0, 0, 0, 0, 0, &out, wanted);
  }
  // The context goes first, while its input source and the file still exist. The file is closed
  // next, and the input member is freed last, after this body has ended.
  ~S_Opened() {
    WmaReaderDestroy(&ctx);
    if (file) std::fclose(file);
  }
};

// Builds an object of four fields, each led by a 32-bit length: secret data, protection type, key
// ID and an empty license URL. The type's length counts its closing zero, so "DRM" is written as
// length 4 and the whole body takes 27 bytes.
std::vector<uint8_t> ContentEncryption(const std::string& type) {
  std::vector<uint8_t> d;
  auto put32 = [&](uint32_t v) {
    // Writes the lowest byte first whatever the host's byte order, as ASF fields are
    // little-endian.
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(4);
  d.insert(d.end(), {1, 2, 3, 4});
  put32(static_cast<uint32_t>(type.size() + 1));
  d.insert(d.end(), type.begin(), type.end());
  d.push_back(0);
  put32(3);
  d.insert(d.end(), {'k', 'e', 'y'});
  put32(0);
  return MakeObject(kAsfContentEncryptionObject, d);
}

// A Header Extension holding the given objects.
std::vector<uint8_t> HeaderExtension(const std::vector<std::vector<uint8_t>>& inner) {
  std::vector<uint8_t> d(kAsfHeaderExtensionReserved1, kAsfHeaderExtensionReserved1 + 16);
  // The last four of these bytes are the size field, still zero here. It lies at offset 18, behind
  // the 16-byte identifier and a 16-bit value.
  d.insert(d.end(), {6, 0, 0, 0, 0, 0});
  size_t size = 0;
  for (auto& o : inner) {
    d.insert(d.end(), o.begin(), o.end());
    size += o.size();
  }
  // The size counts the inner objects only, not the 22 bytes in front of them.
  Put32(d, 18, static_cast<uint32_t>(size));
  return MakeObject(kAsfHeaderExtensionObject, d);
}

// Each record has 12 fixed bytes, then the name, then the value. The name length is in bytes, not
// characters. Stream number and data type are written as 0 for every record, also when the value
// is a binary number.
std::vector<uint8_t> Metadata(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& records) {
  std::vector<uint8_t> d(2);
  Put16(d, 0, static_cast<uint16_t>(records.size()));
  for (auto& r : records) {
    std::vector<uint8_t> name = Utf16(r.first, true);
    std::vector<uint8_t> rec(12);
    Put16(rec, 2, 0);
    Put16(rec, 4, static_cast<uint16_t>(name.size()));
    Put16(rec, 6, 0);
    Put32(rec, 8, static_cast<uint32_t>(r.second.size()));
    d.insert(d.end(), rec.begin(), rec.end());
    d.insert(d.end(), name.begin(), name.end());
    d.insert(d.end(), r.second.begin(), r.second.end());
  }
  return MakeObject(kAsfMetadataObject, d);
}

// The header object starts the file and stores its own size at offset 16, so that size is where
// the data object begins. The data object's fixed part is 16 + 8 + 16 + 8 + 2 = 50 bytes, and the
// first packet follows it.
size_t DataStart(const std::vector<uint8_t>& f) { return static_cast<size_t>(Get64(f, 16)) + 50; }
// Skips the 24-byte object header; the field 72 bytes into the body is the maximum packet size.
uint32_t PacketSize(const std::vector<uint8_t>& f) { return Get32(f, FindObject(f, kAsfFilePropertiesObject) + 24 + 72); }

// The checks here do not stop the caller. After a failure the returned samples may be empty, and
// the caller's own comparisons have to cope with that.
S_Pcm ConvertOk(const std::string& in, const std::string& out) {
  S_Pcm pcm;
  C_WmaWavConverter conv;
  EXPECT_EQ(conv.Convert(in.c_str(), out.c_str(), nullptr), 1);
  EXPECT_TRUE(ReadWav(out, &pcm));
  return pcm;
}

// Each row patches a copy of the base file and gives the code expected from the header check and,
// where it is reached, from the init step. Every row must also make the full conversion refuse the
// file with a single message and no output.
TEST_F(WmaConversion, PatchedHeadersGiveTheirCodes) {
  struct S_Patch {
    const char* name;
    std::vector<uint8_t> (*make)(std::vector<uint8_t>);
    int check, init;  // -1: step not reached
  };
  // The lambdas capture nothing, so they convert to the plain function pointer, and they take the
  // file by value, so s_base stays unchanged. The offset 78 used in several rows is the 24-byte
  // object header plus 54 fixed bytes; the format record starts there with its tag, and the
  // channel count follows 2 bytes later.
  const S_Patch patches[] = {
      {"header_reserved_bytes_wrong", [](std::vector<uint8_t> f) { f[29] = 3; return f; }, kWmaBadObject, -1},
      {"file_properties_size_below_24",
       [](std::vector<uint8_t> f) { Put64(f, FindObject(f, kAsfFilePropertiesObject) + 16, 10); return f; },
       kWmaBadObject, -1},
      {"stream_properties_one_byte_longer",
       [](std::vector<uint8_t> f) {
         size_t at = FindObject(f, kAsfStreamPropertiesObject);
         // Only the declared size grows. No byte is added, so the object now claims the first byte
         // of whatever follows it.
         Put64(f, at + 16, Get64(f, at + 16) + 1);
         return f;
       },
       kWmaFailed, -1},
      {"header_size_beyond_file", [](std::vector<uint8_t> f) { Put64(f, 16, f.size() + 100); return f; }, kWmaBadHeader, -1},
      {"two_file_properties",
       [](std::vector<uint8_t> f) {
         size_t at = FindObject(f, kAsfFilePropertiesObject);
         // The object's own size field, 16 bytes in, tells how much to copy, so the duplicate is
         // complete and its presence is the only change.
         std::vector<uint8_t> copy(f.begin() + at, f.begin() + at + Get64(f, at + 16));
         InsertObject(f, copy);
         return f;
       },
       kWmaFailed, -1},
      {"header_extension_20_bytes",
       [](std::vector<uint8_t> f) {
         std::vector<uint8_t> d(kAsfHeaderExtensionReserved1, kAsfHeaderExtensionReserved1 + 16);
         // Two bytes short of the 22 that HeaderExtension writes: the size field is cut in half.
         d.insert(d.end(), {6, 0, 0, 0});
         ReplaceObject(f, FindObject(f, kAsfHeaderExtensionObject), MakeObject(kAsfHeaderExtensionObject, d));
         return f;
       },
       kWmaBadHeader, -1},
      {"two_metadata_objects",
       [](std::vector<uint8_t> f) {
         // The same object is used twice, so both are equally well formed and only their number is
         // at issue.
         auto m = Metadata({{"A", {1, 0}}});
         ReplaceObject(f, FindObject(f, kAsfHeaderExtensionObject), HeaderExtension({m, m}));
         return f;
       },
       kWmaBadHeader, -1},
      {"wma_six_channels_mask_63",
       [](std::vector<uint8_t> f) { Put16(f, FindObject(f, kAsfStreamPropertiesObject) + 78 + 2, 6); return f; }, kWmaOk,
       static_cast<int>(0x80040000u)},
      {"wma_four_channels", [](std::vector<uint8_t> f) { Put16(f, FindObject(f, kAsfStreamPropertiesObject) + 78 + 2, 4); return f; },
       kWmaFailed, -1},
      // A later codec's format needs 36 bytes of format data; ffmpeg wrote 28.
      {"format_tag_0162_short_format", [](std::vector<uint8_t> f) { Put16(f, FindObject(f, kAsfStreamPropertiesObject) + 78, 0x0162); return f; },
       kWmaFailed, -1},
      {"content_encryption_not_drm", [](std::vector<uint8_t> f) { InsertObject(f, ContentEncryption("XYZ")); return f; },
       kWmaOk, kWmaBadProtection},
  };
  for (const S_Patch& p : patches) {
    SCOPED_TRACE(p.name);
    std::string path = Write(std::string(p.name) + ".wma", p.make(s_base));
    S_Opened o(path);
    EXPECT_EQ(o.check, p.check);
    if (p.init != -1) {
      EXPECT_EQ(o.init, p.init);
    }
    // The header check passes for this row, so the mask it derived can be read although init
    // fails. 63 is binary 111111, one bit for each of the six channels.
    if (std::string(p.name) == "wma_six_channels_mask_63") {
      EXPECT_EQ(o.ctx->channel_mask, 63u);
    }
    std::string out = dir.file(std::string(p.name) + ".wav");
    // The sink is created after S_Opened has run its steps, so the one message expected below
    // belongs to this conversion.
    C_WmaWavConverter conv;
    tn_test::RecordingSink sink;
    EXPECT_EQ(conv.Convert(path.c_str(), out.c_str(), nullptr), 0);
    EXPECT_FALSE(tn_test::FileExists(out));
    // The refusal names its reason.
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_NE(sink.messages()[0].text.find("refused: "), std::string::npos) << sink.messages()[0].text;
  }
}

// Windows Media encoders leave a compressed format's bits per sample at 0:
// such a record reads as 16 bits; any other width is refused by name.
TEST_F(WmaConversion, FormatRecordBitsPerSample) {
  S_Pcm base = ConvertOk(Base(), dir.file("base.wav"));
  struct S_Case {
    uint16_t bits;
    bool decodes;
  } cases[] = {{0, true}, {16, true}, {24, false}, {8, false}};
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.bits);
    std::vector<uint8_t> f = s_base;
    // The bits per sample lie 14 bytes into the format record, which itself starts 78 bytes into
    // the stream properties object.
    Put16(f, FindObject(f, kAsfStreamPropertiesObject) + 78 + 14, c.bits);
    std::string path = Write("bits.wma", f), out = dir.file("bits.wav");
    tn_test::RecordingSink sink;
    C_WmaWavConverter conv;
    ASSERT_EQ(conv.Convert(path.c_str(), out.c_str(), nullptr), c.decodes ? 1 : 0);
    if (c.decodes) {
      S_Pcm pcm;
      ASSERT_TRUE(ReadWav(out, &pcm));
      // The field must not influence the decoding: 0 and 16 both have to give exactly the samples
      // of the unpatched file.
      EXPECT_EQ(pcm.samples, base.samples);
      EXPECT_TRUE(sink.messages().empty());
      // All cases share one output name. Without this removal the file of an accepted case would
      // still be there when a refused case checks that none exists.
      std::remove(out.c_str());
    } else {
      EXPECT_FALSE(tn_test::FileExists(out));
      ASSERT_EQ(sink.messages().size(), 1u);
      EXPECT_NE(sink.messages()[0].text.find(std::to_string(c.bits) + " bits per sample"), std::string::npos)
          << sink.messages()[0].text;
    }
  }
}

// A protection type of "DRM" is accepted by the init step, unlike the unknown type in the patched
// header test. The stream is reported as protected, and the refusal comes only with the first
// decode step.
TEST_F(WmaConversion, DrmProtectedContentIsRefusedWithoutOutput) {
  std::vector<uint8_t> f = s_base;
  InsertObject(f, ContentEncryption("DRM"));
  std::string path = Write("drm.wma", f);
  {
    S_Opened o(path);
    ASSERT_EQ(o.init, kWmaOk);
    S_WmaStreamInfo info;
    ASSERT_EQ(WmaReaderGetInfo(o.ctx, &info), kWmaOk);
    EXPECT_EQ(info.is_protected, 1u);
    uint32_t frames;
    EXPECT_EQ(WmaReaderDecode(o.ctx, &frames), kWmaProtected);
  }
  std::string out = dir.file("drm.wav");
  tn_test::RecordingSink sink;
  // DecodeWmaFile returns the reader's code itself, where Convert only tells success from failure
  // with 1 and 0.
  EXPECT_EQ(DecodeWmaFile(path.c_str(), out.c_str(), nullptr, nullptr), kWmaProtected);
  EXPECT_FALSE(tn_test::FileExists(out));
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_NE(sink.messages()[0].text.find("protected"), std::string::npos);
}

// The two streams differ in rate and channel count, so the values read back show which one was
// opened.
TEST_F(WmaConversion, TwoAudioStreamsAreCountedAndRefused) {
  ASSERT_TRUE(tn_test::WriteWav16(dir.file("a.wav"), MakeSignal(44100, 2, 0.5), 2, 44100));
  ASSERT_TRUE(tn_test::WriteWav16(dir.file("b.wav"), MakeSignal(22050, 1, 0.5), 1, 22050));
  // The order of the -map options decides the stream order: a.wav becomes stream 1 and b.wav
  // stream 2.
  ASSERT_EQ(tn_test::Run("ffmpeg -nostdin -v error -y -i " + dir.file("a.wav") + " -i " + dir.file("b.wav") +
                         " -map 0:a -map 1:a -c:a wmav2 -b:a 64k " + dir.file("two.wma")), 0);
  std::string path = dir.file("two.wma");
  {
    S_Opened first(path, 1);
    uint16_t count = 0;
    ASSERT_EQ(first.check, 0);
    ASSERT_EQ(WmaReaderGetStreamCount(first.ctx, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first.ctx->sample_rate, 44100u);
    // Opens the file a second time with a source of its own, so the two readers do not share a
    // file position.
    S_Opened second(path, 2);
    ASSERT_EQ(second.init, 0);
    EXPECT_EQ(second.ctx->sample_rate, 22050u);
    EXPECT_EQ(second.ctx->channels, 1);
  }
  C_WmaWavConverter conv;
  tn_test::RecordingSink sink;
  EXPECT_EQ(conv.Convert(path.c_str(), dir.file("two.wav").c_str(), nullptr), 0);
  EXPECT_FALSE(tn_test::FileExists(dir.file("two.wav")));
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_NE(sink.messages()[0].text.find("2 audio streams"), std::string::npos);
}

TEST_F(WmaConversion, TruncatedPacketsFailWithoutOutput) {
  // Packets have a fixed size, so the third one starts at start + 2 * packet. Both cuts leave two
  // whole packets in front of the damaged one.
  const size_t start = DataStart(s_base);
  const uint32_t packet = PacketSize(s_base);
  // Cut inside the third packet's header, and inside its payload data.
  for (size_t cut : {start + 2 * packet + 5, start + 2 * packet + 1000}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> f(s_base.begin(), s_base.begin() + cut);
    std::string path = Write("cut.wma", f);
    std::string out = dir.file("cut.wav");
    // The missing bytes must not pass for a normal end of the stream, and what the first two
    // packets held must not remain as a short output file.
    EXPECT_EQ(DecodeWmaFile(path.c_str(), out.c_str(), nullptr, nullptr), kWmaNoDataNow);
    EXPECT_FALSE(tn_test::FileExists(out));
  }
}

TEST_F(WmaConversion, StreamWithoutPayloadsIsAFailure) {
  std::vector<uint8_t> f = s_base;
  size_t at = FindObject(f, kAsfStreamPropertiesObject);
  // The low seven bits hold the stream number and the top bit is kept: 0x01 becomes 0x05. The
  // packets are not patched, so their payloads still carry the old number.
  f[at + 24 + 48] = static_cast<uint8_t>((f[at + 24 + 48] & 0x80) | 5);  // stream number 5: no payload is ours
  std::string path = Write("nopayload.wma", f);
  std::string out = dir.file("nopayload.wav");
  // A stream that yields no audio counts as an error instead of giving an empty WAV file.
  EXPECT_EQ(DecodeWmaFile(path.c_str(), out.c_str(), nullptr, nullptr), kWmaFailed);
  EXPECT_FALSE(tn_test::FileExists(out));
}


TEST_F(WmaConversion, PresentationTimesBeforeThePrerollStillDecode) {
  S_Pcm base = ConvertOk(Base(), dir.file("base.wav"));
  std::vector<uint8_t> f = s_base;
  // The preroll is in milliseconds, so this value is about 49.7 days, far beyond the one second of
  // audio. Times less the preroll fall below zero, yet the samples have to stay the same.
  Put64(f, FindObject(f, kAsfFilePropertiesObject) + 24 + 56, 0xFFFFFFF0u);  // preroll beyond every time
  S_Pcm patched = ConvertOk(Write("preroll.wma", f), dir.file("preroll.wav"));
  EXPECT_EQ(patched.samples, base.samples);
}

TEST_F(WmaConversion, DamagedBitstreamDecodesOnAfterTheDamage) {
  S_Pcm base = ConvertOk(Base(), dir.file("base.wav"));
  std::vector<uint8_t> f = s_base;
  const size_t start = DataStart(f);
  const uint32_t packet = PacketSize(f);
  // Garbage inside the coded data of a few packets (behind their payload headers).
  for (int k : {1, 2, 4}) {
    // Packet k must lie wholly within the file before it is altered; the + 1 turns the comparison
    // into "ends at or before the end".
    ASSERT_LT(start + (k + 1) * packet, f.size() + 1);
    // The mask runs from 150 to 249 and is never 0, so each of the 100 bytes really changes.
    for (size_t i = 60; i < 160; ++i) f[start + k * packet + i] ^= static_cast<uint8_t>(0x5A + i);
  }
  S_Pcm damaged = ConvertOk(Write("damaged.wma", f), dir.file("damaged.wav"));
  // Up to 12 blocks of 2048 frames may be lost, 24576 in all or about 0.56 s at 44100 Hz. The
  // allowance is added on the left because an unsigned subtraction could wrap. The next check
  // makes sure that damage never lengthens the output.
  EXPECT_GE(damaged.frames() + 12 * 2048, base.frames());
  EXPECT_LE(damaged.frames(), base.frames());
}

// The end of the input makes the last frame's overlap tail ready once, as
// one more announcement of frames; then every step reports the end.
TEST_F(WmaConversion, EndOfStreamDeliversTheTailOnce) {
  S_Opened o(Base());
  ASSERT_EQ(o.init, 0);
  std::vector<uint8_t> pcm(8192);
  uint64_t total = 0;
  int rc;
  for (;;) {
    uint32_t frames = 0;
    rc = WmaReaderDecode(o.ctx, &frames);
    if (rc != 0) break;
    // A call may deliver fewer frames than asked for, so the announced number is drained before
    // the next decode step. The assertion on got keeps a call that delivers nothing from looping
    // forever.
    while (frames) {
      uint32_t got = WmaReaderGetPcm(o.ctx, pcm.data(), nullptr, 8192, frames, nullptr);
      ASSERT_GT(got, 0u);
      total += got;
      frames -= got;
    }
  }
  EXPECT_EQ(rc, kWmaEnd);
  EXPECT_EQ(total, ConvertOk(Base(), dir.file("tail.wav")).frames());
  for (int i = 0; i < 3; ++i) {
    // Starts at a value other than 0, so the check below proves that the call itself cleared it.
    uint32_t frames = 7;
    EXPECT_EQ(WmaReaderDecode(o.ctx, &frames), kWmaEnd);
    EXPECT_EQ(frames, 0u);
  }
}

// Counts the notices of a decode run. The callbacks are static so that they fit plain function
// pointers, and they find their recorder through the user pointer.
struct S_Recorder {
  std::vector<uint32_t> blocks;
  int first_data = 0, formats = 0, ends = 0;
  // A block count never equals -1, so by default the recorder lets the run continue to its end.
  int stop_after = -1;
  // The comma operator counts first and then returns 0, which lets the decoding go on.
  static int Format(void* u, const S_WmaPcmBlockInfo*) { return ++static_cast<S_Recorder*>(u)->formats, 0; }
  static int First(void* u, const uint8_t*, uint32_t, const S_WmaPcmBlockInfo*) {
    return ++static_cast<S_Recorder*>(u)->first_data, 0;
  }
  static int Block(void* u, const uint8_t*, uint32_t frames, const S_WmaPcmBlockInfo*) {
    auto* r = static_cast<S_Recorder*>(u);
    r->blocks.push_back(frames);
    return static_cast<int>(r->blocks.size()) == r->stop_after ? 16 : 0;
  }
  static int End(void* u) { return ++static_cast<S_Recorder*>(u)->ends, 0; }
};

// Buffer, input, sink and target are locals that live until RunWmaDecode has returned, and the
// file is closed only after that. rec stays with the caller, who reads the counts afterwards.
int RunWithRecorder(const std::string& source, const std::string& dest, S_Recorder* rec) {
  std::FILE* file = std::fopen(source.c_str(), "rb");
  auto input = std::make_unique<S_WmaInputSource>();
  InitWmaFileSource(input.get(), file);
  std::vector<uint8_t> buffer(8192);
  S_WmaPcmSink sink;
  sink.buffer = buffer.data();
  // This size sets the block length: 8192 bytes are 2048 frames of 16-bit stereo at 4 bytes each.
  sink.buffer_size = 8192;
  sink.user = rec;
  sink.format_notice = S_Recorder::Format;
  sink.first_data_notice = S_Recorder::First;
  sink.block_notice = S_Recorder::Block;
  sink.end_notice = S_Recorder::End;
  S_WmaConversionTarget target;
  target.destination = dest;
  int rc = RunWmaDecode(input.get(), &sink, &target);
  std::fclose(file);
  return rc;
}

TEST_F(WmaConversion, ObserverSeesWholeBlocksAndAPartialLast) {
  S_Recorder rec;
  ASSERT_EQ(RunWithRecorder(Base(), dir.file("obs.wav"), &rec), 0);
  S_Pcm pcm;
  ASSERT_TRUE(ReadWav(dir.file("obs.wav"), &pcm));
  ASSERT_FALSE(rec.blocks.empty());
  uint64_t total = 0;
  for (size_t i = 0; i < rec.blocks.size(); ++i) {
    if (i + 1 < rec.blocks.size()) {
      EXPECT_EQ(rec.blocks[i], 2048u);
    }
    total += rec.blocks[i];
  }
  EXPECT_EQ(total, pcm.frames());
  // The last block holds the remainder: 44100 frames would end with 44100 - 21 * 2048 = 1092. An
  // exact multiple has no remainder, and the last block is then a full one.
  EXPECT_EQ(rec.blocks.back(), pcm.frames() % 2048 ? pcm.frames() % 2048 : 2048u);
  EXPECT_EQ(rec.formats, 1);
  EXPECT_EQ(rec.first_data, 1);
  EXPECT_EQ(rec.ends, 1);

  // A block notice that answers 16 stops decoding with what was written.
  S_Recorder stop;
  stop.stop_after = 2;
  ASSERT_EQ(RunWithRecorder(Base(), dir.file("stop.wav"), &stop), 0);
  ASSERT_TRUE(ReadWav(dir.file("stop.wav"), &pcm));
  // Two blocks of 2048 frames. The block that was answered with the stop is still written, the run
  // reports success, and the file is a readable WAV.
  EXPECT_EQ(pcm.frames(), 4096u);
}

// Keeps all three kinds of calls in one list of strings, so a test can check their order as well
// as their values.
struct S_Progress : I_ProgressCallback {
  std::vector<std::string> events;
  void BeginProgress() override { events.push_back("begin"); }
  void SetProgress(int p) override { events.push_back(std::to_string(p)); }
  void EndProgress() override { events.push_back("end"); }
};

TEST_F(WmaConversion, ProgressRunsFromBeginToEnd) {
  S_Progress progress;
  C_WmaWavConverter conv;
  ASSERT_EQ(conv.Convert(Base().c_str(), dir.file("p.wav").c_str(), &progress), 1);
  ASSERT_GE(progress.events.size(), 6u);
  EXPECT_EQ(progress.events[0], "begin");
  EXPECT_EQ(progress.events[1], "0");
  EXPECT_EQ(progress.events[2], "0");
  EXPECT_EQ(progress.events[progress.events.size() - 2], "100");
  EXPECT_EQ(progress.events.back(), "end");
  int last = 0;
  // Leaves out the three events at the start and the two at the end, which are checked above. The
  // values between them must rise strictly, so a repeated percentage fails.
  for (size_t i = 3; i + 2 < progress.events.size(); ++i) {
    int p = std::stoi(progress.events[i]);
    EXPECT_GT(p, last);
    EXPECT_LE(p, 100);
    last = p;
  }

  // A source that cannot be opened still gets a complete sequence up to "100" and "end", so a
  // progress display is always closed again.
  S_Progress missing;
  EXPECT_EQ(conv.Convert(dir.file("absent.wma").c_str(), dir.file("x.wav").c_str(), &missing), 0);
  EXPECT_EQ(missing.events, (std::vector<std::string>{"begin", "0", "100", "end"}));
  EXPECT_EQ(conv.Convert(nullptr, dir.file("x.wav").c_str(), nullptr), 0);
}

TEST_F(WmaConversion, OutputHandling) {
  C_WmaWavConverter conv;
  // No limit on the destination's length.
  std::string deep = dir.path();
  // Each folder name adds 61 characters with its slash, 366 in all. The single names stay short
  // because file systems limit those separately, commonly to 255 bytes.
  for (int i = 0; i < 6; ++i) deep += "/" + std::string(60, 'd');
  fs::create_directories(deep);
  std::string long_out = deep + "/" + std::string(100, 'o') + ".wav";
  ASSERT_GT(long_out.size(), 300u);
  EXPECT_EQ(conv.Convert(Base().c_str(), long_out.c_str(), nullptr), 1);
  EXPECT_TRUE(tn_test::FileExists(long_out));

  // Nothing is written beside the output or in the current folder.
  std::string here = fs::current_path();
  fs::create_directories(dir.file("work"));
  // The output folder is also made the current one, so a single listing shows stray files from
  // either place. The old folder is restored before the listing is checked.
  fs::current_path(dir.file("work"));
  EXPECT_EQ(conv.Convert(Base().c_str(), dir.file("work/out.wav").c_str(), nullptr), 1);
  fs::current_path(here);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir.file("work"))) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"out.wav"});

  // The source is never the output, and a failure leaves an older file alone.
  std::string copy = Write("self.wma", s_base);
  EXPECT_EQ(conv.Convert(copy.c_str(), copy.c_str(), nullptr), 0);
  EXPECT_EQ(tn_test::ReadFileBytes(copy), s_base);
  std::vector<uint8_t> broken = s_base;
  // Damages the first byte of the header's identifier, so the file is no longer recognized and the
  // conversion has to fail.
  broken[0] ^= 0xFF;
  std::string bad = Write("bad.wma", broken);
  std::string keep = Write("keep.wav", {1, 2, 3});
  EXPECT_EQ(conv.Convert(bad.c_str(), keep.c_str(), nullptr), 0);
  EXPECT_EQ(tn_test::ReadFileBytes(keep), (std::vector<uint8_t>{1, 2, 3}));
  // Looks for leftovers of a temporary output name after both the successful and the failed
  // conversions; only the top folder is listed, not its subfolders.
  for (auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

// The fold-down matrix is taken only if the name fits this stereo stream: two channels to one need
// two values, here 3 and -4. The other names must leave the matrix empty without making the file
// fail.
TEST_F(WmaConversion, FoldDownAndDrcMetadataAreBounded) {
  auto text = Utf16("3,-4", true);
  struct S_Case {
    std::string name;
    std::vector<int32_t> matrix;
  } cases[] = {
      {"Fold2To1Channels", {3, -4}},
      {"Fold2To99999Channels", {}},  // a size the stream cannot have: no matrix
      {"Fold1To1Channels", {}},  // not this stream's channel count
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> f = s_base;
    // Little-endian bytes of 0x2710, the 10000 expected as peak reference at the end of the loop.
    std::vector<uint8_t> peak = {0x10, 0x27, 0, 0};
    ReplaceObject(f, FindObject(f, kAsfHeaderExtensionObject),
                  HeaderExtension({Metadata({{c.name, text}, {"WM/WMADRC", peak}})}));
    std::string path = Write("meta.wma", f);
    S_Opened o(path);
    ASSERT_EQ(o.init, 0);
    EXPECT_EQ(o.ctx->fold_matrix, c.matrix);
    // A name that is a prefix of the first pattern counts as the peak reference.
    ASSERT_TRUE(o.ctx->options);
    EXPECT_EQ(o.ctx->options->peak_reference, 10000);
  }
}

}  // namespace
