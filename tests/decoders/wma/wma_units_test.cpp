// The parts on their own: WAV writer, input fetch, parser details, core set-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "decoders/wma/asf_parser.h"
#include "decoders/wma/wav_file_handle.h"
#include "decoders/wma/wma_core_decoder.h"
#include "decoders/wma/wma_reader.h"
#include "decoders/wma/wma_tables.h"
#include "decoders/wma/wma_wav_converter.h"
#include "tests/decoders/wma/wma_test_support.h"
#include "tests/support/test_support.h"

using namespace tn_wma;
using namespace wma_test;

namespace {

// Tests of single parts come first and check bytes, counters or status codes directly; the tests
// after them need a stream encoded by ffmpeg. For those, ReadObjects walks an encoded file with
// the reader and gathers its media objects, and Repacketise lays the same objects out in packets
// of a chosen size. Both files must then decode to equal samples. The reader context works on an
// input source that works on an open file, so teardown runs in that order: context, then file. The
// tests share no state and write into their own temporary folders.
S_WavFormat Stereo16() {
  S_WavFormat f;
  f.format_tag = 1;
  f.channels = 2;
  f.samples_per_second = 44100;
  f.block_align = 4;
  f.bytes_per_second = 44100 * 4;
  f.bits_per_sample = 16;
  return f;
}

TEST(WmaWavWriter, WritesHeaderBlocksAndSizes) {
  tn_test::TempDir dir;
  std::string path = dir.file("w.wav");
  S_WavFileHandle* h = CreateWavFileHandle();
  ASSERT_NE(h, nullptr);
  S_WavFormat f = Stereo16();
  ASSERT_EQ(OpenWavFile(h, path.c_str(), &f, kWavFormatFullSize, 1), kWavOk);
  EXPECT_EQ(OpenWavFile(h, path.c_str(), &f, kWavFormatFullSize, 1), kWavFailed);  // already open
  // 46 is 12 bytes of RIFF header, 8 of "fmt " chunk header, 18 of format and 8 of "data" chunk
  // header.
  EXPECT_EQ(h->data_start, 46u);
  std::vector<uint8_t> data(8192, 0x11);
  EXPECT_EQ(WriteWavBlocks(h, data.data(), 1000), 1000);
  // Writes are cut down to whole blocks of 4 bytes: 1001 gives 1000 and 3 gives 0. The four calls
  // add up to 1000 + 1000 + 0 + 6192 = 8192 bytes.
  EXPECT_EQ(WriteWavBlocks(h, data.data(), 1001), 1000);
  EXPECT_EQ(WriteWavBlocks(h, data.data(), 3), 0);
  EXPECT_EQ(WriteWavBlocks(h, data.data(), 6192), 6192);
  FreeWavFileHandle(h);
  std::vector<uint8_t> b = tn_test::ReadFileBytes(path);
  ASSERT_EQ(b.size(), 46u + 8192);
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  // The RIFF size leaves out its own 8-byte chunk header: 46 + 8192 - 8 = 8230.
  EXPECT_EQ(Get32(b, 4), 8230u);
  EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Get32(b, 16), 18u);
  EXPECT_EQ(std::memcmp(b.data() + 38, "data", 4), 0);
  EXPECT_EQ(Get32(b, 42), 8192u);

