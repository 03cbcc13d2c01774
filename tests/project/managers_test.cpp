// The information managers against a host's key/value store: what a fresh
// manager writes (every key, in order), what loading gives, and how damaged
// or failing stores are answered.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "project/instrument_index_info.h"
#include "project/module_stat_info_mgr.h"
#include "project/orvex_info_mgr.h"
#include "project/synth_lib_config_info_mgr.h"
#include "project/tessio_pin_map_info_mgr.h"
#include "tests/project/memory_profile_store.h"

namespace {

// Listing of a synthesis configuration nobody has touched. ChannelNum and PolyphonyNum are 0, so
// no format keys follow them. The sixteen velocities are k * 127 / 15 rounded down for k from 0 to
// 15: k = 3 gives 381 / 15 = 25 and k = 15 gives 127. Key order counts, since the whole text is
// compared at once.
const char kSynthGolden[] =
    "SynthLibConfigInfo/ChannelNum = 0\n"
    "SynthLibConfigInfo/SpeechPanEnable = 0\n"
    "SynthLibConfigInfo/NeedAdjustSpeechVolume = 0\n"
    "SynthLibConfigInfo/NeedReduceSpeechVolume = 0\n"
    "SynthLibConfigInfo/PolyphonyNum = 0\n"
    "SynthLibConfigInfo/NeedAdjustMelodyVolume = 0\n"
    "SynthLibConfigInfo/OptionFunctionFlag = 0\n"
    "SynthLibConfigInfo/ZELNums = 0\n"
    "SynthLibConfigInfo/EnableTUVRA = 0\n"
    "SynthLibConfigInfo/EnableLCD = 0\n"
    "SynthLibConfigInfo/EnableLCDGray = 0\n"
    "SynthLibConfigInfo/SetSilenceCondition = 0\n"
    "SynthLibConfigInfo/SilencePCMRange = 0\n"
    "SynthLibConfigInfo/SilenceLimitLength = 0\n"
    "SynthLibConfigInfo/MultiChannelControl = 0\n"
    "SynthLibConfigInfo/EnableSIM = 0\n"
    "SynthLibConfigInfo/SIMType = 0\n"
    "SynthLibConfigInfo/ExtMemoryChipSelectPinNum = 0\n"
    "SynthLibConfigInfo/LibUsedRAMBeforeUserRAM = 0\n"
    "SynthLibConfigInfo/LibUsedRAMAfterUserRAM = 0\n"
    "SynthLibConfigInfo/StackUsedRAM = 0\n"
    "SynthLibConfigInfo/Capability = 0\n"
    "SynthLibConfigInfo/ToneMelodyNums = 0\n"
    "SynthLibConfigInfo/KinMelodyNums = 0\n"
    "SynthLibConfigInfo/VoiceMelodyNums = 0\n"
    "SynthLibConfigInfo/MultiMidiNums = 0\n"
    "SynthLibConfigInfo/MidiFormat = 0\n"
    "SynthLibConfigInfo/EnvelopeReleaseType = 0\n"
    "SynthLibConfigInfo/DefaultWaveTable = 0\n"
    "SynthLibConfigInfo/LevelVelocity1 = 0\n"
    "SynthLibConfigInfo/LevelVelocity2 = 8\n"
    "SynthLibConfigInfo/LevelVelocity3 = 16\n"
    "SynthLibConfigInfo/LevelVelocity4 = 25\n"
    "SynthLibConfigInfo/LevelVelocity5 = 33\n"
    "SynthLibConfigInfo/LevelVelocity6 = 42\n"
    "SynthLibConfigInfo/LevelVelocity7 = 50\n"
    "SynthLibConfigInfo/LevelVelocity8 = 59\n"
    "SynthLibConfigInfo/LevelVelocity9 = 67\n"
    "SynthLibConfigInfo/LevelVelocity10 = 76\n"
    "SynthLibConfigInfo/LevelVelocity11 = 84\n"
    "SynthLibConfigInfo/LevelVelocity12 = 93\n"
    "SynthLibConfigInfo/LevelVelocity13 = 101\n"
    "SynthLibConfigInfo/LevelVelocity14 = 110\n"
    "SynthLibConfigInfo/LevelVelocity15 = 118\n"
    "SynthLibConfigInfo/LevelVelocity16 = 127\n"
    "SynthLibConfigInfo/MidiChannelNum1 = 4\n"
    "SynthLibConfigInfo/MidiChannelNum2 = 4\n"
    "SynthLibConfigInfo/MidiChannelNum3 = 4\n"
    "SynthLibConfigInfo/MidiChannelNum4 = 4\n"
    "SynthLibConfigInfo/SpeakerTypeValue = 0\n"
    "SynthLibConfigInfo/SpeakerSwitch = 0\n";

// The script information's own keys, without the synthesis configuration that its Save writes
// after them. An empty QVSVersion relies on there being no "Kide.cfg" beside the test program.
// Counted lists that are empty leave just their count key, whereas the three name lists are
// written even when empty, as {}. UserFunctionCallLevel is the one setting here that starts at
// something other than zero or empty.
const char kOrvexGolden[] =
    "Project/QVSVersion = \"\"\n"
    "OrvexInfo/KeyMatrixInputPinNum = 0\n"
    "OrvexInfo/KeyMatrixOutputPinNum = 0\n"
    "OrvexInfo/ADCPinNum = 0\n"
    "OrvexInfo/ModePinNum = 0\n"
    "OrvexInfo/DirectTriggerNum = 0\n"
    "OrvexInfo/OutputPinNum = 0\n"
    "OrvexInfo/EventNum = 0\n"
    "OrvexInfo/InstrumentNum = 0\n"
    "OrvexInfo/DefaultSampleRate = 0\n"
    "OrvexInfo/DefaultLeftVolume = 0\n"
    "OrvexInfo/DefaultRightVolume = 0\n"
    "OrvexInfo/SystemClockFrequency = 0\n"
    "OrvexInfo/SpeakerTypeValue = 0\n"
    "OrvexInfo/ExtIndirectJumpTableSize = 0\n"
    "OrvexInfo/OptionalFunctionFlag = 0\n"
    "OrvexInfo/RandomRangeNum = 0\n"
    "OrvexInfo/KeyMatrixName = {}\n"
    "OrvexInfo/DirectTriggerName = {}\n"
    "OrvexInfo/OutputPinName = {}\n"
    "OrvexInfo/KeyMatrix_DebounceTimeNum = 0\n"
    "OrvexInfo/DirectTrigger_DebounceTimeNum = 0\n"
    "OrvexInfo/ModePin_DebounceTime_Name = \"\"\n"
    "OrvexInfo/ModePin_DebounceTime_Value = 0\n"
    "OrvexInfo/SynthesisLibrary = \"\"\n"
    "OrvexInfo/ADCConversionRateNum = 0\n"
    "OrvexInfo/VolumeMeterPinNum = 0\n"
    "OrvexInfo/VolumeMeterLEDOnValue = 0\n"
    "OrvexInfo/UserFunctionCallLevel = 2\n"
    "OrvexInfo/UserTimerType = 0\n"
    "OrvexInfo/UserDefinedPinInfo = 0\n"
    "OrvexInfo/UserDefinedKeyMatrixInfoNum = 0\n"
    "OrvexInfo/UserDefinedDirectTriggerInfoNum = 0\n"
    "OrvexInfo/UserDefinedModePinInfoNum = 0\n"
    "OrvexInfo/UserDefinedOutputPinInfoNum = 0\n"
    "OrvexInfo/UserDefinedADCPinInfoNum = 0\n";

// An unconverted pin takes a single line, so a fresh map comes to 32 pin lines plus four settings,
// 36 writes in all. The frequency starts at 30, the same value that loading an empty store gives.
std::string PinMapGolden() {
  std::string golden;
  for (int pin = 0; pin < 32; ++pin) golden += "TessioPinMapInfo/Pin" + std::to_string(pin) + "_Convert = 0\n";
  return golden +
         "TessioPinMapInfo/FirmwarePWMTimer = \"\"\n"
         "TessioPinMapInfo/FirmwarePWMFrequency = 30\n"
         "TessioPinMapInfo/UsedRAMSize = 0\n"
         "TessioPinMapInfo/UsedStackSize = 0\n";
}

// The record is packed: its members are read by value, never bound to a
// reference (which would be misaligned).
const S_TSOPinCurvePoint* PointsOf(const S_TSOPinConvert* c) { return c->points; }

// Runs one save against a store of its own and returns the listing for comparison. The checks are
// EXPECT because the ASSERT forms return without a value and cannot be used in a function that
// returns a string.
template <class F>
std::string SavedBy(F save) {
  C_MemoryProfileStore store;
  EXPECT_EQ(save(&store), 1);
  // The streamed text is evaluated just when the check fails, so front() is never called on an
  // empty list of bad calls.
  EXPECT_TRUE(store.BadCalls().empty()) << store.BadCalls().front();
  return store.Listing();
}

}  // namespace

