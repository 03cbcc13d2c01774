#pragma once
// The label-call record: a label the project's sources call, with the symbol
// of its table index and the call code its list is grouped by.
#include "foundation/cu_string.h"
#include "project/i_prj_stat_label_call_info.h"
#include "project/prj_stat_info_base.h"

class C_PrjStatLabelCallInfo : public C_PrjStatInfoBase<I_PrjStatLabelCallInfo> {
 public:
  // Kind 1.
  C_PrjStatLabelCallInfo(const char* name, C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatLabelCallInfo(name, 1, srcFiles) {}
  C_PrjStatLabelCallInfo(const char* name, int kind, C_PrjStatSrcFileInfoList* srcFiles);
  C_PrjStatLabelCallInfo(const C_PrjStatLabelCallInfo& other)
      : C_PrjStatInfoBase<I_PrjStatLabelCallInfo>(other),
        m_name(other.m_name),
        m_tableIndexName(other.m_tableIndexName),
        m_kindFlag(other.m_kindFlag),
        m_callCode(other.m_callCode) {}
  C_PrjStatLabelCallInfo& operator=(const C_PrjStatLabelCallInfo&) = delete;

  // The reference slots are the base's.
  int QueryInfo(int type, void** out) override { return QueryAs(type, out, kPrjStatLabelCallInfo); }
  const char* GetKeyName() override { return m_name.c_str(); }
  const char* GetName() override { return m_name.c_str(); }
  const char* GetTableIndexName() override { return m_tableIndexName.c_str(); }
  int GetCallCode() override { return m_callCode; }
  int GetKindFlag() override { return m_kindFlag; }
  ~C_PrjStatLabelCallInfo() override = default;

  // Kind 0 raises the kind flag; 1 and 3 give call code 1, 2 code 2, 4 code 3;
  // any other kind changes nothing.
  void SetKind(int kind);

 private:
  C_CUString m_name;
  C_CUString m_tableIndexName;
  int m_kindFlag = 0;
  int m_callCode = 0;
};
