// The library formats where their codec libraries are missing: this
// program sits in a folder with no codec library but a TRX codec that only
// has its frame size. Each save fails with the loader's box and leaves no
// file, in the folder or in the temporary folder; CLP, built in, still saves.
// Built for both builds: the resource converter's has no ZUK format, and
// its KLP objects show the loader's box already when they are built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "formats/klpc_file.h"
#include "formats/orn_file.h"
#include "formats/res_type.h"
#include "formats/sbd_file.h"
#include "tests/formats/format_test_util.h"
#include "tests/support/test_support.h"

namespace {

#if TN_RESCONV_BUILD
#define MISSING_SUITE FormatsVocoderMissingLibrarySonbay
#else
#define MISSING_SUITE FormatsVocoderMissingLibrary
#endif

const std::string kNoLintcodec = "Load 'Lintcodec.dll' failed !\r\nError Code 126: ";

TEST(MISSING_SUITE, SavesFailWithTheLoadersMessage) {
  tn_test::TempDir dir, tmp;
  tn_test::ScopedEnv tmpdir("TMPDIR", tmp.path());

  const std::vector<int16_t> tone = tn_test::Sine(440, 8000, 4000);
  struct S_Case {
    E_ResType type;
    const char* ext;
    std::string start;     // the last box's text starts so
    const char* contains;  // and holds this
    size_t boxes;
  } cases[] = {
      {kResTrx, ".TRX", "Get 'TRX_Encode()' address from '", "libTRXCodec.so' failed !\r\nError Code 127: ", 1},
#if !TN_RESCONV_BUILD
      {kResZuk, ".ZUC", "Load 'ZUKCodec.dll' failed !\r\nError Code 126: ", "", 1},
#endif
      // The object's own question for the frame size shows a box in the
      // resource converter's build, the failed save one more.
      {kResKlp, ".KLP", kNoLintcodec, "", TN_RESCONV_BUILD ? 2u : 1u},
      {kResSbd, ".SBD", "Load 'Halcodec.dll' failed !\r\nError Code 126: ", "", 1},
      {kResOrn, ".ORN", "Load 'ORNCodec.dll' failed !\r\nError Code 126: ", "", 1},
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.ext);
    tn_test::RecordingSink sink;
    C_WavData* sound = format_test::MakeSound(tone, 1);
    const std::string path = dir.file(std::string("s") + c.ext);
    EXPECT_EQ(sound->SaveAs(c.type, path.c_str()), 0);
    sound->Release();
    EXPECT_FALSE(tn_test::FileExists(path));
    ASSERT_EQ(sink.messages().size(), c.boxes);
    for (const auto& message : sink.messages()) EXPECT_EQ(message.caption, "Sonkit");
    const std::string& text = sink.messages().back().text;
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

// A KLP object asks Lintcodec for its frame size when it is built: Tonalis
// without a box, as format detection builds one for files of other types;
// the resource converter's build with the loader's box. SBD and ORN, built
// on the class, have frame sizes of their own and ask nothing.
TEST(MISSING_SUITE, KlpObjectAsksForItsFrameSizeWhenBuilt) {
  tn_test::RecordingSink sink;
  {
    C_KlpcFile klp;
    EXPECT_EQ(klp.GetFrameSize(), 0u);
  }
#if TN_RESCONV_BUILD
  ASSERT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(sink.messages()[0].caption, "Sonkit");
  EXPECT_EQ(sink.messages()[0].text.substr(0, kNoLintcodec.size()), kNoLintcodec);
#else
  EXPECT_TRUE(sink.messages().empty());
#endif
  const size_t before = sink.messages().size();
  {
    C_SbdFile sbd;
    C_OrnFile orn;
  }
  EXPECT_EQ(sink.messages().size(), before);
}

}  // namespace