// The managers of one project are saved one after another into separate stores, so a listing shows
// what a single Save writes, including anything it passes on to another manager.
TEST(ProjectInfoSave, AFreshProjectSavesEveryKeyInOrder) {
  C_ModuleStatInfoMgr project;
  EXPECT_EQ(SavedBy([&](I_ProfileStore* s) { return project.TessioPinMapInfo().Save(s); }), PinMapGolden());
  EXPECT_EQ(SavedBy([&](I_ProfileStore* s) { return project.SynthLibConfigInfo().Save(s); }), kSynthGolden);
  // Saving the script information also saves the synthesis configuration, after its own keys,
  // hence the two listings joined in this order.
  EXPECT_EQ(SavedBy([&](I_ProfileStore* s) { return project.OrvexInfo().Save(s); }),
            std::string(kOrvexGolden) + kSynthGolden);
  EXPECT_EQ(SavedBy([&](I_ProfileStore* s) { return project.InstrumentIndexInfo().Save(s); }),
            "Instrument Index Info/InstrumentFile = {}\n");
  EXPECT_EQ(SavedBy([&](I_ProfileStore* s) { return project.SaveUserCmdIndex(s); }),
            "BuildOption/UserCmdSrcFile = \"\" [path]\n"
            "BuildOption/UserCmdSrcLineNo = 0\n"
            "BuildOption/UserCmdMaxIndexNo = -1\n");
  EXPECT_EQ(SavedBy([&](I_ProfileStore* s) { return project.SaveInstrumentIndex(s); }),
            "BuildOption/InstrumentSrcFile = \"\" [path]\n"
            "BuildOption/InstrumentSrcLineNo = 0\n"
            "BuildOption/InstrumentMaxIndexNo = -1\n");
}

