// Library entry of Tonalis: runs at load and unload.
#include "platform/export.h"

namespace {
struct C_TonalisModule {
  C_TonalisModule() {}
  ~C_TonalisModule() {}
};
C_TonalisModule g_module;
}  // namespace
