// The module statistics manager as the host and the resource converter use
// it: the QueryInfo table, the record operations it forwards, the
// source-event indexes, external storage, attribute copying, the instrument
// index and the pin map's convert table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/module_stat_info_mgr.h"
#include "tests/project/memory_profile_store.h"

namespace {

// Remembers the types it is asked for and answers 40 plus the type, so type 10 gives 50. For the
// types used here that differs from the manager's own 1 and 0, which shows who answered.
class C_Extension : public I_ModuleStatInfoExt {
 public:
  int QueryInfo(int type, void** out) override {
    asked.push_back(type);
    *out = this;
    return 40 + type;
  }
  std::vector<int> asked;
};

}  // namespace

TEST(ModuleStatInfoMgr, QueryInfoAnswersItsTableAndAsksTheExtensionForTheRest) {
  C_ModuleStatInfoMgr project;
  // Each expected pointer is cast to its interface before it becomes void*. With several base
  // classes the interfaces of one object can lie at different addresses, and a void* may only be
  // cast back to the type it was made from.
  const struct {
    int type;
    void* expected;
  } table[] = {
      {1, static_cast<I_ModuleStatInfoMgr*>(&project)},
      {2, static_cast<I_ResInfoManipulator*>(&project.ResInfoManipulator())},
      {3, static_cast<I_OrvexInfoMgr*>(&project.OrvexInfo())},
      {4, static_cast<I_ModuleStatInfoMgr2*>(&project)},
      {5, static_cast<I_InstrumentIndexInfo*>(&project.InstrumentIndexInfo())},
      {6, static_cast<I_OrvexInfoMgr2*>(&project.OrvexInfo())},
      {7, static_cast<I_SynthLibConfigInfoMgr*>(&project.SynthLibConfigInfo())},
      {8, static_cast<I_TessioPinMapInfoMgr*>(&project.TessioPinMapInfo())},
      {9, static_cast<I_ExtStorageInfoMgr*>(&project.ExtStorageInfo())},
  };
  for (const auto& row : table) {
    void* out = nullptr;
    EXPECT_EQ(project.QueryInfo(row.type, &out), 1) << row.type;
    EXPECT_EQ(out, row.expected) << row.type;
    // The same answers through the second interface and the external storage.
    void* second = nullptr;
    EXPECT_EQ(static_cast<I_ModuleStatInfoMgr2&>(project).QueryInfo(row.type, &second), 1);
    EXPECT_EQ(second, out) << row.type;
    void* ext = nullptr;
    EXPECT_EQ(project.ExtStorageInfo().QueryInfo(row.type, &ext), 1);
    EXPECT_EQ(ext, out) << row.type;
  }
  // Types 3 and 6 are one object; 4 is the second interface of the manager.
  void* three = nullptr;
  void* six = nullptr;
  void* four = nullptr;
  project.QueryInfo(3, &three);
  project.QueryInfo(6, &six);
  project.QueryInfo(4, &four);
  // The pointer for 6 has to become I_OrvexInfoMgr2 first, the type it was handed out as; only
  // then may it be converted to the interface that type 3 gives.
  EXPECT_EQ(static_cast<I_OrvexInfoMgr*>(three), static_cast<I_OrvexInfoMgr*>(static_cast<I_OrvexInfoMgr2*>(six)));
  EXPECT_EQ(static_cast<C_ModuleStatInfoMgr*>(static_cast<I_ModuleStatInfoMgr2*>(four)), &project);

  // These types lie outside the table's 1 to 9. The output starts non-null, so finding null
  // afterwards proves that a refused query clears it.
  for (int type : {0, 10, -1}) {
    void* out = &project;
    EXPECT_EQ(project.QueryInfo(type, &out), 0) << type;
    EXPECT_EQ(out, nullptr) << type;
  }
  // Type 1 is known, so the 0 here comes from the null output pointer alone.
  EXPECT_EQ(project.QueryInfo(1, nullptr), 0);

  C_Extension extension;
  project.SetExtension(&extension);
  void* out = nullptr;
  EXPECT_EQ(project.QueryInfo(10, &out), 50);
  EXPECT_EQ(out, &extension);
  // External storage passes an unknown type on to the same extension: type 0 comes back as 40.
  EXPECT_EQ(project.ExtStorageInfo().QueryInfo(0, &out), 40);
  EXPECT_EQ(project.QueryInfo(7, &out), 1);  // answered by the manager itself
  // Type 7 is absent from the list, so the extension is not consulted for a type the manager
  // knows.
  EXPECT_EQ(extension.asked, (std::vector<int>{10, 0}));
  // Detaching hands the pointer back and leaves none behind, hence null the second time and 0 for
  // type 10 again. The extension is declared after the project and so is destroyed before it;
  // detaching keeps the project from holding a dead pointer.
  EXPECT_EQ(project.DetachExtension(), &extension);
  EXPECT_EQ(project.DetachExtension(), nullptr);
  EXPECT_EQ(project.QueryInfo(10, &out), 0);
}

