/*
 * Gives a label-call record its table-index symbol and translates a kind into a flag or a call
 * code.
 */
#include "project/prj_stat_label_call_info.h"

C_PrjStatLabelCallInfo::C_PrjStatLabelCallInfo(const char* name, int kind, C_PrjStatSrcFileInfoList* srcFiles)
    : C_PrjStatInfoBase<I_PrjStatLabelCallInfo>(srcFiles), m_name(name) {
  SetKind(kind);
  m_tableIndexName.Format("_$$_%s_TableIndex_$$_", m_name.c_str());
}

// Flag and code are independent: kind 4 followed by kind 0 leaves code 3 with the flag raised.
void C_PrjStatLabelCallInfo::SetKind(int kind) {
  switch (kind) {
    case 0:
      m_kindFlag = 1;
      break;
    case 1:
    case 3:
      m_callCode = 1;
      break;
    case 2:
      m_callCode = 2;
      break;
    case 4:
      m_callCode = 3;
      break;
    default:
      break;
  }
}
