// Cue points, sampler loops, labels and raw chunks, read from and written
// into RIFF chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/riff_chunk.h"
#include "audio/wav_data_chunk_info.h"
#include "wav_test_util.h"

using wav_test::Bytes;

namespace {

// A chunk that holds the given payload, as the reader would hand it over.
struct PayloadChunk {
  // The source argument is null, so the payload reaches the chunk through SetData alone. The
  // declared size is taken from the same vector, which keeps size and bytes in agreement.
  explicit PayloadChunk(const Bytes& payload, const char* id = "test")
      : chunk(id, static_cast<uint32_t>(payload.size()), nullptr) {
    chunk.SetData(payload.data());
  }
  C_RiffChunk chunk;
};

// Gives the writer a chunk of exactly the size the caller computed, then reads the payload back
// from offset 0. Callers pass the information's own GetChunkSize, so size and writer are tested
// together. For size 0 the read is skipped and an empty vector comes back.
Bytes WrittenBy(uint32_t size, const std::function<int(I_RiffChunk*)>& write) {
  C_RiffChunk chunk("test", size, nullptr);
  EXPECT_EQ(write(&chunk), 1);
  Bytes out(size);
  if (size) {
    EXPECT_EQ(chunk.ReadData(out.data(), size, 0), 1);
  }
  return out;
}

}  // namespace

TEST(WavCueInfo, AddOverwritesSameIdAndCountsSize) {
  C_WavDataCueInfo cues;
  EXPECT_EQ(cues.GetChunkSize(), 4u);
  EXPECT_EQ(cues.HasCuePoints(), 0);
  cues.AddCuePoint(1, 10, "data", 0, 0, 10);
  // The second call with id 1 replaces the stored values instead of adding a record, and the chunk
  // id is cut to its first four characters, "data".
  cues.AddCuePoint(1, 99, "dataXYZ", 1, 2, 3);
  ASSERT_EQ(cues.GetCount(), 1);
  I_WavDataCuePoint* p = cues.GetAt(0);
  EXPECT_EQ(p->GetPosition(), 99u);
  EXPECT_STREQ(p->GetChunkID(), "data");
  EXPECT_EQ(p->GetSampleOffset(), 3u);
  cues.AddCuePoint(7, 5, "data", 0, 0, 5);
  // The payload is a 4-byte count followed by 24 bytes per cue point, so two points take 4 + 2 *
  // 24 = 52 bytes.
  EXPECT_EQ(cues.GetChunkSize(), 4u + 48u);
  EXPECT_EQ(cues.FindByCueID(7)->GetPosition(), 5u);
  EXPECT_EQ(cues.FindByCueID(8), nullptr);
  // An unknown id and an index past the end both give 0 and leave the list as it is.
  EXPECT_EQ(cues.RemoveByCueID(8), 0);
  EXPECT_EQ(cues.RemoveAt(5), 0);
  EXPECT_EQ(cues.RemoveByCueID(1), 1);
  EXPECT_EQ(cues.GetAt(0)->GetID(), 7u);
  // Whatever removed a cue point, its id is free again and found no more.
  EXPECT_EQ(cues.FindByCueID(1), nullptr);
  // The new point goes behind id 7, at index 1, which is why RemoveAt(1) below takes out id 1 and
  // leaves id 7 findable.
  cues.AddCuePoint(1, 44, "data", 0, 0, 44);
  EXPECT_EQ(cues.RemoveAt(1), 1);
  EXPECT_EQ(cues.FindByCueID(1), nullptr);
  EXPECT_EQ(cues.FindByCueID(7)->GetPosition(), 5u);
  cues.RemoveAll();
  EXPECT_EQ(cues.FindByCueID(7), nullptr);
  EXPECT_EQ(cues.AddCuePoint(7, 6, "data", 0, 0, 6), 1);
  EXPECT_EQ(cues.GetCount(), 1);
}

TEST(WavCueInfo, WriteReadRoundTripAndCountLargerThanChunk) {
  C_WavDataCueInfo cues;
  cues.AddCuePoint(1, 20, "data", 0, 0, 20);
  cues.AddCuePoint(2, 1000, "data", 0, 0, 1000);
  Bytes payload = WrittenBy(cues.GetChunkSize(), [&](I_RiffChunk* c) { return cues.WriteChunk(c); });
  ASSERT_EQ(payload.size(), 52u);
  C_WavDataCueInfo back;
  PayloadChunk in(payload);
  EXPECT_EQ(back.ReadChunk(&in.chunk), 1);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetAt(1)->GetPosition(), 1000u);

  // A count of a million in a chunk that holds one record and a half.
  Bytes hostile;
  wav_test::U32(hostile, 1000000);
  // Bytes 4 to 39 of the good payload are 36 bytes: the 24-byte record of cue 1 and the first 12
  // bytes of cue 2.
  for (size_t i = 4; i < 40; ++i) hostile.push_back(payload[i]);
  PayloadChunk bad(hostile);
  EXPECT_EQ(back.ReadChunk(&bad.chunk), 1);
  // Reading keeps the whole records present, 36 / 24 = 1, whatever the count says. It also
  // replaces the two points left from the first read, since otherwise cue 2 would still be
  // counted.
  EXPECT_EQ(back.GetCount(), 1);
}

