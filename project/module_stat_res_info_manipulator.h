#pragma once
// Copies the host-defined attributes of the module manager's resource
// records to and from the host's attribute objects.
#include "tonalis/project.h"

class C_ModuleStatInfoMgr;

class C_ModuleStatResInfoManipulator : public I_ResInfoManipulator {
 public:
  // The manager owns this object and outlives it.
  explicit C_ModuleStatResInfoManipulator(C_ModuleStatInfoMgr* manager) : m_manager(manager) {}

  int ExportResInfo(const char* title, I_ResAttributes* target) override;
  int ImportResInfo(I_ResAttributes* source, const char* file, int line) override;
  virtual ~C_ModuleStatResInfoManipulator() = default;

 private:
  C_ModuleStatInfoMgr* m_manager;
};
