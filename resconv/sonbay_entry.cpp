// Library entry and exports of Sonbay. Each export builds one context on
// its stack, runs its conversion step, then always the event step, and
// returns 1 only when both succeeded. Nothing is thrown to the caller.
#include "platform/export.h"
#include "resconv/convert_message.h"
#include "resconv/cu_msg_handler.h"
#include "resconv/res_convert_context.h"
#include "tonalis/sonbay.h"

namespace {

// The library's own handler, alive while the library is loaded; its window
// is never set.
[[maybe_unused]] C_CUMsgHandler g_msgHandler;

template <class Step>
int Convert(S_HostWindow* window, const char* resourcePath, const char* outputPath, I_PrjStatResInfo* record,
            Step step) {
  try {
    C_ResConvertContext context(window);
    if (!context.CheckArguments(resourcePath, outputPath, true, record)) return 0;
    const int converted = step(context);
    // The record's events come from the resource even when the step failed.
    const int events = context.GetEventInfo(resourcePath, record);
    return converted && events ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

TN_EXPORT int ConvertResource(S_HostWindow* window, const char* resourcePath, const char* asmPath,
                              I_PrjStatResInfo* record) {
  return Convert(window, resourcePath, asmPath, record,
                 [&](C_ResConvertContext& c) { return c.ConvertToAsm(resourcePath, asmPath, record); });
}

TN_EXPORT int ConvertResourceByChipItem(S_HostWindow* window, int /*chipItem: not read*/, const char* resourcePath,
                                        const char* asmPath, I_PrjStatResInfo* record) {
  return Convert(window, resourcePath, asmPath, record,
                 [&](C_ResConvertContext& c) { return c.ConvertToAsm(resourcePath, asmPath, record); });
}

TN_EXPORT int ConvertResourceToBinary(S_HostWindow* window, const char* resourcePath, const char* binaryPath,
                                      I_PrjStatResInfo* record) {
  return Convert(window, resourcePath, binaryPath, record,
                 [&](C_ResConvertContext& c) { return c.ConvertToBinary(resourcePath, binaryPath, record); });
}

TN_EXPORT int ConvertResourceToBinaryByChipItem(S_HostWindow* window, int /*chipItem: not read*/,
                                                const char* resourcePath, const char* binaryPath,
                                                I_PrjStatResInfo* record) {
  return Convert(window, resourcePath, binaryPath, record,
                 [&](C_ResConvertContext& c) { return c.ConvertToBinary(resourcePath, binaryPath, record); });
}

TN_EXPORT int ConvertResourceToBinaryByChipItemTSO(S_HostWindow* window, const char* chipName,
                                                   const char* resourcePath, const char* binaryPath,
                                                   S_TSOConvertParam* param) {
  try {
    if (!param) {
      C_CUString text;
      text.Format("Error: %s has no convert parameter record!!", resourcePath ? resourcePath : "");
      SendConvertMessage(window, kMsgError, text.c_str(), nullptr, 0);
      return 0;
    }
    I_PrjStatResInfo* record = param->record;
    I_TessioPinMapInfoMgr* pinMapMgr = param->pinMapMgr;
    I_ModuleStatInfoMgr* moduleMgr = param->moduleMgr;
    return Convert(window, resourcePath, binaryPath, record, [&](C_ResConvertContext& c) {
      return c.ConvertToBinaryTSO(chipName, resourcePath, binaryPath, pinMapMgr, record, moduleMgr);
    });
  } catch (...) {
    return 0;
  }
}

TN_EXPORT int GetResourceEventInfo(S_HostWindow* window, const char* resourcePath, I_PrjStatResInfo* record) {
  try {
    C_ResConvertContext context(window);
    return context.GetEventInfo(resourcePath, record);
  } catch (...) {
    return 0;
  }
}