// Covers the keys a fresh manager leaves out: a converted pin's details, format lists, numbered
// entries and instrument indexes. The texts searched for run across neighbouring keys, so an entry
// in the wrong place fails as well as a missing one.
TEST(ProjectInfoSave, ListsAndConditionalKeysTakeTheirPlaces) {
  C_TessioPinMapInfoMgr pins;
  S_TSOPinCurvePoint points[] = {{-5, 7}, {8000, 255}};
  // The 200 is the level. It reaches no key: in the expected text YResolution is followed directly
  // by the number of curve points.
  S_TSOPinConvert convert{1, 9, 40, 16, 200, 2, points};
  // Arguments after the pin number come out as OutPortIndex, OutPortPinIndex, PWMType, StopValue
  // and KeepLevel, in that order. Port 0xFFFF must appear as 65535 and not as -1.
  ASSERT_EQ(pins.SetPin(3, 0xFFFF, 4, 2, 1, 0, &convert), 1);
  // The unconverted neighbours, pins 2 and 4, are part of the searched text, which shows that the
  // detailed keys start and end with pin 3.
  std::string pinsSaved = SavedBy([&](I_ProfileStore* s) { return pins.Save(s); });
  EXPECT_NE(pinsSaved.find("TessioPinMapInfo/Pin2_Convert = 0\n"
                           "TessioPinMapInfo/Pin3_Convert = 1\n"
                           "TessioPinMapInfo/Pin3_OutPortIndex = 65535\n"
                           "TessioPinMapInfo/Pin3_OutPortPinIndex = 4\n"
                           "TessioPinMapInfo/Pin3_OutPinPWMType = 2\n"
                           "TessioPinMapInfo/Pin3_OutPinStopValue = 1\n"
                           "TessioPinMapInfo/Pin3_OutPinKeepLevel = 0\n"
                           "TessioPinMapInfo/Pin3_MapEventIndex = 9\n"
                           "TessioPinMapInfo/Pin3_XResolution = 40\n"
                           "TessioPinMapInfo/Pin3_YResolution = 16\n"
                           "TessioPinMapInfo/Pin3_AdjustCurveCtrlPointNum = 2\n"
                           "TessioPinMapInfo/Pin3_AdjustCurveCtrlPoint0_X = -5\n"
                           "TessioPinMapInfo/Pin3_AdjustCurveCtrlPoint0_Y = 7\n"
                           "TessioPinMapInfo/Pin3_AdjustCurveCtrlPoint1_X = 8000\n"
                           "TessioPinMapInfo/Pin3_AdjustCurveCtrlPoint1_Y = 255\n"
                           "TessioPinMapInfo/Pin4_Convert = 0\n"),
            std::string::npos)
      << pinsSaved;

  C_SynthLibConfigInfoMgr synth;
  // The channel count limits what is saved, not what can be added: channel 2 accepts a format
  // below, yet a count of 2 saves channels 0 and 1.
  synth.SetChannelNum(2);
  synth.AddSpeechFormat(0, 5);
  synth.AddSpeechFormat(0, 15);
  synth.AddSpeechFormat(1, 27);
  synth.AddSpeechFormat(2, 29);  // beyond ChannelNum: not saved
  synth.SetPolyphonyNum(1);
  synth.AddMelodyFormat(0, 3);
  const std::string synthSaved = SavedBy([&](I_ProfileStore* s) { return synth.Save(s); });
  // With a start position of 0, rfind can match at the beginning alone, so this asks whether the
  // listing starts with the text. Formats must come right after the count they depend on.
  EXPECT_EQ(synthSaved.rfind("SynthLibConfigInfo/ChannelNum = 2\n"
                        "SynthLibConfigInfo/Channel00_SpeechFormat00 = 5\n"
                        "SynthLibConfigInfo/Channel00_SpeechFormat01 = 15\n"
                        "SynthLibConfigInfo/Channel01_SpeechFormat00 = 27\n"
                        "SynthLibConfigInfo/SpeechPanEnable = 0\n"
                        "SynthLibConfigInfo/NeedAdjustSpeechVolume = 0\n"
                        "SynthLibConfigInfo/NeedReduceSpeechVolume = 0\n"
                        "SynthLibConfigInfo/PolyphonyNum = 1\n"
                        "SynthLibConfigInfo/Channel00_MelodyFormat00 = 3\n"
                        "SynthLibConfigInfo/NeedAdjustMelodyVolume = 0\n",
                            0),
            0u)
      << synthSaved;

  // Declared before the script information that receives its address, so it is destroyed after it;
  // Save goes through that pointer.
  C_SynthLibConfigInfoMgr orvexSynth;
  C_OrvexInfoMgr orvex(&orvexSynth);
  // Numbered entries of the script information start at 1 in their keys, so this first range
  // becomes RandomRange1, while pins, channels and formats count from 0.
  orvex.AddRandomRange(-3, 9);
  C_CUStringList names;
  names.Add("K1");
  names.Add("K2");
  orvex.SetKeyMatrixNameList(&names);
  C_CUElementList<int> values;
  values.Add(20, nullptr);  // one value: only K1 gets a debounce time
  orvex.SetKeyMatrixDebounceTime(&names, &values);
  int modeValue = 6;
  orvex.SetModePinDebounceTime("M", &modeValue);
  orvex.SetVolumeMeterPinNum(3);
  C_CUElementList<uint32_t> levels;
  levels.Add(10, nullptr);
  // The store writes signed integers, so a level above 2147483647 comes out negative: 4000000000 -
  // 4294967296 = -294967296.
  levels.Add(4000000000u, nullptr);
  orvex.SetVolumeLevels(&levels);
  C_CUElementList<int> ports;
  C_CUElementList<int> pinsList;
  ports.Add(2, nullptr);
  pinsList.Add(5, nullptr);
  // No key order is passed for an output pin, yet its KeyOrder key is still written, as 0.
  orvex.SetUserDefinedOutputPinInfo(&ports, &pinsList);
  const std::string orvexSaved = SavedBy([&](I_ProfileStore* s) { return orvex.Save(s); });
  // The blocks are looked up one by one, so a failure names the group of keys that changed, and a
  // key slipped in between two lines of a block breaks the match.
  for (const char* expected : {
           "OrvexInfo/RandomRangeNum = 1\n"
           "OrvexInfo/RandomRange1_LowerBound = -3\n"
           "OrvexInfo/RandomRange1_UpperBound = 9\n"
           "OrvexInfo/KeyMatrixName = {\"K1\",\"K2\"}\n",
           "OrvexInfo/KeyMatrix_DebounceTimeNum = 1\n"
           "OrvexInfo/KeyMatrix_DebounceTime1_Name = \"K1\"\n"
           "OrvexInfo/KeyMatrix_DebounceTime1_Value = 20\n"
           "OrvexInfo/DirectTrigger_DebounceTimeNum = 0\n"
           "OrvexInfo/ModePin_DebounceTime_Name = \"M\"\n"
           "OrvexInfo/ModePin_DebounceTime_Value = 6\n",
           // Three meter pins but two levels: the missing one writes nothing.
           "OrvexInfo/VolumeMeterPinNum = 3\n"
           "OrvexInfo/VolumeMeterLEDOnValue = 0\n"
           "OrvexInfo/VolumeMeterVolumeLevel1 = 10\n"
           "OrvexInfo/VolumeMeterVolumeLevel2 = -294967296\n"
           "OrvexInfo/UserFunctionCallLevel = 2\n",
           "OrvexInfo/UserDefinedOutputPinInfoNum = 1\n"
           "OrvexInfo/UserDefinedOutputPinInfo1_KeyOrder = 0\n"
           "OrvexInfo/UserDefinedOutputPinInfo1_PortIndex = 2\n"
           "OrvexInfo/UserDefinedOutputPinInfo1_PinIndex = 5\n"
           "OrvexInfo/UserDefinedADCPinInfoNum = 0\n",
       }) {
    EXPECT_NE(orvexSaved.find(expected), std::string::npos) << expected << "\nin\n" << orvexSaved;
  }

  // Instruments A at 3 and 1, B at none: index keys first, then the names.
  C_InstrumentIndexInfo instruments;
  // Instruments are matched without regard to case: "a" joins the entry made for "A", which keeps
  // its first spelling. Its indexes are saved in ascending order, 1 then 3, although 3 was set
  // first.
  instruments.SetInstrumentAt(3, "A", nullptr);
  instruments.SetInstrumentAt(1, "a", nullptr);
  C_CUElementList<int> none;
  // An instrument with no index still takes a place in the list and gets an empty index key, so
  // the numbers in the keys keep matching positions in InstrumentFile.
  instruments.SetInstrument(&none, "B", nullptr);
  EXPECT_EQ(SavedBy([&](I_ProfileStore* s) { return instruments.Save(s); }),
            "Instrument Index Info/InstrumentFile1_Index = {\"1\",\"3\"}\n"
            "Instrument Index Info/InstrumentFile2_Index = {}\n"
            "Instrument Index Info/InstrumentFile = {\"A\",\"B\"}\n");
}

