#include "project/src_event_index_info.h"

#include "project/profile_store_util.h"

int C_SrcEventIndexInfo::Save(I_ProfileStore* store) {
  if (!store) return 0;
  const char* name = m_name.c_str();
  // The source file is a path: the store is told so with the flag 1.
  if (!StoreWriteString(store, "BuildOption", ProfileKey("%sSrcFile", name).c_str(), m_srcFile.c_str(), 1)) return 0;
  if (!StoreWriteInt(store, "BuildOption", ProfileKey("%sSrcLineNo", name).c_str(), m_srcLineNo)) return 0;
  return StoreWriteInt(store, "BuildOption", ProfileKey("%sMaxIndexNo", name).c_str(), m_maxIndexNo) ? 1 : 0;
}
