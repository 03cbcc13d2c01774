#pragma once
// The resource record: a speech or melody resource of the project, with its
// action events and a set of host identifiers. This is the record Tonalis
// hands to Sonbay (through its I_PrjStatResInfo base) for Sonbay to fill with
// the resource's events.
#include <cstdint>

#include "audio/action_event_mgr.h"
#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "project/prj_stat_info_base.h"
#include "tonalis/project.h"

class C_PrjStatResInfo : public C_PrjStatInfoBase<I_PrjStatResInfo> {
 public:
  // A null name is the empty name; srcFiles may be null (tied to no index).
  C_PrjStatResInfo(const char* name, C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatInfoBase<I_PrjStatResInfo>(srcFiles), m_name(name) {}
  // Copies as the base does, plus name, string, attribute, format id, events
  // and identifiers; the text starts empty.
  C_PrjStatResInfo(const C_PrjStatResInfo& other);
  C_PrjStatResInfo& operator=(const C_PrjStatResInfo&) = delete;

  const char* GetName() override { return m_name.c_str(); }
  I_ActionEventMgr* GetActionEventMgr() override { return &m_events; }
  // Keeps the identifiers once each, ascending.
  void AddID(uint32_t id) override;
  int GetAttr() override { return m_attr; }
  void SetAttr(int attr) override { m_attr = attr; }
  const char* GetString() override { return m_string.c_str(); }
  void SetString(const char* text) override { m_string = text; }
  I_CUElementList<uint32_t>* GetIDList() override { return &m_ids; }
  // The line, reference, UID and extra-value slots are the base's.
  int QueryInfo(int type, void** out) override { return QueryAs(type, out, kPrjStatResInfo); }
  const char* GetKeyName() override { return m_name.c_str(); }
  int GetFormatID() override { return m_formatID; }
  void SetFormatID(int formatID) override { m_formatID = formatID; }
  void SetText(const char* text) override { m_text = text; }
  const char* GetText() override { return m_text.c_str(); }
  void ResetText() override { m_text.clear(); }
  void ClearEventsAndIDs() override;
  ~C_PrjStatResInfo() override = default;

  C_ActionEventMgr& Events() { return m_events; }
  C_CUElementList<uint32_t>& IDs() { return m_ids; }

 private:
  C_CUString m_name;
  C_CUString m_text;
  C_CUString m_string;
  int m_attr = 0;
  int m_formatID = 0;
  C_ActionEventMgr m_events;
  C_CUElementList<uint32_t> m_ids;
};
