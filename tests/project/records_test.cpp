/*
 * Checks single statistics records outside of any list: initial values, the interfaces they answer
 * for, identifiers, address ranges, copying, and their ties to source files. A record built with a
 * C_PrjStatSrcFileInfoList enters itself in the entry of each file it refers to and leaves it with
 * its last line of that file; one built with a null index just keeps its lines. Tests therefore
 * compare the record's own lines with what the index finds. The index is declared before the
 * records that point to it, so it is destroyed after them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/prj_stat_audio_equ_info.h"
#include "project/prj_stat_label_call_info.h"
#include "project/prj_stat_ram_allocate_info.h"
#include "project/prj_stat_res_info.h"
#include "project/prj_stat_section_info.h"
#include "project/prj_stat_src_file_info_list.h"
#include "tests/project/src_lines_text.h"

namespace {

using project_test::Lines;

// GetAt copies the element into value and returns zero past the end, which stops the loop. The
// last argument is null as only the values matter here.
std::vector<uint32_t> IDs(C_PrjStatResInfo& record) {
  std::vector<uint32_t> out;
  I_CUElementList<uint32_t>* list = record.GetIDList();
  uint32_t value = 0;
  for (int i = 0; list->GetAt(i, &value, nullptr); ++i) out.push_back(value);
  return out;
}

// Returns -1 for a missing entry, so that case stays distinct from an entry that lists no resource
// records, which gives 0.
int ResCount(C_PrjStatSrcFileInfo* entry) { return entry ? entry->GetResInfoList()->GetCount() : -1; }

}  // namespace

TEST(PrjStatResInfo, NewRecordHasTheInitialValues) {
  C_PrjStatResInfo record("speech.apm", nullptr);
  EXPECT_STREQ(record.GetName(), "speech.apm");
  EXPECT_STREQ(record.GetKeyName(), "speech.apm");
  EXPECT_EQ(record.GetFormatID(), 0);
  EXPECT_EQ(record.GetParam1(), 0);
  // The second parameter is the only one of the five that starts at 1.
  EXPECT_EQ(record.GetParam2(), 1);
  EXPECT_EQ(record.GetParam3(), 0);
  EXPECT_EQ(record.GetParam4(), 0);
  EXPECT_EQ(record.GetParam5(), 0);
  EXPECT_EQ(record.GetUID(), 0);
  EXPECT_EQ(record.GetAttr(), 0);
  EXPECT_EQ(record.GetExtraValue(), 0);
  EXPECT_EQ(record.GetID(), 0);
  EXPECT_STREQ(record.GetText(), "");
  EXPECT_STREQ(record.GetString(), "");
  EXPECT_STREQ(record.GetUIDText(), "");
  EXPECT_EQ(record.GetSrcLineList()->GetCount(), 0);
  EXPECT_EQ(record.GetAddrRangeList()->GetCount(), 0);
  EXPECT_EQ(record.Events().GetCount(), 0);

  C_PrjStatResInfo unnamed(nullptr, nullptr);
  EXPECT_STREQ(unnamed.GetName(), "");
  // Null texts are the empty text.
  record.SetText("t");
  // The text was "t" just before, so the empty result shows that null overwrites the old text and
  // is not ignored.
  record.SetText(nullptr);
  record.SetUIDText(nullptr);
  record.SetString(nullptr);
  EXPECT_STREQ(record.GetText(), "");
  EXPECT_STREQ(record.GetUIDText(), "");
  EXPECT_STREQ(record.GetString(), "");
}

TEST(PrjStatRecords, QueryInfoAnswersTheCommonTypeAndTheKindsOwn) {
  C_PrjStatResInfo res("r", nullptr);
  C_PrjStatAudioEquInfo equ("e", nullptr);
  C_PrjStatLabelCallInfo label("l", nullptr);
  C_PrjStatSectionInfo section("s", nullptr);
  C_PrjStatRamAllocateInfo ram("m", nullptr);
  struct Kind {
    I_PrjStatResUIDInfo* common;
    void* own;
    int ownType;
  };
  // Each kind has a number of its own, while 3 is left out because every kind answers it with the
  // common interface. The casts store the address of the own interface inside the object, which
  // differs from the address of the common one.
  const Kind kinds[] = {
      {&res, static_cast<I_PrjStatResInfo*>(&res), 1},
      {&equ, static_cast<I_PrjStatAudioEquInfo*>(&equ), 2},
      {&label, static_cast<I_PrjStatLabelCallInfo*>(&label), 4},
      {&section, static_cast<I_PrjStatSectionInfo*>(&section), 5},
      {&ram, static_cast<I_PrjStatRamAllocateInfo*>(&ram), 6},
  };
  for (const Kind& k : kinds) {
    // The own interface is not the object's first base.
    EXPECT_NE(static_cast<void*>(k.common), k.own);
    // Runs one past each end of the known types, so 0 and 7 are checked as unknown for each kind.
    for (int type = 0; type <= 7; ++type) {
      // Starts as a non-null address, so a refused query has to write null itself to pass.
      void* out = &out;
      const int result = k.common->QueryInfo(type, &out);
      if (type == 3) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, static_cast<void*>(k.common));
      } else if (type == k.ownType) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, k.own);
      } else {
        EXPECT_EQ(result, 0) << "kind " << k.ownType << " type " << type;
        EXPECT_EQ(out, nullptr);
      }
    }
    EXPECT_EQ(k.common->QueryInfo(3, nullptr), 0);
  }
  // The resource interface's own QueryInfo slot is the same operation.
  void* out = nullptr;
  // Called through the other interface, the query must still yield the address of the common one,
  // not the address it was called on.
  EXPECT_EQ(static_cast<I_PrjStatResInfo&>(res).QueryInfo(3, &out), 1);
  EXPECT_EQ(out, static_cast<void*>(static_cast<I_PrjStatResUIDInfo*>(&res)));
  EXPECT_EQ(static_cast<I_PrjStatResInfo&>(res).QueryInfo(1, nullptr), 0);
}

TEST(PrjStatResInfo, AddIDKeepsEachIdentifierOnceAscending) {
  struct Case {
    std::vector<uint32_t> adds;
    std::vector<uint32_t> expected;
  };
  // Adding 5, 3, 5, 9 leaves 3, 5, 9: the second 5 is dropped and 3 is moved to the front.
  const Case cases[] = {
      {{5, 3, 5, 9}, {3, 5, 9}},
      {{9, 7, 8, 1, 8}, {1, 7, 8, 9}},
      // Unsigned comparison: the largest value sorts last.
      {{0xFFFFFFFFu, 0, 0x80000000u}, {0, 0x80000000u, 0xFFFFFFFFu}},
  };
  for (const Case& c : cases) {
    C_PrjStatResInfo record("r", nullptr);
    for (uint32_t id : c.adds) record.AddID(id);
    EXPECT_EQ(IDs(record), c.expected);
  }
}

TEST(PrjStatResInfo, ClearEventsAndIDsEmptiesBoth) {
  C_PrjStatResInfo record("r", nullptr);
  record.AddID(4);
  record.AddID(2);
  record.Events().AddEventAtTime(1, 10, nullptr, 0);
  record.ClearEventsAndIDs();
  EXPECT_EQ(record.GetIDList()->GetCount(), 0);
  EXPECT_EQ(record.Events().GetCount(), 0);
  int id = 0;
  // Add reports the identifier it assigned to the element. The two earlier elements had used up 1
  // and 2, so without a restart this would be 3.
  record.GetIDList()->Add(7, &id);
  EXPECT_EQ(id, 1);  // identifiers start again
}

TEST(PrjStatRecords, AddressRangesKeepOrderAndRestartIdentifiersWhenCleared) {
  C_PrjStatSectionInfo record("s", nullptr);
  EXPECT_EQ(record.AddAddrRange("code", 1, 2, 3, 4), 1);
  EXPECT_EQ(record.AddAddrRange(nullptr, 5, 6, 7, 8), 1);
  I_CUList<I_PrjStatAddrRange>* ranges = record.GetAddrRangeList();
  ASSERT_EQ(ranges->GetCount(), 2);
  int a = 0;
  int b = 0;
  ranges->GetAt(0)->GetFirstPair(&a, &b);
  // Packs both values into one number: 1 and 2 give 12, so one comparison checks the pair and its
  // order.
  EXPECT_EQ(a * 10 + b, 12);
  ranges->GetAt(0)->GetSecondPair(&a, &b);
  EXPECT_EQ(a * 10 + b, 34);
  // Either output may be left out; null pointers must not be written through.
  ranges->GetAt(0)->GetSecondPair(nullptr, nullptr);
  EXPECT_STREQ(ranges->GetAt(1)->GetName(), "");
  EXPECT_STREQ(ranges->GetAt(0)->GetText(), "");
  EXPECT_EQ(ranges->FindByID(2), ranges->GetAt(1));
  record.ClearAddrRanges();
  EXPECT_EQ(ranges->GetCount(), 0);
  record.AddAddrRange("data", 0, 0, 0, 0);
  // The new range is found under 1 again, although two ranges had been numbered before the
  // clearing.
  EXPECT_NE(ranges->FindByID(1), nullptr);
}

TEST(PrjStatResInfo, CopyTakesEverythingButTheTextsAndTheRegistration) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfo record("speech.apm", &files);
  record.SetParam1(11);
  record.SetParam2(12);
  record.SetParam3(13);
  record.SetParam4(14);
  record.SetParam5(15);
  record.SetUID(16);
  record.SetExtraValue(17);
  record.SetAttr(18);
  record.SetFormatID(5);
  record.SetString("str");
  record.SetText("text");
  record.SetUIDText("uid text");
  record.AddSrcReference("main.src", 4);
  // Added second but listed first in the copy, since lines are ordered by file name and not by
  // arrival.
  record.AddSrcReference("a.src", 9);
  record.AddAddrRange("range", 1, 2, 3, 4);
  record.GetAddrRangeList()->GetAt(0)->SetText("range text");
  record.AddID(8);
  record.AddID(2);
  record.Events().AddEventAtTime(3, 20, "b", 7);
  // Added later with the earlier time: events are kept in time order, so in the copy it comes
  // first, at 10 ms, and "b" second.
  record.Events().AddEventAtTime(4, 10, "a", 6);
  // No list holds this record, so the test stores a non-zero value itself. The copy must still
  // answer 0 from GetID.
  record.m_itemID = 42;

  C_PrjStatResInfo copy(record);
  EXPECT_STREQ(copy.GetText(), "");
  EXPECT_STREQ(copy.GetUIDText(), "");
  EXPECT_EQ(copy.GetID(), 0);
  EXPECT_STREQ(copy.GetName(), "speech.apm");
  EXPECT_STREQ(copy.GetString(), "str");
  // 11 + 12 + 13 + 14 + 15 = 65.
  EXPECT_EQ(copy.GetParam1() + copy.GetParam2() + copy.GetParam3() + copy.GetParam4() + copy.GetParam5(), 65);
  EXPECT_EQ(copy.GetUID(), 16);
  EXPECT_EQ(copy.GetExtraValue(), 17);
  EXPECT_EQ(copy.GetAttr(), 18);
  EXPECT_EQ(copy.GetFormatID(), 5);
  EXPECT_EQ(copy.GetSrcFileCount(), 2);
  EXPECT_EQ(Lines(copy.GetSrcLineList()), "a.src:9 main.src:4");
  ASSERT_EQ(copy.GetAddrRangeList()->GetCount(), 1);
  EXPECT_STREQ(copy.GetAddrRangeList()->GetAt(0)->GetName(), "range");
  // The range is copied with its name and numbers, but its text is left behind just like the
  // record's own text.
  EXPECT_STREQ(copy.GetAddrRangeList()->GetAt(0)->GetText(), "");
  int a = 0;
  int b = 0;
  copy.GetAddrRangeList()->GetAt(0)->GetSecondPair(&a, &b);
  EXPECT_EQ(a * 10 + b, 34);
  EXPECT_EQ(IDs(copy), (std::vector<uint32_t>{2, 8}));
  ASSERT_EQ(copy.Events().GetCount(), 2);
  EXPECT_EQ(copy.Events().EventAt(0)->GetTimeMs(), 10u);
  EXPECT_STREQ(copy.Events().EventAt(1)->GetName(), "b");
  // Not registered: the file entries list only the original.
  C_PrjStatSrcFileInfo* entry = files.Find("main.src");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(ResCount(entry), 1);
  I_PrjStatResInfo* listed = nullptr;
  entry->GetResInfoList()->GetAt(0, &listed, nullptr);
  // The entry stores the pointer to the resource interface, so the cast is needed to compare the
  // same address.
  EXPECT_EQ(listed, static_cast<I_PrjStatResInfo*>(&record));
  // The copy is still tied to the index: dropping its references leaves the
  // original's registration alone.
  EXPECT_EQ(copy.DropAllReferences(), 1);
  // The copy was never listed in the entry, so dropping its references must not take out the
  // original, even though both share the name and the file.
  EXPECT_EQ(ResCount(files.Find("main.src")), 1);
}

TEST(PrjStatResInfo, RemovingReferencesUnregistersWithTheLastLineOfAFile) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfo record("r", &files);
  record.AddSrcReference("a.src", 10);
  record.AddSrcReference("A.SRC", 20);
  record.AddSrcReference("other.src", 1);
  // Three lines but two files: a.src and A.SRC count as the same file.
  EXPECT_EQ(files.GetCount(), 2);
  EXPECT_EQ(record.GetSrcFileCount(), 2);  // files of the project, not lines

  EXPECT_EQ(record.RemoveSrcReference("a.src", 10), 1);
  EXPECT_EQ(ResCount(files.Find("a.src")), 1);  // still registered through line 20
  // A line number the record does not hold changes nothing and gives 0, as does a null file name.
  EXPECT_EQ(record.RemoveSrcReference("a.src", 99), 0);
  EXPECT_EQ(record.RemoveSrcReference(nullptr, 20), 0);
  EXPECT_EQ(Lines(record.GetSrcLineList()), "A.SRC:20 other.src:1");
  EXPECT_EQ(record.RemoveSrcReference("A.SRC", 20), 1);
  EXPECT_EQ(files.Find("a.src"), nullptr);  // the entry listed nobody else
  EXPECT_EQ(record.GetSrcFileCount(), 1);
  EXPECT_EQ(ResCount(files.Find("other.src")), 1);
}

// An entry goes with the last record it lists, whatever the records' kinds:
// otherwise label calls, sections and RAM allocations of the file would keep
// lines of a file that the index no longer knows, and a later removal of the
// file would leave them behind.
TEST(PrjStatResInfo, AnEntryStaysWhileItListsARecordOfAnyKind) {
  struct Case {
    const char* other;  // kind of a second record referring to the file
    bool entryStays;
  };
  // The first row is the control: with no second record the entry must go. The others put one
  // record of each kind in its place.
  const Case cases[] = {{"none", false}, {"resource", true}, {"equation", true},
                        {"label", true},  {"section", true},  {"ram", true}};
  for (const Case& c : cases) {
    C_PrjStatSrcFileInfoList files;
    C_PrjStatResInfo record("r", &files);
    C_PrjStatResInfo res("q", &files);
    C_PrjStatAudioEquInfo equ("e", &files);
    C_PrjStatLabelCallInfo label("l", &files);
    C_PrjStatSectionInfo section("s", &files);
    C_PrjStatRamAllocateInfo ram("m", &files);
    const std::string other = c.other;
    // All the records exist in every case, but only the one chosen here refers to the file, so the
    // entry lists at most it and the record under test.
    if (other == "resource") res.AddSrcReference("f.src", 1);
    if (other == "equation") equ.AddSrcReference("f.src", 1);
    if (other == "label") label.AddSrcReference("f.src", 1);
    if (other == "section") section.AddSrcReference("f.src", 1);
    if (other == "ram") ram.AddSrcReference("f.src", 1);
    record.AddSrcReference("f.src", 2);
    EXPECT_EQ(record.RemoveSrcReference("f.src", 2), 1);
    C_PrjStatSrcFileInfo* entry = files.Find("f.src");
    EXPECT_EQ(entry != nullptr, c.entryStays) << c.other;
    if (entry) {
      // The resource list of an entry holds resource records only. For the other kinds it is empty
      // while the entry itself stays.
      EXPECT_EQ(ResCount(entry), other == "resource" ? 1 : 0);
    }
    // The same holds for dropping all references at once.
    record.AddSrcReference("f.src", 2);
    // If the entry went away above, adding the reference has just created it anew, so this starts
    // from the same state in each case.
    EXPECT_EQ(record.DropAllReferences(), 1);
    EXPECT_EQ(files.Find("f.src") != nullptr, c.entryStays) << c.other;
    EXPECT_EQ(record.GetSrcLineList()->GetCount(), 0);
  }
}

TEST(PrjStatResInfo, RemovingWithTheTextOfTheLineItselfIsSafe) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfo record("r", &files);
  record.AddSrcReference("f.src", 1);
  record.AddSrcReference("g.src", 2);
  // A host walking the record's lines passes their own texts back.
  I_SrcFileLine* line = record.GetSrcLineList()->GetAt(0);
  // The file name passed in belongs to the line being removed. It is still needed to find the
  // entry in the index, so the removal must not read it after the line is gone.
  EXPECT_EQ(record.RemoveSrcReference(line->GetFileName(), line->GetLineNo()), 1);
  EXPECT_EQ(files.Find("f.src"), nullptr);
  EXPECT_EQ(ResCount(files.Find("g.src")), 1);
}

TEST(PrjStatResInfo, ARecordTiedToNoIndexReportsItsRemovals) {
  C_PrjStatResInfo record("r", nullptr);
  record.AddSrcReference("a.src", 1);
  record.AddSrcReference("a.src", 2);
  // A null file name adds no line.
  record.AddSrcReference(nullptr, 3);
  EXPECT_EQ(Lines(record.GetSrcLineList()), "a.src:1 a.src:2");
  // Without an index there are no project files to count, although the record has two lines.
  EXPECT_EQ(record.GetSrcFileCount(), 0);
  EXPECT_EQ(record.RemoveSrcReference("a.src", 1), 1);
  // The last line of the file went too: that is a removal as well.
  EXPECT_EQ(record.RemoveSrcReference("a.src", 2), 1);
  EXPECT_EQ(record.GetSrcLineList()->GetCount(), 0);
  EXPECT_EQ(record.RemoveSrcReference("a.src", 2), 0);
  // Succeeds even with no lines left, unlike removing a single line that is not there.
  EXPECT_EQ(record.DropAllReferences(), 1);
}

TEST(PrjStatLabelCallInfo, KindGivesCallCodeAndFlag) {
  struct Case {
    int kind;
    int code;
    int flag;
  };
  // Kinds 1 to 4 give the codes 1, 2, 1, 3; anything else gives 0. Only kind 0 sets the flag,
  // which tells it apart from other values with code 0, such as 7 or -1.
  const Case cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 2, 0}, {3, 1, 0}, {4, 3, 0}, {7, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    C_PrjStatLabelCallInfo label("Play", c.kind, nullptr);
    EXPECT_EQ(label.GetCallCode(), c.code) << c.kind;
    EXPECT_EQ(label.GetKindFlag(), c.flag) << c.kind;
    EXPECT_STREQ(label.GetTableIndexName(), "_$$_Play_TableIndex_$$_");
  }
  C_PrjStatLabelCallInfo plain("x", nullptr);
  EXPECT_EQ(plain.GetCallCode(), 1);
  EXPECT_EQ(plain.GetKindFlag(), 0);
  C_PrjStatLabelCallInfo label("x", 2, nullptr);
  label.SetKind(3);
  EXPECT_EQ(label.GetCallCode(), 1);
  // On an existing record kind 0 only sets the flag. The code stays 1, whereas a record
  // constructed with kind 0 has code 0.
  label.SetKind(0);
  EXPECT_EQ(label.GetCallCode(), 1);
  EXPECT_EQ(label.GetKindFlag(), 1);
  C_PrjStatLabelCallInfo copy(label);
  // Code 1 together with a set flag is a pair that none of the kinds above gives at construction,
  // so the copy has to take over both values.
  EXPECT_EQ(copy.GetCallCode(), 1);
  EXPECT_EQ(copy.GetKindFlag(), 1);
  EXPECT_STREQ(copy.GetTableIndexName(), "_$$_x_TableIndex_$$_");
}

TEST(PrjStatRamAllocateInfo, SizeIsOneUnlessGiven) {
  C_PrjStatRamAllocateInfo plain("m", nullptr);
  C_PrjStatRamAllocateInfo sized("m", 6, nullptr);
  EXPECT_EQ(plain.GetSize(), 1);
  EXPECT_EQ(sized.GetSize(), 6);
  // Size 6 from address 3 ends at 8, as the last address is inclusive: 3 + 6 - 1.
  sized.SetAddress(3, 8);
  C_PrjStatRamAllocateInfo copy(sized);
  int first = -1;
  int last = -1;
  copy.GetAddress(&first, &last);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 8);
  EXPECT_EQ(copy.GetSize(), 6);
}

TEST(PrjStatAudioEquInfo, CopyKeepsNameTextAndString) {
  C_PrjStatAudioEquInfo equ("E", nullptr);
  equ.SetText("t");
  equ.SetString("k");
  equ.SetUIDText("u");
  C_PrjStatAudioEquInfo copy(equ);
  EXPECT_STREQ(copy.GetName(), "E");
  // Unlike a resource record, an equation keeps its text when copied; the UID text is dropped by
  // both.
  EXPECT_STREQ(copy.GetText(), "t");
  EXPECT_STREQ(copy.GetString(), "k");
  EXPECT_STREQ(copy.GetUIDText(), "");
  equ.SetName("F");
  // The key name follows the rename, so there is no separate key to update.
  EXPECT_STREQ(equ.GetKeyName(), "F");
  equ.ResetText();
  EXPECT_STREQ(equ.GetText(), "");
}
