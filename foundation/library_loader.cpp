/*
 * Wraps library loading and symbol lookup so that a failure can be shown to the user before null
 * is returned, and frees a held library when its holder dies. Both wrappers stay silent unless
 * show is set, and they read the error code before building the message.
 */
#include "foundation/library_loader.h"

#include "foundation/cu_msg_handler.h"
#include "foundation/cu_string.h"
#include "platform/error.h"

tn::ModuleHandle LoadLibraryWithMessage(const char* fileName, const char* caption, S_HostWindow* owner, int show) {
  tn::ModuleHandle module = tn::LoadLibrary(fileName);
  if (module || !show) return module;
  // Read at once, since later system calls may overwrite the last error.
  const uint32_t error = tn::GetLastError();
  C_CUString text;
  text.Format("Load '%s' failed !\r\nError Code %lu: %s", fileName ? fileName : "", static_cast<unsigned long>(error),
              tn::GetSystemErrorText(error).c_str());
  // The owner window only makes a box modal; the sink has none.
  (void)owner;
  tn::ShowMessage(caption ? caption : "Load Dll Library", CutMessageText(text).c_str(), tn::kMbOk);
  return nullptr;
}

void* GetProcAddressWithMessage(tn::ModuleHandle module, const char* procName, const char* caption,
                                S_HostWindow* owner, int show) {
  if (!module) return nullptr;
  void* proc = tn::GetProcAddress(module, procName);
  if (proc || !show) return proc;
  const uint32_t error = tn::GetLastError();
  // The error text is fetched before the module's file name is looked up for the message.
  const std::string errorText = tn::GetSystemErrorText(error);
  C_CUString text;
  text.Format("Get '%s()' address from '%s' failed !\r\nError Code %lu: %s", procName ? procName : "",
              tn::GetModuleFileName(module).c_str(), static_cast<unsigned long>(error), errorText.c_str());
  (void)owner;
  tn::ShowMessage(caption ? caption : "Get Procedure Address", CutMessageText(text).c_str(), tn::kMbOk);
  return nullptr;
}

C_ModuleHandleHolder::~C_ModuleHandleHolder() {
  if (m_module) tn::FreeLibrary(m_module);
}

void C_ModuleHandleHolder::SetHandle(tn::ModuleHandle module) {
  // Setting the handle already held must not free it, or the holder would keep a dead handle.
  // Setting null frees the old library and leaves the holder empty.
  if (m_module && m_module != module) tn::FreeLibrary(m_module);
  m_module = module;
}
