/*
 * Checks the identifier generator and the three list kinds: lists of objects, of plain values and
 * of strings. The object and value lists number their elements from 1 through identifiers, while
 * positions count from 0. Walking uses a cursor stored in the list, so Reset or ResetToEnd must
 * come before a new walk, and a null or 0 result ends it. Object lists may own their elements,
 * which the tests follow through a shared count of destructor calls.
 */
#include <gtest/gtest.h>

#include "foundation/cu_list.h"
#include "foundation/cu_string_list.h"

TEST(UniqueIDGenerator, ReusesLastReleasedFirst) {
  C_UniqueIDGenerator g;
  EXPECT_EQ(g.GetID(), 1u);
  EXPECT_EQ(g.GetID(), 2u);
  EXPECT_EQ(g.GetID(), 3u);
  // Released numbers come back in reverse order: 2 and then 1 are released, so 1 is given first,
  // then 2, and only then the new number 4.
  g.ReleaseID(2);
  g.ReleaseID(1);
  EXPECT_EQ(g.GetID(), 1u);
  EXPECT_EQ(g.GetID(), 2u);
  EXPECT_EQ(g.GetID(), 4u);
  g.ReleaseID(5);  // not handed out yet: ignored
  EXPECT_EQ(g.GetID(), 5u);
  g.ReleaseID(3);
  g.ReleaseID(3);  // twice: handed out once
  EXPECT_EQ(g.GetID(), 3u);
  EXPECT_EQ(g.GetID(), 6u);
  // Reset forgets both the counter and the released numbers.
  g.Reset();
  EXPECT_EQ(g.GetID(), 1u);
}

namespace {
struct I_Thing {
  virtual int Value() = 0;
  virtual ~I_Thing() = default;
};
// Counts destroyed elements. Tests set it to 0 just before the step they measure.
int g_deleted = 0;
struct C_Thing : I_Thing, C_CUItem {
  explicit C_Thing(int v) : v(v) {}
  ~C_Thing() override { ++g_deleted; }
  int Value() override { return v; }
  int v;
};
using ThingList = C_CUList<C_Thing, I_Thing, 1>;
}  // namespace

TEST(CUList, WalkAndFind) {
  // The list is on the heap because its last Release deletes it.
  auto* list = new ThingList;
  EXPECT_EQ(list->GetNext(), nullptr);
  list->Reset();
  EXPECT_EQ(list->GetPrev(), nullptr);
  for (int v : {10, 20, 30}) list->Add(new C_Thing(v));
  // Puts the cursor behind the last element, so the first GetPrev returns 30.
  list->ResetToEnd();
  std::vector<int> back;
  while (I_Thing* t = list->GetPrev()) back.push_back(t->Value());
  EXPECT_EQ(back, (std::vector<int>{30, 20, 10}));
  list->Reset();
  std::vector<int> fwd;
  while (I_Thing* t = list->GetNext()) fwd.push_back(t->Value());
  EXPECT_EQ(fwd, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(list->GetNext(), nullptr);  // stays at the end
  EXPECT_EQ(list->GetAt(-1), nullptr);
  EXPECT_EQ(list->GetAt(3), nullptr);
  // Identifier 2 is the second element added, at position 1.
  EXPECT_EQ(list->FindByID(2)->Value(), 20);
  EXPECT_EQ(list->FindByID(9), nullptr);

  g_deleted = 0;
  list->RemoveAll();
  EXPECT_EQ(g_deleted, 3);
  list->Add(new C_Thing(1));
  EXPECT_EQ(list->FindByID(1)->Value(), 1);  // identifiers start again at 1

  // The list starts with one reference. AddRef makes it two, so the first Release returns 1 and
  // the second returns 0; the pointer must not be used after that.
  list->AddRef();
  EXPECT_EQ(list->Release(), 1);
  g_deleted = 0;
  EXPECT_EQ(list->Release(), 0);  // deleted, and its element with it
  EXPECT_EQ(g_deleted, 1);
}

TEST(CUList, DetachKeepsCursorInRange) {
  // The last template argument is 0 here: the list does not delete its elements, which is required
  // because they are stack objects.
  C_CUList<C_Thing, I_Thing, 0> list;
  C_Thing a(1), b(2), c(3);
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  list.Reset();
  list.GetNext();
  list.GetNext();
  list.GetNext();  // cursor on index 2
  // Two elements remain, so the unchanged cursor value 2 now means the end. GetPrev then steps
  // back to index 1, which is b.
  EXPECT_EQ(list.Detach(2), &c);
  EXPECT_EQ(list.CursorIndex(), 2);  // after the last element now
  EXPECT_EQ(list.GetNext(), nullptr);
  EXPECT_EQ(list.GetPrev(), &b);
  EXPECT_EQ(list.Detach(5), nullptr);
}

TEST(CUElementList, ValuesAndAddAll) {
  C_CUElementList<int> a;
  int id = 0;
  EXPECT_EQ(a.Add(7, &id), 1);
  EXPECT_EQ(id, 1);
  a.Add(8, nullptr);
  int v = 0;
  EXPECT_EQ(a.GetAt(-1, &v, nullptr), 0);
  EXPECT_EQ(a.GetAt(2, &v, nullptr), 0);
  // A missing place for the value is refused like a bad position.
  EXPECT_EQ(a.GetAt(1, nullptr, nullptr), 0);
  EXPECT_EQ(a.GetAt(1, &v, &id), 1);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(id, 2);
  a.ResetToEnd();
  EXPECT_EQ(a.GetPrev(&v, nullptr), 1);
  EXPECT_EQ(v, 8);

  C_CUElementList<int> b;
  b.Add(1, nullptr);
  // The result is the number of elements appended, not the new total of 3.
  EXPECT_EQ(b.AddAll(&a), 2);
  EXPECT_EQ(b.GetCount(), 3);
  b.Reset();
  std::vector<int> got;
  while (b.GetNext(&v, nullptr)) got.push_back(v);
  EXPECT_EQ(got, (std::vector<int>{1, 7, 8}));
}

TEST(CUStringList, AddFindAddAll) {
  C_CUStringList list;
  list.Add("x");
  list.Add("ABC");
  EXPECT_EQ(FindStringNoCase("abc", &list), 1);
  EXPECT_EQ(FindStringNoCase("abd", &list), -1);
  EXPECT_EQ(FindStringNoCase("abc", nullptr), -1);
  EXPECT_EQ(ContainsStringNoCase("X", &list), 1);
  EXPECT_EQ(IsStringListed("y", &list), 0);
  EXPECT_EQ(list.GetAt(2), nullptr);
  list.Add("");
  EXPECT_STREQ(list.GetAt(2), "");

  C_CUStringList other;
  other.Add("one");
  EXPECT_EQ(other.AddAll(&list), 0);  // returns 0 although it added
  EXPECT_EQ(other.GetCount(), 4);
  // Adding a list to itself must stop at the count it had at the start, 4, or it would keep
  // following its own growth.
  EXPECT_EQ(other.AddAll(&other), 0);
  EXPECT_EQ(other.GetCount(), 8);
  // The list begins with one, x, ABC and the empty string, so the first match is at 3 although
  // index 7 matches too.
  EXPECT_EQ(FindStringNoCase(nullptr, &other), 3);  // null text equals the empty string
  other.RemoveAll();
  EXPECT_EQ(other.GetCount(), 0);
}
