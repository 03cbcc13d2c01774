/*
 * A failed malloc in the replaced allocator sets one atomic flag, which stays set through later
 * successes until the next reset.
 */
#include "host/memory_watch.h"

#include <atomic>

#include "platform/replace_new.h"

namespace host {
namespace {

std::atomic<bool> g_ranOut{false};

}  // namespace

void ResetMemoryWatch() { g_ranOut.store(false); }
bool MemoryRanOut() { return g_ranOut.load(); }

}  // namespace host

#ifdef TN_NEW_IS_REPLACED
void* ReplacedAllocate(std::size_t size) {
  void* p = std::malloc(size);
  if (!p) host::g_ranOut.store(true);
  return p;
}
#endif
