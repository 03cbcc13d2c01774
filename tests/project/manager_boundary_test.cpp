// The module manager handed across a shared-library boundary through its
// interface, as a host hands it to Sonbay's IO-control conversion.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "project/module_stat_info_mgr.h"

TEST(ModuleStatInfoMgrBoundary, ALibraryReadsTheScriptInformationAndPinMapThroughQueryInfo) {
  void* handle = dlopen(TN_MANAGER_PROBE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using ReadFn = int (*)(I_ModuleStatInfoMgr*, uint32_t*);
  auto read = reinterpret_cast<ReadFn>(dlsym(handle, "TN_ProbeReadProject"));
  ASSERT_NE(read, nullptr);

  C_ModuleStatInfoMgr project;
  project.OrvexInfo().SetSystemClockFrequency(12000000);
  project.OrvexInfo().SetClockDivider(2);
  S_TSOPinCurvePoint points[] = {{0, 1}};
  S_TSOPinConvert converted{1, 3, 80, 16, 0, 1, points};
  S_TSOPinConvert idle{0, 3, 80, 32, 0, 0, nullptr};
  ASSERT_EQ(project.TessioPinMapInfo().SetPin(4, 1, 2, 2, 0, 0, &converted), 1);
  ASSERT_EQ(project.TessioPinMapInfo().SetPin(5, 1, 3, 2, 0, 0, &idle), 1);
  ASSERT_EQ(project.TessioPinMapInfo().SetPin(6, 1, 4, 1, 0, 0, &idle), 1);
  uint32_t rate = 0;
  // Pin 4 loses its curve settings; the type-2 pins share pin 5's 32 steps,
  // pin 6 (type 1) drives 255 and the other 29 pins (type 0) 1.
  EXPECT_EQ(read(&project, &rate), 29 + 32 + 32 + 255);
  EXPECT_EQ(rate, 8000000u);
  uint16_t port = 0;
  const S_TSOPinConvert* pin4 = project.TessioPinMapInfo().GetPin(4, &port, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(pin4->convertFlag, 0);
  EXPECT_EQ(+pin4->pointCount, 0u);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(read(nullptr, &rate), -1);
  dlclose(handle);
}
