// The RBF exports through libTonalis.so: ConvertMDMToWAV with ".rbf"
// resources (the chip binaries of our own writers and of the resource
// converter) and RbfCutToFitSize.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/wav_file_format.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/speech_container.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tn_test::TempDir;

using TwoPathsProc = int (*)(const char*, const char*);
using PathsProc = int (*)(const char*, const char*, const char*);
using CutProc = int (*)(const char*, const char*, int);

struct S_Tonalis {
  convert_test::C_TonalisLibrary library;
  TwoPathsProc mdmToWav = nullptr;
  PathsProc wavToApm = nullptr;
  CutProc cut = nullptr;

  explicit S_Tonalis(const std::string& folder) : library(folder) {
    library.Get(&mdmToWav, "ConvertMDMToWAV");
    library.Get(&wavToApm, "ConvertWAVToAPM");
    library.Get(&cut, "RbfCutToFitSize");
  }
  bool Complete() const { return library.handle() && mdmToWav && wavToApm && cut; }
};

// A sound as 12-bit unsigned mono samples, with its rate.
struct S_Sound {
  uint32_t rate = 0;
  std::vector<uint16_t> samples;
};

// loadArgument 0 takes a speech file's preview: what the chip plays.
S_Sound Load(const std::string& path, int loadArgument = 1) {
  S_Sound s;
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(path.c_str(), 1, loadArgument);
  if (!file) return s;
  I_WavData* data = file->GetWavData()->CreateConverted(12, 16, 0, nullptr);
  if (data) {
    s.rate = data->GetWavInfo()->GetSampleRate();
    s.samples.resize(data->GetDataLength() / 2);
    if (!s.samples.empty()) std::memcpy(s.samples.data(), data->GetData(), s.samples.size() * 2);
    data->Release();
  }
  file->Release();
  return s;
}

double SnrDb(const std::vector<uint16_t>& ref, const std::vector<uint16_t>& got) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); ++i) {
    const double r = ref[i] - 2048.0, g = got[i] - 2048.0;
    signal += r * r;
    noise += (r - g) * (r - g);
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

Bytes Rbf(const char* tag, uint16_t rate, const Bytes& payload) {
  Bytes b(tag, tag + 4);
  b.push_back(static_cast<uint8_t>(rate));
  b.push_back(static_cast<uint8_t>(rate >> 8));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

class ConvertRbfExports : public convert_test::C_LibraryTest<S_Tonalis> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s_lib->Complete()) << dlerror();
    m_wav = m_dir.file("voice.wav");
    ASSERT_TRUE(tn_test::WriteWav16(m_wav, convert_test::SpeechLike(8000, 0.5), 1, 8000));
  }
  // The record stream of the sound saved as ".MDM" in this process.
  Bytes MdmFrameData() {
    const std::string mdm = m_dir.file("voice.mdm");
    C_WavFileFormat format;
    C_WavFile* file = format.OpenFile(m_wav.c_str(), 1, 1);
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    EXPECT_EQ(file->SaveAs(15, mdm.c_str()), 1);
    file->Release();
    const Bytes frames = tn_test::ContainerFrameData(tn_test::ReadFileBytes(mdm));
    fs::remove(mdm);
    return frames;
  }
  void TearDown() override { EXPECT_TRUE(convert_test::IsEmptyFolder(m_tmp.path())); }

  std::string m_wav;
};

// The resource converter's chip binary of an APM resource is a "KADM"
// resource: rendered back it is as long as the sound (its silence words
// count units of 16 samples) and plays what the APM file previews.
TEST_F(ConvertRbfExports, ApmChipBinaryRendersBack) {
  const std::string apm = m_dir.file("voice.apm"), bin = m_dir.file("voice.bin");
  ASSERT_NE(s_lib->wavToApm(m_wav.c_str(), apm.c_str(), bin.c_str()), 0);
  const Bytes binary = tn_test::ReadFileBytes(bin);
  ASSERT_GE(binary.size(), 8u);
  ASSERT_EQ(std::string(binary.begin(), binary.begin() + 4), "KADM");
  // The pauses of the sound are silence words: units of 16 samples.
  uint64_t silentUnits = 0;
  for (size_t i = 6; i + 1 < binary.size();) {
    const uint8_t b0 = binary[i], b1 = binary[i + 1];
    const int kind = b0 & 3;
    if (kind == 0 && b0 == 0 && b1 == 0) break;
    if (kind == 0) silentUnits += (b0 >> 2) | (b1 >> 2) << 6;
    i += kind == 0 ? 2 : kind == 2 ? 4 : kind == 3 ? 259 : b1 + 4u;
  }
  EXPECT_GT(silentUnits * 16, 500u);

  const std::string rbf = m_dir.file("voice.RBF"), out = m_dir.file("back.wav");
  fs::copy_file(bin, rbf);
  ASSERT_EQ(s_lib->mdmToWav(rbf.c_str(), out.c_str()), 1);
  const S_Sound source = Load(m_wav), preview = Load(apm, 0), back = Load(out);
  EXPECT_EQ(back.rate, 8000u);
  EXPECT_NEAR(static_cast<double>(back.samples.size()), static_cast<double>(source.samples.size()), 16.0);
  EXPECT_GE(SnrDb(preview.samples, back.samples), 30.0);
}