TEST(ModuleStatInfoMgr, SourceEventIndexesAndTexts) {
  C_ModuleStatInfoMgr project;
  // The pointer is fetched once and read after each change below, so it has to refer to the live
  // index and not to a snapshot.
  I_SrcEventIndexInfo* index = project.GetUserCmdIndex();
  EXPECT_STREQ(index->GetSrcFile(), "");
  EXPECT_EQ(index->GetSrcLineNo(), 0);
  // An unset index has -1 as its highest number, which keeps it apart from one whose highest
  // number is 0.
  EXPECT_EQ(index->GetMaxIndexNo(), -1);
  // A null file name reads back as an empty string, while the two numbers are still taken.
  project.SetUserCmdIndex(nullptr, 12, 4);
  EXPECT_STREQ(index->GetSrcFile(), "");
  EXPECT_EQ(index->GetSrcLineNo(), 12);
  EXPECT_EQ(index->GetMaxIndexNo(), 4);
  project.ResetUserCmdIndex();
  EXPECT_EQ(index->GetSrcLineNo(), 0);
  EXPECT_EQ(index->GetMaxIndexNo(), -1);

  project.SetInstrumentIndex("main.asm", 3, 9);
  C_MemoryProfileStore failing;
  // The first write is the source file text. Its failure has to end the save with 0, and the
  // attempt count shows that the two integers were not tried.
  failing.FailWrite(1);
  EXPECT_EQ(project.SaveInstrumentIndex(&failing), 0);
  EXPECT_EQ(failing.WritesAttempted(), 1);  // no integer key after the failed text
  C_MemoryProfileStore store;
  EXPECT_EQ(project.SaveInstrumentIndex(&store), 1);
  // The listing fixes the order of the keys as well as their values, and the [path] mark shows
  // that the file name was written with flag 1.
  EXPECT_EQ(store.Listing(),
            "BuildOption/InstrumentSrcFile = \"main.asm\" [path]\n"
            "BuildOption/InstrumentSrcLineNo = 3\n"
            "BuildOption/InstrumentMaxIndexNo = 9\n");

  // Resetting the instrument index has to empty the instrument table too, so slot 4 is filled
  // first to give the reset something to clear.
  project.InstrumentIndexInfo().SetInstrumentAt(4, "a.dls", nullptr);
  project.ResetInstrumentIndex();
  EXPECT_EQ(project.GetInstrumentIndex()->GetMaxIndexNo(), -1);
  EXPECT_EQ(project.InstrumentIndexInfo().GetInstrumentCount(), 0);
  EXPECT_EQ(project.InstrumentIndexInfo().IsIndexUsed(4), 0);

  EXPECT_STREQ(project.GetText1(), "");
  project.SetText1("one");
  project.SetText2(nullptr);
  EXPECT_STREQ(project.GetText1(), "one");
  EXPECT_STREQ(project.GetText2(), "");
  int user = 0;
  project.SetUserData(&user);
  EXPECT_EQ(project.GetUserData(), &user);
}

