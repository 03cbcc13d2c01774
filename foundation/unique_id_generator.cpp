/*
 * Serves released identifiers from a stack first and raises a counter only when the stack is
 * empty.
 */
#include "foundation/unique_id_generator.h"

#include <algorithm>

uint32_t C_UniqueIDGenerator::GetID() {
  if (!m_released.empty()) {
    const uint32_t id = m_released.back();
    m_released.pop_back();
    return id;
  }
  return m_next++;
}

void C_UniqueIDGenerator::ReleaseID(uint32_t id) {
  // Ignores identifiers the counter has not reached yet.
  if (id >= m_next) return;
  // A second release is dropped; otherwise two callers could get the same identifier.
  if (std::find(m_released.begin(), m_released.end(), id) != m_released.end()) return;
  m_released.push_back(id);
}

void C_UniqueIDGenerator::Reset() {
  m_released.clear();
  m_next = 1;
}
