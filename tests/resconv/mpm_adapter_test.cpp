// The resource converter on the speech container family (MPM, the PCM
// packers, the MDM family, Q720): every type is saved by the converter's own
// build, then turned into a binary image and assembler source, and the
// result is compared with the frame data read straight from the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "formats/mpm_file.h"
#include "formats/res_type.h"
#include "formats/wav_file_format.h"
#include "resconv/res_adapter.h"
#include "resconv/res_convert_context.h"
#include "tests/resconv/adapter_test_util.h"
#include "tests/resconv/apm_stream_util.h"
#include "tests/resconv/fake_record.h"
#include "tests/support/speech_container.h"
#include "tests/support/test_support.h"

using resconv_test::DumpedBytes;
using resconv_test::ExpectEvents;
using resconv_test::FakeRecord;
using resconv_test::FillWithOldEvents;
using resconv_test::Image;
using resconv_test::SampleEvent;
using tn_test::ContainerFrameData;
using tn_test::LeU32;
using tn_test::ReadFileText;

namespace {

using Bytes = std::vector<uint8_t>;

const char kPrefix[] = "Resource converter: ";
constexpr uint32_t kRate = 11025;

struct S_Type {
  E_ResType type;
  const char* ext;
  const char* asmTag;  // null: no assembler form
  const char* binaryTag;
  size_t binaryZeros;
  const char* asmEnd;  // the terminator line for a resource of this extension
};

// The ".MD5" extension is not one of the one-byte assembler endings, while
// its binary tag is one of the one-byte binary endings.
const S_Type kTypes[] = {
    {kResMpm, ".MPM", "KMDM", "KMDM", 1, "\tDB\t00h"},   {kResPc8, ".PC8", "KPC8", "KPC8", 1, "\tDB\t00h"},
    {kResP10, ".P10", "KP10", "KP10", 1, "\tDB\t00h"},   {kResMdm, ".MDM", "KMdM", "KMdM", 1, "\tDB\t00h"},
    {kResMd6, ".MD6", "KMD6", "KMdM", 1, "\tDB\t00h"},   {kResEmm, ".MD5", "KEMM", "KMdM", 1, "\tDW\t0000h"},
    {kResLp8, ".LP8", "KLP8", "KLP8", 1, "\tDB\t00h"},   {kResP16, ".P16", "KP16", "KP16", 1, "\tDB\t00h"},
    {kResS08, ".S08", "KS08", "KS08", 1, "\tDB\t00h"},   {kResS16, ".S16", "KS16", "KS16", 1, "\tDB\t00h"},
    {kResSmm, ".SMM", "KSMM", "KSMM", 1, "\tDB\t00h"},   {kResQ720Mpm, ".20M", nullptr, "K20M", 2, nullptr},
    {kResQ720Pcm, ".20P", nullptr, "K20P", 2, nullptr},
};

// Positions of whole milliseconds at 11025 Hz.
const std::vector<SampleEvent> kEvents = {{1, 2205, 5}, {2, 6615, 9}};

// Tone, a gap, a second tone: speech and silence records both.
std::vector<int16_t> Sound() { return resconv_test::ToneGapTone(kRate, 2000); }

bool SaveResource(E_ResType type, const std::string& path, const std::vector<SampleEvent>& events) {
  return resconv_test::SaveResource(type, path, Sound(), kRate, events);
}

class ResconvMpmAdapters : public resconv_test::C_AdapterTest {
 protected:
  std::string Resource(const S_Type& t, const std::vector<SampleEvent>& events = kEvents) {
    const std::string path = dir.file(std::string("r") + t.ext);
    EXPECT_TRUE(SaveResource(t.type, path, events)) << t.ext;
    return path;
  }
};

// The table's binary tags are the classes' resource tags, and each type has
// exactly the forms it should.
TEST_F(ResconvMpmAdapters, TableAgreesWithTheClasses) {
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    const S_ResAdapter* row = FindResAdapter(t.type);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(HasBinaryForm(row));
    EXPECT_EQ(HasAsmForm(row), t.asmTag != nullptr);
    EXPECT_STREQ(row->binaryTag, t.binaryTag);
    if (t.asmTag) {
      EXPECT_STREQ(row->asmTag, t.asmTag);
    }
    EXPECT_EQ(row->hasEventReader, t.asmTag != nullptr);
    C_WavFile* file = CreateAdapterClass(*row, E_ResAdapterUse::kBinary);
    ASSERT_NE(file, nullptr);
    auto* mpm = dynamic_cast<C_MpmFile*>(file);
    ASSERT_NE(mpm, nullptr);
    EXPECT_STREQ(mpm->GetResourceTag(), t.binaryTag);
    file->Release();
  }
}

