#include "host/memory_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TN_HOST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TN_HOST_SANITIZED 1
#endif
#endif

namespace host {
namespace {

std::atomic<bool> g_ranOut{false};

}  // namespace

void ResetMemoryWatch() { g_ranOut.store(false); }
bool MemoryRanOut() { return g_ranOut.load(); }

}  // namespace host

#ifndef TN_HOST_SANITIZED
namespace {

void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) host::g_ranOut.store(true);
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
