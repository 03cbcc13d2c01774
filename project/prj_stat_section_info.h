/*
 * A section record adds only a name to the shared record base, which supplies the source lines,
 * UID values and address ranges.
 */
#pragma once
// The section record: a named section of the firmware project.
#include "foundation/cu_string.h"
#include "project/i_prj_stat_section_info.h"
#include "project/prj_stat_info_base.h"

class C_PrjStatSectionInfo : public C_PrjStatInfoBase<I_PrjStatSectionInfo> {
 public:
  C_PrjStatSectionInfo(const char* name, C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatInfoBase<I_PrjStatSectionInfo>(srcFiles), m_name(name) {}
  // The base copy constructor decides what else a copy takes over.
  C_PrjStatSectionInfo(const C_PrjStatSectionInfo& other)
      : C_PrjStatInfoBase<I_PrjStatSectionInfo>(other), m_name(other.m_name) {}
  C_PrjStatSectionInfo& operator=(const C_PrjStatSectionInfo&) = delete;

  // The reference slots are the base's.
  int QueryInfo(int type, void** out) override { return QueryAs(type, out, kPrjStatSectionInfo); }
  // The owning list and the per-file lists sort by this key.
  const char* GetKeyName() override { return m_name.c_str(); }
  const char* GetName() override { return m_name.c_str(); }
  ~C_PrjStatSectionInfo() override = default;

 private:
  // Set only at construction; a later change would break the order of the lists that already hold
  // the record.
  C_CUString m_name;
};
