// The resource converter's rows of the EAM family (".EAM", ".PAM", ".AD4",
// ".SAM"): the image is the tag, the rate and the file's record stream; the
// two writers end it by their own rules (binary by tag, assembler by the
// source's extension), so ".PAM" and ".EAM" differ (one byte against two)
// and ".AD4" the other way round. Wave sources are converted first, PAM
// after a silence detection of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/wav_data.h"
#include "formats/eam_file.h"
#include "formats/rbf_resource_decoder.h"
#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "resconv/res_convert_context.h"
#include "tests/resconv/adapter_test_util.h"
#include "tests/resconv/apm_stream_util.h"
#include "tests/resconv/fake_record.h"
#include "tests/support/speech_container.h"
#include "tests/support/test_support.h"

static_assert(TN_RESCONV_BUILD == 1, "the converter's rows run on the resource converter's copy");

namespace {

using Bytes = std::vector<uint8_t>;
using resconv_test::Image;
using tn_test::ContainerFrameData;
using tn_test::ReadFileText;

struct S_Row {
  E_ResType type;
  const char* ext;
  const char* tag;
  size_t binaryZeros;
  const char* asmEnd;
};

const S_Row kRows[] = {
    {kResEam, ".EAM", "KEAM", 2, "\tDB\t00h"},
    {kResPam, ".PAM", "KPAM", 2, "\tDB\t00h"},
    {kResE2a, ".AD4", "KE2A", 1, "\tDW\t0000h"},
    {kResSam, ".SAM", "KSAM", 1, "\tDB\t00h"},
};

std::vector<int16_t> Voice(size_t frames) {
  std::vector<int16_t> s = tn_test::Sine(330, 11025, frames, 0.4);
  for (size_t i = frames / 3; i < frames / 2; ++i) s[i] = 0;
  return s;
}

C_WavData* MakeSound(const std::vector<int16_t>& samples, uint32_t rate = 11025) {
  auto* d = new C_WavData;
  d->SetData(samples.data(), static_cast<uint32_t>(samples.size() * 2));
  d->SetFormat(rate, static_cast<uint32_t>(samples.size() * 2), 1, 16, 16, 1);
  return d;
}

}  // namespace

// A resource of each type: both forms carry the same image, the binary one
// ends by the tag, the assembler one by the extension; the binary step
// copies the resource's events into the record.
TEST(ResconvEamRows, ImagesAndTerminators) {
  tn_test::TempDir dir;
  for (const S_Row& row : kRows) {
    SCOPED_TRACE(row.ext);
    C_WavData* sound = MakeSound(Voice(3000));
    sound->GetActionEventMgr()->SetSampleRate(11025);
    sound->GetActionEventMgr()->AddEventAtSample(3, 200, nullptr, 9);
    sound->GetActionEventMgr()->AddEventAtSample(4, 2500, nullptr, 1);
    const std::string resource = dir.file(std::string("voice") + row.ext);
    ASSERT_EQ(sound->SaveAs(row.type, resource.c_str()), 1);
    sound->Release();
    const Bytes image = Image(row.tag, 11025, ContainerFrameData(tn_test::ReadFileBytes(resource)));
    ASSERT_GT(image.size(), 8u);

    C_ResConvertContext context(nullptr);
    EXPECT_EQ(context.DetectResType(resource.c_str()), row.type);
    resconv_test::FakeRecord record;
    const std::string binary = dir.file(std::string("voice") + row.ext + ".bin");
    ASSERT_EQ(context.ConvertToBinary(resource.c_str(), binary.c_str(), &record), 1);
    Bytes want = image;
    want.insert(want.end(), row.binaryZeros, 0);
    EXPECT_EQ(tn_test::ReadFileBytes(binary), want);
    ASSERT_EQ(record.events.GetCount(), 2);
    EXPECT_EQ(record.events.EventAt(0)->GetType(), 3);
    EXPECT_EQ(record.events.EventAt(0)->GetValue(), 9);
    EXPECT_EQ(record.events.EventAt(1)->GetType(), 4);

    const std::string assembler = dir.file(std::string("voice") + row.ext + ".asm");
    ASSERT_EQ(context.ConvertToAsm(resource.c_str(), assembler.c_str(), &record), 1);
    std::string terminator;
    const std::string text = ReadFileText(assembler);
    EXPECT_EQ(resconv_test::DumpedBytes(text, true, &terminator), image);
    EXPECT_EQ(terminator, row.asmEnd);
    EXPECT_NE(text.find(std::string("\tPUBLIC\t_voice") + row.ext + "\r\n"), std::string::npos);
  }
}

