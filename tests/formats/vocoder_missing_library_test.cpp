// The library formats where their codec libraries are missing: this
// program sits in a folder with no codec library but a TRX codec that only
// has its frame size. Each save fails with the loader's box and leaves no
// file, in the folder or in the temporary folder; CLP, built in, still saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "formats/res_type.h"
#include "tests/formats/format_test_util.h"
#include "tests/support/test_support.h"

namespace {

TEST(FormatsVocoderMissingLibrary, SavesFailWithTheLoadersMessage) {
  tn_test::TempDir dir, tmp;
  tn_test::ScopedEnv tmpdir("TMPDIR", tmp.path());

  const std::vector<int16_t> tone = tn_test::Sine(440, 8000, 4000);
  struct S_Case {
    E_ResType type;
    const char* ext;
    std::string start;     // the box's text starts so
    const char* contains;  // and holds this
  } cases[] = {
      {kResTrx, ".TRX", "Get 'TRX_Encode()' address from '", "libTRXCodec.so' failed !\r\nError Code 127: "},
      {kResZuk, ".ZUC", "Load 'ZUKCodec.dll' failed !\r\nError Code 126: ", ""},
      {kResKlp, ".KLP", "Load 'Lintcodec.dll' failed !\r\nError Code 126: ", ""},
      {kResSbd, ".SBD", "Load 'Halcodec.dll' failed !\r\nError Code 126: ", ""},
      {kResOrn, ".ORN", "Load 'ORNCodec.dll' failed !\r\nError Code 126: ", ""},
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.ext);
    tn_test::RecordingSink sink;
    C_WavData* sound = format_test::MakeSound(tone, 1);
    const std::string path = dir.file(std::string("s") + c.ext);
    EXPECT_EQ(sound->SaveAs(c.type, path.c_str()), 0);
    sound->Release();
    EXPECT_FALSE(tn_test::FileExists(path));
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].caption, "Sonkit");
    const std::string& text = sink.messages()[0].text;
    EXPECT_EQ(text.substr(0, c.start.size()), c.start) << text;
    EXPECT_NE(text.find(c.contains), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  }

  tn_test::RecordingSink sink;
  C_WavData* sound = format_test::MakeSound(tone, 1);
  EXPECT_EQ(sound->SaveAs(kResClp2, dir.file("s.CP2").c_str()), 1);
  sound->Release();
  EXPECT_TRUE(sink.messages().empty());
}

}  // namespace