// Removing a file takes its lines out of the records, then drops resources, equations, label calls
// and sections that have no line left. shared.apm has lines from two files and so survives until
// both are removed.
TEST(ModuleStatInfoMgr, RemovingASourceFileSweepsRecordsLeftWithoutLines) {
  C_ModuleStatInfoMgr project;
  project.FindOrAddResInfo("shared.apm", "a.asm", 1);
  project.FindOrAddResInfo("shared.apm", "b.asm", 2);
  project.FindOrAddResInfo("orphan.apm", nullptr, 0);  // never had a line
  project.FindOrAddAudioEquInfo("EQ", "a.asm", 5);
  project.FindOrAddLabelCallInfo("L", 0, "a.asm", 6);
  project.FindOrAddSectionInfo("S", "a.asm", 7);
  project.FindOrAddRamAllocateInfo("R", 4, "a.asm", 8);
  project.ExtStorageInfo().FindOrAddResInfo("ext.apm", "a.asm", 9);

  // A file that no record mentions still gives 1 and still triggers the sweep, which takes
  // orphan.apm because it has no line at all.
  EXPECT_EQ(project.RemoveSrcFile("nothing.asm"), 1);
  EXPECT_EQ(project.FindResInfo("orphan.apm"), nullptr);
  EXPECT_NE(project.FindResInfo("shared.apm"), nullptr);

  // The file was added as a.asm, so this also checks that file names match without regard to case.
  EXPECT_EQ(project.RemoveSrcFile("A.ASM"), 1);
  EXPECT_NE(project.FindResInfo("shared.apm"), nullptr);  // still has b's line
  EXPECT_EQ(project.FindAudioEquInfo("EQ"), nullptr);
  EXPECT_EQ(project.FindLabelCallInfo("L"), nullptr);
  EXPECT_EQ(project.FindSectionInfo("S"), nullptr);
  // RAM allocations and external storage are not swept.
  ASSERT_NE(project.FindRamAllocateInfo("R"), nullptr);
  EXPECT_NE(project.ExtStorageInfo().FindResInfo("ext.apm"), nullptr);
  EXPECT_EQ(project.RemoveSrcFile("b.asm"), 1);
  EXPECT_EQ(project.FindResInfo("shared.apm"), nullptr);
  EXPECT_EQ(project.GetResInfoList()->GetCount(), 0);
}

TEST(ModuleStatInfoMgr, CollectsTheFilesThatShareAFilesRecords) {
  C_ModuleStatInfoMgr project;
  project.FindOrAddResInfo("one.apm", "a.asm", 1);
  project.FindOrAddResInfo("one.apm", "b.asm", 2);
  project.FindOrAddAudioEquInfo("EQ", "a.asm", 3);
  project.FindOrAddAudioEquInfo("EQ", "B.asm", 4);
  project.FindOrAddResInfo("two.apm", "c.asm", 5);
  project.FindOrAddLabelCallInfo("L", 0, "d.asm", 6);
  project.FindOrAddLabelCallInfo("L", 0, "a.asm", 6);  // label calls play no part
  C_CUStringList files;
  EXPECT_EQ(project.CollectReferencedNames("a.asm", &files), 1);
  ASSERT_EQ(files.GetCount(), 2);
  EXPECT_STREQ(files.GetAt(0), "a.asm");
  EXPECT_STREQ(files.GetAt(1), "b.asm");
  // A file without any records gives 0, even though the list passed in still comes from the
  // earlier call.
  EXPECT_EQ(project.CollectReferencedNames("z.asm", &files), 0);
}

