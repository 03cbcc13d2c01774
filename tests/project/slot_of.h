#pragma once
// The slot of a virtual operation in its class's table: the record and
// manager interfaces are called across library boundaries by slot, so the
// place of each operation is part of the binary interface.
#include <cstdint>
#include <cstring>

namespace project_test {

// On x86 the Itanium C++ ABI stores a pointer to a virtual member function
// as 1 + the byte offset of its entry in the table; -1 for any other.
template <class C, class F>
long SlotOf(F C::*member) {
  static_assert(sizeof(member) == 2 * sizeof(uintptr_t));
  uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  if ((words[0] & 1) == 0) return -1;
  return static_cast<long>((words[0] - 1) / sizeof(void*));
}

struct Slot {
  const char* name;
  long actual;
  long expected;
};

}  // namespace project_test

// A row of a table of slots: the interface, the operation, its slot.
#define SLOT(I, fn, n) project_test::Slot{#I "::" #fn, project_test::SlotOf(&I::fn), n}
