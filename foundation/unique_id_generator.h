#pragma once
#include <cstdint>
#include <vector>

// Hands out identifiers from 1 upwards; released identifiers are handed out
// again, the most recently released first.
class C_UniqueIDGenerator {
 public:
  C_UniqueIDGenerator() = default;
  virtual ~C_UniqueIDGenerator() = default;

  uint32_t GetID();
  void ReleaseID(uint32_t id);
  void Reset();

 private:
  uint32_t m_next = 1;
  std::vector<uint32_t> m_released;
};
