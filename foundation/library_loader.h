#pragma once
// Loading helper libraries at run time, with a readable box when it fails.
// Names are written as Windows names them ("Attrion.dll"); the platform layer
// loads "libAttrion.so", and a name without a folder from the folder of the
// library that calls (platform/library.h). Messages keep the name as given.
#include "platform/library.h"
#include "platform/window.h"

// Null on failure; with show set, first a box (OK only) "Load '%s' failed
// !\r\nError Code %lu: %s" with the name, the error number and its text, and
// the caption (or "Load Dll Library"). Never throws.
tn::ModuleHandle LoadLibraryWithMessage(const char* fileName, const char* caption, S_HostWindow* owner, int show);

// Null for a null module at once, without a box. A failed lookup with show
// set shows "Get '%s()' address from '%s' failed !\r\nError Code %lu: %s"
// with the procedure, the module's full path, the error number and its text,
// and the caption (or "Get Procedure Address").
void* GetProcAddressWithMessage(tn::ModuleHandle module, const char* procName, const char* caption,
                                S_HostWindow* owner, int show);

// Ties a loaded library to a stack frame: frees it on destruction.
class C_ModuleHandleHolder {
 public:
  C_ModuleHandleHolder() = default;
  C_ModuleHandleHolder(const C_ModuleHandleHolder&) = delete;
  C_ModuleHandleHolder& operator=(const C_ModuleHandleHolder&) = delete;
  virtual ~C_ModuleHandleHolder();

  // Takes over the handle; a handle held before is freed.
  void SetHandle(tn::ModuleHandle module);
  tn::ModuleHandle GetHandle() const { return m_module; }

 private:
  tn::ModuleHandle m_module = nullptr;
};
