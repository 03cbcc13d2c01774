// The resource type table and format detection and creation.
#include <gtest/gtest.h>

#include <string>

#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "tests/support/test_support.h"

// Checks the resource type table and the format registry as compiled with TN_RESCONV_BUILD at 0,
// which the assertion enforces because the registry counts and the refusal of empty sounds depend
// on it. The table links extensions and binary tags to numeric types, while C_WavFileFormat
// detects a type from a file's contents and opens it. Tests that touch the disk write into their
// own temporary folder.
static_assert(TN_RESCONV_BUILD == 0);

TEST(FormatsResType, ExtensionLookup) {
  // A match ignores case but needs the dot and the whole extension: .WAV gives 2, while WAV and
  // .WAVE give 0, as do an empty string and null.
  const std::pair<const char*, E_ResType> cases[] = {
      {".wav", 2}, {".Wav", 2}, {".WAV", 2}, {".kio", 2}, {".src", 1}, {".KAR", 9}, {".mid", 9}, {".20m", 43},
      {".zuc", 46}, {".bin", 161}, {".md5", 19}, {"", 0}, {"WAV", 0}, {".WAVE", 0}, {".xyz", 0}, {nullptr, 0},
  };
  for (const auto& [ext, type] : cases) EXPECT_EQ(GetResTypeFromExt(ext), type) << (ext ? ext : "null");
  size_t rows = 0, tags = 0;
  GetResTypeTable(&rows);
  GetResBinaryTagTable(&tags);
  EXPECT_EQ(rows, 50u);
  EXPECT_EQ(tags, 27u);
  EXPECT_STREQ(GetResBinaryTag(5), "KADM");
  EXPECT_STREQ(GetResBinaryTag(28), "OSBC");
  EXPECT_STREQ(GetResBinaryTag(15), "KMdM");
  EXPECT_EQ(GetResBinaryTag(2), nullptr);
  ASSERT_NE(FindResTypeEntry(20), nullptr);
  EXPECT_STREQ(FindResTypeEntry(20)->ext, ".AD4");
  EXPECT_EQ(FindResTypeEntry(11), nullptr);  // a silence item has no file
}

TEST(FormatsRegistry, OrdersOfThisBuild) {
  size_t probes = 0, creators = 0, saves = 0;
  const E_ResType* probe = GetProbeOrder(&probes);
  const E_ResType* creator = GetCreatorOrder(&creators);
  GetSaveAsTypes(&saves);
  EXPECT_EQ(probes, 33u);
  EXPECT_EQ(creators, 33u);
  EXPECT_EQ(saves, 33u);
  EXPECT_EQ(probe[0], 1);
  EXPECT_EQ(probe[1], 13);
  EXPECT_EQ(probe[2], 2);
  EXPECT_EQ(creator[26], kResRbfClass);  // after the 26 creators before it
  EXPECT_EQ(creator[27], 37);
}

TEST(FormatsRegistry, RiffWaveWhateverTheExtension) {
  tn_test::TempDir dir;
  const std::string path = dir.file("speech.bin");
  ASSERT_TRUE(tn_test::WriteWav16(path, {1, -2, 3}, 1, 16000));
  C_WavFileFormat format;
  format.SetOwnerTag(77);
  EXPECT_EQ(format.DetectFileType(path.c_str()), 2);
  EXPECT_EQ(format.ProbeFileType(2, path.c_str()), 1);
  EXPECT_EQ(format.ProbeFileType(9, path.c_str()), 0);

  C_WavFile* loaded = format.OpenFile(path.c_str(), 1, 0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetFileType(), 2);
  EXPECT_EQ(loaded->GetOwnerTag(), 77);
  EXPECT_EQ(static_cast<C_WavData*>(loaded->GetWavData())->GetOwnerTag(), 77);
  EXPECT_EQ(loaded->GetWavInfo()->GetFrameCount(), 3u);
  EXPECT_NE(loaded->GetData(), nullptr);
  // 44 header bytes plus three 16-bit mono samples: 44 + 3 * 2 = 50.
  EXPECT_EQ(loaded->GetFileLength(), 50u);
  EXPECT_EQ(loaded->Release(), 0);

  C_WavFile* header = format.OpenFileHeader(path.c_str());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetWavInfo()->GetSampleRate(), 16000u);
  EXPECT_EQ(header->GetData(), nullptr);  // samples are not read
  header->Release();

  const std::string text = dir.file("note.wav");
  // Bytes 8 to 11 spell wave in lower case where the format needs WAVE, so neither the RIFF mark
  // nor the .wav name is enough.
  ASSERT_TRUE(tn_test::WriteFileBytes(text, {'R', 'I', 'F', 'F', 'n', 'o', 't', ' ', 'w', 'a', 'v', 'e'}));
  EXPECT_EQ(format.DetectFileType(text.c_str()), 0);
  EXPECT_EQ(format.OpenFile(text.c_str(), 1, 0), nullptr);
  EXPECT_EQ(format.DetectFileType(dir.file("missing.wav").c_str()), 0);
}

TEST(FormatsRegistry, SaveAsTypesWithoutAClass) {
  tn_test::TempDir dir;
  auto* data = new C_WavData;
  const uint8_t samples[4] = {1, 0, 2, 0};
  data->SetData(samples, 4);
  data->SetFormat(8000, 4, 1, 16, 16, 1);
  // The data is two valid 16-bit frames, so the 0 comes from the type. The types share one path,
  // so a single stray file fails the check after the loop.
  for (int type : {0, 9, 10, 11, 25, 26, 31, 36, 38, 45, 161}) {
    EXPECT_EQ(data->SaveAs(type, dir.file("x").c_str()), 0) << type;
  }
  EXPECT_FALSE(tn_test::FileExists(dir.file("x")));
  EXPECT_EQ(data->SaveAs(2, dir.file("x.wav").c_str()), 1);
  data->Release();
  auto* empty = new C_WavData;
  empty->SetFormat(8000, 0, 1, 16, 16, 1);
  // Type 2 was saved just above, so here the lack of data alone causes the refusal.
  EXPECT_EQ(empty->SaveAs(2, dir.file("empty.wav").c_str()), 0);
  EXPECT_FALSE(tn_test::FileExists(dir.file("empty.wav")));
  empty->Release();
}
