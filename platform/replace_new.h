#pragma once
// Replaces the global operator new and delete of the program that includes
// this header, in exactly one of its source files; the libraries the
// program loads allocate through them too. Every allocation asks the
// includer's ReplacedAllocate (null: out of memory) and every release goes
// to free. A build with AddressSanitizer or ThreadSanitizer keeps the
// sanitizer's operators (they would clash at the link): test for
// TN_NEW_IS_REPLACED.
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TN_NEW_IS_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TN_NEW_IS_SANITIZERS 1
#endif
#endif

#ifndef TN_NEW_IS_SANITIZERS
#define TN_NEW_IS_REPLACED 1

// Defined by the includer: a block of the size (never 0), or null.
void* ReplacedAllocate(std::size_t size);

void* operator new(std::size_t size) {
  if (void* p = ReplacedAllocate(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = ReplacedAllocate(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ReplacedAllocate(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ReplacedAllocate(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
