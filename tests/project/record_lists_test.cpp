/*
 * Drives the record lists of a project through find-or-add, lookup, removal, sorted insertion and
 * cloning, and checks order, identifiers and file index afterwards. A list built on a
 * C_PrjStatSrcFileInfoList enters its records there as source positions arrive, so several tests
 * look at both sides: the list, and the entry that the index finds for a file name. The index is
 * declared before the list that points to it and so outlives it. Small helpers turn a whole list
 * into one line of text, which lets a single comparison cover content and order together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/cu_string_list.h"
#include "project/prj_stat_audio_equ_info_list.h"
#include "project/prj_stat_label_call_info_list.h"
#include "project/prj_stat_ram_allocate_info_list.h"
#include "project/prj_stat_res_info_list.h"
#include "project/prj_stat_section_info_list.h"
#include "project/prj_stat_src_file_info_list.h"

namespace {

// Joins the key names with single blanks, in list order; an empty list gives the empty text. Works
// for any list class with GetCount and ItemAt whose records have GetKeyName.
template <class L>
std::string Order(L& list) {
  std::string out;
  for (int i = 0; i < list.GetCount(); ++i) {
    if (!out.empty()) out += ' ';
    out += list.ItemAt(i)->GetKeyName();
  }
  return out;
}

// Relies on ItemAt returning null past the end to stop. Both ends of a range are inclusive, so a
// record X of size 4 at the start reads "X:0-3".
std::string Layout(C_PrjStatRamAllocateInfoList& list) {
  std::string out;
  for (int i = 0; C_PrjStatRamAllocateInfo* r = list.ItemAt(i); ++i) {
    int first = 0;
    int last = 0;
    r->GetAddress(&first, &last);
    if (!out.empty()) out += ' ';
    out += std::string(r->GetName()) + ":" + std::to_string(first) + "-" + std::to_string(last);
  }
  return out;
}

// Writes each record as name:code in list order, so the grouping by call code and the name order
// inside a group can be checked at once.
std::string Codes(C_PrjStatLabelCallInfoList& list) {
  std::string out;
  for (int i = 0; C_PrjStatLabelCallInfo* r = list.ItemAt(i); ++i) {
    if (!out.empty()) out += ' ';
    out += std::string(r->GetName()) + ":" + std::to_string(r->GetCallCode());
  }
  return out;
}

}  // namespace

TEST(PrjStatResInfoList, FindOrAddKeepsNameOrderAndFindsIgnoringCase) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfoList list(&files, "Resource Info");
  // Identifiers follow the order of creation, not the place in the list: b, A and c get 1, 2 and 3
  // although A ends up in front.
  C_PrjStatResInfo* b = list.FindOrAdd("b", nullptr, 0);
  C_PrjStatResInfo* A = list.FindOrAdd("A", nullptr, 0);
  C_PrjStatResInfo* c = list.FindOrAdd("c", nullptr, 0);
  EXPECT_EQ(list.FindOrAdd("a", nullptr, 0), A);
  EXPECT_EQ(Order(list), "A b c");
  EXPECT_EQ(b->GetID(), 1);
  EXPECT_EQ(A->GetID(), 2);
  EXPECT_EQ(c->GetID(), 3);
  // A null name is refused before the file is touched: the index still has no entry for "f" two
  // lines further down.
  EXPECT_EQ(list.FindOrAdd(nullptr, "f", 1), nullptr);
  EXPECT_EQ(A->GetSrcLineList()->GetCount(), 0);
  EXPECT_EQ(files.GetCount(), 0);
  // An existing record gets the position and joins the file's entry.
  EXPECT_EQ(list.FindOrAdd("B", "f", 3), b);
  ASSERT_EQ(b->GetSrcLineList()->GetCount(), 1);
  ASSERT_NE(files.Find("f"), nullptr);
  EXPECT_EQ(files.Find("f")->GetResInfoList()->GetCount(), 1);
  // The walking slots hand out the record interface.
  EXPECT_EQ(list.GetAt(1), static_cast<I_PrjStatResInfo*>(b));
  // Identifier 2 belongs to A, which stands at position 0, so the search goes by the stored
  // identifier and not by position.
  EXPECT_EQ(list.FindByID(2), static_cast<I_PrjStatResInfo*>(A));
  EXPECT_EQ(list.FindByID(9), nullptr);
  EXPECT_STREQ(list.GetListName(), "Resource Info");
}

// Eleven names arrive unsorted and in mixed case. Case is ignored when placing them, so C lands
// between b and D, where a plain byte comparison would put all capitals first.
TEST(PrjStatResInfoList, OrderHoldsForManyNames) {
  C_PrjStatResInfoList list(nullptr, "Resource Info");
  for (const char* name : {"m", "D", "x", "a", "Q", "b", "z", "k", "C", "y", "e"}) list.FindOrAdd(name, nullptr, 0);
  EXPECT_EQ(Order(list), "a b C D e k m Q x y z");
}

TEST(PrjStatResInfoList, InsertionBeforeTheCursorKeepsAWalkOnItsRecord) {
  C_PrjStatResInfoList list(nullptr, "Resource Info");
  list.FindOrAdd("b", nullptr, 0);
  list.FindOrAdd("d", nullptr, 0);
  list.Reset();
  ASSERT_STREQ(list.GetNext()->GetName(), "b");
  // Goes in at position 0, ahead of the record just visited, so the cursor has to move along by
  // one. Without that the next GetNext would return b a second time.
  list.FindOrAdd("a", nullptr, 0);
  // Lands exactly where the walk continues (a b | c d), so the new record is still visited, before
  // d.
  list.FindOrAdd("c", nullptr, 0);
  EXPECT_STREQ(list.GetNext()->GetName(), "c");
  EXPECT_STREQ(list.GetNext()->GetName(), "d");
}

TEST(PrjStatResInfoList, RemoveReferenceDeletesTheRecordWithItsLastLine) {
  struct Case {
    const char* name;
    const char* file;
    int line;
    int result;
    bool recordStays;
  };
  const Case cases[] = {
      {"r", "f", 1, 1, true},     // one of two lines
      {"R", "F", 2, 1, false},    // the only line left
      {"r", nullptr, 1, 0, true},  // null file
      {"r", "f", 9, 0, true},     // a line the record does not hold
      {"q", "f", 1, 0, true},     // no such record
      {nullptr, "f", 1, 0, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    C_PrjStatSrcFileInfoList files;
    C_PrjStatResInfoList list(&files, "Resource Info");
    list.FindOrAdd("r", "f", 1);
    list.FindOrAdd("r", "f", 2);
    if (i == 1) list.RemoveReference("r", "f", 1);
    const Case& c = cases[i];
    EXPECT_EQ(list.RemoveReference(c.name, c.file, c.line), c.result) << i;
    EXPECT_EQ(list.FindByName("r") != nullptr, c.recordStays) << i;
    // The record was the only one the entry for f listed, so the entry disappears together with
    // it.
    if (!c.recordStays) {
      EXPECT_EQ(files.Find("f"), nullptr);
    }
  }
  C_PrjStatResInfoList empty(nullptr, "Resource Info");
  EXPECT_EQ(empty.RemoveReference("r", "f", 1), 0);
}

TEST(PrjStatResInfoList, RemoveUnregistersAndFreesTheIdentifier) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfoList list(&files, "Resource Info");
  list.FindOrAdd("a", "f", 1);
  list.FindOrAdd("b", "f", 2);
  list.FindOrAdd("b", "g", 2);
  EXPECT_EQ(list.Remove(nullptr), 0);
  EXPECT_EQ(list.Remove("zz"), 0);
  // The host may name the record by its own text.
  EXPECT_EQ(list.Remove(list.FindByName("B")->GetKeyName()), 1);
  EXPECT_EQ(Order(list), "a");
  // Only b referred to g, so that entry goes with b. The entry for f stays because a is still
  // listed there.
  EXPECT_EQ(files.Find("g"), nullptr);
  ASSERT_NE(files.Find("f"), nullptr);
  EXPECT_EQ(files.Find("f")->GetResInfoList()->GetCount(), 1);
  // a still holds 1, and the 2 released by b is handed out again instead of continuing with 3.
  EXPECT_EQ(list.FindOrAdd("c", nullptr, 0)->GetID(), 2);
  // Removing by the text of the record's own line deletes the record safely.
  C_PrjStatResInfo* a = list.FindByName("a");
  I_SrcFileLine* line = a->GetSrcLineList()->GetAt(0);
  // The name and file name passed here belong to the record and line that this very call deletes,
  // so the call must not depend on them after the deletion.
  EXPECT_EQ(list.RemoveReference(a->GetName(), line->GetFileName(), line->GetLineNo()), 1);
  EXPECT_EQ(Order(list), "c");
  EXPECT_EQ(files.GetCount(), 0);
}

TEST(PrjStatResInfoList, RemoveAtAppendAndInsertSorted) {
  C_PrjStatResInfoList list(nullptr, "Resource Info");
  auto* first = new C_PrjStatResInfo("m", nullptr);
  EXPECT_EQ(list.InsertSorted(first, 0, 0), 1);  // empty list: appended
  list.FindOrAdd("a", nullptr, 0);
  list.FindOrAdd("z", nullptr, 0);
  auto* stray = new C_PrjStatResInfo("q", nullptr);
  // The two numbers are positions and both are inclusive: with a, m and z in the list the highest
  // valid one is 2. A refusal leaves the record with the caller, which is why the same pointer can
  // be offered again below.
  EXPECT_EQ(list.InsertSorted(stray, 0, 3), 0);  // bounds beyond the list
  EXPECT_EQ(list.InsertSorted(stray, -1, 2), 0);
  EXPECT_EQ(list.InsertSorted(stray, 0, 2), 1);
  EXPECT_EQ(Order(list), "a m q z");
  EXPECT_EQ(list.RemoveAt(4), nullptr);
  // Hands the record back without deleting it. The caller owns it until Append gives it to the
  // list again.
  C_PrjStatResInfo* taken = list.RemoveAt(1);
  ASSERT_EQ(taken, first);
  EXPECT_EQ(Order(list), "a q z");
  // Append does not sort: m goes behind z, unlike with InsertSorted.
  EXPECT_EQ(list.Append(taken), 1);
  EXPECT_EQ(taken->GetID(), 1);  // its own identifier, released and handed out again
  EXPECT_EQ(Order(list), "a q z m");
}

TEST(PrjStatResInfoList, LookupsByTitleTextAndCollectingNames) {
  C_PrjStatResInfoList list(nullptr, "Resource Info");
  list.FindOrAdd("/work/voice/Hello.APM", nullptr, 0)->SetText("greeting");
  list.FindOrAdd("c:\\sounds\\bye.apm", nullptr, 0);
  // The title is the name without its directory and its extension, compared ignoring case. Both
  // slash styles end a directory, as the second record shows.
  EXPECT_STREQ(list.FindByTitle("hello")->GetName(), "/work/voice/Hello.APM");
  EXPECT_STREQ(list.FindByTitle("BYE")->GetName(), "c:\\sounds\\bye.apm");
  // The extension is not part of the title, so a text that includes it matches nothing.
  EXPECT_EQ(list.FindByTitle("Hello.APM"), nullptr);
  EXPECT_EQ(list.FindByTitle(nullptr), nullptr);
  EXPECT_STREQ(list.FindByText("GREETING")->GetName(), "/work/voice/Hello.APM");
  EXPECT_EQ(list.FindByText(nullptr), nullptr);
  C_CUStringList names;
  names.Add("kept");
  // Adds to what the target already holds, hence three names from two records. The result is 1 for
  // success, not the number of names.
  EXPECT_EQ(list.CollectNames(&names), 1);
  ASSERT_EQ(names.GetCount(), 3);
  EXPECT_STREQ(names.GetAt(0), "kept");
  EXPECT_STREQ(names.GetAt(1), "/work/voice/Hello.APM");
  EXPECT_EQ(list.CollectNames(nullptr), 0);
}

TEST(PrjStatInfoLists, CloneGivesDetachedCopiesNumberedFromOne) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfoList list(&files, "Ext Storage Resource Info");
  // The identifiers become c 1, x 2, a 3, b 4. Removing x then leaves a gap, so the clone's 1, 2,
  // 3 in name order can only come from numbering its records anew.
  for (const char* name : {"c", "x", "a", "b"}) list.FindOrAdd(name, "f", 1)->SetText("t");
  list.Remove("x");
  list.FindByName("b")->AddID(7);
  I_PrjStatResInfoList* clone = list.Clone();
  ASSERT_NE(clone, nullptr);
  auto* copy = static_cast<C_PrjStatResInfoList*>(clone);
  EXPECT_STREQ(copy->GetListName(), "Ext Storage Resource Info");
  EXPECT_EQ(Order(*copy), "a b c");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy->ItemAt(i)->GetID(), i + 1);
    EXPECT_STREQ(copy->ItemAt(i)->GetText(), "");
    EXPECT_EQ(copy->ItemAt(i)->GetSrcLineList()->GetCount(), 1);
  }
  EXPECT_EQ(copy->ItemAt(1)->GetIDList()->GetCount(), 1);
  // Three, not six: the clone's records carry copied lines but are not listed in the index.
  EXPECT_EQ(files.Find("f")->GetResInfoList()->GetCount(), 3);
  // A clone's records are a snapshot: new references stay out of the
  // project's index, and releasing the clone leaves no pointer behind in it.
  copy->ItemAt(0)->AddSrcReference("g", 2);
  copy->FindOrAdd("new", "g", 1);
  EXPECT_EQ(files.Find("g"), nullptr);
  // The copy holds lines of f and g, yet counts no files, because it is tied to no index.
  EXPECT_EQ(copy->ItemAt(0)->GetSrcFileCount(), 0);
  EXPECT_EQ(clone->Release(), 0);
  // Runs after the clone is gone. Had the index kept a pointer to one of its records, this removal
  // would reach freed memory. The originals survive but lose their lines of f.
  EXPECT_EQ(files.RemoveFile("f"), 1);
  EXPECT_EQ(list.FindByName("a")->GetSrcLineList()->GetCount(), 0);

  C_PrjStatSectionInfoList sections(&files);
  sections.FindOrAdd("s", nullptr, 0);
  I_PrjStatSectionInfoList* sectionClone = sections.Clone();
  EXPECT_EQ(sectionClone->GetCount(), 1);
  EXPECT_STREQ(static_cast<C_PrjStatSectionInfoList*>(sectionClone)->GetListName(), "Section Info");
  sectionClone->Release();
}

TEST(PrjStatRamAllocateInfoList, LaysAllocationsOutInNameOrder) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatRamAllocateInfoList list(&files);
  EXPECT_STREQ(list.GetListName(), "RAM Allocate Info");
  EXPECT_EQ(list.GetTotalSize(), 0);
  struct Step {
    const char* op;  // "sized", "add", "remove", "unref"
    const char* name;
    int size;
    const char* layout;
    int total;
  };
  // Each row starts from the layout the previous row left. Addresses are reassigned from 0 in name
  // order after every change: X of size 4 is at 0-3, and adding A of size 2 in front moves it to
  // 2-5.
  const Step steps[] = {
      {"sized", "X", 4, "X:0-3", 4},
      {"sized", "A", 2, "A:0-1 X:2-5", 6},
      {"sized", "M", 1, "A:0-1 M:2-2 X:3-6", 7},
      {"sized", "x", 9, "A:0-1 M:2-2 X:3-6", 7},  // an existing name keeps its size
      {"remove", "M", 0, "A:0-1 X:2-5", 6},
      {"add", "B", 0, "A:0-1 B:2-2 X:3-6", 7},       // plain find-or-add: size 1
      {"unref", "B", 0, "A:0-1 X:2-5", 6},           // its only line: the record goes
      {"remove", "nothing", 0, "A:0-1 X:2-5", 6},
  };
  for (const Step& s : steps) {
    const std::string op = s.op;
    if (op == "sized") {
      ASSERT_NE(list.FindOrAddSized(s.name, s.size, "ram.src", 1), nullptr);
    }
    if (op == "add") {
      ASSERT_NE(list.FindOrAdd(s.name, "ram.src", 2), nullptr);
    }
    if (op == "remove") list.Remove(s.name);
    if (op == "unref") {
      EXPECT_EQ(list.RemoveReference(s.name, "ram.src", 2), 1);
    }
    EXPECT_EQ(Layout(list), s.layout) << s.op << " " << s.name;
    EXPECT_EQ(list.GetTotalSize(), s.total) << s.op << " " << s.name;
  }
  EXPECT_EQ(list.FindOrAddSized(nullptr, 3, nullptr, 0), nullptr);
  I_PrjStatRamAllocateInfoList* clone = list.Clone();
  EXPECT_EQ(Layout(*static_cast<C_PrjStatRamAllocateInfoList*>(clone)), "A:0-1 X:2-5");
  EXPECT_EQ(clone->GetTotalSize(), 6);
  clone->Release();
}

TEST(PrjStatAudioEquInfoList, TwoKeysLetRecordsShareAName) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatAudioEquInfoList list(&files, "Audio Equation Info");
  C_PrjStatAudioEquInfo* first = list.FindOrAddByKeys("E", "k1", "f", 1);
  C_PrjStatAudioEquInfo* second = list.FindOrAddByKeys("E", "k2", nullptr, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(list.FindOrAddByKeys("e", "K1", "f", 2), first);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(first->GetSrcLineList()->GetCount(), 2);
  // Records of one name keep the newest first.
  EXPECT_EQ(list.ItemAt(0), second);
  list.FindOrAdd("A", nullptr, 0);
  list.FindOrAdd("Z", nullptr, 0);
  // The list is A, k2, k1, Z at this point. The new record goes in front of its equals, to
  // position 1.
  C_PrjStatAudioEquInfo* third = list.FindOrAddByKeys("E", "k3", nullptr, 0);
  EXPECT_EQ(third, list.ItemAt(1));
  EXPECT_EQ(Order(list), "A E E E Z");
  EXPECT_EQ(list.FindOrAddByKeys(nullptr, "k", nullptr, 0), nullptr);
  EXPECT_EQ(list.FindOrAddByKeys("E", nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(list.FindByKeys("E", "k2"), second);
  EXPECT_EQ(list.FindByKeys("E", "none"), nullptr);
  // Searches by the second key alone, whatever the record's name.
  EXPECT_EQ(list.FindByString("K2"), second);
  EXPECT_EQ(list.FindByString(nullptr), nullptr);
  first->SetText("text");
  EXPECT_EQ(list.FindByText("TEXT"), first);
  EXPECT_EQ(list.RemoveByKeys("E", "none"), 0);
  EXPECT_EQ(list.RemoveByKeys("E", "k1"), 1);
  EXPECT_EQ(list.FindByKeys("E", "k1"), nullptr);
  EXPECT_EQ(files.Find("f"), nullptr);
  // A rename keeps the place; lookups find the record under its new name.
  second->SetName("B");
  EXPECT_EQ(Order(list), "A E B Z");
  // B now stands behind E, out of name order, so a search relying on sorted names could miss it
  // and add a duplicate.
  EXPECT_EQ(list.FindOrAdd("b", nullptr, 0), second);
}

TEST(PrjStatLabelCallInfoList, FindOrAddWithKindGroupsByCallCode) {
  C_PrjStatSrcFileInfoList files;
  C_PrjStatLabelCallInfoList list(&files);
  EXPECT_STREQ(list.GetListName(), "Label Call Info");
  struct Step {
    const char* name;
    int kind;
    const char* order;
  };
  // Rows build on each other. Records are grouped by ascending call code and sorted by name inside
  // a group. Kinds 1, 2 and 4 give a new record the codes 1, 2 and 3. Codes 0 and 3 can still
  // change, and the record then moves: f goes from the end of the list into group 1.
  const Step steps[] = {
      {"f", 4, "f:3"},
      {"b", 1, "b:1 f:3"},
      {"a", 2, "b:1 a:2 f:3"},
      {"c", 1, "b:1 c:1 a:2 f:3"},
      {"f", 1, "b:1 c:1 f:1 a:2"},        // code 3 re-coded to 1
      {"b", 2, "b:1 c:1 f:1 a:2"},        // code 1 never changes
      {"a", 3, "b:1 c:1 f:1 a:2"},        // nor code 2
      {"z", 0, "z:0 b:1 c:1 f:1 a:2"},    // kind 0: code 0, first group
      {"y", 7, "y:0 z:0 b:1 c:1 f:1 a:2"},
      {"z", 0, "y:0 z:0 b:1 c:1 f:1 a:2"},  // found with kind 0: flag only
      {"Z", 2, "y:0 b:1 c:1 f:1 a:2 z:2"},  // code 0 re-coded, moved to its group
      {"q", 4, "y:0 b:1 c:1 f:1 a:2 z:2 q:3"},
      {"q", 4, "y:0 b:1 c:1 f:1 a:2 z:2 q:3"},  // code 3 with kind 4 stays
      {"q", 2, "y:0 b:1 c:1 f:1 a:2 q:2 z:2"},
  };
  for (const Step& s : steps) {
    ASSERT_NE(list.FindOrAddWithKind(s.name, s.kind, "calls.src", 1), nullptr);
    EXPECT_EQ(Codes(list), s.order) << s.name << " " << s.kind;
  }
  EXPECT_EQ(list.FindByName("y")->GetKindFlag(), 0);
  // Created with kind 0, which sets the flag. The later change to kind 2 altered the code but left
  // the flag set.
  EXPECT_EQ(list.FindByName("Z")->GetKindFlag(), 1);
  EXPECT_EQ(list.FindOrAddWithKind(nullptr, 1, nullptr, 0), nullptr);
  // The re-coded record keeps its registration and lines.
  EXPECT_EQ(list.FindByName("q")->GetSrcLineList()->GetCount(), 1);
  // Repeated calls for the same name register the record once, so the entry lists as many label
  // calls as the list has records.
  EXPECT_EQ(files.Find("calls.src")->LabelCallList().GetCount(), list.GetCount());
  // Plain find-or-add: kind 1, plain name order.
  C_PrjStatLabelCallInfoList plain(nullptr);
  plain.FindOrAdd("b", nullptr, 0);
  plain.FindOrAdd("a", nullptr, 0);
  EXPECT_EQ(Codes(plain), "a:1 b:1");
}