// Every manager stops at the first write that fails, reports it, and leaves
// what it wrote before. The keys after "Capability" in the synthesis
// configuration and "UserTimerType" used to go unchecked.
// Every scalar setting under its own key: each gets a value of its own, so a
// setting saved under a neighbour's key shows here (a fresh manager's zeros
// cannot tell them apart), and reloading must give the same listing back.
TEST(ProjectInfoSave, EveryScalarIsSavedUnderItsOwnKeyAndReadBack) {
  // Synthesis settings use values from 101 and script settings from 201, so a wrong value in the
  // listing shows which setter it came from.
  C_ModuleStatInfoMgr source;
  C_SynthLibConfigInfoMgr& s = source.SynthLibConfigInfo();
  C_OrvexInfoMgr& o = source.OrvexInfo();
  // Both counts stay at 0 to keep format keys out of the listing; neither appears in the table
  // below.
  s.SetChannelNum(0);
  s.SetPolyphonyNum(0);
  // 216 is missing from the run of values because the volume meter pin number is left at 0: a
  // positive count would also ask for level entries.
  const std::vector<std::pair<const char*, int>> expected = {
      {"SynthLibConfigInfo/NeedAdjustSpeechVolume", 101}, {"SynthLibConfigInfo/NeedReduceSpeechVolume", 102},
      {"SynthLibConfigInfo/NeedAdjustMelodyVolume", 103}, {"SynthLibConfigInfo/OptionFunctionFlag", 104},
      {"SynthLibConfigInfo/EnableSIM", 105},              {"SynthLibConfigInfo/SIMType", 106},
      {"SynthLibConfigInfo/ExtMemoryChipSelectPinNum", 107}, {"SynthLibConfigInfo/LibUsedRAMBeforeUserRAM", 108},
      {"SynthLibConfigInfo/LibUsedRAMAfterUserRAM", 109}, {"SynthLibConfigInfo/StackUsedRAM", 110},
      {"SynthLibConfigInfo/Capability", 111},             {"SynthLibConfigInfo/ToneMelodyNums", 112},
      {"SynthLibConfigInfo/KinMelodyNums", 113},          {"SynthLibConfigInfo/VoiceMelodyNums", 114},
      {"SynthLibConfigInfo/MultiMidiNums", 115},          {"SynthLibConfigInfo/MidiFormat", 116},
      {"SynthLibConfigInfo/EnvelopeReleaseType", 117},    {"SynthLibConfigInfo/DefaultWaveTable", 118},
      {"SynthLibConfigInfo/SpeakerTypeValue", 119},       {"SynthLibConfigInfo/SpeakerSwitch", 120},
      {"SynthLibConfigInfo/SpeechPanEnable", 121},        {"SynthLibConfigInfo/ZELNums", 122},
      {"SynthLibConfigInfo/EnableTUVRA", 123},            {"SynthLibConfigInfo/EnableLCD", 124},
      {"SynthLibConfigInfo/EnableLCDGray", 125},          {"SynthLibConfigInfo/SetSilenceCondition", 126},
      {"SynthLibConfigInfo/SilencePCMRange", 127},        {"SynthLibConfigInfo/SilenceLimitLength", 128},
      {"SynthLibConfigInfo/MultiChannelControl", 129},    {"SynthLibConfigInfo/LevelVelocity16", 130},
      {"SynthLibConfigInfo/MidiChannelNum4", 131},
      {"OrvexInfo/KeyMatrixInputPinNum", 201},  {"OrvexInfo/KeyMatrixOutputPinNum", 202},
      {"OrvexInfo/ADCPinNum", 203},             {"OrvexInfo/ModePinNum", 204},
      {"OrvexInfo/DirectTriggerNum", 205},      {"OrvexInfo/OutputPinNum", 206},
      {"OrvexInfo/EventNum", 207},              {"OrvexInfo/InstrumentNum", 208},
      {"OrvexInfo/DefaultSampleRate", 209},     {"OrvexInfo/DefaultLeftVolume", 210},
      {"OrvexInfo/DefaultRightVolume", 211},    {"OrvexInfo/SystemClockFrequency", 212},
      {"OrvexInfo/SpeakerTypeValue", 213},      {"OrvexInfo/ExtIndirectJumpTableSize", 214},
      {"OrvexInfo/OptionalFunctionFlag", 215},  {"OrvexInfo/VolumeMeterPinNum", 0},
      {"OrvexInfo/VolumeMeterLEDOnValue", 217}, {"OrvexInfo/UserFunctionCallLevel", 218},
      {"OrvexInfo/UserTimerType", 219},         {"OrvexInfo/UserDefinedPinInfo", 220},
  };
  s.SetNeedAdjustSpeechVolume(101); s.SetNeedReduceSpeechVolume(102); s.SetNeedAdjustMelodyVolume(103);
  // SIMType is read back just when EnableSIM is not zero, so the 105 here is needed for SIMType
  // 106 to survive the reload further down.
  s.SetOptionFunctionFlag(104); s.SetEnableSIM(105); s.SetSIMType(106); s.SetExtMemoryChipSelectPinNum(107);
  s.SetLibUsedRAM(108, 109); s.SetStackUsedRAM(110); s.SetCapability(111); s.SetToneMelodyNums(112);
  s.SetKinMelodyNums(113); s.SetVoiceMelodyNums(114); s.SetMultiMidiNums(115); s.SetMidiFormat(116);
  s.SetEnvelopeReleaseType(117); s.SetDefaultWaveTable(118); s.SetSpeakerTypeValue(119); s.SetSpeakerSwitch(120);
  s.SetSpeechPanEnable(121); s.SetZELNums(122); s.SetEnableTUVRA(123); s.SetEnableLCD(124); s.SetEnableLCDGray(125);
  s.SetSetSilenceCondition(126); s.SetSilencePCMRange(127); s.SetSilenceLimitLength(128);
  // Setters count from 0 and keys from 1: index 15 is saved as LevelVelocity16 and index 3 as
  // MidiChannelNum4. The value 999 belongs to a setting with no key and must not turn up in the
  // listing.
  s.SetMultiChannelControl(129); s.SetLevelVelocity(15, 130); s.SetMidiChannelNum(3, 131); s.SetUnstoredValue(999);
  o.SetKeyMatrixInputPinNum(201); o.SetKeyMatrixOutputPinNum(202); o.SetADCPinNum(203); o.SetModePinNum(204);
  o.SetDirectTriggerNum(205); o.SetOutputPinNum(206); o.SetEventNum(207); o.SetInstrumentNum(208);
  o.SetDefaultSampleRate(209); o.SetDefaultVolume(210, 211); o.SetSystemClockFrequency(212);
  o.SetSpeakerTypeValue(213); o.SetExtIndirectJumpTableSize(214); o.SetOptionalFunctionFlag(215);
  o.SetVolumeMeterLEDOnValue(217); o.SetUserFunctionCallLevel(218); o.SetUserTimerType(219);
  o.SetUserDefinedPinInfo(220); o.SetClockDivider(998); o.SetUnstoredValue(997);

  // One Save on the script information fills the store with both groups of keys, and the same
  // store then serves the reload.
  C_MemoryProfileStore store;
  ASSERT_EQ(o.Save(&store), 1);
  const std::string listing = store.Listing();
  for (const auto& [key, value] : expected) {
    // The line break after the number makes the match exact; without it a wrong value such as 1010
    // would pass for 101.
    EXPECT_NE(listing.find(std::string(key) + " = " + std::to_string(value) + "\n"), std::string::npos) << key;
  }
  // The settings kept only in memory reach no key.
  for (const char* unstored : {"999", "998", "997"}) EXPECT_EQ(listing.find(unstored), std::string::npos);

  C_ModuleStatInfoMgr loaded;
  ASSERT_EQ(loaded.OrvexInfo().Load(&store), 1);
  C_MemoryProfileStore again;
  ASSERT_EQ(loaded.OrvexInfo().Save(&again), 1);
  // Comparing whole listings also covers what the table leaves out, such as velocities 1 to 15 and
  // the empty name lists.
  EXPECT_EQ(again.Listing(), listing);
}

