// Tonalis and Sonbay in one process, each with its own copy of the shared
// code: neither may bind to the other's internals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "project/prj_stat_res_info.h"
#include "tests/resconv/sonbay_library.h"
#include "tests/resconv/window_recorder.h"
#include "tests/support/test_support.h"

using namespace resconv_test;

namespace {

std::set<std::string> DynamicSymbols(const std::string& library, const char* which) {
  std::string out;
  tn_test::Run(std::string("nm -D ") + which + " " + tn_test::Quote(library) + " 2>/dev/null", &out);
  std::set<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string w;
    while (fields >> w) f.push_back(w);
    if (!f.empty()) names.insert(f.back());
  }
  return names;
}

}  // namespace

TEST(ResconvTwoLibraries, LoadTogetherAndConvertWithoutSharingInternals) {
  const std::string tonalisPath = tn_test::OutDir() + "/libTonalis.so";
  void* tonalis = dlopen(tonalisPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(tonalis, nullptr) << dlerror();
  const Sonbay& sonbay = Sonbay::Get();
  ASSERT_NE(sonbay.handle, nullptr) << dlerror();

  // Both carry C_CUString, C_ActionEventMgr, the registry ...: none of it is
  // visible to the other or to this program.
  for (void* h : {tonalis, sonbay.handle}) {
    EXPECT_EQ(dlsym(h, "_ZN10C_CUString9TrimRightEPKc"), nullptr);
    EXPECT_EQ(dlsym(h, "_ZN15C_WavFileFormat14DetectFileTypeEPKc"), nullptr);
  }
  // What one library leaves to the dynamic linker is never something the
  // other defines.
  TN_REQUIRE_TOOL("nm");
  const std::string sonbayPath = tn_test::OutDir() + "/libSonbay.so";
  const auto tonalisDefined = DynamicSymbols(tonalisPath, "--defined-only");
  const auto sonbayDefined = DynamicSymbols(sonbayPath, "--defined-only");
  for (const std::string& u : DynamicSymbols(sonbayPath, "--undefined-only")) {
    EXPECT_EQ(tonalisDefined.count(u), 0u) << u;
    EXPECT_EQ(u.find("C_CU"), std::string::npos) << u;
  }
  for (const std::string& u : DynamicSymbols(tonalisPath, "--undefined-only")) {
    EXPECT_EQ(sonbayDefined.count(u), 0u) << u;
    EXPECT_EQ(u.find("C_CU"), std::string::npos) << u;
  }

  // Sonbay converts a resource that Tonalis' build of the shared code wrote,
  // and fills a record of Tonalis' project model, while Tonalis is loaded.
  tn_test::TempDir dir;
  const std::string apm = dir.file("a.apm"), bin = dir.file("a.bin");
  ASSERT_TRUE(MakeSound(apm, 5, 3000, {{300, 4, 5}}));
  C_PrjStatResInfo record("a", nullptr);
  WindowRecorder window;
  EXPECT_EQ(sonbay.ConvertResourceToBinary(window.window(), apm.c_str(), bin.c_str(), &record), 1);
  EXPECT_TRUE(window.records().empty());
  const auto b = tn_test::ReadFileBytes(bin);
  ASSERT_GE(b.size(), 6u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "KADM");
  ASSERT_EQ(record.Events().GetCount(), 1);
  EXPECT_EQ(record.Events().EventAt(0)->GetTimeMs(), 37u);
  EXPECT_EQ(record.Events().EventAt(0)->GetValue(), 5);
  dlclose(tonalis);
}
