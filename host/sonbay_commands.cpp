// The commands of Sonbay's exports. Each passes a resource record of its
// own (its format id set by --format-id) and a window whose records it
// prints to stderr.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/commands.h"
#include "platform/window.h"
#include "project/prj_stat_res_info.h"
#include "resconv/convert_message.h"
#include "resconv/tso_convert_param.h"

namespace host {
namespace {

constexpr int kExitUsage = 1;

// The callback given to the exports with the window. lparam is taken as the address of an
// S_ConvertMessage only for kConvertMessageID; other messages and a zero lparam return 0 without
// being read. A printed record returns 1.
intptr_t PrintRecord(void* /*user*/, unsigned message, uintptr_t /*wparam*/, intptr_t lparam) {
  if (message != kConvertMessageID || lparam == 0) return 0;
  const auto* record = reinterpret_cast<const S_ConvertMessage*>(lparam);
  // Copy the fields out with their terminators enforced: the record is the
  // library's, not ours.
  char file[sizeof record->fileName + 1] = {};
  char text[sizeof record->text + 1] = {};
  // Each buffer is one byte longer than its field and starts zeroed, so copying the whole field
  // leaves a final '\0' even when the field has none.
  std::memcpy(file, record->fileName, sizeof record->fileName);
  std::memcpy(text, record->text, sizeof record->text);
  const char* level = record->level == kMsgError ? "error" : record->level == kMsgWarning ? "warning" : "info";
  if (file[0]) std::fprintf(stderr, "%s: %s: %s\n", level, file, text);
  else std::fprintf(stderr, "%s: %s\n", level, text);
  return 1;
}

const char kFormatOption[] = "[--format-id N]";
const char kFormatHelp[] =
    "  --format-id N    format id of the resource record: the resource type a\n"
    "                   wave source is converted into first (5 APM, 15 MDM ...),\n"
    "                   11 for a silence item named like {100}.SIL; default 0\n";
const char kEventsHelp[] =
    "  --format-id N    format id of the resource record; default 0\n"
    "The record's events are printed to stdout, one a line:\n"
    "TIME_MS<tab>TYPE<tab>VALUE<tab>NAME\n";

// Reads --format-id N (or --format-id=N); false after a message for
// anything else.
bool ParseOptions(const std::vector<std::string>& options, int* formatID) {
  // RunCommand passes on "--format-id" and "5" as two entries or "--format-id=5" as one; both end
  // up as name "--format-id" and value "5". When the option is repeated, the last one wins.
  for (size_t i = 0; i < options.size(); ++i) {
    std::string name = options[i], value;
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (i + 1 < options.size()) {
      value = options[++i];
    }
    if (name != "--format-id") {
      std::fprintf(stderr, "error: unknown option %s\n", name.c_str());
      return false;
    }
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 0);
    // Empty text needs its own test, since strtol then stops at once on the '\0' and the value
    // would pass as 0. Where long has 64 bits, an overflowing number comes back as LONG_MAX or
    // LONG_MIN and fails the range test.
    if (value.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
      std::fprintf(stderr, "error: --format-id needs an integer\n");
      return false;
    }
    *formatID = static_cast<int>(v);
  }
  return true;
}

// The columns follow the order given in kEventsHelp, so the two must change together.
void PrintEvents(C_PrjStatResInfo& record) {
  C_ActionEventMgr& events = record.Events();
  for (int i = 0; i < events.GetCount(); ++i) {
    C_ActionEvent* e = events.EventAt(i);
    std::printf("%u\t%d\t%d\t%s\n", e->GetTimeMs(), e->GetType(), e->GetValue(), e->GetName());
  }
}

// Serves every Sonbay command, choosing the call by export name because the function pointer
// carries no type. p and n are indexed by argument position: for ConvertResourceByChipItem the
// chip item is n[0] and the paths are p[1] and p[2]. The casts must match the exports' signatures
// and the argument lists in SonbayCommands.
int Run(const S_Command& command, void* function, const std::vector<std::string>& p, const std::vector<int>& n,
        const std::vector<std::string>& options, int* result, bool* called) {
  *called = false;
  int formatID = 0;
  // *called is still false here, so RunCommand returns this value as the exit code.
  if (!ParseOptions(options, &formatID)) return kExitUsage;
  // The record and the window live only until Run returns, so the events have to be printed from
  // within it.
  C_PrjStatResInfo record("host", nullptr);
  record.SetFormatID(formatID);
  I_PrjStatResInfo* r = &record;
  S_HostWindow window{PrintRecord, nullptr};
  const std::string name = command.exportName;
  if (name == "ConvertResource" || name == "ConvertResourceToBinary") {
    using Fn = int (*)(S_HostWindow*, const char*, const char*, I_PrjStatResInfo*);
    *result = reinterpret_cast<Fn>(function)(&window, p[0].c_str(), p[1].c_str(), r);
  } else if (name == "ConvertResourceByChipItem" || name == "ConvertResourceToBinaryByChipItem") {
    using Fn = int (*)(S_HostWindow*, int, const char*, const char*, I_PrjStatResInfo*);
    *result = reinterpret_cast<Fn>(function)(&window, n[0], p[1].c_str(), p[2].c_str(), r);
  } else if (name == "ConvertResourceToBinaryByChipItemTSO") {
    // The host has no pin map or module manager to offer.
    S_TSOConvertParam param{};
    param.record = r;
    using Fn = int (*)(S_HostWindow*, const char*, const char*, const char*, S_TSOConvertParam*);
    *result = reinterpret_cast<Fn>(function)(&window, p[0].c_str(), p[1].c_str(), p[2].c_str(), &param);
  } else if (name == "GetResourceEventInfo") {
    using Fn = int (*)(S_HostWindow*, const char*, I_PrjStatResInfo*);
    *result = reinterpret_cast<Fn>(function)(&window, p[0].c_str(), r);
    // A zero result prints no events. The event lines come before the result line that RunCommand
    // prints, also to stdout.
    if (*result) PrintEvents(record);
  } else {
    std::fprintf(stderr, "error: no way to call %s\n", command.exportName);
    return 2;
  }
  *called = true;
  // 0 does not mean that the conversion worked: with *called true, RunCommand ignores it and
  // judges *result by the command's E_Result.
  return 0;
}

}  // namespace

