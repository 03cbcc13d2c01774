/*
 * Checks the index that records fill as a side effect of AddSrcReference: a record is given the
 * index at construction, and its first reference to a file enters it in that file's entry. The
 * tests add references through the records, then read back through Find, the entry's lists and the
 * index's walk cursor. RemoveFile works the other way, from the index into the records' own line
 * lists. The index is declared ahead of the records in each test, so it outlives them.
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

// Walks by position until GetAt returns false, so the text shows the list's own order and a record
// listed twice would appear twice.
template <class R>
std::string Names(I_CUElementList<R*>* list) {
  std::string out;
  R* record = nullptr;
  for (int i = 0; list->GetAt(i, &record, nullptr); ++i) {
    if (!out.empty()) out += ' ';
    out += record->GetKeyName();
  }
  return out;
}

}  // namespace

TEST(PrjStatSrcFileInfo, ListsRecordsOnceInKeyNameOrder) {
  C_PrjStatSrcFileInfoList files;
  std::vector<C_PrjStatResInfo*> records;
  // Names out of order and in mixed case: plain byte order would put C and M ahead of a, so the
  // expected text below holds only if the order ignores case.
  for (const char* name : {"z", "a", "M", "b", "y", "C"}) records.push_back(new C_PrjStatResInfo(name, &files));
  int line = 1;
  for (C_PrjStatResInfo* r : records) r->AddSrcReference("one.src", line++);
  records[0]->AddSrcReference("one.src", 50);  // z again: nothing new in the entry
  C_PrjStatSrcFileInfo* entry = files.Find("one.src");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Names(entry->GetResInfoList()), "a b C M y z");
  EXPECT_EQ(files.GetCount(), 1);
  EXPECT_STREQ(entry->GetName(), "one.src");
  for (C_PrjStatResInfo* r : records) delete r;
}

TEST(PrjStatSrcFileInfo, EachKindJoinsItsOwnList) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfo res("r", &files);
  C_PrjStatAudioEquInfo equ("e", &files);
  C_PrjStatLabelCallInfo label("l", &files);
  C_PrjStatSectionInfo section("s", &files);
  C_PrjStatRamAllocateInfo ram("m", &files);
  res.AddSrcReference("f", 1);
  equ.AddSrcReference("f", 1);
  label.AddSrcReference("f", 1);
  section.AddSrcReference("f", 1);
  ram.AddSrcReference("f", 1);
  // Looked up in the other case of the name that the references used; the five kinds share this
  // one entry.
  C_PrjStatSrcFileInfo* entry = files.Find("F");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Names(entry->GetResInfoList()), "r");
  EXPECT_EQ(Names(entry->GetAudioEquInfoList()), "e");
  EXPECT_EQ(Names<I_PrjStatLabelCallInfo>(&entry->LabelCallList()), "l");
  EXPECT_EQ(Names<I_PrjStatSectionInfo>(&entry->SectionList()), "s");
  EXPECT_EQ(Names<I_PrjStatRamAllocateInfo>(&entry->RamAllocateList()), "m");
  // Removing a record that is not listed changes nothing.
  C_PrjStatResInfo stranger("x", &files);
  // The result is 1 here too, so it does not tell whether anything was removed.
  EXPECT_EQ(entry->RemoveRecord(static_cast<I_PrjStatResInfo*>(&stranger)), 1);
  EXPECT_EQ(Names(entry->GetResInfoList()), "r");
}

TEST(PrjStatSrcFileInfoList, FindIgnoresCaseAndLeavesAWalkAlone) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfo record("r", &files);
  record.AddSrcReference("file.src", 1);
  record.AddSrcReference("second.src", 1);
  EXPECT_NE(files.Find("FILE.SRC"), nullptr);
  // A prefix of file.src is no match: the whole name has to agree.
  EXPECT_EQ(files.Find("file"), nullptr);
  EXPECT_EQ(files.Find(nullptr), nullptr);
  EXPECT_EQ(files.Register(nullptr, static_cast<I_PrjStatResInfo*>(&record)), 0);
  files.Reset();
  ASSERT_STREQ(files.GetNext()->GetName(), "file.src");
  // Adding a reference looks the file up: the walk goes on where it was.
  record.AddSrcReference("second.src", 2);
  record.AddSrcReference("third.src", 1);
  EXPECT_STREQ(files.GetNext()->GetName(), "second.src");
  EXPECT_STREQ(files.GetNext()->GetName(), "third.src");
  EXPECT_EQ(files.GetNext(), nullptr);
}

TEST(PrjStatSrcFileInfoList, RemoveFileDetachesTheFilesLinesFromItsRecords) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfo res("r", &files);
  C_PrjStatAudioEquInfo equ("e", &files);
  C_PrjStatLabelCallInfo label("l", &files);
  C_PrjStatSectionInfo section("s", &files);
  C_PrjStatRamAllocateInfo ram("m", &files);
  res.AddSrcReference("f", 3);
  // F and f are one file, so RemoveFile("f") has to take both lines, 3 and 7, and leave only g:1.
  res.AddSrcReference("F", 7);
  res.AddSrcReference("g", 1);
  equ.AddSrcReference("f", 2);
  label.AddSrcReference("f", 2);
  section.AddSrcReference("f", 2);
  ram.AddSrcReference("f", 2);
  ram.AddSrcReference("g", 5);
  // Kept from before the removal, to show that g's entry holds its identifier while f's entry
  // goes.
  const int gID = files.Find("g")->GetItemID();

  EXPECT_EQ(files.RemoveFile("f"), 1);
  EXPECT_EQ(files.Find("f"), nullptr);
  EXPECT_EQ(Lines(res.GetSrcLineList()), "g:1");
  EXPECT_EQ(Names(files.Find("g")->GetResInfoList()), "r");
  EXPECT_EQ(equ.GetSrcLineList()->GetCount(), 0);
  EXPECT_EQ(label.GetSrcLineList()->GetCount(), 0);
  EXPECT_EQ(section.GetSrcLineList()->GetCount(), 0);
  // RAM allocations keep their lines of the file.
  EXPECT_EQ(Lines(ram.GetSrcLineList()), "f:2 g:5");
  // A file that is not indexed: nothing to do.
  EXPECT_EQ(files.RemoveFile("nowhere"), 1);
  EXPECT_EQ(files.RemoveFile(nullptr), 1);
  EXPECT_EQ(files.GetCount(), 1);
  // The entry's identifier is free again.
  res.AddSrcReference("h", 1);
  EXPECT_EQ(files.Find("g")->GetItemID(), gID);
  EXPECT_NE(files.Find("h")->GetItemID(), gID);
  EXPECT_EQ(files.FindByID(files.Find("h")->GetItemID()), files.Find("h"));
}
