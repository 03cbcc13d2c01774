// The host's INI-file store: every manager of a populated project survives a
// trip through a file, damaged files are refused with the line that is
// wrong, and the host's project-info commands use it.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "host/ini_profile_store.h"
#include "host/project_info_commands.h"
#include "project/module_stat_info_mgr.h"
#include "tests/project/memory_profile_store.h"
#include "tests/support/test_support.h"

namespace {

// A project with something in every setting and list the managers save.
void Populate(C_ModuleStatInfoMgr& project) {
  // Pins 0 and 31 are the two ends of the 32-entry table that the round-trip test compares.
  C_TessioPinMapInfoMgr& pins = project.TessioPinMapInfo();
  // The points and both curves are locals that end with this function, while the project is saved
  // after it returns. The x values span a negative number up to INT_MAX.
  S_TSOPinCurvePoint points[] = {{-100, 0}, {0, 128}, {INT_MAX, 255}};
  S_TSOPinConvert curve{1, 7, 65535, 255, 0, 3, points};
  pins.SetPin(0, 0xFFFF, 255, 2, 3, 1, &curve);
  S_TSOPinConvert plain{1, 2, 80, 16, 0, 0, nullptr};
  pins.SetPin(31, 9, 4, 1, 0, 1, &plain);
  // Quotes and a backslash have a meaning inside a quoted text, so they come back whole only if
  // the writer escapes them.
  pins.SetFirmwarePWMTimer("TMR \"1\"\\B");
  pins.SetFirmwarePWMFrequency(-7);
  pins.SetUsedRAMSize(65535);
  pins.SetUsedStackSize(12);

  C_SynthLibConfigInfoMgr& synth = project.SynthLibConfigInfo();
  synth.SetChannelNum(3);
  // Index 0 gets two formats, index 1 none and index 2 one, so lists of different lengths are
  // saved side by side.
  synth.AddSpeechFormat(0, 5);
  synth.AddSpeechFormat(0, 15);
  synth.AddSpeechFormat(2, 37);
  synth.SetPolyphonyNum(2);
  synth.AddMelodyFormat(1, 2);
  synth.SetEnableSIM(1);
  synth.SetSIMType(3);
  synth.SetLibUsedRAM(100, 200);
  synth.SetStackUsedRAM(64);
  synth.SetExtMemoryChipSelectPinNum(5);
  // INT_MIN has no positive counterpart in an int, so a reader that parses the digits first and
  // negates afterwards would overflow.
  synth.SetCapability(INT_MIN);
  synth.SetZELNums(65535);
  synth.SetLevelVelocity(15, 99);
  synth.SetMidiChannelNum(3, 16);
  synth.SetSpeakerSwitch(1);
  synth.SetMultiChannelControl(2);

  C_OrvexInfoMgr& orvex = project.OrvexInfo();
  orvex.SetKeyMatrixInputPinNum(4);
  orvex.SetSystemClockFrequency(16000000);
  orvex.SetDefaultVolume(10, 11);
  orvex.AddRandomRange(1, 6);
  orvex.AddRandomRange(-6, -1);
  C_CUStringList names;
  names.Add("Key 1");
  names.Add("");
  // An entry of the file takes one line, so the newline in this name has to be escaped; the two
  // bytes before "ste" are one UTF-8 letter.
  names.Add("Ta\xC3\xA4ste\n2");
  orvex.SetKeyMatrixNameList(&names);
  orvex.SetOutputPinNameList(&names);
  // Three values stand beside the three names, with a negative one in the middle to show that
  // signs are kept.
  C_CUElementList<int> values;
  values.Add(20, nullptr);
  values.Add(-30, nullptr);
  values.Add(40, nullptr);
  orvex.SetKeyMatrixDebounceTime(&names, &values);
  orvex.SetADCConversionRate(&names, &values);
  int mode = 3;
  orvex.SetModePinDebounceTime("Mode", &mode);
  orvex.SetSynthesisLibrary("C:\\lib\\synth.lib");
  orvex.SetVolumeMeterPinNum(2);
  C_CUElementList<uint32_t> levels;
  levels.Add(1, nullptr);
  // This exceeds the signed 32-bit range of the file's integers, so the value must survive a
  // change of sign on the way out and back.
  levels.Add(0xFFFFFFFFu, nullptr);
  orvex.SetVolumeLevels(&levels);
  orvex.SetVolumeMeterLEDOnValue(0);
  orvex.SetUserTimerType(2);
  orvex.SetUserFunctionCallLevel(0);
  orvex.SetUserDefinedKeyMatrixInfo(&values, &values, &values);
  orvex.SetUserDefinedADCPinInfo(&values, &values);

  // The two ends of the index range share one file name; with index 17 below that makes the three
  // instruments counted after loading.
  C_CUElementList<int> indexes;
  indexes.Add(0, nullptr);
  indexes.Add(255, nullptr);
  project.InstrumentIndexInfo().SetInstrument(&indexes, "piano.dls", nullptr);
  project.InstrumentIndexInfo().SetInstrumentAt(17, "drum kit.dls", nullptr);
  // Without an index list the name is assigned to no instrument, so the count stays at three.
  project.InstrumentIndexInfo().SetInstrument(nullptr, "unused.dls", nullptr);

  project.SetUserCmdIndex("cmd.asm", 40, 12);
  project.SetInstrumentIndex("inst.asm", 2, 3);
}

// Saves the project into a memory store and returns that store's listing, so two projects can be
// compared without relying on the INI format under test.
std::string Listing(C_ModuleStatInfoMgr& project) {
  C_MemoryProfileStore store;
  std::string failed;
  EXPECT_TRUE(host::SaveProjectInfo(project, &store, &failed)) << failed;
  return store.Listing();
}

}  // namespace

