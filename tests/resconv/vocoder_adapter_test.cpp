// The resource converter on the vocoder formats (CLP modes 1-3, TRX, KLP,
// SBD, ORN): every type is saved by the converter's own build, turned into
// a binary image and assembler source, and compared with the frame data
// read straight from the file. The program sits beside links to the codec
// libraries, as libSonbay.so does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/wav_data.h"
#include "formats/clp_file.h"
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
using resconv_test::SampleEvent;
using tn_test::ContainerFrameData;
using tn_test::ReadFileText;

namespace {

using Bytes = std::vector<uint8_t>;

const char kPrefix[] = "Resource converter: ";
constexpr uint32_t kRate = 8000;

struct S_Type {
  E_ResType type;
  const char* ext;
  const char* tag;  // both forms
  int clpMode;      // the assembler class's mode; 0 for the library formats
};

const S_Type kTypes[] = {
    {kResClp1, ".CP1", "KCP1", 1}, {kResClp2, ".CP2", "KCP2", 2}, {kResClp3, ".CP3", "KCP3", 3},
    {kResTrx, ".TRX", "KTRX", 0},  {kResKlp, ".KLP", "KLPC", 0},  {kResSbd, ".SBD", "OSBC", 0},
    {kResOrn, ".ORN", "KORN", 0},
};

// Whole milliseconds at 8000 Hz: in speech, in the silence, in speech.
const std::vector<SampleEvent> kEvents = {{1, 800, 5}, {2, 4000, 9}, {3, 7200, 12}};

// Tone, a gap, a second tone: speech and silence records both.
std::vector<int16_t> Sound() { return resconv_test::ToneGapTone(kRate, 2400); }

Bytes Image(const char* tag, const Bytes& data, size_t zeros) { return resconv_test::Image(tag, kRate, data, zeros); }

class ResconvVocoderAdapters : public resconv_test::C_AdapterTest {
 protected:
  // The gap is the resource's silence.
  std::string Resource(const S_Type& t, const std::vector<SampleEvent>& events = kEvents) {
    const std::string path = dir.file(std::string("r") + t.ext);
    EXPECT_TRUE(resconv_test::SaveResource(t.type, path, Sound(), kRate, events, {{3000, 5399}})) << t.ext;
    return path;
  }
};

// Each row has both forms and an event reader; the CLP rows open the plain
// CLP class of the type's tag and mode for the assembler form and events.
TEST_F(ResconvVocoderAdapters, TableAgreesWithTheClasses) {
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    const S_ResAdapter* row = FindResAdapter(t.type);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(HasBinaryForm(row));
    EXPECT_TRUE(HasAsmForm(row));
    EXPECT_TRUE(row->hasEventReader);
    EXPECT_STREQ(row->asmTag, t.tag);
    EXPECT_STREQ(row->binaryTag, t.tag);
    for (E_ResAdapterUse use : {E_ResAdapterUse::kBinary, E_ResAdapterUse::kAsm, E_ResAdapterUse::kEvents}) {
      C_WavFile* file = CreateAdapterClass(*row, use);
      ASSERT_NE(file, nullptr);
      auto* clp = dynamic_cast<C_ClpFile*>(file);
      ASSERT_NE(clp, nullptr);
      EXPECT_STREQ(clp->GetResourceTag(), t.tag);
      EXPECT_EQ(clp->GetClassType(), t.type);
      if (t.clpMode) {
        EXPECT_EQ(clp->GetMode(), t.clpMode);
      }
      file->Release();
    }
  }
}