// Binary: tag, rate, the frame data, the tag's terminator; the record's
// events are replaced by the resource's. Assembler: the same bytes, the
// extension's terminator line, the record left alone.
TEST_F(ResconvMpmAdapters, BinaryAndAssemblerOfEachType) {
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    const std::string res = Resource(t);
    const Bytes frames = ContainerFrameData(tn_test::ReadFileBytes(res));
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(C_WavFileFormat().DetectFileType(res.c_str()), t.type);

    FakeRecord record(0);
    FillWithOldEvents(record);
    const std::string bin = dir.file("o.bin");
    ASSERT_EQ(context.ConvertToBinary(res.c_str(), bin.c_str(), &record), 1);
    const Bytes binary = tn_test::ReadFileBytes(bin);
    EXPECT_EQ(binary, Image(t.binaryTag, kRate, frames, t.binaryZeros));
    ExpectEvents(record, kEvents, kRate, "binary");

    const std::string asmPath = dir.file(std::string("o") + t.ext + ".asm");
    FillWithOldEvents(record);
    if (!t.asmTag) {
      // Types without an assembler form: refused, twice named, nothing written.
      EXPECT_EQ(context.ConvertToAsm(res.c_str(), asmPath.c_str(), &record), 0);
      EXPECT_FALSE(tn_test::FileExists(asmPath));
      EXPECT_EQ(window.texts(), (std::vector<std::string>{kPrefix + std::string("Error: ") + res +
                                                              " not the acceptable speech format",
                                                          kPrefix + std::string("Error: ") + res +
                                                              " resource convert failed!!"}));
    } else {
      ASSERT_EQ(context.ConvertToAsm(res.c_str(), asmPath.c_str(), &record), 1);
      std::string terminator;
      EXPECT_EQ(DumpedBytes(ReadFileText(asmPath), true, &terminator), Image(t.asmTag, kRate, frames, 0));
      EXPECT_EQ(terminator, t.asmEnd);
      EXPECT_EQ(record.events.GetCount(), 5);
      EXPECT_TRUE(window.texts().empty());
      // Apart from the tag (which differs for ".MD6" and ".MD5") the two
      // forms carry the same bytes.
      Bytes dumped = DumpedBytes(ReadFileText(asmPath), true);
      std::memcpy(dumped.data(), t.binaryTag, 4);
      EXPECT_EQ(dumped, Bytes(binary.begin(), binary.end() - static_cast<long>(t.binaryZeros)));
    }
    window.clear();
  }
}

// The event step reads the events of every type that has a reader, in
// place of the record's; the Q720 types have none and leave the record.
TEST_F(ResconvMpmAdapters, EventStepOfEachType) {
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    const std::string res = Resource(t);
    FakeRecord record(0);
    FillWithOldEvents(record);
    ASSERT_EQ(context.GetEventInfo(res.c_str(), &record), 1);
    if (t.asmTag) {
      ExpectEvents(record, kEvents, kRate, "events");
      EXPECT_TRUE(window.texts().empty());
    } else {
      EXPECT_EQ(record.events.GetCount(), 5);
      EXPECT_EQ(window.texts(), (std::vector<std::string>{res + " no event information"}));
    }
    // A resource without events empties the record.
    const std::string quiet = dir.file(std::string("quiet") + t.ext);
    ASSERT_TRUE(SaveResource(t.type, quiet, {}));
    window.clear();
    FillWithOldEvents(record);
    ASSERT_EQ(context.GetEventInfo(quiet.c_str(), &record), 1);
    EXPECT_EQ(record.events.GetCount(), t.asmTag ? 0 : 5);
    window.clear();
  }
}

