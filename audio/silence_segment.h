/*
 * Holds a pair of frame numbers that stays fixed after construction, behind a read-only interface,
 * and names the list types for it.
 */
#pragma once
// One silent stretch of a sound, first and last frame inclusive.
#include <cstdint>

#include "foundation/cu_list.h"

class I_SilenceSegment {
 public:
  virtual uint32_t GetStart() = 0;   // 0
  virtual uint32_t GetEnd() = 0;     // 1
  virtual uint32_t GetLength() = 0;  // 2

 protected:
  // Protected, so a stretch cannot be deleted through the interface.
  ~I_SilenceSegment() = default;
};

class C_SilenceSegment final : public I_SilenceSegment, public C_CUItem {
 public:
  C_SilenceSegment(uint32_t start, uint32_t end) : m_start(start), m_end(end) {}
  uint32_t GetStart() override { return m_start; }
  uint32_t GetEnd() override { return m_end; }
  // Both ends count: 10 to 19 is 10 frames.
  uint32_t GetLength() override { return m_end - m_start + 1; }

 private:
  uint32_t m_start;
  uint32_t m_end;
};

using I_SilenceList = I_CUList<I_SilenceSegment>;
using C_SilenceList = C_CUList<C_SilenceSegment, I_SilenceSegment, 1>;