  // Reading it back: a LIST chunk before "fmt " is stepped over.
  std::vector<uint8_t> listed(b.begin(), b.begin() + 12);
  // The chunk takes 12 bytes, 8 of header and 4 of data, and goes in right after the RIFF header.
  // The RIFF size stays at 8230 although the file grew, and the open must still succeed.
  listed.insert(listed.end(), {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'});
  listed.insert(listed.end(), b.begin() + 12, b.end());
  ASSERT_TRUE(tn_test::WriteFileBytes(dir.file("l.wav"), listed));
  h = CreateWavFileHandle();
  ASSERT_EQ(OpenWavFile(h, dir.file("l.wav").c_str(), nullptr, 0, 0), kWavOk);
  EXPECT_EQ(h->data_length, 8192u);
  EXPECT_EQ(h->format->channels, 2);
  // The 18-byte format has no room for a channel mask, so the open has to supply one: 3 is front
  // left plus front right.
  EXPECT_EQ(h->format->channel_mask, 3u);
  EXPECT_EQ(SeekWavData(h, 0, 2), 0);
  FreeWavFileHandle(h);

  // No data chunk: a read error; a 20-bit extensible format: refused.
  std::vector<uint8_t> nodata(b.begin(), b.begin() + 38);
  ASSERT_TRUE(tn_test::WriteFileBytes(dir.file("n.wav"), nodata));
  h = CreateWavFileHandle();
  EXPECT_EQ(OpenWavFile(h, dir.file("n.wav").c_str(), nullptr, 0, 0), kWavReadError);
  // After a failed open the handle holds no file, which lets the same handle be used again for the
  // next open below.
  EXPECT_EQ(h->file, nullptr);
  std::vector<uint8_t> ext(b.begin(), b.begin() + 16);
  ext.insert(ext.end(), {40, 0, 0, 0});
  // An extensible format: tag 0xFFFE at 0, channels at 2, container bits at 14, extension size at
  // 16 and the subformat from 24, where 1 means PCM. The 18 base bytes and the 22 of the extension
  // make the chunk's 40.
  std::vector<uint8_t> fmt(40, 0);
  Put16(fmt, 0, 0xFFFE);
  Put16(fmt, 2, 2);
  Put16(fmt, 14, 20);
  Put16(fmt, 16, 22);
  fmt[24] = 1;
  ext.insert(ext.end(), fmt.begin(), fmt.end());
  ext.insert(ext.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
  ASSERT_TRUE(tn_test::WriteFileBytes(dir.file("e.wav"), ext));
  EXPECT_EQ(OpenWavFile(h, dir.file("e.wav").c_str(), nullptr, 0, 0), kWavFailed);
  FreeWavFileHandle(h);
}

// A source that counts the reads reaching the file.
struct S_CountingFile {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  int reads = 0;
  static size_t Read(void* f, void* buf, size_t n) {
    auto* c = static_cast<S_CountingFile*>(f);
    ++c->reads;
    // The inner min keeps the subtraction from wrapping when the position lies past the end: at
    // 30000 in a file of 20000 bytes, take becomes 0.
    size_t take = std::min(n, c->bytes.size() - std::min(c->pos, c->bytes.size()));
    std::memcpy(buf, c->bytes.data() + c->pos, take);
    c->pos += take;
    return take;
  }
  // Any offset is accepted, even one past the end; Read then reports that no bytes are left.
  static int Seek(void* f, uint64_t off) {
    static_cast<S_CountingFile*>(f)->pos = static_cast<size_t>(off);
    return 0;
  }
};

TEST(WmaInputFetch, SmallReadsShareOneFileRead) {
  S_CountingFile file;
  // Steps of 7 run through all 256 byte values before repeating, so data fetched from a slightly
  // wrong offset shows up as a wrong byte.
  for (int i = 0; i < 20000; ++i) file.bytes.push_back(static_cast<uint8_t>(i * 7));
  auto input = std::make_unique<S_WmaInputSource>();
  input->read = S_CountingFile::Read;
  input->seek = S_CountingFile::Seek;
  input->file = &file;
  input->size = file.bytes.size();
  S_WmaDecoderContext ctx;
  ctx.input = input.get();
  const uint8_t* p;
  uint64_t at = 0;
  for (int i = 0; i < 64; ++i, at += 100) {  // 6400 bytes in 100-byte steps
    ASSERT_EQ(FetchWmaInput(&ctx, at, 100, &p), 100u);
    EXPECT_EQ(p[0], file.bytes[at]);
  }
  // The last step ends at byte 6400, so the first file read must have brought in at least that
  // much.
  EXPECT_EQ(file.reads, 1);
  // Across the window's end the rest is topped up from the file.
  ASSERT_EQ(FetchWmaInput(&ctx, 8150, 100, &p), 100u);
  // All 100 bytes are compared because they come from two sides of a joint; a misplaced second
  // part would leave p[0] correct.
  EXPECT_EQ(std::memcmp(p, file.bytes.data() + 8150, 100), 0);
  // Backwards means a fresh read; at the end fewer bytes come.
  ASSERT_EQ(FetchWmaInput(&ctx, 10, 50, &p), 50u);
  EXPECT_EQ(p[0], file.bytes[10]);
  // A short count is the sign of the end, not an error: 20000 - 19990 leaves 10, and an offset
  // past the end gives 0.
  EXPECT_EQ(FetchWmaInput(&ctx, 19990, 100, &p), 10u);
  EXPECT_EQ(FetchWmaInput(&ctx, 30000, 10, &p), 0u);
}

TEST(WmaCore, SetUpByRateVersionAndBitRate) {
  struct S_Case {
    // 0x0160 is WMA version 1 and 0x0161 version 2. The two 32000 Hz rows differ in nothing else,
    // yet the frame doubles from 1024 to 2048 and noise goes off.
    uint16_t tag;
    uint32_t rate;
    uint16_t channels;
    // Bits per sample are bytes x 8 / (rate x channels), and stereo counts 1.6 times as much: 6891
    // x 8 / 88200 is 0.625, adjusted 1.0.
    uint32_t bytes_per_second;
    uint32_t frame;
    // The bit rate moves the set at 44100 Hz, but the 8000 Hz rows stay at 3 even with 0.5 bits
    // per sample.
    int table_set;
    bool noise;
  } cases[] = {
      {0x0161, 22050, 2, 8000, 1024, 3, false},
      {0x0160, 32000, 2, 16000, 1024, 3, true},
      {0x0161, 32000, 2, 16000, 2048, 3, false},
      {0x0161, 44100, 2, 3445, 2048, 1, true},  // 0.3125 bits per sample, adjusted 0.5
      {0x0161, 44100, 2, 6891, 2048, 2, false},  // adjusted 1.0
      {0x0161, 8000, 1, 500, 512, 3, true},  // 0.5 bits per sample
      {0x0161, 8000, 1, 2000, 512, 3, false},  // 2 bits per sample: no noise substitution
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    S_WmaCoreDecoder* d = WmaCoreCreate();
    S_WmaCoreFormat in;
    in.format_tag = c.tag;
    in.channels = c.channels;
    in.sample_rate = c.rate;
    in.bytes_per_second = c.bytes_per_second;
    in.block_align = 1000;
    in.bits_per_sample = 16;
    // Speaker bits: 3 is front left and right, 4 is front centre for mono.
    in.channel_mask = c.channels == 2 ? 3 : 4;
    in.encode_options = 1;
    S_WmaOutputFormat out;
    out.sample_rate = c.rate;
    out.channels = c.channels;
    out.channel_mask = in.channel_mask;
    out.bits_per_sample = 16;
    out.bytes_per_sample = 2;
    uint32_t status = 0;
    ASSERT_EQ(WmaCoreInit(d, &in, &out, nullptr, &status), kCoreOk);
    EXPECT_EQ(status, kCoreWantsInput);
    EXPECT_EQ(WmaCoreFrameLength(d), c.frame);
    EXPECT_EQ(WmaCoreTableSet(d), c.table_set);
    EXPECT_EQ(WmaCoreUsesNoise(d), c.noise);
    // Decoding is refused outside its status; a later codec's tag at init.
    uint32_t frames;
    EXPECT_EQ(WmaCoreDecode(d, &frames, &status), kCoreBadState);
    // The same decoder is initialised again with just the tag changed, so the tag alone must cause
    // the refusal. The format is built anew for each case, so the change does not reach the next
    // one.
    in.format_tag = 0x0162;
    EXPECT_EQ(WmaCoreInit(d, &in, &out, nullptr, &status), kCoreUnsupported);
    WmaCoreDestroy(d);
  }
}

TEST(WmaAttributeNames, PatternsMatchByLowByteAndNumbers) {
  uint32_t v[3] = {};
  auto n = Utf16("Fold6To2Channels3", false);
  // Lengths are in bytes, two per character, and the names carry no terminator here. Each "%"
  // takes a number from the name into the next slot of v, which has room for 3.
  EXPECT_TRUE(WmaMatchAttributeName(n.data(), static_cast<uint32_t>(n.size()), "Fold%To%Channels%", v, 3));
  EXPECT_EQ(v[0], 6u);
  EXPECT_EQ(v[1], 2u);
  EXPECT_EQ(v[2], 3u);
  auto p = Utf16("WM/WMADRC", false);
  // A name that ends while the pattern still goes on counts as a match; the next check shows that
  // a differing letter does not.
  EXPECT_TRUE(WmaMatchAttributeName(p.data(), static_cast<uint32_t>(p.size()), "WM/WMADRCPeakReference", v, 3));
  auto q = Utf16("WM/WMADRCPeakTarget", false);
  EXPECT_FALSE(WmaMatchAttributeName(q.data(), static_cast<uint32_t>(q.size()), "WM/WMADRCPeakReference", v, 3));
  auto r = Utf16("WM/WMADRCPeakReference", false);
  // The name has "P" where the pattern has "?", and a letter where "%" stands for a number, so
  // there is no match.
  EXPECT_TRUE(WmaMatchAttributeName(r.data(), static_cast<uint32_t>(r.size()), "WM/WMADRC?eak%eference", v, 3) == false);
}

// ---- files rebuilt from an ffmpeg file -----------------------------------

struct S_Object {
  uint32_t time;
  std::vector<uint8_t> bytes;
};

// The media objects of the stream, in order.
std::vector<S_Object> ReadObjects(const std::string& path, std::vector<uint8_t>* file) {
  *file = tn_test::ReadFileBytes(path);
  std::vector<S_Object> objects;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  auto input = std::make_unique<S_WmaInputSource>();
  InitWmaFileSource(input.get(), f);
  S_WmaDecoderContext* ctx = nullptr;
  S_WmaOutputFormat out;
  WmaReaderCreate(&ctx, input.get());
  EXPECT_EQ(WmaReaderInit(ctx, 0, 0, 0, 0, 0, &out, 1), 0);
  while (WmaReaderStepPacket(ctx) == 0) {
    // Offset 0 opens a new object and later fragments are appended to the last one. The stream
    // must therefore begin with the start of an object, or back() would have no entry.
    if (ctx->offset_into_object == 0) objects.push_back({ctx->presentation_time, {}});
    auto& o = objects.back().bytes;
    // payload_read is a position in the whole file, so the bytes can be taken from the copy in
    // memory.
    o.insert(o.end(), file->begin() + ctx->payload_read, file->begin() + ctx->payload_read + ctx->payload_length);
    // The payload was not consumed through the reader, so its state is moved on by hand before the
    // next step.
    ctx->packet_state = 7;
  }
  WmaReaderDestroy(&ctx);
  std::fclose(f);
  return objects;
}

// The same stream in packets of `packet` bytes, each media object cut into
// fragments wherever a packet ends.
std::vector<uint8_t> Repacketise(const std::vector<uint8_t>& file, const std::vector<S_Object>& objects,
                                 uint32_t packet) {
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> cur;
  int count = 0;
  auto finish = [&]() {
    // Without payloads no packet is written, so the closing call adds none for an empty object
    // list.
    if (!count) return;
    // The 13 bytes are 3 of error correction, the length flags, the property flags, a padding
    // byte, 4 of send time, 2 of duration and the payload flags. 0x09 means several payloads and a
    // one-byte padding length. 0x5D gives a 4-byte object offset and one byte each for stream,
    // object number and replicated length. 0x80 means 16-bit payload lengths, with the count in
    // the low six bits.
    std::vector<uint8_t> p = {0x82, 0, 0, 0x09, 0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(0x80 | count)};
    p.insert(p.end(), cur.begin(), cur.end());
    // The padding is measured before the resize, while p holds just the header and the payloads.
    p[5] = static_cast<uint8_t>(packet - p.size());  // padding
    p.resize(packet, 0);
    packets.push_back(p);
    cur.clear();
    count = 0;
  };
  // A payload header is stream 1, object number 1, offset 4, replicated length 1, replicated data
  // 8 and payload length 2 bytes, 17 in all.
  const size_t head = 13, per = 17;
  for (size_t k = 0; k < objects.size(); ++k) {
    const auto& o = objects[k];
    size_t done = 0;
    while (done < o.bytes.size()) {
      // The extra 1 ensures room for a data byte, so take is never 0 and the loop ends. 63 is the
      // most the six-bit count can hold. In packets of 311 an empty one has 311 - 13 - 17 = 281
      // bytes of room.
      if (head + cur.size() + per + 1 > packet || count == 63) finish();
      size_t room = packet - head - cur.size() - per;
      size_t take = std::min(room, o.bytes.size() - done);
      std::vector<uint8_t> ph(per);
      ph[0] = 0x81;
      // The object number wraps after 255; neighbouring objects still differ, which keeps their
      // fragments apart.
      ph[1] = static_cast<uint8_t>(k);
      Put32(ph, 2, static_cast<uint32_t>(done));
      // The 8 replicated bytes are the full object size and its presentation time, repeated in
      // every fragment.
      ph[6] = 8;
      Put32(ph, 7, static_cast<uint32_t>(o.bytes.size()));
      Put32(ph, 11, o.time);
      Put16(ph, 15, static_cast<uint16_t>(take));
      cur.insert(cur.end(), ph.begin(), ph.end());
      cur.insert(cur.end(), o.bytes.begin() + done, o.bytes.begin() + done + take);
      done += take;
      ++count;
    }
  }
  finish();
  size_t header = static_cast<size_t>(Get64(file, 16));
  // Copies the header object and the 50 bytes that open the data object: 24 of GUID and size, 16
  // of file id, 8 of packet count and 2 reserved. Whatever followed the old packets is dropped.
  std::vector<uint8_t> out(file.begin(), file.begin() + header + 50);
  size_t fp = FindObject(out, kAsfFilePropertiesObject);
  // The packet count and size are kept in two objects and must agree with the new packets. Equal
  // minimum and maximum sizes declare a fixed packet length.
  Put64(out, fp + 24 + 32, packets.size());
  Put32(out, fp + 24 + 68, packet);
  Put32(out, fp + 24 + 72, packet);
  Put64(out, header + 16, 50 + packets.size() * packet);
  Put64(out, header + 40, packets.size());
  for (auto& p : packets) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(WmaPayloads, ObjectsSplitAcrossPacketsDecodeAsWhole) {
  TN_REQUIRE_TOOL("ffmpeg");
  tn_test::TempDir dir;
  ASSERT_TRUE(EncodeWma(dir.path(), "src", "wmav2", 44100, 2, "128k", 1.0));
  std::vector<uint8_t> file;
  std::vector<S_Object> objects = ReadObjects(dir.file("src.wma"), &file);
  ASSERT_GT(objects.size(), 10u);
  // An object above 500 bytes cannot fit the 281 bytes of an empty packet, so fragments are
  // certain.
  ASSERT_GT(objects[0].bytes.size(), 500u);
  // Packets of 311 bytes: every object comes in payloads shorter than a block.
  std::vector<uint8_t> split = Repacketise(file, objects, 311);
  ASSERT_TRUE(tn_test::WriteFileBytes(dir.file("split.wma"), split));
  C_WmaWavConverter conv;
  ASSERT_EQ(conv.Convert(dir.file("src.wma").c_str(), dir.file("a.wav").c_str(), nullptr), 1);
  ASSERT_EQ(conv.Convert(dir.file("split.wma").c_str(), dir.file("b.wav").c_str(), nullptr), 1);
  S_Pcm a, b;
  ASSERT_TRUE(ReadWav(dir.file("a.wav"), &a));
  ASSERT_TRUE(ReadWav(dir.file("b.wav"), &b));
  EXPECT_EQ(a.samples, b.samples);
  // ffmpeg reads the rebuilt file the same way.
  std::vector<double> ref = FfmpegDecode(dir.file("split.wma"), dir.file("r.f32"));
  EXPECT_GE(SnrDb(b.samples, ref), 60.0);

  // A payload whose length type is 3 is refused (unsupported packet layout).
  size_t first_packet = static_cast<size_t>(Get64(split, 16)) + 50;
  // This is the byte written as 0x80 | count; the count is kept and the length type goes from 2 to
  // 3.
  split[first_packet + 12] = static_cast<uint8_t>(0xC0 | (split[first_packet + 12] & 0x3F));
  ASSERT_TRUE(tn_test::WriteFileBytes(dir.file("lt3.wma"), split));
  EXPECT_EQ(DecodeWmaFile(dir.file("lt3.wma").c_str(), dir.file("c.wav").c_str(), nullptr, nullptr), kWmaBadObject);
}

TEST(WmaHeader, LongTitleIsCutAndTheNextStringStillRead) {
  TN_REQUIRE_TOOL("ffmpeg");
  tn_test::TempDir dir;
  ASSERT_TRUE(EncodeWma(dir.path(), "src", "wmav2", 22050, 1, "32k", 0.5));
  std::vector<uint8_t> f = tn_test::ReadFileBytes(dir.file("src.wma"));
  std::vector<uint8_t> title = Utf16(std::string(499, 'T'), true);  // 1000 bytes
  std::vector<uint8_t> author = Utf16("Me", true);
  // Five 16-bit lengths lead the object, title and author first; the other three stay 0.
  std::vector<uint8_t> d(10);
  Put16(d, 0, static_cast<uint16_t>(title.size()));
  Put16(d, 2, static_cast<uint16_t>(author.size()));
  d.insert(d.end(), title.begin(), title.end());
  d.insert(d.end(), author.begin(), author.end());
  InsertObject(f, MakeObject(kAsfContentDescriptionObject, d));
  ASSERT_TRUE(tn_test::WriteFileBytes(dir.file("t.wma"), f));
  std::FILE* file = std::fopen(dir.file("t.wma").c_str(), "rb");
  auto input = std::make_unique<S_WmaInputSource>();
  InitWmaFileSource(input.get(), file);
  S_WmaDecoderContext* ctx = nullptr;
  WmaReaderCreate(&ctx, input.get());
  ASSERT_EQ(WmaReaderCheckHeader(ctx), 0);
  const S_WmaContentDescription* cd = nullptr;
  ASSERT_EQ(WmaReaderGetContentDescription(ctx, &cd), 0);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->lengths[0], 512);
  // The title is cut from 1000 to 512 bytes and two zero bytes are added as a terminator.
  ASSERT_EQ(cd->strings[0].size(), 514u);
  EXPECT_EQ(cd->strings[0][512], 0);
  EXPECT_EQ(cd->strings[0][513], 0);
  // The author is found only if the parser skips the title's full 1000 bytes, not the 512 it kept.
  // Its 6 stored bytes also gain two zeros.
  EXPECT_EQ(cd->strings[1], (std::vector<uint8_t>{'M', 0, 'e', 0, 0, 0, 0, 0}));
  WmaReaderDestroy(&ctx);
  std::fclose(file);
}

}  // namespace