TEST(ModuleStatInfoMgr, EachInterfaceReachesItsOwnLists) {
  C_ModuleStatInfoMgr project;
  I_ModuleStatInfoMgr& first = project;
  I_ModuleStatInfoMgr2& second = project;
  // Both sides are compared as void*, so the interface pointer must have the very address of the
  // repository's list object.
  EXPECT_EQ(static_cast<void*>(first.GetAudioEquInfoList()), static_cast<void*>(&project.Repository().AudioEquations()));
  EXPECT_EQ(static_cast<void*>(second.GetLabelCallInfoList()), static_cast<void*>(&project.Repository().LabelCalls()));

  EXPECT_NE(first.FindOrAddResInfo("x.apm", nullptr, 0), nullptr);
  EXPECT_EQ(first.FindOrAddResInfo(nullptr, nullptr, 0), nullptr);
  // The manager and the external storage keep separate resource lists: x.apm is found only in the
  // first and y.apm only in the second.
  EXPECT_EQ(project.ExtStorageInfo().FindResInfo("x.apm"), nullptr);
  EXPECT_NE(project.ExtStorageInfo().FindOrAddResInfo("y.apm", "f.asm", 1), nullptr);
  EXPECT_NE(project.ExtStorageInfo().FindResInfo("Y.APM"), nullptr);
  EXPECT_EQ(first.FindResInfo("y.apm"), nullptr);
  EXPECT_EQ(project.ExtStorageInfo().GetStorageValue(), 0);
  EXPECT_EQ(first.FindResInfo(nullptr), nullptr);
}

namespace {

// The getters give fixed values and the setters append text to calls, so an export can be checked
// for its values and for the order of its calls. The setters change nothing that the getters
// return.
class C_Attributes : public I_ResAttributes {
 public:
  void Reserved0() override { calls.push_back("reserved"); }
  void SetTitle(const char* t) override { calls.push_back(std::string("title ") + t); }
  int GetParam1() override { return 11; }
  void SetParam1(int v) override { calls.push_back("p1 " + std::to_string(v)); }
  int GetParam2() override { return 12; }
  void SetParam2(int v) override { calls.push_back("p2 " + std::to_string(v)); }
  int GetParam3() override { return 13; }
  void SetParam3(int v) override { calls.push_back("p3 " + std::to_string(v)); }
  int GetParam5() override { return 15; }
  void SetParam5(int v) override { calls.push_back("p5 " + std::to_string(v)); }
  int GetFormatID() override { return 11; }
  void SetFormatID(int v) override { calls.push_back("format " + std::to_string(v)); }
  const char* GetName() override { return name; }
  void SetName(const char* n) override { calls.push_back(std::string("name ") + n); }
  const char* name = "voice/hello.apm";
  std::vector<std::string> calls;
};

}  // namespace

TEST(ModuleStatResInfoManipulator, CopiesAttributesBothWays) {
  C_ModuleStatInfoMgr project;
  void* out = nullptr;
  project.QueryInfo(2, &out);
  auto* manipulator = static_cast<I_ResInfoManipulator*>(out);
  C_Attributes attributes;
  // No record exists yet, so the export fails, and the empty call list shows that it touched no
  // setter before giving up.
  EXPECT_EQ(manipulator->ExportResInfo("hello", &attributes), 0);
  EXPECT_TRUE(attributes.calls.empty());
  EXPECT_EQ(manipulator->ImportResInfo(nullptr, "a.asm", 1), 0);

  // Importing makes a record under the name the attributes give and attaches the source file and
  // line to it.
  ASSERT_EQ(manipulator->ImportResInfo(&attributes, "a.asm", 4), 1);
  C_PrjStatResInfo* record = project.ResInfoList().FindByName("voice/hello.apm");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetParam1(), 11);
  EXPECT_EQ(record->GetParam2(), 12);
  EXPECT_EQ(record->GetParam3(), 13);
  // C_Attributes has no getter for a fourth parameter, so the record keeps 0.
  EXPECT_EQ(record->GetParam4(), 0);
  EXPECT_EQ(record->GetParam5(), 15);
  EXPECT_EQ(record->GetFormatID(), 11);
  ASSERT_EQ(record->SrcLines().GetCount(), 1);
  EXPECT_STREQ(record->SrcLines().ItemAt(0)->GetFileName(), "a.asm");

  // The attributes still answer 12 for this parameter. Seeing "p2 22" in the export proves that
  // the value comes from the record.
  record->SetParam2(22);
  // HELLO finds voice/hello.apm, so folder, extension and case do not count in this lookup. The
  // title is the text the caller passed, in its own spelling, while the name is the record's full
  // one.
  EXPECT_EQ(manipulator->ExportResInfo("HELLO", &attributes), 1);
  EXPECT_EQ(attributes.calls, (std::vector<std::string>{"p1 11", "p2 22", "title HELLO", "p5 15", "format 11",
                                                        "name voice/hello.apm", "p3 13"}));
  EXPECT_EQ(manipulator->ExportResInfo("hello", nullptr), 0);
}

