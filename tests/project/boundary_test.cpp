// A resource record handed across a shared-library boundary through its
// interface, as Tonalis hands it to Sonbay.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "project/prj_stat_res_info.h"
#include "project/prj_stat_res_info_list.h"
#include "project/prj_stat_src_file_info_list.h"

namespace {

using FillFn = int (*)(I_PrjStatResInfo*, int);

class RecordProbe {
 public:
  RecordProbe() {
    m_handle = dlopen(TN_RECORD_PROBE, RTLD_NOW | RTLD_LOCAL);
    if (m_handle) m_fill = reinterpret_cast<FillFn>(dlsym(m_handle, "TN_ProbeFillRecordEvents"));
  }
  ~RecordProbe() {
    if (m_handle) dlclose(m_handle);
  }
  RecordProbe(const RecordProbe&) = delete;
  RecordProbe& operator=(const RecordProbe&) = delete;
  FillFn fill() const { return m_fill; }
  void* handle() const { return m_handle; }

 private:
  void* m_handle = nullptr;
  FillFn m_fill = nullptr;
};

}  // namespace

TEST(PrjStatResInfoBoundary, ALibraryFillsTheRecordsEventsThroughItsInterface) {
  RecordProbe probe;
  ASSERT_NE(probe.handle(), nullptr) << dlerror();
  ASSERT_NE(probe.fill(), nullptr);
  // Only the one entry is visible.
  EXPECT_EQ(dlsym(probe.handle(), "_ZN16C_ActionEventMgr5ClearEv"), nullptr);

  // The melody tool's way: a lone record on the stack, format id 0.
  C_PrjStatResInfo record("clip_1.apm", nullptr);
  record.Events().AddEventAtTime(1, 999, "stale", 0);
  I_PrjStatResInfo* info = &record;
  ASSERT_NE(static_cast<void*>(info), static_cast<void*>(&record));  // not the first base
  EXPECT_EQ(probe.fill()(info, 3), 0);
  const C_ActionEventMgr& events = record.Events();
  ASSERT_EQ(events.GetCount(), 4);
  struct Expected {
    int type;
    uint32_t time;
    const char* name;
    int value;
  };
  const Expected expected[] = {{0x7F, 5, "", 0}, {102, 10, "probe", 2}, {101, 20, "probe", 1}, {100, 30, "probe", 0}};
  for (int i = 0; i < 4; ++i) {
    C_ActionEvent* e = events.EventAt(i);
    EXPECT_EQ(e->GetType(), expected[i].type) << i;
    EXPECT_EQ(e->GetTimeMs(), expected[i].time) << i;
    EXPECT_STREQ(e->GetName(), expected[i].name) << i;
    EXPECT_EQ(e->GetValue(), expected[i].value) << i;
    EXPECT_EQ(e->GetID(), i == 0 ? 4 : i);  // numbered from 1 again after the clear
  }

  // The bridge's way: the record a list finds or adds for the resource path;
  // a host sets the format id beforehand.
  C_PrjStatSrcFileInfoList files;
  C_PrjStatResInfoList list(&files, "Resource Info");
  C_PrjStatResInfo* listed = list.FindOrAdd("/tmp/voice.apm", nullptr, 0);
  ASSERT_NE(listed, nullptr);
  listed->SetFormatID(11);
  EXPECT_EQ(probe.fill()(list.GetAt(0), 0), 11);
  ASSERT_EQ(listed->Events().GetCount(), 1);
  EXPECT_EQ(listed->Events().EventAt(0)->GetValue(), 11);

  EXPECT_EQ(probe.fill()(nullptr, 1), -1);
}
