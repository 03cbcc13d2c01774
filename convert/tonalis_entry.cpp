// Library entry of Tonalis: runs at load and unload.
//
// Windows hands the entry the library's module handle to find its own
// folder by; here dladdr finds the library's file whenever it is needed
// (GetModuleDirectory), so there is nothing to store.
#include "foundation/attrion_loader.h"
#include "foundation/cu_msg_handler.h"
#include "platform/export.h"

namespace {

// The library's one message handler; its two box functions are free
// functions, so nothing refers to the object itself.
[[maybe_unused]] C_CUMsgHandler g_msgHandler;

// The file-attribute library stays loaded for the whole life of Tonalis.
struct C_TonalisModule {
  C_TonalisModule() { g_attrionLoader.Load(); }
  ~C_TonalisModule() { g_attrionLoader.Unload(); }
};
C_TonalisModule g_module;

}  // namespace