// A clean run counts the writes of a save, then the save is repeated once per write with that
// write made to fail. The user command index has three keys, so it runs with failures at 1, 2 and
// 3. The same project is saved again and again, so Save must leave the manager unchanged.
TEST(ProjectInfoSave, StopsAtTheFirstFailedWriteOfAnyKey) {
  C_ModuleStatInfoMgr project;
  // One entry in the format, range and instrument lists brings the writes made inside loops under
  // test, not just the plain settings.
  project.SynthLibConfigInfo().SetChannelNum(1);
  project.SynthLibConfigInfo().AddSpeechFormat(0, 5);
  project.OrvexInfo().AddRandomRange(1, 2);
  project.InstrumentIndexInfo().SetInstrumentAt(7, "x.dls", nullptr);
  struct Case {
    const char* what;
    std::function<int(I_ProfileStore*)> save;
  } cases[] = {
      {"pin map", [&](I_ProfileStore* s) { return project.TessioPinMapInfo().Save(s); }},
      {"synthesis configuration", [&](I_ProfileStore* s) { return project.SynthLibConfigInfo().Save(s); }},
      {"script information", [&](I_ProfileStore* s) { return project.OrvexInfo().Save(s); }},
      {"instrument index information", [&](I_ProfileStore* s) { return project.InstrumentIndexInfo().Save(s); }},
      {"user command index", [&](I_ProfileStore* s) { return project.SaveUserCmdIndex(s); }},
  };
  for (const Case& c : cases) {
    C_MemoryProfileStore all;
    ASSERT_EQ(c.save(&all), 1) << c.what;
    const int total = all.WritesAttempted();
    for (int failAt = 1; failAt <= total; ++failAt) {
      C_MemoryProfileStore store;
      store.FailWrite(failAt);
      EXPECT_EQ(c.save(&store), 0) << c.what << " write " << failAt;
      // Equal numbers prove that nothing was tried after the failure. A save that noted the error
      // and carried on would return 0 as well, so the return value is not enough.
      EXPECT_EQ(store.WritesAttempted(), failAt) << c.what << ": wrote on after write " << failAt << " failed";
      // The failed write is not logged, so failAt - 1 lines remain: a failure at write 2 leaves
      // one line. It is an ASSERT because the loop below indexes the log up to that size.
      ASSERT_EQ(store.Log().size(), static_cast<size_t>(failAt - 1)) << c.what;
      for (int i = 0; i < failAt - 1; ++i) EXPECT_EQ(store.Log()[i], all.Log()[i]) << c.what;
    }
  }
}