// Built on the first call and kept until the program ends. AllCommands holds pointers to the
// elements, so the table must not be returned by value or altered later. The chip name has kind
// 's', which RunCommand neither parses as a number nor adds to the input and output paths it
// checks.
const std::vector<S_Command>& SonbayCommands() {
  static const std::vector<S_Command> commands = {
      {"Sonbay", "ConvertResourceToBinary", {{'i', "RESOURCE", "speech resource"}, {'o', "OUT.bin", "chip binary"}},
       E_Result::OneOrZero, "Converts a speech resource into a chip binary and reads its events.", kFormatOption,
       kFormatHelp, Run},
      {"Sonbay", "ConvertResource", {{'i', "RESOURCE", "speech resource"}, {'o', "OUT.asm", "assembler source"}},
       E_Result::OneOrZero, "Converts a speech resource into assembler source and reads its events.", kFormatOption,
       kFormatHelp, Run},
      {"Sonbay", "GetResourceEventInfo", {{'i', "RESOURCE", "speech resource"}}, E_Result::OneOrZero,
       "Reads a speech resource's action events and prints them.", kFormatOption, kEventsHelp, Run},
      {"Sonbay", "ConvertResourceByChipItem",
       {{'n', "CHIP-ITEM", "chip item (not read)"}, {'i', "RESOURCE", "speech resource"},
        {'o', "OUT.asm", "assembler source"}},
       E_Result::OneOrZero, "As resource, for a chip item.", kFormatOption, kFormatHelp, Run},
      {"Sonbay", "ConvertResourceToBinaryByChipItem",
       {{'n', "CHIP-ITEM", "chip item (not read)"}, {'i', "RESOURCE", "speech resource"},
        {'o', "OUT.bin", "chip binary"}},
       E_Result::OneOrZero, "As resource-to-binary, for a chip item.", kFormatOption, kFormatHelp, Run},
      {"Sonbay", "ConvertResourceToBinaryByChipItemTSO",
       {{'s', "CHIP", "chip name"}, {'i', "RESOURCE", "speech resource"}, {'o', "OUT.bin", "chip binary"}},
       E_Result::OneOrZero, "As resource-to-binary, for a chip with IO control (no pin map is passed).",
       kFormatOption, kFormatHelp, Run},
  };
  return commands;
}

}  // namespace host
