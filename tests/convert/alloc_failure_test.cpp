// Allocation failures anywhere in the main road: each run of the export
// makes one allocation of the whole process fail (the Nth after the call
// began), for every N the call reaches. Whatever step it hits, the export
// returns 0 or 1, never throws or aborts, and a 0 leaves no output behind.
// This program replaces the global operator new, which the libraries
// loaded into it use too.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/replace_new.h"
#include "tests/convert/convert_test_util.h"
#include "tests/support/test_support.h"

#ifdef TN_NEW_IS_REPLACED
namespace {

// -1: no failure armed. Otherwise the allocations left before one fails.
std::atomic<long> g_failAfter{-1};
std::atomic<long> g_count{0};

}  // namespace

void* ReplacedAllocate(std::size_t size) {
  g_count.fetch_add(1, std::memory_order_relaxed);
  if (g_failAfter.load(std::memory_order_relaxed) >= 0 && g_failAfter.fetch_sub(1) == 0) return nullptr;
  return std::malloc(size);
}
#endif

namespace {

using RoadProc = int (*)(const char*, const char*, const char*, int);

TEST(ConvertAllocFailure, EveryFailedAllocationEndsTheRoadCleanly) {
#ifndef TN_NEW_IS_REPLACED
  GTEST_SKIP() << "the sanitizer owns operator new";
#else
  tn_test::TempDir dir;
  tn_test::TempDir tmp;
  tn_test::ScopedEnv tmpdir("TMPDIR", tmp.path());
  // The messages of the failed loads go to the log only.
  tn_test::ScopedEnv log("TONALIS_MESSAGE_LOG", dir.file("messages.log"));
  void* lib = dlopen((tn_test::OutDir() + "/libTonalis.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto road = reinterpret_cast<RoadProc>(dlsym(lib, "ConvertWAVToAPMWithResample"));
  ASSERT_NE(road, nullptr);
  const std::string wav = dir.file("in.wav");
  ASSERT_TRUE(tn_test::WriteWav16(wav, convert_test::SpeechLike(16000, 0.05), 1, 16000));
  const std::string apm = dir.file("out.apm");
  const std::string bin = dir.file("out.bin");

  // Once without a failure: how many allocations the road makes.
  g_count = 0;
  ASSERT_EQ(road(wav.c_str(), apm.c_str(), bin.c_str(), 8000), 1);
  const long total = g_count.load();
  ASSERT_GT(total, 0);
  for (const std::string& p : {apm, bin, bin + ".h"}) std::remove(p.c_str());

  // The runs go on in a child, so that an abort is a failure of this test
  // that names the allocation, not the end of the test program.
  const std::string progress = dir.file("progress");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (long n = 0; n < total; ++n) {
      if (FILE* f = std::fopen(progress.c_str(), "w")) {
        std::fprintf(f, "%ld", n);
        std::fclose(f);
      }
      g_failAfter = n;
      const int result = road(wav.c_str(), apm.c_str(), bin.c_str(), 8000);
      g_failAfter = -1;
      const bool left = tn_test::FileExists(apm) || tn_test::FileExists(bin) || tn_test::FileExists(bin + ".h");
      if ((result != 0 && result != 1) || (result == 0 && left) || !convert_test::IsEmptyFolder(tmp.path())) {
        std::string leftovers;
        for (const std::string& name : convert_test::FolderEntries(tmp.path())) leftovers += " " + name;
        std::fprintf(stderr, "allocation %ld: result %d, outputs left %d, working files left:%s\n", n, result,
                     left ? 1 : 0, leftovers.c_str());
        _exit(1);
      }
      for (const std::string& p : {apm, bin, bin + ".h"}) std::remove(p.c_str());
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string at = [&] {
    const auto b = tn_test::ReadFileBytes(progress);
    return std::string(b.begin(), b.end());
  }();
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << " at allocation " << at << " of " << total;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "at allocation " << at << " of " << total;
  dlclose(lib);
#endif
}

}  // namespace
