// WAV to ORN, TRX and KLP and on to the chip binary, through the real
// libraries: libTonalis.so loaded from the build's library folder, loading
// libSonbay.so and the codec libraries beside itself; and from copies of
// that folder that lack a codec library or one of its procedures.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/mpm_file.h"
#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using tn_test::ScopedEnv;
using tn_test::TempDir;
using Bytes = std::vector<uint8_t>;

using OrnProc = int (*)(const char*, const char*, const char*, int, int, int, int);
using ModeProc = int (*)(const char*, const char*, const char*, int, int);

struct S_Tonalis {
  convert_test::C_TonalisLibrary library;
  OrnProc wavToOrn = nullptr;
  ModeProc wavToTrx = nullptr;
  ModeProc wavToKlp = nullptr;

  explicit S_Tonalis(const std::string& folder) : library(folder) {
    library.Get(&wavToOrn, "ConvertWAVToORN");
    library.Get(&wavToTrx, "ConvertWAVToTRX");
    library.Get(&wavToKlp, "ConvertWAVToKLP");
  }
  bool Complete() const { return library.handle() && wavToOrn && wavToTrx && wavToKlp; }

  // One of the three exports, by resource type.
  int Convert(E_ResType type, const std::string& wav, const std::string& res, const std::string& bin, int rate,
              int mode) const {
    switch (type) {
      case kResOrn:
        return wavToOrn(wav.c_str(), res.c_str(), bin.c_str(), rate, mode, 32000, 0);
      case kResTrx:
        return wavToTrx(wav.c_str(), res.c_str(), bin.c_str(), rate, mode);
      default:
        return wavToKlp(wav.c_str(), res.c_str(), bin.c_str(), rate, mode);
    }
  }
};

double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const double r = ref[i], e = r - (i < test.size() ? test[i] : 0);
    signal += r * r;
    noise += e * e;
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

struct S_Type {
  E_ResType type;
  const char* ext;
  const char* tag;
  int mode;           // the export's codec argument
  const char* trace;  // the library's encode call, as the stand-in traces it
  double floorDb;     // the preview against the source at the source's rate
};

// Reached when set (dB, at 16 kHz): ORN 7.12 (32 kbit/s: 2-bit codes), TRX
// 9.94 (mode 1: 3-bit codes), KLP 16.27 (4-bit codes).
const S_Type kTypes[] = {
    {kResOrn, ".orn", "KORN", 3, "ORN_Encode bitRate=32000 parameter=3.0 flag=0.0", 6.0},
    {kResTrx, ".trx", "KTRX", 0x101, "TRX_Encode count=", 8.5},
    {kResKlp, ".klp", "KLPC", 0x201, "Lintcodec Encode count=", 14.0},
};

class ConvertVocoderExports : public convert_test::C_LibraryTest<S_Tonalis> {
 protected:
  // A copy of the library folder with the named files of the build.
  std::string LibraryCopy(const std::string& name, const std::vector<std::string>& files) const {
    return convert_test::LibraryFolder(m_libs, name, files);
  }
};

