// The bridge to the resource converter and the chain steps, in this
// process: the test program sits beside libSonbay.so (a link in its own
// folder), as libTonalis.so does, so the bridge finds it by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "audio/action_event_mgr.h"
#include "convert/conversion_chains.h"
#include "convert/res_converter_bridge.h"
#include "formats/wav_file_format.h"
#include "project/module_stat_info_mgr.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_support.h"

namespace {

using tn_test::ScopedEnv;
using tn_test::TempDir;

uint32_t RateOf(const std::string& path) { return convert_test::Inspect(path).rate; }

TEST(ConvertBridge, EventsOfTheResourceReachTheRecord) {
  TempDir dir;
  // Positions on whole milliseconds at 8 kHz: the record knows no sample
  // rate, so its events keep their time.
  const std::vector<convert_test::S_Event> events = {{3, 400, 7}, {1, 2000, 0}, {5, 6400, 12}};
  const std::string wav = dir.file("events.wav");
  ASSERT_TRUE(convert_test::WriteEventWav(wav, convert_test::SpeechLike(8000, 1.0), 8000, events));
  const std::string apm = dir.file("events.apm");
  const std::string bin = dir.file("events.bin");
  C_ResConverterBridge bridge;
  ASSERT_EQ(bridge.SaveFileAs(wav.c_str(), apm.c_str(), 5), 1);

  C_ModuleStatInfoMgr manager;
  ASSERT_NE(bridge.ConvertToBinary(apm.c_str(), bin.c_str(), &manager), 0);
  I_PrjStatResInfo* record = manager.FindResInfo(apm.c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->GetName(), apm.c_str());
  EXPECT_EQ(record->GetFormatID(), 0);
  I_ActionEventList* list = record->GetActionEventMgr()->GetEventList();
  ASSERT_EQ(list->GetCount(), static_cast<int>(events.size()));
  for (int i = 0; i < list->GetCount(); ++i) {
    I_ActionEvent* e = list->GetAt(i);
    EXPECT_EQ(e->GetType(), events[i].type) << i;
    EXPECT_EQ(e->GetTimeMs(), events[i].sample / 8) << i;
    EXPECT_EQ(e->GetValue(), events[i].value) << i;
  }
  const auto binary = tn_test::ReadFileBytes(bin);
  ASSERT_GE(binary.size(), 6u);
  EXPECT_EQ(std::string(binary.begin(), binary.begin() + 4), "KADM");
  EXPECT_EQ(convert_test::U16(binary, 4), 8000);
  EXPECT_TRUE(tn_test::FileExists(bin + ".h"));
}

TEST(ConvertBridge, RefusedResourceLeavesNoBinaryNorHeader) {
  TempDir dir;
  const std::string text = dir.file("notes.apm");
  ASSERT_TRUE(tn_test::WriteFileBytes(text, {'n', 'o', 't', ' ', 'a', 'p', 'm', '\n'}));
  struct Case {
    const char* resource;
    const char* why;
  } cases[] = {
      {text.c_str(), "not a resource"},
      {nullptr, "no resource path: no record, the converter is not called"},
      {"", "empty resource path"},
  };
  for (const auto& c : cases) {
    const std::string bin = dir.file("out.bin");
    C_ResConverterBridge bridge;
    EXPECT_EQ(bridge.ConvertToBinary(c.resource, bin.c_str()), 0) << c.why;
    EXPECT_FALSE(tn_test::FileExists(bin)) << c.why;
    EXPECT_FALSE(tn_test::FileExists(bin + ".h")) << c.why;
  }
}

TEST(ConvertBridge, SaveFileAsReencodesAnyDetectableSound) {
  TempDir dir;
  const std::string wav = dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(16000, 0.5), 1, 16000));
  C_ResConverterBridge bridge;
  const std::string apm = dir.file("a.apm");
  ASSERT_EQ(bridge.SaveFileAs(wav.c_str(), apm.c_str(), 5), 1);
  // An APM as the source is opened through detection and encoded again.
  const std::string again = dir.file("b.apm");
  ASSERT_EQ(bridge.SaveFileAs(apm.c_str(), again.c_str(), 5), 1);
  EXPECT_EQ(RateOf(again), 16000u);
  EXPECT_EQ(bridge.SaveFileAs(dir.file("missing.wav").c_str(), dir.file("c.apm").c_str(), 5), 0);
  EXPECT_FALSE(tn_test::FileExists(dir.file("c.apm")));
}