// A missing key is no error for the pin map and the script information, but the value it gives can
// differ from the one a new manager starts with: velocities load as 0 rather than 0 to 127, and
// VolumeMeterLEDOnValue as 1 rather than 0.
TEST(ProjectInfoLoad, AnEmptyStoreGivesTheLoadDefaults) {
  C_ModuleStatInfoMgr project;
  // Change the construction values first, so the load visibly replaces them.
  S_TSOPinCurvePoint point{1, 1};
  S_TSOPinConvert convert{1, 1, 1, 1, 0, 1, &point};
  project.TessioPinMapInfo().SetPin(0, 0xFFFF, 255, 1, 1, 1, &convert);
  project.TessioPinMapInfo().SetFirmwarePWMTimer("T1");
  project.OrvexInfo().SetUserFunctionCallLevel(7);
  project.InstrumentIndexInfo().SetInstrumentAt(0, "x", nullptr);

  C_MemoryProfileStore empty;
  EXPECT_EQ(project.TessioPinMapInfo().Load(&empty), 1);
  EXPECT_EQ(project.OrvexInfo().Load(&empty), 1);  // the synthesis configuration with it
  // The load reports failure but has already dropped the old contents: the instrument set at index
  // 0 above is gone in the last two checks.
  EXPECT_EQ(project.InstrumentIndexInfo().Load(&empty), 0);  // no "InstrumentFile"
  EXPECT_TRUE(empty.BadCalls().empty()) << empty.BadCalls().front();

  C_TessioPinMapInfoMgr& pins = project.TessioPinMapInfo();
  for (uint16_t pin = 0; pin < 32; ++pin) {
    uint16_t port = 1;
    // Starting from 1, these show that GetPin really writes zeros; outputs that began at 0 would
    // pass untouched.
    uint8_t portPin = 1, type = 1, stop = 1, keep = 1;
    const S_TSOPinConvert* c = pins.GetPin(pin, &port, &portPin, &type, &stop, &keep);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(port, 0) << pin;  // zero, not the construction value 0xFFFF
    // Bytes are added as int, so the sum cannot wrap round and is 0 only if all four are 0.
    EXPECT_EQ(portPin + type + stop + keep, 0) << pin;
    EXPECT_EQ(c->convertFlag + c->mapEventIndex + c->xResolution + c->yResolution, 0) << pin;
    // EXPECT_EQ takes its arguments by reference; the unary plus hands it a copy of the packed
    // member instead.
    EXPECT_EQ(+c->pointCount, 0u) << pin;
    EXPECT_EQ(PointsOf(c), nullptr) << pin;
  }
  EXPECT_STREQ(pins.GetFirmwarePWMTimer(), "");
  EXPECT_EQ(pins.GetFirmwarePWMFrequency(), 30);

  C_SynthLibConfigInfoMgr& synth = project.SynthLibConfigInfo();
  // Velocities have no default curve on loading, unlike the MIDI channel numbers, which are 4 both
  // for a new manager and after an empty load.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(synth.GetLevelVelocity(k), 0) << k;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(synth.GetMidiChannelNum(k), 4) << k;

  C_OrvexInfoMgr& orvex = project.OrvexInfo();
  EXPECT_EQ(orvex.GetVolumeMeterLEDOnValue(), 1);
  EXPECT_EQ(orvex.GetUserFunctionCallLevel(), 2);
  EXPECT_STREQ(orvex.GetSynthesisLibrary(), "");
  // Preset to 9 so that the 0 checked below must have been written by the call.
  int value = 9;
  EXPECT_STREQ(orvex.GetModePinDebounceTime(&value), "");
  EXPECT_EQ(value, 0);

  EXPECT_EQ(project.InstrumentIndexInfo().GetInstrumentCount(), 0);
  EXPECT_EQ(project.InstrumentIndexInfo().IsIndexUsed(0), 0);
}

