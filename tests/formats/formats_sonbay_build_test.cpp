// The resource converter's build of the registry: no ZUK format, its own
// creator order, and SaveAs leaves empty data to the class.
#include <gtest/gtest.h>

#include "formats/wav_file_format.h"
#include "tests/support/test_support.h"

// Pins down the registry's orders and empty-save rule for TN_RESCONV_BUILD set to 1. Linking the
// other copy would give different counts, so the assertion stops the build before a test can
// mislead.
static_assert(TN_RESCONV_BUILD == 1, "this test must be built against the resource converter's copy");

TEST(FormatsSonbayBuild, Orders) {
  size_t probes = 0, creators = 0, saves = 0;
  const E_ResType* probe = GetProbeOrder(&probes);
  const E_ResType* creator = GetCreatorOrder(&creators);
  const E_ResType* save = GetSaveAsTypes(&saves);
  EXPECT_EQ(probes, 32u);
  EXPECT_EQ(creators, 31u);
  EXPECT_EQ(saves, 32u);
  for (size_t i = 0; i < probes; ++i) EXPECT_NE(probe[i], 46);
  for (size_t i = 0; i < saves; ++i) EXPECT_NE(save[i], 46);
  // Index 24 here against 26 in the other build, so positions can't be shared between the two
  // tests.
  EXPECT_EQ(creator[24], kResRbfClass);
  EXPECT_EQ(creator[30], 43);
  EXPECT_EQ(CreateWavFileForSave(46), nullptr);
}

TEST(FormatsSonbayBuild, EmptyDataReachesTheClassesSave) {
  tn_test::TempDir dir;
  auto* empty = new C_WavData;
  empty->SetFormat(8000, 0, 1, 16, 16, 1);
  // Zero data bytes still produce a file, which must reopen below with 0 frames.
  EXPECT_EQ(empty->SaveAs(2, dir.file("empty.wav").c_str()), 1);
  empty->Release();
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(dir.file("empty.wav").c_str(), 1, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetWavInfo()->GetFrameCount(), 0u);
  file->Release();
}