// Routing by extension: ".WAV" and ".KIO" through a temporary APM, ".APM"
// directly, anything else gives 0 without opening or loading anything.
TEST(ConvertBridge, SoundToXmfRoutesByExtension) {
  TempDir dir;
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  const auto samples = convert_test::SpeechLike(8000, 0.3);
  const std::string kio = dir.file("pins.KIO");
  const std::string wav = dir.file("voice.wav");
  const std::string mp3 = dir.file("voice.mp3");
  const std::string apm = dir.file("voice.APM");
  ASSERT_TRUE(tn_test::WriteWav16(kio, samples, 1, 8000));
  ASSERT_TRUE(tn_test::WriteWav16(wav, samples, 1, 8000));
  ASSERT_TRUE(tn_test::WriteWav16(mp3, samples, 1, 8000));  // WAV bytes, but the extension decides
  {
    C_ResConverterBridge bridge;
    ASSERT_EQ(bridge.SaveFileAs(wav.c_str(), apm.c_str(), 5), 1);
  }
  struct Case {
    std::string sound;
    int result;
  } cases[] = {{kio, 1}, {wav, 1}, {apm, 1}, {dir.file("missing.apm"), 0}, {mp3, 0}, {dir.file("x.txt"), 0}};
  for (const auto& c : cases) {
    tn_test::RecordingSink sink;
    C_ResConverterBridge bridge;
    const std::string xmf = dir.file("out.xmf");
    EXPECT_EQ(bridge.ConvertSoundToXMF(c.sound.c_str(), xmf.c_str()), c.result) << c.sound;
    EXPECT_TRUE(sink.messages().empty()) << c.sound;
    EXPECT_EQ(tn_test::FileExists(xmf), c.result == 1) << c.sound;
    EXPECT_EQ(tn_test::FileExists(dir.file("out.h")), c.result == 1) << c.sound;
    if (c.result == 1) {
      // One node holding the chip binary: its tag follows the node head.
      const auto bytes = tn_test::ReadFileBytes(xmf);
      ASSERT_GT(bytes.size(), 8u);
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "XMF_1.00");
      EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin("KADM"), std::begin("KADM") + 4), bytes.end());
    }
    std::remove(xmf.c_str());
    std::remove(dir.file("out.h").c_str());
    // The temporary APM, the binary and its header went with their folder.
    EXPECT_TRUE(convert_test::IsEmptyFolder(tmp.path())) << c.sound;
  }
}

// The codec-library chains: a rate of 0, or the source's own, saves the
// opened file as it is; any other rate resamples first. Checked with APM,
// a type this build saves.
TEST(ConvertChains, CodecOptionChainResamplesOnlyForAnotherRate) {
  TempDir dir;
  const std::string wav = dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(22050, 0.4), 1, 22050));
  struct Case {
    int rate;
    uint32_t saved;
  } cases[] = {{0, 22050}, {22050, 22050}, {8000, 8000}, {16000, 16000}};
  for (const auto& c : cases) {
    tn_test::RecordingSink sink;
    const std::string apm = dir.file("out" + std::to_string(c.rate) + ".apm");
    ASSERT_EQ(tonalis::SaveWithCodecOption(wav.c_str(), apm.c_str(), c.rate, 5, 0x12345678u), 1) << c.rate;
    EXPECT_EQ(RateOf(apm), c.saved) << c.rate;
    EXPECT_TRUE(sink.messages().empty());
  }
  EXPECT_EQ(tonalis::SaveWithCodecOption(dir.file("missing.wav").c_str(), dir.file("m.apm").c_str(), 0, 5, 0), 0);
}

TEST(ConvertChains, OrnCodecOptionPacksCodecFlagAndBitRate) {
  struct Case {
    int codec;
    uint32_t bitRate;
    int flag;
    uint32_t option;
  } cases[] = {
      {0x0003, 16000, 0, 0x000300A0u},
      {0x0003, 16000, 1, 0x800300A0u},
      {0x12345, 8099, 5, 0xA3450050u},  // only the low 16 bits of the codec; 80.99 rounds down
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(tonalis::OrnCodecOption(c.codec, c.bitRate, c.flag), c.option) << c.codec;
}

}  // namespace