TEST(InstrumentIndexInfo, FilesShareOneInstrumentAndIndexesStayInTheTable) {
  C_InstrumentIndexInfo info;
  int first = 0, second = 0;
  C_CUElementList<int> indexes;
  // Only 3 fits the table. 300 and -1 are skipped without failing the call, which is why later
  // only 3 and 9 are listed.
  for (int i : {3, 300, -1}) indexes.Add(i, nullptr);
  EXPECT_EQ(info.SetInstrument(&indexes, "Piano.dls", &first), 1);
  C_CUElementList<int> more;
  more.Add(9, nullptr);
  // The same file in other letters joins the existing instrument: index 9 is added to 3, and the
  // data pointer is replaced by the newer one.
  EXPECT_EQ(info.SetInstrument(&more, "PIANO.DLS", &second), 1);
  EXPECT_EQ(info.GetInstrumentCount(), 1);
  C_CUElementList<int> found;
  found.Add(77, nullptr);  // not emptied first
  void* data = nullptr;
  EXPECT_EQ(info.GetInstrumentIndexes("piano.dls", &found, &data), 1);
  EXPECT_EQ(data, &second);
  // The 77 already in the list stays at position 0, and the instrument's indexes 3 and 9 follow it
  // at positions 1 and 2.
  ASSERT_EQ(found.GetCount(), 3);
  int value = 0;
  found.GetAt(1, &value, nullptr);
  EXPECT_EQ(value, 3);
  found.GetAt(2, &value, nullptr);
  EXPECT_EQ(value, 9);

  // Valid indexes run from 0 to 255. A refused index must not leave a new instrument behind, so
  // the count stays at 1.
  EXPECT_EQ(info.SetInstrumentAt(256, "x", nullptr), 0);
  EXPECT_EQ(info.SetInstrumentAt(-1, "x", nullptr), 0);
  EXPECT_EQ(info.GetInstrumentCount(), 1);
  EXPECT_EQ(info.IsIndexUsed(-1), 0);
  EXPECT_EQ(info.IsIndexUsed(256), 0);
  // Slot 4 is empty. The preset pointer shows that such a lookup returns null without writing the
  // data output.
  data = &first;
  EXPECT_EQ(info.GetInstrumentAt(4, &data), nullptr);
  EXPECT_EQ(data, &first);  // untouched
  // Setting data for an unknown file fails and does not create an instrument.
  EXPECT_EQ(info.SetInstrumentData("organ.dls", nullptr), 0);
  EXPECT_EQ(info.GetInstrumentIndexes("organ.dls", &found, nullptr), 0);
  // A new instrument takes an index over; the old one stays listed.
  EXPECT_EQ(info.SetInstrumentAt(3, "organ.dls", nullptr), 1);
  // Piano.dls loses index 3 but still holds 9, so there are now two instruments.
  EXPECT_STREQ(info.GetInstrumentAt(3, nullptr), "organ.dls");
  EXPECT_EQ(info.GetInstrumentCount(), 2);
}

