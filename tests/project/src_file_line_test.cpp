#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/src_file_line_list.h"

namespace {

struct Pair {
  const char* file;
  int line;
};

std::string Dump(C_SrcFileLineList& list) {
  std::string out;
  for (int i = 0; I_SrcFileLine* pair = list.GetAt(i); ++i) {
    if (!out.empty()) out += ' ';
    out += std::string(pair->GetFileName()) + ":" + std::to_string(pair->GetLineNo());
  }
  return out;
}

}  // namespace

TEST(SrcFileLineList, SortedAddOrdersByFileIgnoringCaseThenUnsignedLine) {
  struct Case {
    std::vector<Pair> adds;
    const char* expected;
  };
  const Case cases[] = {
      {{{"b.asm", 10}, {"A.ASM", 20}, {"a.asm", 5}}, "a.asm:5 A.ASM:20 b.asm:10"},
      // Lines compare unsigned: a negative line sorts after every positive one.
      {{{"f", -1}, {"f", 2}, {"f", 0}}, "f:0 f:2 f:-1"},
      // Inner insertions through the bisection.
      {{{"f", 5}, {"f", 1}, {"f", 9}, {"f", 3}, {"f", 7}, {"f", 4}, {"f", 8}, {"f", 2}},
       "f:1 f:2 f:3 f:4 f:5 f:7 f:8 f:9"},
      // Only ASCII letters fold; other bytes order as unsigned bytes.
      {{{"\xC4.asm", 1}, {"z.asm", 1}, {"_.asm", 1}, {"Z.asm", 2}}, "_.asm:1 z.asm:1 Z.asm:2 \xC4.asm:1"},
  };
  for (const Case& c : cases) {
    C_SrcFileLineList list;
    for (const Pair& p : c.adds) EXPECT_EQ(list.Add(p.file, p.line, 1), 1);
    EXPECT_EQ(Dump(list), c.expected);
  }
}

TEST(SrcFileLineList, UnsortedAddAppends) {
  C_SrcFileLineList list;
  list.Add("b", 1, 0);
  list.Add("a", 1, 0);
  EXPECT_EQ(Dump(list), "b:1 a:1");
}

TEST(SrcFileLineList, RefusesPairsItHoldsAndNullNames) {
  C_SrcFileLineList list;
  EXPECT_EQ(list.Add("x.asm", 7, 1), 1);
  EXPECT_EQ(list.Add("x.asm", 7, 1), 1);
  EXPECT_EQ(list.Add("X.ASM", 7, 1), 1);
  EXPECT_EQ(list.Add(nullptr, 7, 1), 0);
  EXPECT_EQ(Dump(list), "x.asm:7");
}

TEST(SrcFileLineList, RemoveTakesOnlyTheExactPairAndFreesItsIdentifier) {
  C_SrcFileLineList list;
  list.Add("x.asm", 7, 1);
  list.Add("y.asm", 1, 1);
  EXPECT_EQ(list.Remove("x.asm", 8), 0);
  EXPECT_EQ(list.Remove(nullptr, 7), 0);
  EXPECT_EQ(Dump(list), "x.asm:7 y.asm:1");
  EXPECT_EQ(list.Remove("X.ASM", 7), 1);
  EXPECT_EQ(Dump(list), "y.asm:1");
  list.Add("z.asm", 1, 1);
  EXPECT_EQ(list.FindByID(1)->GetFileName(), std::string("z.asm"));
  // After a walk ran off the end, a removal leaves the cursor at the end.
  list.ResetToEnd();
  list.Remove("z.asm", 1);
  EXPECT_EQ(list.CursorIndex(), list.GetCount());
}

TEST(SrcFileLineList, InsertionBeforeTheCursorKeepsAWalkOnItsPair) {
  C_SrcFileLineList list;
  list.Add("b", 1, 1);
  list.Add("d", 1, 1);
  list.Reset();
  ASSERT_EQ(list.GetNext()->GetFileName(), std::string("b"));
  list.Add("a", 1, 1);  // before the cursor
  list.Add("c", 1, 1);  // after it
  EXPECT_EQ(list.GetNext()->GetFileName(), std::string("c"));
  EXPECT_EQ(list.GetNext()->GetFileName(), std::string("d"));
  EXPECT_EQ(list.GetNext(), nullptr);
}

TEST(SrcFileLineList, CopyKeepsOrderWithFreshIdentifiers) {
  C_SrcFileLineList list;
  for (int line : {3, 1, 2}) list.Add("f", line, 1);
  list.Remove("f", 3);  // identifier 1 is free, the others are 2 and 3
  list.Add("f", 9, 1);  // takes identifier 1 again, at the end
  C_SrcFileLineList copy(list);
  EXPECT_EQ(Dump(copy), "f:1 f:2 f:9");
  for (int i = 0; i < copy.GetCount(); ++i) EXPECT_EQ(copy.ItemAt(i)->GetItemID(), i + 1);
}

TEST(SrcFileLineList, RemoveFileTakesEveryPairOfTheFile) {
  C_SrcFileLineList list;
  for (const Pair& p : std::vector<Pair>{{"a", 1}, {"B", 2}, {"b", 3}, {"c", 4}}) list.Add(p.file, p.line, 1);
  // The name may be one of the pairs' own texts.
  EXPECT_EQ(list.RemoveFile(list.GetAt(1)->GetFileName()), 2);
  EXPECT_EQ(Dump(list), "a:1 c:4");
}