// Each export writes the resource, the binary and its header; the binary is
// the resource's frame data behind its tag and rate; the events come along;
// the codec option reaches the library; nothing is left in the temporary
// folder.
TEST_F(ConvertVocoderExports, WavToResourceAndBinary) {
  const std::vector<int16_t> source = convert_test::SpeechLike(16000, 0.5);
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(convert_test::WriteEventWav(wav, source, 16000, {{1, 1600, 4}, {2, 6400, 8}}));
  const std::string trace = m_dir.file("trace.txt");
  ScopedEnv traceEnv("TONALIS_STANDIN_CODEC_TRACE", trace);
  for (const S_Type& t : kTypes) {
    for (const auto& [rate, saved] : {std::pair{0, 16000u}, {8000, 8000u}}) {
      SCOPED_TRACE(std::string(t.ext) + " at " + std::to_string(rate));
      fs::remove(trace);
      const std::string res = m_dir.file(std::string("out") + t.ext);
      const std::string bin = m_dir.file("out.bin");
      ASSERT_EQ(s_lib->Convert(t.type, wav, res, bin, rate, t.mode), 1);
      EXPECT_NE(tn_test::ReadFileText(trace).find(t.trace), std::string::npos) << tn_test::ReadFileText(trace);

      C_WavFileFormat format;
      EXPECT_EQ(format.DetectFileType(res.c_str()), t.type);
      C_WavFile* file = format.OpenFile(res.c_str(), 1, 0);
      ASSERT_NE(file, nullptr);
      auto* mpm = dynamic_cast<C_MpmFile*>(file);
      ASSERT_NE(mpm, nullptr);
      EXPECT_EQ(file->GetWavData()->GetWavInfo()->GetSampleRate(), saved);
      I_ActionEventList* events = file->GetWavData()->GetActionEventMgr()->GetEventList();
      ASSERT_EQ(events->GetCount(), 2);
      EXPECT_EQ(events->GetAt(1)->GetSamplePos(), 6400 * saved / 16000);
      if (rate == 0) {
        std::vector<int16_t> preview(file->GetWavData()->GetDataLength() / 2);
        std::memcpy(preview.data(), file->GetWavData()->GetData(), preview.size() * 2);
        const double snr = SnrDb(source, preview);
        std::printf("%s preview SNR %.2f dB (floor %.1f)\n", t.ext, snr, t.floorDb);
        EXPECT_GE(snr, t.floorDb);
      }

      Bytes expected(t.tag, t.tag + 4);
      expected.push_back(static_cast<uint8_t>(saved));
      expected.push_back(static_cast<uint8_t>(saved >> 8));
      expected.insert(expected.end(), mpm->GetFrameData(), mpm->GetFrameData() + mpm->GetFrameDataLength());
      expected.insert(expected.end(), {0, 0});
      EXPECT_EQ(tn_test::ReadFileBytes(bin), expected);
      EXPECT_TRUE(tn_test::FileExists(bin + ".h"));
      file->Release();
      for (const std::string& p : {res, bin, bin + ".h"}) fs::remove(p);
      EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
    }
  }
  // The TRX mode is the low byte of the codec argument (0x101: 1), KLP's
  // option byte too (0x201: 1).
  fs::remove(trace);
  ASSERT_EQ(s_lib->Convert(kResTrx, wav, m_dir.file("m.trx"), m_dir.file("m.bin"), 0, 0x101), 1);
  ASSERT_EQ(s_lib->Convert(kResKlp, wav, m_dir.file("m.klp"), m_dir.file("m.bin"), 0, 0x201), 1);
  const std::string calls = tn_test::ReadFileText(trace);
  EXPECT_NE(calls.find("TRX_Encode count=8000 mode=1\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Lintcodec Encode count=8000 mode=3 option=1\n"), std::string::npos) << calls;
}

// Without its codec library (or with one that lacks a procedure) an export
// fails with the loader's box, writes nothing and leaves nothing behind.
TEST_F(ConvertVocoderExports, MissingCodecLibraryFailsCleanly) {
  const std::string wav = m_dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(8000, 0.3), 1, 8000));
  const std::vector<std::string> base = {"libTonalis.so", "libSonbay.so", "libAttrion.so", "libZUKCodec.so",
                                         "libHalcodec.so"};
  struct S_Case {
    E_ResType type;
    const char* ext;
    std::vector<std::string> extra;
    std::string message;
  } cases[] = {
      {kResOrn,
       ".orn",
       {"libTRXCodec.so", "libLintcodec.so"},
       "Sonkit: Load 'ORNCodec.dll' failed !\r\nError Code 126: "},
      {kResKlp,
       ".klp",
       {"libTRXCodec.so", "libORNCodec.so"},
       "Sonkit: Load 'Lintcodec.dll' failed !\r\nError Code 126: "},
      {kResTrx,
       ".trx",
       {"libORNCodec.so", "libLintcodec.so", "stand-in-variants/trxcodec-frame-size-only/libTRXCodec.so"},
       "Sonkit: Get 'TRX_Encode()' address from '"},
  };
  for (const S_Case& c : cases) {
    SCOPED_TRACE(c.ext);
    std::vector<std::string> files = base;
    files.insert(files.end(), c.extra.begin(), c.extra.end());
    const std::string folder = LibraryCopy(std::string("no") + (c.ext + 1), files);
    const std::string log = m_dir.file("messages.log");
    ScopedEnv logEnv("TONALIS_MESSAGE_LOG", log);
    S_Tonalis copy(folder);
    ASSERT_TRUE(copy.Complete()) << dlerror();
    const std::string res = m_dir.file(std::string("out") + c.ext), bin = m_dir.file("out.bin");
    EXPECT_EQ(copy.Convert(c.type, wav, res, bin, 0, 0), 0);
    const std::string text = tn_test::ReadFileText(log);
    EXPECT_EQ(text.substr(0, c.message.size()), c.message) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;  // one box: "\r\n" inside, "\n" after
    for (const std::string& p : {res, bin, bin + ".h"}) EXPECT_FALSE(tn_test::FileExists(p)) << p;
    EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path()));
    fs::remove(log);
  }
}

}  // namespace