// A wave source is converted to the record's type first: the binary ends by
// the type's tag, the assembler form by the wave's extension.
TEST(ResconvEamRows, WaveSourcesConvertFirst) {
  tn_test::TempDir dir;
  const std::string wav = dir.file("voice.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, Voice(2000), 1, 11025));
  for (const S_Row& row : kRows) {
    SCOPED_TRACE(row.ext);
    C_ResConvertContext context(nullptr);
    resconv_test::FakeRecord record(row.type);
    const std::string binary = dir.file(std::string("wave") + row.ext + ".bin");
    ASSERT_EQ(context.ConvertToBinary(wav.c_str(), binary.c_str(), &record), 1);
    const Bytes b = tn_test::ReadFileBytes(binary);
    ASSERT_GT(b.size(), 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), row.tag);
    EXPECT_EQ(GetU16(b.data() + 4), 11025);
    EXPECT_EQ(b[b.size() - 1], 0);

    const std::string assembler = dir.file(std::string("wave") + row.ext + ".asm");
    ASSERT_EQ(context.ConvertToAsm(wav.c_str(), assembler.c_str(), &record), 1);
    std::string terminator;
    Bytes image = resconv_test::DumpedBytes(ReadFileText(assembler), true, &terminator);
    EXPECT_EQ(terminator, "\tDW\t0000h");
    // The same conversion: the binary less its terminator.
    EXPECT_EQ(image, Bytes(b.begin(), b.end() - static_cast<long>(row.binaryZeros)));
  }
}

// PAM's wave conversion detects silence first (threshold 0, 1000 frames):
// a quiet stretch that the class's own detection (threshold 1, 64 frames)
// would silence stays sound, and only the long digital silence is silent.
TEST(ResconvEamRows, PamWaveConversionDetectsSilenceFirst) {
  tn_test::TempDir dir;
  std::vector<int16_t> s = tn_test::Sine(120, 11025, 6000, 0.5);
  std::fill(s.begin() + 1000, s.begin() + 2300, 0);                    // digital silence
  for (size_t i = 3500; i < 3900; ++i) s[i] = (i / 7) % 2 ? 16 : -16;  // one 12-bit step
  const std::string wav = dir.file("quiet.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, s, 1, 11025));

  C_ResConvertContext context(nullptr);
  resconv_test::FakeRecord record(kResPam);
  const std::string binary = dir.file("quiet.bin");
  ASSERT_EQ(context.ConvertToBinary(wav.c_str(), binary.c_str(), &record), 1);
  const Bytes b = tn_test::ReadFileBytes(binary);
  ASSERT_GT(b.size(), 8u);
  const Bytes stream(b.begin() + 6, b.end() - 2);

  auto saved = [&](bool converterDetection) {
    C_WavData* sound = MakeSound(s);
    if (converterDetection) sound->DetectSilence(0, 1000, 0);
    const std::string path = dir.file(converterDetection ? "converter.PAM" : "class.PAM");
    EXPECT_EQ(sound->SaveAs(kResPam, path.c_str()), 1);
    const size_t silences = static_cast<size_t>(sound->GetSilenceList()->GetCount());
    sound->Release();
    return std::make_pair(ContainerFrameData(tn_test::ReadFileBytes(path)), silences);
  };
  const auto converter = saved(true);
  const auto own = saved(false);
  EXPECT_EQ(converter.second, 1u);
  EXPECT_EQ(own.second, 2u);
  EXPECT_EQ(stream, converter.first);
  EXPECT_NE(stream, own.first);
}

// The AD4 image is a "KE2A" RBF resource: the RBF decoder, written from its
// own layout, renders it to the file's preview.
TEST(ResconvEamRows, Ad4ImageDecodesAsRbf) {
  tn_test::TempDir dir;
  C_WavData* sound = MakeSound(tn_test::Sine(300, 11025, 3000, 0.4));
  sound->GetActionEventMgr()->SetSampleRate(11025);
  sound->GetActionEventMgr()->AddEventAtSample(1, 500, nullptr, 1);
  sound->GetActionEventMgr()->AddEventAtSample(2, 1700, nullptr, 2);
  const std::string resource = dir.file("voice.AD4");
  ASSERT_EQ(sound->SaveAs(kResE2a, resource.c_str()), 1);
  sound->Release();
  C_ResConvertContext context(nullptr);
  resconv_test::FakeRecord record;
  const std::string binary = dir.file("voice.rbf");
  ASSERT_EQ(context.ConvertToBinary(resource.c_str(), binary.c_str(), &record), 1);

  C_WavData decoded;
  C_RbfResourceDecoder rbf;
  ASSERT_NE(rbf.DecodeToWavData(binary.c_str(), &decoded), nullptr);
  C_WavFileFormat format;
  C_WavFile* file = format.OpenFile(resource.c_str(), 1, 0);
  ASSERT_NE(file, nullptr);
  I_WavData* preview = file->GetWavData();
  EXPECT_EQ(decoded.GetWavInfo()->GetValidBits(), 16);
  ASSERT_EQ(decoded.GetDataLength(), preview->GetDataLength());
  EXPECT_EQ(std::memcmp(decoded.GetData(), preview->GetData(), preview->GetDataLength()), 0);
  file->Release();
}