TEST(IniProfileStore, EveryManagerRoundTripsThroughAFile) {
  tn_test::TempDir dir;
  const std::string path = dir.file("project.ini");
  C_ModuleStatInfoMgr original;
  Populate(original);
  host::C_IniProfileStore out;
  std::string failed;
  ASSERT_TRUE(host::SaveProjectInfo(original, &out, &failed)) << failed;
  std::string error;
  ASSERT_TRUE(out.SaveFile(path, &error)) << error;

  host::C_IniProfileStore in;
  ASSERT_TRUE(in.LoadFile(path, &error)) << error;
  // Equal text shows that reading and writing the file loses nothing; the listings below then show
  // the same for the managers filled from it.
  EXPECT_EQ(in.Text(), out.Text());
  C_ModuleStatInfoMgr loaded;
  ASSERT_TRUE(host::LoadProjectInfo(loaded, &in, &failed)) << failed;
  EXPECT_EQ(Listing(loaded), Listing(original));

  // Spot checks of values that a careless format would bend.
  EXPECT_STREQ(loaded.TessioPinMapInfo().GetFirmwarePWMTimer(), "TMR \"1\"\\B");
  // EXPECT_EQ takes its arguments by reference; the unary plus hands it a plain value instead of
  // the member itself.
  EXPECT_EQ(+loaded.TessioPinMapInfo().GetPin(0, nullptr, nullptr, nullptr, nullptr, nullptr)->points[2].x, INT_MAX);
  // Starts at 0 so that the expected 0xFFFF can only come from GetPin, which accepts null for the
  // results not wanted.
  uint16_t port = 0;
  loaded.TessioPinMapInfo().GetPin(0, &port, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(port, 0xFFFF);
  EXPECT_EQ(loaded.SynthLibConfigInfo().GetCapability(), INT_MIN);
  EXPECT_EQ(loaded.SynthLibConfigInfo().GetSIMType(), 3);
  EXPECT_STREQ(loaded.OrvexInfo().GetKeyMatrixNameList()->GetAt(2), "Ta\xC3\xA4ste\n2");
  EXPECT_EQ(loaded.OrvexInfo().GetVolumeLevel(1), 0xFFFFFFFFu);
  EXPECT_STREQ(loaded.InstrumentIndexInfo().GetInstrumentAt(255, nullptr), "piano.dls");
  EXPECT_EQ(loaded.InstrumentIndexInfo().GetInstrumentCount(), 3);
  EXPECT_STREQ(loaded.GetUserCmdIndex()->GetSrcFile(), "cmd.asm");
  EXPECT_EQ(loaded.GetInstrumentIndex()->GetMaxIndexNo(), 3);
  const S_TSOPinConvert* a = original.TessioPinMapInfo().GetConvertTable();
  const S_TSOPinConvert* b = loaded.TessioPinMapInfo().GetConvertTable();
  // Goes over all 32 pins, so the ones that were never set must agree too.
  for (int pin = 0; pin < 32; ++pin) EXPECT_EQ(a[pin].level, b[pin].level) << pin;
}

TEST(IniProfileStore, AnswersLikeAHostStore) {
  host::C_IniProfileStore store;
  EXPECT_EQ(store.WriteInt("Sec", "Num", -5, 1), 1);
  EXPECT_EQ(store.WriteString("Sec", "Text", "12", 1, 0, 1), 1);
  // Section and key are found whatever their case, and numbers and texts convert into each other:
  // the text "12" reads as 12 and the number -5 as "-5".
  EXPECT_EQ(store.ReadInt("SEC", "num", 0), -5);
  EXPECT_EQ(store.ReadInt("Sec", "Text", 0), 12);
  EXPECT_STREQ(store.ReadString("sec", "NUM", nullptr, 0), "-5");
  EXPECT_STREQ(store.ReadString("Sec", "Missing", nullptr, 0), "");
  EXPECT_EQ(store.ReadInt("Sec", "Missing", 77), 77);
  // Null says that the entry is not a list. The empty list below is different: it gives an object
  // with a count of 0.
  EXPECT_EQ(store.ReadStringList("Sec", "Text", 0, 1), nullptr);
  // A null list is stored as an empty one and appears in the text as {}.
  EXPECT_EQ(store.WriteStringList("Sec", "List", nullptr, 1, 0, 1), 1);
  ASSERT_NE(store.ReadStringList("Sec", "List", 0, 1), nullptr);
  EXPECT_EQ(store.ReadStringList("Sec", "List", 0, 1)->GetCount(), 0);
  // Names the file cannot hold are refused, so the save that uses them fails.
  for (const char* key : {"", "a=b", " lead", "trail ", "[k", ";k", "line\nbreak"}) {
    // Written out, these would read back as something else: "a=b" would end at its first '=',
    // outer blanks would be trimmed, "[k" would look like a section and ";k" like a comment.
    EXPECT_EQ(store.WriteInt("Sec", key, 1, 1), 0) << key;
  }
  EXPECT_EQ(store.WriteInt("a]b", "k", 1, 1), 0);
  EXPECT_EQ(store.WriteInt(nullptr, "k", 1, 1), 0);
  // The refused names leave no trace, and the names keep the spelling of their first writing
  // although lookups ignore case.
  EXPECT_EQ(store.Text(), "; tonalis project information\n\n[Sec]\nNum=-5\nText=\"12\"\nList={}\n");
}

TEST(IniProfileStore, DamagedFilesAreRefusedWithTheirLine) {
  // Each row breaks one rule, and the message counts lines from 1. Keys clash regardless of case,
  // so "a" repeats "A", and 2147483648 is just one above the largest 32-bit integer.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"Key=1\n", "line 1: a key before the first section"},
      {"[S]\nKey\n", "line 2: expected key=value"},
      {"[S\n", "line 1: a section header must end in ']'"},
      {"[S]\nA=1\na=2\n", "line 3: key 'a' given twice in [S]"},
      {"[S]\nA=12x\n", "line 2: not a 32-bit integer, a quoted text or a list"},
      {"[S]\nA=2147483648\n", "line 2: not a 32-bit integer, a quoted text or a list"},
      {"[S]\nA=\"open\n", "line 2: a text is not closed"},
      {"[S]\nA=\"x\" y\n", "line 2: text after the closing quote"},
      {"[S]\nA=\"\\q\"\n", "line 2: unknown escape in a text"},
      {"[S]\nA=\"\\x4\"\n", "line 2: \\x needs two hexadecimal digits"},
      {"[S]\nA={\"a\" \"b\"}\n", "line 2: list items are separated by ','"},
      {"[S]\nA={\"a\",\n", "line 2: a text must be in double quotes"},
      {"[S]\nA={\"a\"\n", "line 2: a list is not closed"},
      {"[S]\nA={} x\n", "line 2: text after the closing '}'"},
      {"[S]\n=1\n", "line 2: not a valid key"},
  };
  for (const auto& c : cases) {
    host::C_IniProfileStore store;
    // Puts an entry in first, because a refused text must leave the store as it was, even when the
    // lines before the damage were good.
    store.WriteInt("Keep", "Me", 1, 1);
    std::string error;
    EXPECT_FALSE(store.LoadText(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(store.ReadInt("Keep", "Me", 0), 1) << c.text;  // contents untouched
  }
  host::C_IniProfileStore store;
  std::string error;
  // Everything here is accepted: a byte order mark, CRLF line ends, blanks around names, values
  // and list items, and a last line without an end. The escape \x41 stands for 'A'.
  ASSERT_TRUE(store.LoadText("\xEF\xBB\xBF; comment\r\n\r\n[ S ]\r\n  A = -2147483648 \r\nB={ \"x\" ,\"\\x41\\t\" }", &error))
      << error;
  EXPECT_EQ(store.ReadInt("s", "a", 0), INT_MIN);
  ASSERT_NE(store.ReadStringList("S", "B", 0, 1), nullptr);
  EXPECT_STREQ(store.ReadStringList("S", "B", 0, 1)->GetAt(1), "A\t");

  tn_test::TempDir dir;
  EXPECT_FALSE(store.LoadFile(dir.file("missing.ini"), &error));
  // A folder exists but cannot be loaded, and its message must replace the one left by the missing
  // file.
  EXPECT_FALSE(store.LoadFile(dir.path(), &error));
  EXPECT_EQ(error, "not a regular file");
  // Saving does not create missing folders; it fails instead.
  EXPECT_FALSE(store.SaveFile(dir.file("no/such/folder/x.ini"), &error));
}

TEST(IniProfileStore, TheHostSavesAndLoadsProjectInformation) {
  tn_test::TempDir dir;
  const std::string exe = tn_test::Quote(tn_test::OutDir() + "/tonalis");
  const std::string file = dir.file("my project.ini");
  std::string out;
  ASSERT_EQ(tn_test::Run(exe + " project-info-save " + tn_test::Quote(file), &out), 0);
  EXPECT_EQ(out, "wrote " + file + "\n");
  const std::vector<uint8_t> bytes = tn_test::ReadFileBytes(file);
  const std::string saved(bytes.begin(), bytes.end());
  // Only the beginning is compared: the comment line, the first section with its empty version
  // text and the header of the next section.
  EXPECT_EQ(saved.rfind("; tonalis project information\n\n[Project]\nQVSVersion=\"\"\n\n[OrvexInfo]\n", 0), 0u);
  out.clear();
  ASSERT_EQ(tn_test::Run(exe + " project-info-load " + tn_test::Quote(file), &out), 0);
  // The load command prints what the managers hold in the same format, so an unedited file comes
  // back byte for byte.
  EXPECT_EQ(out, saved);

  // A hand edit shows in what the managers load.
  std::string edited = saved;
  // The 22 is the length of "KeyMatrixInputPinNum=0", so the old value is replaced and the line
  // end stays.
  edited.replace(edited.find("KeyMatrixInputPinNum=0"), 22, "KeyMatrixInputPinNum=6");
  const std::string editedFile = dir.file("edited.ini");
  ASSERT_TRUE(tn_test::WriteFileBytes(editedFile, std::vector<uint8_t>(edited.begin(), edited.end())));
  out.clear();
  ASSERT_EQ(tn_test::Run(exe + " project-info-load " + tn_test::Quote(editedFile), &out), 0);
  EXPECT_NE(out.find("KeyMatrixInputPinNum=6\n"), std::string::npos);

  const std::string bad = dir.file("bad.ini");
  ASSERT_TRUE(tn_test::WriteFileBytes(bad, {'[', 'S', ']', '\n', 'x', '\n'}));
  out.clear();
  EXPECT_EQ(tn_test::Run(exe + " project-info-load " + tn_test::Quote(bad) + " 2>&1", &out), 2);
  EXPECT_EQ(out, "error: " + bad + ": line 2: expected key=value\n");
  // No instrument list: the instrument index information does not load.
  const std::string partial = dir.file("partial.ini");
  // This file parses well, so the failure comes from a manager; the message therefore names the
  // information and no line.
  ASSERT_TRUE(tn_test::WriteFileBytes(partial, {'[', 'S', ']', '\n'}));
  out.clear();
  EXPECT_EQ(tn_test::Run(exe + " project-info-load " + tn_test::Quote(partial) + " 2>&1", &out), 2);
  EXPECT_EQ(out, "error: " + partial + ": the instrument index information could not be loaded\n");

  // A file that cannot be written gives status 2, while a wrong number of arguments below gives 1.
  EXPECT_EQ(tn_test::Run(exe + " project-info-save " + tn_test::Quote(dir.file("none/x.ini")) + " 2>/dev/null"), 2);
  EXPECT_FALSE(tn_test::FileExists(dir.file("none/x.ini")));
  EXPECT_EQ(tn_test::Run(exe + " project-info-save 2>/dev/null"), 1);
  EXPECT_EQ(tn_test::Run(exe + " project-info-load a b 2>/dev/null"), 1);
  out.clear();
  EXPECT_EQ(tn_test::Run(exe + " project-info-save --help", &out), 0);
  EXPECT_EQ(out.rfind("usage: tonalis project-info-save FILE", 0), 0u);
}