TEST(TessioPinMap, ConvertTableLevelsFollowThePWMTypes) {
  struct Pin {
    uint16_t pin;
    uint8_t type;
    uint8_t yResolution;
    uint8_t convertFlag;
  };
  // In the second case pins 3 and 7 are of type 2 with Y resolutions 16 and 64, so both get the
  // larger, 64. Pin 0 of type 0 gets 1 although its resolution is 99, and pin 1 of type 1 gets
  // 255. The convert flag has no say in this: an unconverted type 2 pin with 200 lifts the others
  // to 200.
  struct Case {
    const char* what;
    std::vector<Pin> pins;
    std::vector<std::pair<int, int>> levels;  // pin, expected level
  } cases[] = {
      {"fresh: every pin of type 0", {}, {{0, 1}, {31, 1}}},
      {"type 2 pins share the largest Y resolution",
       {{3, 2, 16, 1}, {7, 2, 64, 1}, {0, 0, 99, 1}, {1, 1, 5, 1}},
       {{3, 64}, {7, 64}, {0, 1}, {1, 255}}},
      {"unconverted type 2 pins count too", {{4, 2, 8, 1}, {5, 2, 200, 0}}, {{4, 200}, {5, 200}}},
      {"type 2 with no steps", {{6, 2, 0, 1}}, {{6, 0}}},
      {"other types keep their level", {{8, 3, 40, 1}, {9, 255, 40, 1}}, {{8, 255}, {9, 255}}},
  };
  for (const Case& c : cases) {
    // The maximum is taken over the pins of one map, so each case needs a new one or earlier pins
    // would raise its levels.
    C_TessioPinMapInfoMgr map;
    for (const Pin& p : c.pins) {
      S_TSOPinConvert convert{p.convertFlag, 1, 80, p.yResolution, 200, 0, nullptr};
      ASSERT_EQ(map.SetPin(p.pin, 0, 0, p.type, 0, 0, &convert), 1) << c.what;
      // The caller's level is never taken.
      EXPECT_EQ(map.GetPin(p.pin, nullptr, nullptr, nullptr, nullptr, nullptr)->level, 255) << c.what;
    }
    // GetPin still showed 255 after each SetPin, so the levels are checked in the table this call
    // returns, once all pins of the case are set.
    const S_TSOPinConvert* table = map.GetConvertTable();
    for (const auto& [pin, level] : c.levels) EXPECT_EQ(table[pin].level, level) << c.what << " pin " << pin;
  }
}

TEST(TessioPinMap, PinsOutsideTheMapAndBrokenRecordsChangeNothing) {
  C_TessioPinMapInfoMgr map;
  S_TSOPinCurvePoint points[] = {{1, 2}, {3, 4}};
  S_TSOPinConvert convert{1, 2, 3, 4, 0, 2, points};
  // Pins run from 0 to 31, so 32 is the first one outside.
  EXPECT_EQ(map.SetPin(32, 1, 1, 1, 1, 1, &convert), 0);
  EXPECT_EQ(map.SetPin(0, 1, 1, 1, 1, 1, nullptr), 0);
  // A count of 2 without a points array is refused, since there would be nothing to copy.
  S_TSOPinConvert noPoints{1, 2, 3, 4, 0, 2, nullptr};
  EXPECT_EQ(map.SetPin(0, 1, 1, 1, 1, 1, &noPoints), 0);
  // The preset 7 shows that a bad pin number leaves the outputs alone.
  uint16_t port = 7;
  EXPECT_EQ(map.GetPin(32, &port, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(port, 7);
  // Pin 0 still has its fresh values, flag 0 and port 0xFFFF. Had a refused SetPin stored anything
  // before failing, a 1 would show here.
  EXPECT_EQ(map.GetPin(0, &port, nullptr, nullptr, nullptr, nullptr)->convertFlag, 0);
  EXPECT_EQ(port, 0xFFFF);

  ASSERT_EQ(map.SetPin(0, 1, 1, 1, 1, 1, &convert), 1);
  points[0].x = 99;  // the map keeps its own copy
  const S_TSOPinConvert* own = map.GetPin(0, nullptr, nullptr, nullptr, nullptr, nullptr);
  const S_TSOPinCurvePoint* copied = own->points;
  ASSERT_NE(copied, points);
  // The unary plus passes a promoted copy, so the macro binds no reference to the struct's field
  // itself.
  EXPECT_EQ(+own->points[0].x, 1);
  // The wizard's clearing: an all-zero record frees the points.
  S_TSOPinConvert cleared{};
  ASSERT_EQ(map.SetPin(0, 1, 1, 1, 1, 1, &cleared), 1);
  // own was fetched before the clearing, so reading the new count through it shows that GetPin
  // returns the map's live record.
  EXPECT_EQ(+own->pointCount, 0u);
  const S_TSOPinCurvePoint* none = own->points;
  EXPECT_EQ(none, nullptr);
  map.SetFirmwarePWMTimer(nullptr);
  EXPECT_STREQ(map.GetFirmwarePWMTimer(), "");
}