TEST(WavSamplerInfo, LoopCountFollowsTheLoops) {
  C_WavDataSamplerInfo sampler;
  EXPECT_EQ(sampler.HasLoops(), 0);
  EXPECT_EQ(sampler.AddLoop(1, 0, 10, 20, 0, 0), 1);
  EXPECT_EQ(sampler.AddLoop(2, 0, 30, 40, 0, 3), 2);
  EXPECT_EQ(sampler.RemoveLoop(0), 1);
  sampler.SetMIDIUnityNote(60);
  sampler.SetSamplerDataSize(3);
  // The header takes 36 bytes, the one loop left after RemoveLoop 24, and the sampler-specific
  // data 3.
  EXPECT_EQ(sampler.GetChunkSize(), 36u + 24u + 3u);
  Bytes payload = WrittenBy(sampler.GetChunkSize(), [&](I_RiffChunk* c) { return sampler.WriteChunk(c); });
  // The header's loop count is the number of loops written, and the
  // sampler-specific bytes are zeros, never leftovers.
  EXPECT_EQ(payload[28], 1);
  EXPECT_EQ(payload[12], 60);
  EXPECT_EQ(payload[36], 2);  // the remaining loop's cue id
  EXPECT_EQ(payload[36 + 20], 3);
  // The sampler data starts behind the header and the single loop, at 36 + 24 = 60, and ends at
  // byte 62.
  EXPECT_EQ(payload[60], 0);
  EXPECT_EQ(payload[62], 0);

  C_WavDataSamplerInfo back;
  PayloadChunk in(payload);
  EXPECT_EQ(back.ReadChunk(&in.chunk), 1);
  EXPECT_EQ(back.GetLoopCount(), 1);
  EXPECT_EQ(back.GetLoop(0)->GetStart(), 30u);
  EXPECT_EQ(back.GetMIDIUnityNote(), 60u);
  EXPECT_EQ(back.GetSamplerDataSize(), 3u);

  // The header claims five loops and 100 bytes of sampler data; the chunk
  // holds one loop and two bytes.
  Bytes hostile = payload;
  // Changing one byte is enough, because the fields are little-endian and their upper bytes are
  // zero. Offset 28 holds the loop count and offset 32 the sampler data size.
  hostile[28] = 5;
  hostile[32] = 100;
  hostile.resize(62);
  PayloadChunk bad(hostile);
  EXPECT_EQ(back.ReadChunk(&bad.chunk), 1);
  EXPECT_EQ(back.GetLoopCount(), 1);
  // Of the 62 bytes left, 36 + 24 belong to the header and the loop, so the claimed 100 bytes
  // shrink to 2.
  EXPECT_EQ(back.GetSamplerDataSize(), 2u);
  EXPECT_EQ(back.GetChunkSize(), 36u + 24u + 2u);
}

TEST(WavSamplerInfo, LoopBytesUseTheBoundFormat) {
  C_WavInfo format;
  format.Init(8000, 0, 2, 16, 16, 1);
  C_WavDataSamplerInfo sampler(&format);
  sampler.AddLoop(1, 0, 10, 20, 0, 0);
  // Two channels of 16 bits make 4 bytes per frame, so frame 10 starts at byte 40 and frame 20 at
  // byte 80.
  EXPECT_EQ(sampler.GetLoop(0)->GetStartByte(), 40u);
  EXPECT_EQ(sampler.GetLoop(0)->GetEndByte(), 80u);
}

