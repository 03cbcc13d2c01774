/*
 * Checks the event manager's ordering, numbering, position conversion, selection, walking and
 * copying against hand-worked results. Each test builds its own manager on the stack, adds events
 * in time or sample mode, and reads them back through the list interface. The event's value mostly
 * serves as a tag, so comparing the values read from a list checks its order. Two helpers walk
 * with the list's own cursor, so they disturb a walk in progress on the same list. A foreign list
 * and event near the end pin down which calls copying may make on objects of another library.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/action_event_mgr.h"

namespace {

// Moves the cursor of the manager's own list: Reset makes the result independent of an earlier
// walk, and afterwards the cursor stands at the end.
std::vector<int> Ids(C_ActionEventMgr& m) {
  std::vector<int> ids;
  I_ActionEventList* list = m.GetEventList();
  list->Reset();
  while (I_ActionEvent* e = list->GetNext()) ids.push_back(e->GetID());
  return ids;
}

std::vector<int> Values(I_ActionEventList* list) {
  std::vector<int> values;
  list->Reset();
  while (I_ActionEvent* e = list->GetNext()) values.push_back(e->GetValue());
  return values;
}

// Reads by index up to GetCount, so unlike the two helpers above it needs no Reset.
std::vector<uint32_t> Times(I_ActionEventList* list) {
  std::vector<uint32_t> times;
  for (int i = 0; i < list->GetCount(); ++i) times.push_back(list->GetAt(i)->GetTimeMs());
  return times;
}

}  // namespace

TEST(ActionEventMgr, IdentifiersCountFromOneReuseReleasedAndRestartAfterClear) {
  C_ActionEventMgr m;
  EXPECT_EQ(m.AddEventAtTime(1, 10, nullptr, 0)->GetID(), 1);
  EXPECT_EQ(m.AddEventAtTime(1, 20, nullptr, 0)->GetID(), 2);
  EXPECT_EQ(m.AddEventAtTime(1, 30, nullptr, 0)->GetID(), 3);
  EXPECT_EQ(m.RemoveEvent(2), 1);
  EXPECT_EQ(m.RemoveEvent(2), 0);
  EXPECT_EQ(m.FindEvent(2), nullptr);
  // The released 2 is handed out before the count goes on: with 1 and 3 in use the next two events
  // get 2 and then 4.
  EXPECT_EQ(m.AddEventAtTime(1, 40, nullptr, 0)->GetID(), 2);
  EXPECT_EQ(m.AddEventAtTime(1, 50, nullptr, 0)->GetID(), 4);
  EXPECT_EQ(m.FindEvent(3)->GetTimeMs(), 30u);
  m.Clear();
  EXPECT_EQ(m.GetEventList()->GetCount(), 0);
  EXPECT_EQ(m.AddEventAtTime(1, 5, nullptr, 0)->GetID(), 1);
}

// Each case adds events at the given times (value = insertion index) and
// expects the list in the given order of insertion indices.
TEST(ActionEventMgr, InsertionOrderWithEqualKeys) {
  struct Case {
    const char* name;
    std::vector<uint32_t> times;
    std::vector<int> order;
  };
  // An event not earlier than the last goes to the end; otherwise a halving search places it, and
  // on an equal key it goes right before the one met. In the run of equal keys, the list 10 20 20
  // 20 30 has its middle at index 2, so event 5 lands there, between events 1 and 2. The last case
  // needs an unsigned comparison: as signed numbers 0xFFFFFFFF would sort before 0.
  const Case cases[] = {
      {"equal to the last goes after it", {10, 20, 20}, {0, 1, 2}},
      {"between two", {10, 20, 15}, {0, 2, 1}},
      {"equal to an inner one goes before the one met", {10, 20, 30, 20}, {0, 3, 1, 2}},
      // The search meets the middle 20 first: the new one is not before all 20s.
      {"run of equal keys", {10, 20, 20, 20, 30, 20}, {0, 1, 5, 2, 3, 4}},
      {"descending", {30, 20, 10}, {2, 1, 0}},
      {"before equal keys at the front", {5, 5, 0}, {2, 0, 1}},
      {"all equal", {7, 7, 7, 7}, {0, 1, 2, 3}},
      {"largest unsigned", {0xFFFFFFFFu, 0, 0xFFFFFFFFu}, {1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C_ActionEventMgr m;
    for (size_t i = 0; i < c.times.size(); ++i) m.AddEventAtTime(7, c.times[i], nullptr, static_cast<int>(i));
    EXPECT_EQ(Values(m.GetEventList()), c.order);
  }
}

TEST(ActionEventMgr, SampleModeEventsSortThroughTheirDerivedPosition) {
  C_ActionEventMgr m;
  // The rate has to be known before the two modes are mixed, because at rate 0 a sample position
  // gives 0 ms and the order would be lost.
  m.SetSampleRate(8000);
  m.AddEventAtSample(1, 160, nullptr, 0);  // 20 ms
  m.AddEventAtTime(1, 10, nullptr, 1);     // 80 samples
  m.AddEventAtSample(1, 120, nullptr, 2);  // 15 ms, between them
  m.AddEventAtTime(1, 30, nullptr, 3);
  EXPECT_EQ(Values(m.GetEventList()), (std::vector<int>{1, 2, 0, 3}));
  EXPECT_EQ(Times(m.GetEventList()), (std::vector<uint32_t>{10, 15, 20, 30}));
}

TEST(ActionEvent, PositionConversionsTruncate) {
  struct Case {
    uint32_t rate;
    bool sampleMode;
    uint32_t position;
    uint32_t timeMs;
    uint32_t samplePos;
  };
  // Time is samples * 1000 / rate and samples are rate * time / 1000, both cut down, not rounded:
  // 11024 samples at 11025 Hz are 999.9 ms and give 999. The position in the event's own mode
  // comes back unchanged, even at rate 0, where the derived one is 0.
  const Case cases[] = {
      {8000, false, 3, 3, 24},
      {8000, true, 12, 1, 12},  // 1.5 ms
      {44100, false, 1, 1, 44},  // 44.1 samples
      {22050, false, 3, 3, 66},
      {11025, true, 11024, 999, 11024},
      {48000, true, 47, 0, 47},
      {0, true, 500, 0, 500},  // no rate: no time
      {0, false, 500, 500, 0},
      // Beyond 32 bits the derived position is held at the largest one.
      {96000, false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << (c.sampleMode ? " sample " : " time ") << c.position);
    C_ActionEventMgr m;
    m.SetSampleRate(c.rate);
    I_ActionEvent* e = c.sampleMode ? m.AddEventAtSample(1, c.position, nullptr, 0)
                                    : m.AddEventAtTime(1, c.position, nullptr, 0);
    EXPECT_EQ(e->GetTimeMs(), c.timeMs);
    EXPECT_EQ(e->GetSamplePos(), c.samplePos);
  }
}

// A whole number of samples in exact arithmetic must come out whole, not one less.
TEST(ActionEvent, WholeSamplePositionsAreExact) {
  for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u}) {
    C_ActionEventMgr m;
    m.SetSampleRate(rate);
    I_ActionEvent* e = m.AddEventAtTime(1, 0, nullptr, 0);
    // An inexact intermediate result would show here: 40 ms at 11025 Hz are exactly 441 samples,
    // but 440.999 cut down would give 440.
    for (uint32_t t = 0; t <= 3000; ++t) {
      e->SetTimeMs(t);
      const uint64_t exact = static_cast<uint64_t>(rate) * t / 1000;
      ASSERT_EQ(e->GetSamplePos(), exact) << rate << " Hz, " << t << " ms";
    }
    // The same check the other way over three seconds of samples: at 8000 Hz sample 7 is still 0
    // ms and sample 14 is 1 ms.
    for (uint32_t s = 0; s <= 3 * rate; s += 7) {
      e->SetSamplePos(s);
      ASSERT_EQ(e->GetTimeMs(), static_cast<uint64_t>(s) * 1000 / rate) << rate << " Hz, sample " << s;
    }
  }
}

TEST(ActionEventMgr, SetSampleRateKeepsTheStoredPosition) {
  C_ActionEventMgr m;
  m.SetSampleRate(8000);
  I_ActionEvent* timed = m.AddEventAtTime(1, 100, "t", 0);
  I_ActionEvent* sampled = m.AddEventAtSample(1, 1600, "s", 0);
  // Setting the same rate again must change nothing. At the doubled rate below, only the derived
  // side moves: 100 ms go from 800 to 1600 samples, while 1600 samples go from 200 to 100 ms.
  m.SetSampleRate(8000);
  EXPECT_EQ(timed->GetSamplePos(), 800u);
  EXPECT_EQ(sampled->GetTimeMs(), 200u);
  m.SetSampleRate(16000);
  EXPECT_EQ(timed->GetTimeMs(), 100u);
  EXPECT_EQ(timed->GetSamplePos(), 1600u);
  EXPECT_EQ(sampled->GetSamplePos(), 1600u);
  EXPECT_EQ(sampled->GetTimeMs(), 100u);
#if !TN_RESCONV_BUILD
  // The interface has no such getter when TN_RESCONV_BUILD is set, hence the guard.
  EXPECT_EQ(m.GetSampleRate(), 16000u);
#endif
}

TEST(ActionEventMgr, SelectionsKeepIdentifiersAndOrder) {
  C_ActionEventMgr m;
  // At 1000 Hz one sample lasts one millisecond, so position 20 means the same in both modes and
  // selecting by time or by sample must find the same three events.
  m.SetSampleRate(1000);
  m.AddEventAtTime(1, 10, "a", 0);
  m.AddEventAtTime(2, 20, "b", 1);
  m.AddEventAtTime(1, 20, "c", 2);
  m.AddEventAtSample(3, 20, "d", 3);
  const std::vector<int> before = Ids(m);

  EXPECT_EQ(m.SelectByType(9)->GetCount(), 0);
  EXPECT_EQ(Values(m.SelectByType(1)), (std::vector<int>{0, 2}));
  EXPECT_EQ(Values(m.SelectByTime(20)), (std::vector<int>{1, 2, 3}));
  I_ActionEventList* bySample = m.SelectBySample(20);
  EXPECT_EQ(Values(bySample), (std::vector<int>{1, 2, 3}));
  // Every selection refills the same list object, so bySample now shows the events of type 1. A
  // caller must be done with one selection before asking for the next.
  EXPECT_EQ(bySample, m.SelectByType(1));  // one embedded list
  EXPECT_EQ(Ids(m), before);
  EXPECT_EQ(m.FindEvent(before[1])->GetValue(), 1);
  EXPECT_STREQ(m.FindEvent(before[3])->GetName(), "d");
}

TEST(ActionEventMgr, RemovedEventsLeaveTheSelection) {
  C_ActionEventMgr m;
  m.AddEventAtTime(1, 10, nullptr, 0);
  I_ActionEvent* middle = m.AddEventAtTime(1, 20, nullptr, 1);
  m.AddEventAtTime(1, 30, nullptr, 2);
  I_ActionEventList* selection = m.SelectByType(1);
  ASSERT_EQ(selection->GetCount(), 3);
  EXPECT_EQ(m.RemoveEvent(middle->GetID()), 1);
  // The selection pointer stays usable after a removal, and the removed event must be gone from it
  // too, or this walk would reach an event the manager no longer holds.
  EXPECT_EQ(Values(selection), (std::vector<int>{0, 2}));
  m.Clear();
  EXPECT_EQ(selection->GetCount(), 0);
  EXPECT_EQ(selection->GetNext(), nullptr);
}

TEST(ActionEventMgr, WalkGoesOnWithItsElementAcrossInsertAndRemove) {
  C_ActionEventMgr m;
  m.AddEventAtTime(1, 10, nullptr, 10);
  m.AddEventAtTime(1, 20, nullptr, 20);
  m.AddEventAtTime(1, 30, nullptr, 30);
  I_ActionEventList* list = m.GetEventList();
  list->Reset();
  EXPECT_EQ(list->GetNext()->GetValue(), 10);
  EXPECT_EQ(list->GetNext()->GetValue(), 20);
  // The insertion moves the current element 20 from index 1 to 2, and the cursor has to move
  // along; left at 1, it would return 20 a second time.
  m.AddEventAtTime(1, 5, nullptr, 5);  // before the cursor
  EXPECT_EQ(list->GetNext()->GetValue(), 30);
  list->Reset();
  list->GetNext();
  list->GetNext();  // at 10 (index 1)
  // Removal does not shift the cursor as insertion does, so this walk passes from 10 to 30 without
  // returning 20.
  m.RemoveEvent(m.GetEventList()->GetAt(0)->GetID());
  EXPECT_EQ(list->GetNext()->GetValue(), 30);  // index 1 is now 20, whose successor is 30
  // The cursor now stands behind the last of three events. Once 30 is removed it must count as
  // behind the new last one, so that GetPrev gives 20.
  list->ResetToEnd();
  m.RemoveEvent(m.GetEventList()->GetAt(2)->GetID());
  EXPECT_EQ(list->GetPrev()->GetValue(), 20);
}

TEST(ActionEventMgr, NamesAreCopiedAndNullIsEmpty) {
  C_ActionEventMgr m;
  std::string name = "start";
  I_ActionEvent* e = m.AddEventAtTime(1, 0, name.c_str(), 0);
  // Changing the caller's buffer after the call would show up in the event if only the pointer had
  // been kept.
  name[0] = 'X';
  EXPECT_STREQ(e->GetName(), "start");
  e->SetName(nullptr);
  EXPECT_STREQ(e->GetName(), "");
  EXPECT_STREQ(m.AddEventAtTime(1, 0, nullptr, 0)->GetName(), "");
}

TEST(ActionEventMgr, CopyFromAppendsSortedTimeModeCopies) {
  C_ActionEventMgr source;
  source.SetSampleRate(8000);
  source.AddEventAtTime(3, 25, "x", 30);
  source.AddEventAtSample(4, 40, "y", 40);  // 5 ms
  source.AddEventAtTime(5, 15, nullptr, 50);

  C_ActionEventMgr target;
  target.SetSampleRate(16000);
  target.AddEventAtTime(1, 10, nullptr, 10);
  target.AddEventAtTime(1, 20, nullptr, 20);

  C_ActionEventMgr empty;
  // An empty list is a success that adds nothing; only a null list gives 0.
  EXPECT_EQ(target.CopyFrom(empty.GetEventList()), 1);
  EXPECT_EQ(target.GetCount(), 2);
  EXPECT_EQ(target.CopyFrom(nullptr), 0);

  EXPECT_EQ(target.CopyFrom(source.GetEventList()), 1);
  EXPECT_EQ(Times(target.GetEventList()), (std::vector<uint32_t>{5, 10, 15, 20, 25}));
  EXPECT_EQ(Values(target.GetEventList()), (std::vector<int>{40, 10, 50, 20, 30}));
  I_ActionEvent* copied = target.GetEventList()->GetAt(0);
  EXPECT_EQ(copied->GetType(), 4);
  EXPECT_STREQ(copied->GetName(), "y");
  // The copy carries the time, 5 ms, which is 80 samples at 16000 Hz. Had the source's 40 samples
  // been carried over, this would be 40 and the time 2 ms.
  EXPECT_EQ(copied->GetSamplePos(), 80u);  // time mode at the target's rate
  EXPECT_EQ(static_cast<C_ActionEvent*>(copied)->GetPositionMode(), C_ActionEvent::kTimeMode);
  EXPECT_EQ(source.GetCount(), 3);
}

namespace {

// Stands for a list and its events that live in the other library: every
// call outside the agreed ones fails the test.
struct ForeignEvent : I_ActionEvent {
  int type;
  uint32_t time;
  std::string name;
  int value;
  ForeignEvent(int t, uint32_t ms, const char* n, int v) : type(t), time(ms), name(n), value(v) {}
  // ADD_FAILURE records the failure and goes on, so these bodies still return a neutral value and
  // one run can report several forbidden calls.
  int GetID() override { ADD_FAILURE() << "GetID"; return 0; }
  int GetType() override { return type; }
  void SetType(int) override { ADD_FAILURE() << "SetType"; }
  uint32_t GetTimeMs() override { return time; }
  void SetTimeMs(uint32_t) override { ADD_FAILURE() << "SetTimeMs"; }
  const char* GetName() override { return name.c_str(); }
  void SetName(const char*) override { ADD_FAILURE() << "SetName"; }
  int GetValue() override { return value; }
  void SetValue(int) override { ADD_FAILURE() << "SetValue"; }
  uint32_t GetSamplePos() override { ADD_FAILURE() << "GetSamplePos"; return 0; }
  void SetSamplePos(uint32_t) override { ADD_FAILURE() << "SetSamplePos"; }
};

struct ForeignList : I_ActionEventList {
  // The list does not own its events; they must outlive it, as the locals of the test below do.
  std::vector<ForeignEvent*> events;
  // The index of the event last returned, with -1 for the place before the first.
  int index = -1;
  // With GetCount and GetAt barred, copying can find the end only by the null from GetNext.
  int GetCount() override { ADD_FAILURE() << "GetCount"; return 0; }
  void Reset() override { index = -1; }
  void ResetToEnd() override { ADD_FAILURE() << "ResetToEnd"; }
  I_ActionEvent* GetNext() override {
    // Tested before the index moves, so further calls at the end keep returning null.
    if (index + 1 >= static_cast<int>(events.size())) return nullptr;
    return events[static_cast<size_t>(++index)];
  }
  I_ActionEvent* GetPrev() override { ADD_FAILURE() << "GetPrev"; return nullptr; }
  I_ActionEvent* GetAt(int) override { ADD_FAILURE() << "GetAt"; return nullptr; }
  I_ActionEvent* FindByID(int) override { ADD_FAILURE() << "FindByID"; return nullptr; }
  // Copying must not take or drop a reference on the foreign list.
  void AddRef() override { ADD_FAILURE() << "AddRef"; }
  int Release() override { ADD_FAILURE() << "Release"; return 0; }
};

}  // namespace

TEST(ActionEventMgr, CopyFromCallsOnlyTheAgreedOperationsOfAForeignList) {
  ForeignEvent a(0x10, 300, "late", 1);
  ForeignEvent b(0x20, 100, "", 2);
  ForeignList list;
  list.events = {&a, &b};
  // Index 1 is already the last of the two events, so without a Reset the first GetNext would
  // return null and nothing would be copied.
  list.index = 1;  // a walk left half-way: CopyFrom starts over
  C_ActionEventMgr m;
  m.Clear();
  EXPECT_EQ(m.CopyFrom(&list), 1);
  EXPECT_EQ(Times(m.GetEventList()), (std::vector<uint32_t>{100, 300}));
  // Identifiers follow the order of copying, not of time: the event at 300 ms comes first and gets
  // 1, the one at 100 ms gets 2 but stands first in the list.
  EXPECT_EQ(Ids(m), (std::vector<int>{2, 1}));
  EXPECT_STREQ(m.GetEventList()->GetAt(1)->GetName(), "late");
}

TEST(ActionEventMgr, CopyConstructionRenumbersInOrder) {
  C_ActionEventMgr m;
  m.SetSampleRate(8000);
  m.AddEventAtTime(1, 30, "c", 3);
  m.AddEventAtTime(1, 10, "a", 1);
  m.AddEventAtSample(1, 160, "b", 2);  // 20 ms
  // Frees the identifier of "c", so that the source's list reads 2, 3, 1 in time order once "d"
  // has taken it. The copy must number 1, 2, 3 instead.
  m.RemoveEvent(1);
  m.AddEventAtTime(1, 40, "d", 4);  // reuses id 1
  // Leaves three events in the source's selection, so the empty selection checked on the copy
  // below shows that none of them came along.
  m.SelectByType(1);

  C_ActionEventMgr copy(m);
  EXPECT_EQ(Values(copy.GetEventList()), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Ids(copy), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Times(copy.GetEventList()), Times(m.GetEventList()));
  // Needs the rate as well as the event: without it, either the time or the sample position would
  // come out as 0.
  EXPECT_EQ(copy.GetEventList()->GetAt(1)->GetSamplePos(), 160u);
  EXPECT_EQ(copy.SelectByTime(999)->GetCount(), 0);
#if !TN_RESCONV_BUILD
  EXPECT_EQ(copy.GetSampleRate(), 8000u);
#endif
  m.Clear();  // the copies are the copy's own
  EXPECT_STREQ(copy.GetEventList()->GetAt(0)->GetName(), "a");
}

#if TN_RESCONV_BUILD
// The requires expression is true only if the call compiles for T. It has to depend on a template
// parameter: then a missing member gives false instead of stopping the build.
template <class T>
constexpr bool kHasGetSampleRate = requires(T& t) { t.GetSampleRate(); };
// The resource converter's interface ends one slot earlier.
static_assert(!kHasGetSampleRate<I_ActionEventMgr>);
#else
template <class T>
constexpr bool kHasGetSampleRate = requires(T& t) { t.GetSampleRate(); };
// Checked while compiling, so dropping the getter from the interface breaks this build before a
// test runs.
static_assert(kHasGetSampleRate<I_ActionEventMgr>);
#endif