// Binary: tag, rate, the frame data, two zero bytes; the record's events are
// replaced by the resource's. Assembler: the same bytes and the two-byte
// terminator line, the record left alone.
TEST_F(ResconvVocoderAdapters, BinaryAndAssemblerOfEachType) {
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
    EXPECT_EQ(tn_test::ReadFileBytes(bin), Image(t.tag, frames, 2));
    ExpectEvents(record, kEvents, kRate, "");

    const std::string asmPath = dir.file(std::string("o") + t.ext + ".asm");
    FillWithOldEvents(record);
    ASSERT_EQ(context.ConvertToAsm(res.c_str(), asmPath.c_str(), &record), 1);
    std::string terminator;
    EXPECT_EQ(DumpedBytes(ReadFileText(asmPath), true, &terminator), Image(t.tag, frames, 0));
    EXPECT_EQ(terminator, "\tDW\t0000h");
    EXPECT_EQ(record.events.GetCount(), 5);
    EXPECT_TRUE(window.texts().empty());
    window.clear();
  }
}

// The event step reads each type's events in place of the record's.
TEST_F(ResconvVocoderAdapters, EventStepOfEachType) {
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    const std::string res = Resource(t);
    FakeRecord record(0);
    FillWithOldEvents(record);
    ASSERT_EQ(context.GetEventInfo(res.c_str(), &record), 1);
    ExpectEvents(record, kEvents, kRate, "");
    EXPECT_TRUE(window.texts().empty());
    window.clear();
  }
}

// A wave source is saved as the record's type first, through the codec
// libraries beside the converter.
TEST_F(ResconvVocoderAdapters, WaveSourceConvertedToEachType) {
  const std::string wav = dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, Sound(), 1, kRate));
  for (const S_Type& t : kTypes) {
    SCOPED_TRACE(t.ext);
    FakeRecord record(t.type);
    const std::string bin = dir.file("w.bin");
    ASSERT_EQ(context.ConvertToBinary(wav.c_str(), bin.c_str(), &record), 1);
    const Bytes binary = tn_test::ReadFileBytes(bin);
    ASSERT_GT(binary.size(), 8u);
    EXPECT_EQ(std::string(binary.begin(), binary.begin() + 4), t.tag);
    EXPECT_EQ(binary[4] | binary[5] << 8, static_cast<int>(kRate));
    EXPECT_EQ(Bytes(binary.end() - 2, binary.end()), (Bytes{0, 0}));

    const std::string asmPath = dir.file(std::string("w") + t.ext + ".asm");
    ASSERT_EQ(context.ConvertToAsm(wav.c_str(), asmPath.c_str(), &record), 1);
    std::string terminator;
    const Bytes dumped = DumpedBytes(ReadFileText(asmPath), true, &terminator);
    EXPECT_EQ(terminator, "\tDW\t0000h");
    EXPECT_EQ(dumped, Bytes(binary.begin(), binary.end() - 2));
    EXPECT_TRUE(window.texts().empty());
    window.clear();
  }
}

// This build has no ZUK format: a ".ZUC" resource is not a speech format.
TEST_F(ResconvVocoderAdapters, ZukResourceIsRefused) {
  const std::string trx = Resource(kTypes[3]);
  Bytes file = tn_test::ReadFileBytes(trx);
  std::memcpy(file.data(), "KZUK", 4);
  const std::string zuc = dir.file("r.ZUC");
  ASSERT_TRUE(tn_test::WriteFileBytes(zuc, file));
  FakeRecord record(0);
  const std::string bin = dir.file("z.bin"), asmPath = dir.file("z.asm");
  EXPECT_EQ(context.ConvertToBinary(zuc.c_str(), bin.c_str(), &record), 0);
  EXPECT_EQ(context.ConvertToAsm(zuc.c_str(), asmPath.c_str(), &record), 0);
  EXPECT_FALSE(tn_test::FileExists(bin));
  EXPECT_FALSE(tn_test::FileExists(asmPath));
  EXPECT_EQ(window.texts(),
            (std::vector<std::string>{kPrefix + std::string("Error: No support resource converter for ") + zuc,
                                      kPrefix + std::string("Error: ") + zuc + " not the acceptable speech format",
                                      kPrefix + std::string("Error: ") + zuc + " resource convert failed!!"}));
}

}  // namespace