// The store is filled by hand with gaps, zeros and numbers wider than their fields, to show how
// loading reads incomplete data, where a saved and reloaded project would not.
TEST(ProjectInfoLoad, ReadsWhatTheKeysSay) {
  C_MemoryProfileStore store;
  store.PutInt("SynthLibConfigInfo", "ChannelNum", 1);
  store.PutInt("SynthLibConfigInfo", "Channel00_SpeechFormat00", 5);
  store.PutInt("SynthLibConfigInfo", "Channel00_SpeechFormat01", 15);
  store.PutInt("SynthLibConfigInfo", "Channel00_SpeechFormat03", 27);  // after the gap: not read
  store.PutInt("SynthLibConfigInfo", "PolyphonyNum", 1);
  store.PutInt("SynthLibConfigInfo", "Channel00_MelodyFormat00", 0);  // a 0 ends the list
  store.PutInt("SynthLibConfigInfo", "Channel00_MelodyFormat01", 4);
  store.PutInt("SynthLibConfigInfo", "SIMType", 6);
  // Kept as 16 bits: 0x12345 loses its top digit and reads back as 0x2345.
  store.PutInt("SynthLibConfigInfo", "ZELNums", 0x12345);
  store.PutInt("OrvexInfo", "VolumeMeterPinNum", 3);
  store.PutInt("OrvexInfo", "VolumeMeterVolumeLevel1", 11);
  store.PutInt("OrvexInfo", "VolumeMeterVolumeLevel2", 22);
  // There is no Pin5_Convert key, yet the port and curve points below are loaded. Loading does not
  // depend on that flag, whereas saving a fresh pin writes nothing but the flag.
  store.PutInt("TessioPinMapInfo", "Pin5_OutPortIndex", 65535);
  store.PutInt("TessioPinMapInfo", "Pin5_AdjustCurveCtrlPointNum", 65536 + 2);  // taken as 16 bits
  store.PutInt("TessioPinMapInfo", "Pin5_AdjustCurveCtrlPoint1_X", 123);

  C_ModuleStatInfoMgr project;
  // Brings in the synthesis configuration too, but not the pin map, which has its own Load further
  // down.
  ASSERT_EQ(project.OrvexInfo().Load(&store), 1);
  C_SynthLibConfigInfoMgr& synth = project.SynthLibConfigInfo();
  ASSERT_EQ(synth.GetSpeechFormats(0)->GetCount(), 2);
  int format = 0;
  synth.GetSpeechFormats(0)->GetAt(1, &format, nullptr);
  EXPECT_EQ(format, 15);
  EXPECT_EQ(synth.GetMelodyFormats(0)->GetCount(), 0);
  EXPECT_EQ(synth.GetSIMType(), 0);  // not read while SIM is off
  EXPECT_EQ(synth.GetZELNums(), 0x2345);
  store.PutInt("SynthLibConfigInfo", "EnableSIM", 1);
  // Loading appends to the format lists, so without this channel 0 would hold its two formats
  // twice after the next Load.
  synth.ClearSpeechFormats(0);
  ASSERT_EQ(synth.Load(&store), 1);
  EXPECT_EQ(synth.GetSIMType(), 6);

  C_OrvexInfoMgr& orvex = project.OrvexInfo();
  EXPECT_EQ(orvex.GetVolumeLevel(0), 11u);
  EXPECT_EQ(orvex.GetVolumeLevel(1), 22u);
  // A level stored as 0 and one that does not exist both read as 0; callers cannot tell them apart
  // by the return value.
  EXPECT_EQ(orvex.GetVolumeLevel(2), 0u);  // loaded as 0
  EXPECT_EQ(orvex.GetVolumeLevel(3), 0u);  // absent

  C_TessioPinMapInfoMgr& pins = project.TessioPinMapInfo();
  ASSERT_EQ(pins.Load(&store), 1);
  uint16_t port = 0;
  // Outputs that are not wanted may be null.
  const S_TSOPinConvert* c = pins.GetPin(5, &port, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(port, 0xFFFF);
  ASSERT_EQ(+c->pointCount, 2u);
  // Point 0 has no keys of its own. The count alone decides how many points exist, so it is
  // present with zeros and point 1 keeps its place.
  EXPECT_EQ(+c->points[0].x, 0);
  EXPECT_EQ(+c->points[1].x, 123);
}

// Loading twice: the format lists of the synthesis configuration append (the
// configuration is documented to), the script information's lists become
// what the store holds instead of gaining a stale second copy.
TEST(ProjectInfoLoad, LoadingTwiceKeepsOneCopyOfThePinLists) {
  // Puts one entry in each list of the script information, so after two loads a leftover copy
  // would show up at index 1, where the checks below expect nothing.
  C_ModuleStatInfoMgr source;
  C_OrvexInfoMgr& o = source.OrvexInfo();
  o.AddRandomRange(1, 2);
  C_CUStringList names;
  names.Add("A");
  C_CUElementList<int> values;
  values.Add(5, nullptr);
  o.SetKeyMatrixNameList(&names);
  o.SetKeyMatrixDebounceTime(&names, &values);
  o.SetDirectTriggerDebounceTime(&names, &values);
  o.SetADCConversionRate(&names, &values);
  o.SetUserDefinedKeyMatrixInfo(&values, &values, &values);
  o.SetUserDefinedDirectTriggerInfo(&values, &values);
  o.SetUserDefinedModePinInfo(&values, &values);
  o.SetUserDefinedOutputPinInfo(&values, &values);
  o.SetUserDefinedADCPinInfo(&values, &values);
  // Without a meter pin the level set below would not be saved, and the check on it would prove
  // nothing.
  o.SetVolumeMeterPinNum(1);
  C_CUElementList<uint32_t> levels;
  levels.Add(9, nullptr);
  o.SetVolumeLevels(&levels);
  // The contrast case: this list is expected to grow with the second load.
  source.SynthLibConfigInfo().SetChannelNum(1);
  source.SynthLibConfigInfo().AddSpeechFormat(0, 5);
  C_MemoryProfileStore store;
  ASSERT_EQ(o.Save(&store), 1);

  C_ModuleStatInfoMgr target;
  C_OrvexInfoMgr& t = target.OrvexInfo();
  ASSERT_EQ(t.Load(&store), 1);
  ASSERT_EQ(t.Load(&store), 1);
  EXPECT_EQ(t.GetRandomRangeCount(), 1);
  EXPECT_EQ(t.GetKeyMatrixNameList()->GetCount(), 1);
  int value = 0;
  EXPECT_NE(t.GetKeyMatrixDebounceTime(0, &value), nullptr);
  EXPECT_EQ(t.GetKeyMatrixDebounceTime(1, &value), nullptr);
  EXPECT_EQ(t.GetDirectTriggerDebounceTime(1, &value), nullptr);
  EXPECT_EQ(t.GetADCConversionRate(1, &value), nullptr);
  int a = 0, b = 0, c = 0;
  // Holds three values per entry, so it has a signature of its own and is checked outside the loop
  // over the two-value getters.
  EXPECT_EQ(t.GetUserDefinedKeyMatrixInfo(0, &a, &b, &c), 1);
  EXPECT_EQ(t.GetUserDefinedKeyMatrixInfo(1, &a, &b, &c), 0);
  for (auto get : {&C_OrvexInfoMgr::GetUserDefinedDirectTriggerInfo, &C_OrvexInfoMgr::GetUserDefinedModePinInfo,
                   &C_OrvexInfoMgr::GetUserDefinedOutputPinInfo, &C_OrvexInfoMgr::GetUserDefinedADCPinInfo}) {
    EXPECT_EQ((t.*get)(0, &b, &c), 1);
    EXPECT_EQ((t.*get)(1, &b, &c), 0);
  }
  EXPECT_EQ(t.GetVolumeLevel(0), 9u);
  // A second copy would give 9 here; 0 means there is no such level.
  EXPECT_EQ(t.GetVolumeLevel(1), 0u);
  // Format 5 is read once per load and appended, giving two entries from a single stored key.
  EXPECT_EQ(target.SynthLibConfigInfo().GetSpeechFormats(0)->GetCount(), 2);
}

// Counts come from the store, that is from a file: each is bounded before it
// drives a loop or indexes a table.
TEST(ProjectInfoLoad, CountsFromTheStoreAreBounded) {
  {
    // More channels than lists: the 32 lists are read, nothing beyond.
    C_MemoryProfileStore store;
    // Channel 31 has the last list. Channel 35 lies within the stored count of 40 but has no list,
    // so its key must be neither read into memory nor saved.
    store.PutInt("SynthLibConfigInfo", "ChannelNum", 40);
    store.PutInt("SynthLibConfigInfo", "PolyphonyNum", 65535);
    store.PutInt("SynthLibConfigInfo", "Channel31_SpeechFormat00", 5);
    store.PutInt("SynthLibConfigInfo", "Channel35_SpeechFormat00", 5);
    C_SynthLibConfigInfoMgr synth;
    EXPECT_EQ(synth.Load(&store), 1);
    // The count is kept as stored, not cut to 32, so code that loops up to it has to apply the
    // limit of 32 itself, as Save must below.
    EXPECT_EQ(synth.GetChannelNum(), 40);
    EXPECT_EQ(synth.GetSpeechFormats(31)->GetCount(), 1);
    EXPECT_EQ(synth.GetSpeechFormats(32), nullptr);
    C_MemoryProfileStore saved;
    EXPECT_EQ(synth.Save(&saved), 1);
    EXPECT_EQ(saved.Listing().find("Channel35"), std::string::npos);
    // The first index past each table: adding reports 0, reading gives 0, and setting MIDI channel
    // 4 is dropped, as the read after it shows.
    EXPECT_EQ(synth.AddSpeechFormat(32, 5), 0);
    EXPECT_EQ(synth.GetLevelVelocity(16), 0);
    synth.SetMidiChannelNum(4, 9);
    EXPECT_EQ(synth.GetMidiChannelNum(4), 0);
  }
  {
    // A store that answers every key with a number never ends a format list.
    C_MemoryProfileStore store;
    // Both counts read as 7 as well, so channels 0 to 6 get lists and channel 7 stays empty. Each
    // list stops at 256 entries and makes the load return 0, but the channels after it are still
    // filled.
    store.AnswerEveryInt(7);
    C_ModuleStatInfoMgr project;
    EXPECT_EQ(project.SynthLibConfigInfo().Load(&store), 0);
    for (uint16_t c = 0; c < 7; ++c) {
      EXPECT_EQ(project.SynthLibConfigInfo().GetSpeechFormats(c)->GetCount(), 256) << c;
      EXPECT_EQ(project.SynthLibConfigInfo().GetMelodyFormats(c)->GetCount(), 256) << c;
    }
    EXPECT_EQ(project.SynthLibConfigInfo().GetSpeechFormats(7)->GetCount(), 0);
    EXPECT_EQ(project.OrvexInfo().Load(&store), 0);
    EXPECT_EQ(project.OrvexInfo().GetRandomRangeCount(), 7);
    // Filling seven speech and seven melody lists takes 14 * 256 = 3584 reads, so the limit leaves
    // room for both loads yet catches a loop that does not end.
    EXPECT_LT(store.Reads(), 20000);
  }
  struct Case {
    const char* key;
    int count;
    bool accepted;
  } cases[] = {
      {"RandomRangeNum", -1, false},
      {"KeyMatrix_DebounceTimeNum", 65536, false},
      {"ADCConversionRateNum", 0x7FFFFFFF, false},
      {"UserDefinedADCPinInfoNum", -2147483647 - 1, false},
      {"VolumeMeterPinNum", 65536, false},
      {"VolumeMeterPinNum", -5, true},  // a setting: no levels to read
      {"UserDefinedModePinInfoNum", 2, true},
  };
  for (const Case& c : cases) {
    C_MemoryProfileStore store;
    store.PutInt("OrvexInfo", c.key, c.count);
    C_ModuleStatInfoMgr project;
    EXPECT_EQ(project.OrvexInfo().Load(&store), c.accepted ? 1 : 0) << c.key << " " << c.count;
    // Even a refused count must not be used for looping first: 65536 entries would go far past 400
    // reads. The accepted count of 2 has no entry keys, and missing entries do not fail the load.
    EXPECT_LT(store.Reads(), 400) << c.key;
  }
  C_MemoryProfileStore store;
  store.PutInt("OrvexInfo", "VolumeMeterPinNum", 70000);
  C_OrvexInfoMgr orvex(nullptr);
  EXPECT_EQ(orvex.Load(&store), 0);  // no synthesis configuration either
  // A refused meter count is still kept as the setting and not reduced, while no levels are stored
  // for it. Code that walks the levels must not take this number as their count.
  EXPECT_EQ(orvex.GetVolumeMeterPinNum(), 70000);
  EXPECT_EQ(orvex.GetVolumeLevel(0), 0u);
}

// A stored index names an entry of a 256-entry table: anything else is
// damaged data and is refused, the rest of the instrument loads.
TEST(ProjectInfoLoad, InstrumentIndexTextsOutsideTheTableAreRefused) {
  // Seven texts stand for one instrument. "3", " 17", "255x" and "x" give 3, 17, 255 and 0:
  // leading space is skipped, trailing characters are ignored. "256", "-1" and the twenty-digit
  // number fall outside 0 to 255 and are refused, which makes Load return 0 while both instruments
  // stay loaded.
  C_MemoryProfileStore store;
  store.PutList("Instrument Index Info", "InstrumentFile", {"a.dls", "b.dls"});
  store.PutList("Instrument Index Info", "InstrumentFile1_Index",
                {"3", "256", "-1", "99999999999999999999", " 17", "255x", "x"});
  store.PutList("Instrument Index Info", "InstrumentFile2_Index", {"3"});
  C_InstrumentIndexInfo info;
  EXPECT_EQ(info.Load(&store), 0);
  EXPECT_EQ(info.GetInstrumentCount(), 2);
  EXPECT_STREQ(info.GetInstrumentAt(3, nullptr), "b.dls");  // later instruments replace earlier ones
  EXPECT_STREQ(info.GetInstrumentAt(17, nullptr), "a.dls");
  EXPECT_STREQ(info.GetInstrumentAt(255, nullptr), "a.dls");
  EXPECT_STREQ(info.GetInstrumentAt(0, nullptr), "a.dls");  // no digits reads as 0
  int used = 0;
  for (int i = 0; i < 256; ++i) used += info.IsIndexUsed(i);
  // Indexes 0, 3, 17 and 255 are in use. Index 3 counts once although both instruments name it,
  // and a refused text cut down to 8 bits would have added no new index for 256 but would show in
  // the failed Load.
  EXPECT_EQ(used, 4);

  C_MemoryProfileStore good;
  good.PutList("Instrument Index Info", "InstrumentFile", {"a.dls"});
  good.PutList("Instrument Index Info", "InstrumentFile1_Index", {"0", "255"});
  // Loads into the same object to show that the old contents are replaced: index 3 is free again
  // and one instrument is left. Both ends of the table, 0 and 255, are accepted.
  EXPECT_EQ(info.Load(&good), 1);
  EXPECT_EQ(info.GetInstrumentCount(), 1);
  EXPECT_EQ(info.IsIndexUsed(3), 0);
  EXPECT_EQ(info.IsIndexUsed(255), 1);
}