// The frame data of our ".MDM" writer as a "KMdM" resource renders to the
// samples the MDM file keeps; the name's case does not matter.
TEST_F(ConvertRbfExports, MdmStreamRendersBack) {
  const std::string rbf = m_dir.file("voice.rbf");
  ASSERT_TRUE(tn_test::WriteFileBytes(rbf, Rbf("KMdM", 8000, MdmFrameData())));
  const std::string out = m_dir.file("back.wav");
  ASSERT_EQ(s_lib->mdmToWav(rbf.c_str(), out.c_str()), 1);
  const S_Sound source = Load(m_wav), back = Load(out);
  EXPECT_EQ(back.rate, 8000u);
  EXPECT_EQ(back.samples.size(), source.samples.size());
  EXPECT_GE(SnrDb(source.samples, back.samples), 15.0);
}

// What is not an RBF resource, or would be written over the input, gives 0
// and leaves no output; the input stays as it was.
TEST_F(ConvertRbfExports, RefusedInputsLeaveNothing) {
  const std::string out = m_dir.file("out.wav");
  const std::string wavNamedRbf = m_dir.file("wave.rbf");
  fs::copy_file(m_wav, wavNamedRbf);
  const std::string truncated = m_dir.file("cut.rbf");
  ASSERT_TRUE(tn_test::WriteFileBytes(truncated, Rbf("KMdM", 8000, {4, 100, 0})));
  const std::string good = m_dir.file("good.rbf");
  const Bytes goodBytes = Rbf("KMdM", 8000, {4, 100, 0, 0xFF});
  ASSERT_TRUE(tn_test::WriteFileBytes(good, goodBytes));
  for (const std::string& input : {wavNamedRbf, truncated, m_dir.file("missing.rbf")}) {
    EXPECT_EQ(s_lib->mdmToWav(input.c_str(), out.c_str()), 0) << input;
    EXPECT_FALSE(tn_test::FileExists(out)) << input;
  }
  EXPECT_EQ(s_lib->mdmToWav(good.c_str(), good.c_str()), 0);
  EXPECT_EQ(tn_test::ReadFileBytes(good), goodBytes);
  EXPECT_EQ(s_lib->mdmToWav(good.c_str(), out.c_str()), 1);
  EXPECT_EQ(Load(out).samples, std::vector<uint16_t>(100, 2048));
}

// RbfCutToFitSize: the bytes written; a file that fits is copied; a cut one
// ends on the end mark within the limit; too small a limit, a foreign file
// or the source as destination give 0 and write nothing.
TEST_F(ConvertRbfExports, CutToFitSize) {
  const Bytes rbfBytes = Rbf("KMdM", 8000, MdmFrameData());
  const std::string rbf = m_dir.file("voice.rbf"), out = m_dir.file("cut.rbf");
  ASSERT_TRUE(tn_test::WriteFileBytes(rbf, rbfBytes));
  const int size = static_cast<int>(rbfBytes.size());
  EXPECT_EQ(s_lib->cut(rbf.c_str(), out.c_str(), size), size);
  EXPECT_EQ(tn_test::ReadFileBytes(out), rbfBytes);
  for (const int limit : {size - 1, size / 2, 100, 7}) {
    const int written = s_lib->cut(rbf.c_str(), out.c_str(), limit);
    ASSERT_GT(written, 0) << limit;
    EXPECT_LE(written, limit);
    const Bytes cut = tn_test::ReadFileBytes(out);
    EXPECT_EQ(cut.size(), static_cast<size_t>(written));
    EXPECT_EQ(cut.back(), 0xFF);
  }
  fs::remove(out);
  EXPECT_EQ(s_lib->cut(rbf.c_str(), out.c_str(), 6), 0);
  EXPECT_EQ(s_lib->cut(m_wav.c_str(), out.c_str(), 1 << 20), 0);
  EXPECT_EQ(s_lib->cut(nullptr, out.c_str(), 100), 0);
  EXPECT_EQ(s_lib->cut(rbf.c_str(), nullptr, 100), 0);
  EXPECT_FALSE(tn_test::FileExists(out));
  EXPECT_EQ(s_lib->cut(rbf.c_str(), rbf.c_str(), size / 2), 0);
  EXPECT_EQ(tn_test::ReadFileBytes(rbf), rbfBytes);
}

}  // namespace