TEST(WavListInfo, LabelSizesAsWritten) {
  C_WavDataListInfo labels;
  EXPECT_EQ(labels.GetChunkSize(), 4u);
  labels.AddLabel(1, "abc");  // odd length 3
  labels.AddLabel(2, "ab");   // even length 2
  // A label takes 8 bytes of sub-chunk header, 4 of cue id and its text with terminator, filled up
  // to an even length. "abc" needs 4 text bytes and "ab" needs 3 plus 1, so both come to 16. The
  // leading 4 are the "adtl" tag.
  EXPECT_EQ(labels.GetChunkSize(), 4u + 16u + 16u);
  Bytes payload = WrittenBy(labels.GetChunkSize(), [&](I_RiffChunk* c) { return labels.WriteChunk(c); });
  EXPECT_EQ(std::memcmp(payload.data(), "adtl", 4), 0);
  EXPECT_EQ(std::memcmp(payload.data() + 4, "labl", 4), 0);
  EXPECT_EQ(payload[8], 8);   // sub-chunk size of "abc"
  // The fill byte is counted in the sub-chunk size here: 4 + 4 = 8, not 7.
  EXPECT_EQ(payload[24], 8);  // sub-chunk size of "ab"
  EXPECT_EQ(std::memcmp(payload.data() + 32, "ab\0\0", 4), 0);

  C_WavDataListInfo back;
  PayloadChunk in(payload);
  EXPECT_EQ(back.ReadChunk(&in.chunk), 1);
  ASSERT_EQ(back.GetCount(), 2);
  uint32_t cue = 0;
  EXPECT_STREQ(back.GetLabel(0, &cue), "abc");
  EXPECT_EQ(cue, 1u);
  EXPECT_STREQ(back.GetLabel(1, &cue), "ab");
  EXPECT_EQ(back.GetLabel(2, &cue), nullptr);
}

TEST(WavListInfo, InfoListIgnoredAdtlReplacesAndOversizedTextsAreCut) {
  C_WavDataListInfo labels;
  labels.AddLabel(9, "keep");
  Bytes info;
  wav_test::Id(info, "INFO");
  wav_test::Append(info, wav_test::Chunk("ISFT", Bytes{'x', 0}));
  PayloadChunk infoChunk(info, "LIST");
  EXPECT_EQ(labels.ReadChunk(&infoChunk.chunk), 1);
  ASSERT_EQ(labels.GetCount(), 1);

  // adtl with an odd-sized note (pad byte honoured), a label of 100
  // characters and a label whose size runs past the payload.
  Bytes adtl;
  wav_test::Id(adtl, "adtl");
  wav_test::Append(adtl, wav_test::Chunk("note", Bytes{1, 0, 0, 0, 'z'}));
  Bytes longLabel;
  wav_test::U32(longLabel, 3);
  for (int i = 0; i < 100; ++i) longLabel.push_back('q');
  longLabel.push_back(0);
  wav_test::Append(adtl, wav_test::Chunk("labl", longLabel));
  Bytes cut;
  wav_test::Id(cut, "labl");
  wav_test::U32(cut, 5000);
  wav_test::U32(cut, 4);
  cut.push_back('h');
  cut.push_back('i');
  wav_test::Append(adtl, cut);
  PayloadChunk adtlChunk(adtl, "LIST");
  EXPECT_EQ(labels.ReadChunk(&adtlChunk.chunk), 1);
  // The "adtl" list has replaced "keep", and the note is stepped over without being counted as a
  // label.
  ASSERT_EQ(labels.GetCount(), 2);
  uint32_t cue = 0;
  // A label text is held to 63 characters, so the 100 are cut without failing the read.
  EXPECT_EQ(std::string(labels.GetLabel(0, &cue)), std::string(63, 'q'));
  EXPECT_EQ(cue, 3u);
  EXPECT_STREQ(labels.GetLabel(1, &cue), "hi");
  EXPECT_EQ(cue, 4u);
}

TEST(WavExtraChunkInfo, RawIdsAndCopies) {
  C_WavDataExtraChunkInfo extras;
  const uint8_t payload[3] = {1, 2, 3};
  EXPECT_EQ(extras.AddChunkFromBytes("KIOD", payload, 3), 1);
  // Chunk ids are compared with regard to case.
  EXPECT_EQ(extras.FindChunk("kiod"), nullptr);
  ASSERT_NE(extras.FindChunk("KIOD"), nullptr);
  const uint8_t* back = nullptr;
  EXPECT_EQ(extras.FindChunk("KIOD")->GetData(&back), 3u);
  // The stored payload is a copy of its own, so the caller's array need not outlive the call.
  EXPECT_NE(back, payload);
  EXPECT_EQ(back[2], 3);

  C_RiffChunk empty("TSOW", 0, nullptr);
  // A chunk of size 0 has nothing to read and is accepted even without a source, while the one of
  // size 10 below fails because its bytes can't be had.
  EXPECT_EQ(extras.AddChunkFromRiff("TSOW", &empty), 1);
  C_RiffChunk unreadable("TSOW", 10, nullptr);  // no source, no payload
  EXPECT_EQ(extras.AddChunkFromRiff("TSOW", &unreadable), 0);

  C_WavDataExtraChunkInfo copy;
  EXPECT_EQ(copy.CopyFrom(&extras), 1);
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(extras.RemoveChunk("KIOD"), 1);
  EXPECT_EQ(extras.RemoveChunk("KIOD"), 0);
  // The copy owns its entries: removing "KIOD" from the source list does not reach it.
  ASSERT_NE(copy.FindChunk("KIOD"), nullptr);
}
