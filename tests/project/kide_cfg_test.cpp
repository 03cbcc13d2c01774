// The development system's version comes from "Kide.cfg" in the folder of
// the code that saves the script information. This test runs from a folder
// of its own, so the file it places there is seen by no other test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/cu_path.h"
#include "project/orvex_info_mgr.h"
#include "project/synth_lib_config_info_mgr.h"
#include "tests/project/memory_profile_store.h"
#include "tests/support/test_support.h"

TEST(KideCfg, TheSavedVersionComesFromTheFileBesideTheCode) {
  const std::string cfg = std::string(GetModuleDirectory(1)) + "Kide.cfg";
  std::remove(cfg.c_str());
  C_SynthLibConfigInfoMgr synth;
  C_OrvexInfoMgr orvex(&synth);
  {
    C_MemoryProfileStore store;
    ASSERT_EQ(orvex.Save(&store), 1);
    EXPECT_EQ(store.Log().front(), "Project/QVSVersion = \"\"");
  }
  const std::string text = "; written by the test\n[IDESystem]\nQVSVersion = \"" + std::string(200, '7') + "\"\n";
  ASSERT_TRUE(tn_test::WriteFileBytes(cfg, std::vector<uint8_t>(text.begin(), text.end())));
  C_MemoryProfileStore store;
  const int saved = orvex.Save(&store);
  std::remove(cfg.c_str());
  ASSERT_EQ(saved, 1);
  EXPECT_EQ(store.Log().front(), "Project/QVSVersion = \"" + std::string(127, '7') + "\"");
}
