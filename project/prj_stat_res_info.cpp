/*
 * Copies a resource record and maintains its identifiers as an ascending set.
 */
#include "project/prj_stat_res_info.h"

C_PrjStatResInfo::C_PrjStatResInfo(const C_PrjStatResInfo& other)
    : C_PrjStatInfoBase<I_PrjStatResInfo>(other),
      m_name(other.m_name),
      m_string(other.m_string),
      m_attr(other.m_attr),
      m_formatID(other.m_formatID),
      m_events(other.m_events) {
  // Appending in the source's order carries its sorting over without a new search.
  for (const auto& record : other.m_ids.Records()) m_ids.Add(record.value, nullptr);
}

void C_PrjStatResInfo::AddID(uint32_t id) {
  const auto& records = m_ids.Records();
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].value == id) return;
    // In an ascending list the first greater value proves the id absent: 5 goes between 3 and 7 at
    // index 1.
    if (records[i].value > id) {
      m_ids.InsertAt(static_cast<int>(i), id, nullptr);
      return;
    }
  }
  m_ids.Add(id, nullptr);
}

void C_PrjStatResInfo::ClearEventsAndIDs() {
  m_events.Clear();
  m_ids.RemoveAll();
}
