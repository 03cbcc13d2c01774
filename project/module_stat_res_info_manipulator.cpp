/*
 * Copies attribute values between a resource record and a host attribute object, one direction per
 * method. Both methods get the record from the manager and ask it for its kPrjStatResUIDInfo
 * interface, which holds the numbered parameters, while name and format belong to the record
 * itself. Export finds an existing record by title; import goes by name and adds the record when
 * needed.
 */
#include "project/module_stat_res_info_manipulator.h"

#include "project/i_prj_stat_res_uid_info.h"
#include "project/module_stat_info_mgr.h"

int C_ModuleStatResInfoManipulator::ExportResInfo(const char* title, I_ResAttributes* target) {
  if (!target || !m_manager) return 0;
  I_PrjStatResInfo* record = m_manager->FindResInfoByTitle(title);
  if (!record) return 0;
  void* common = nullptr;
  // The last check before the first Set call, so a failed export leaves target unchanged.
  if (!record->QueryInfo(kPrjStatResUIDInfo, &common) || !common) return 0;
  auto* values = static_cast<I_PrjStatResUIDInfo*>(common);
  target->SetParam1(values->GetParam1());
  target->SetParam2(values->GetParam2());
  target->SetTitle(title);
  target->SetParam5(values->GetParam5());
  target->SetFormatID(record->GetFormatID());
  target->SetName(record->GetName());
  target->SetParam3(values->GetParam3());
  return 1;
}

int C_ModuleStatResInfoManipulator::ImportResInfo(I_ResAttributes* source, const char* file, int line) {
  if (!source || !m_manager) return 0;
  I_PrjStatResInfo* record = m_manager->FindOrAddResInfo(source->GetName(), file, line);
  if (!record) return 0;
  void* common = nullptr;
  if (!record->QueryInfo(kPrjStatResUIDInfo, &common) || !common) return 0;
  auto* values = static_cast<I_PrjStatResUIDInfo*>(common);
  values->SetParam1(source->GetParam1());
  values->SetParam2(source->GetParam2());
  record->SetFormatID(source->GetFormatID());
  values->SetParam5(source->GetParam5());
  values->SetParam3(source->GetParam3());
  return 1;
}