// A wave source is saved as the record's type first: the binary follows the
// target's tag, the assembler form ends by the wave's extension.
TEST_F(ResconvMpmAdapters, WaveSourceConvertedToEachType) {
  const std::string wav = dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, Sound(), 1, kRate));
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    FakeRecord record(t.type);
    const std::string bin = dir.file("w.bin");
    ASSERT_EQ(context.ConvertToBinary(wav.c_str(), bin.c_str(), &record), 1);
    const Bytes binary = tn_test::ReadFileBytes(bin);
    ASSERT_GT(binary.size(), 6 + t.binaryZeros);
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 4), t.binaryTag);
    EXPECT_EQ(binary[4] | binary[5] << 8, static_cast<int>(kRate));
    EXPECT_EQ(binary[binary.size() - t.binaryZeros], 0);

    const std::string asmPath = dir.file(std::string("w") + t.ext + ".asm");
    if (!t.asmTag) {
      EXPECT_EQ(context.ConvertToAsm(wav.c_str(), asmPath.c_str(), &record), 0);
      EXPECT_FALSE(tn_test::FileExists(asmPath));
      EXPECT_EQ(window.texts(),
                (std::vector<std::string>{kPrefix + std::string("Error: No support resource converter for ") + wav,
                                          kPrefix + std::string("Error: ") + wav + " resource convert failed!!"}));
    } else {
      ASSERT_EQ(context.ConvertToAsm(wav.c_str(), asmPath.c_str(), &record), 1);
      std::string terminator;
      Bytes dumped = DumpedBytes(ReadFileText(asmPath), true, &terminator);
      EXPECT_EQ(terminator, "\tDW\t0000h");
      ASSERT_GE(dumped.size(), 4u);
      std::memcpy(dumped.data(), t.binaryTag, 4);
      EXPECT_EQ(dumped, Bytes(binary.begin(), binary.end() - static_cast<long>(t.binaryZeros)));
    }
    window.clear();
  }
}

// An MPM resource whose frame data is empty: no binary and 0, while the
// assembler form holds the six header bytes.
TEST_F(ResconvMpmAdapters, EmptyFrameDataGivesNoBinary) {
  const std::string res = Resource(kTypes[0]);
  Bytes file = tn_test::ReadFileBytes(res);
  const uint32_t chunk = LeU32(file, 28);
  for (int i = 0; i < 4; ++i) file[chunk + 10 + i] = 0;
  ASSERT_TRUE(tn_test::WriteFileBytes(res, file));
  ASSERT_EQ(C_WavFileFormat().DetectFileType(res.c_str()), kResMpm);

  FakeRecord record(0);
  const std::string bin = dir.file("o.bin"), asmPath = dir.file("o.asm");
  EXPECT_EQ(context.ConvertToBinary(res.c_str(), bin.c_str(), &record), 0);
  EXPECT_FALSE(tn_test::FileExists(bin));
  EXPECT_EQ(window.texts(), (std::vector<std::string>{kPrefix + std::string("Error: ") + res + " resource convert failed!!"}));
  window.clear();
  ASSERT_EQ(context.ConvertToAsm(res.c_str(), asmPath.c_str(), &record), 1);
  std::string terminator;
  EXPECT_EQ(DumpedBytes(ReadFileText(asmPath), true, &terminator), Image("KMDM", kRate, {}, 0));
  EXPECT_EQ(terminator, "\tDB\t00h");
  EXPECT_TRUE(window.texts().empty());
}

// Damaged resources are refused, with nothing written.
TEST_F(ResconvMpmAdapters, DamagedResourcesAreRefused) {
  const std::string res = Resource(kTypes[3]);  // MDM
  const Bytes good = tn_test::ReadFileBytes(res);
  auto withU32 = [&](size_t at, uint32_t v) {
    Bytes f = good;
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return f;
  };
  const uint32_t chunk = LeU32(good, 28);
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"cut in half", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"header only", Bytes(good.begin(), good.begin() + 40)},
      {"frame data past the file", withU32(chunk + 10, static_cast<uint32_t>(good.size()))},
      {"frame chunk past the file", withU32(28, 0xFFFFFFF0u)},
  };
  for (const Case& c : cases) {
    const std::string bad = dir.file(std::string(c.name) + ".mdm");
    ASSERT_TRUE(tn_test::WriteFileBytes(bad, c.file));
    FakeRecord record(0);
    const std::string bin = bad + ".bin", asmPath = bad + ".asm";
    EXPECT_EQ(context.ConvertToBinary(bad.c_str(), bin.c_str(), &record), 0) << c.name;
    EXPECT_EQ(context.ConvertToAsm(bad.c_str(), asmPath.c_str(), &record), 0) << c.name;
    EXPECT_FALSE(tn_test::FileExists(bin)) << c.name;
    EXPECT_FALSE(tn_test::FileExists(asmPath)) << c.name;
  }
}

}  // namespace
