// tonalis: the command-line host. It loads libTonalis.so and libSonbay.so from
// its own folder (or, installed, from ../lib) and calls their exports the way
// a development environment would: one command per export, each called
// through the type that the public headers declare.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/host_support.h"
#include "host/project_info_commands.h"
#include "project/prj_stat_res_info.h"

namespace host {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

std::vector<const S_Command*> AllCommands() {
  std::vector<const S_Command*> all;
  for (const auto& c : TonalisCommands()) all.push_back(&c);
  for (const auto& c : SonbayCommands()) all.push_back(&c);
  return all;
}

std::string Usage(const S_Command& c) {
  std::string u = "tonalis " + CommandName(c.exported.name);
  for (const auto& a : c.args) u += std::string(" ") + a.name;
  if (TakesRecord(c)) u += " [--format-id N]";
  return u;
}

void PrintCommandHelp(const S_Command& c) {
  std::printf("usage: %s\n\n%s\n(calls %s of %s)\n\n", Usage(c).c_str(), c.summary, c.exported.name,
              LibraryFileName(c.exported.library));
  for (const auto& a : c.args) std::printf("  %-16s %s\n", a.name, a.help);
  if (c.notes) std::printf("%s", c.notes);
}

void PrintHelp() {
  std::printf(
      "usage: tonalis COMMAND ARGS...\n"
      "       tonalis COMMAND --help\n"
      "       tonalis --help | --version\n\n"
      "Converts sound material (WAV, MP3, WMA, MIDI, XMF) into speech and melody\n"
      "resources for the chips, and resources into chip binaries, by calling the\n"
      "exports of libTonalis.so and libSonbay.so, found beside this program or\n"
      "in ../lib.\n\n"
      "Exit status: 0 success, 1 bad command line, 2 conversion failed.\n\n"
      "commands:\n");
  for (const S_Command* c : AllCommands()) std::printf("  %-36s %s\n", CommandName(c->exported.name).c_str(), c->summary);
  PrintProjectInfoCommands();
}

bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

// The records Sonbay sends to the window, on stderr.
intptr_t PrintRecord(void* /*user*/, unsigned message, uintptr_t /*wparam*/, intptr_t lparam) {
  if (message != kConvertMessageID || lparam == 0) return 0;
  const auto* record = reinterpret_cast<const S_ConvertMessage*>(lparam);
  // Copy the fields out with their terminators enforced: the record is the
  // library's, not ours.
  char file[sizeof record->fileName + 1] = {};
  char text[sizeof record->text + 1] = {};
  std::memcpy(file, record->fileName, sizeof record->fileName);
  std::memcpy(text, record->text, sizeof record->text);
  const char* level = record->level == kMsgError ? "error" : record->level == kMsgWarning ? "warning" : "info";
  if (file[0]) std::fprintf(stderr, "%s: %s: %s\n", level, file, text);
  else std::fprintf(stderr, "%s: %s\n", level, text);
  return 1;
}

void PrintEvents(C_PrjStatResInfo& record) {
  C_ActionEventMgr& events = record.Events();
  for (int i = 0; i < events.GetCount(); ++i) {
    C_ActionEvent* e = events.EventAt(i);
    std::printf("%u\t%d\t%d\t%s\n", e->GetTimeMs(), e->GetType(), e->GetValue(), e->GetName());
  }
}

// Reads --format-id N (or --format-id=N); false after a message for
// anything else.
bool ParseRecordOptions(const std::vector<std::string>& options, int* formatID) {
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
    if (!ParseInt(value, formatID)) {
      std::fprintf(stderr, "error: --format-id needs an integer\n");
      return false;
    }
  }
  return true;
}

bool Succeeded(E_Result kind, int result) {
  switch (kind) {
    case E_Result::kOneOrZero: return result == 1;
    case E_Result::kNonzero: return result != 0;
    case E_Result::kExactlyOne: return result == 1;
    case E_Result::kKindOrMinus1: return result != -1;
    case E_Result::kByteCount: return result > 0;
  }
  return false;
}

int RunCommand(const S_Command& c, const std::vector<std::string>& argv) {
  // Split positional arguments from options.
  std::vector<std::string> positional;
  std::vector<std::string> options;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (argv[i] == "--help" || argv[i] == "-h") {
      PrintCommandHelp(c);
      return kExitOk;
    }
    if (argv[i].rfind("--", 0) == 0 && argv[i].size() > 2) {
      options.push_back(argv[i]);
      if (argv[i].find('=') == std::string::npos && i + 1 < argv.size()) options.push_back(argv[++i]);
    } else {
      positional.push_back(argv[i]);
    }
  }
  const std::string name = CommandName(c.exported.name);
  if (positional.size() != c.args.size()) {
    std::fprintf(stderr, "error: %s takes %zu arguments\nusage: %s\n", name.c_str(), c.args.size(), Usage(c).c_str());
    return kExitUsage;
  }
  int formatID = 0;
  if (!options.empty() && (!TakesRecord(c) || !ParseRecordOptions(options, &formatID))) {
    if (!TakesRecord(c)) std::fprintf(stderr, "error: unknown option %s\n", options[0].c_str());
    return kExitUsage;
  }
  S_CallContext call;
  std::vector<std::string> inputs, outputs;
  for (size_t i = 0; i < c.args.size(); ++i) {
    const S_Arg& a = c.args[i];
    S_Value value{positional[i]};
    if (a.kind == E_Arg::kNumber && !ParseInt(positional[i], &value.number)) {
      std::fprintf(stderr, "error: %s must be an integer: %s\n", a.name, positional[i].c_str());
      return kExitUsage;
    }
    if (a.kind == E_Arg::kInput) inputs.push_back(positional[i]);
    if (a.kind == E_Arg::kOutput) outputs.push_back(positional[i]);
    call.values.push_back(value);
  }
  if (!CheckOutputs(inputs, outputs)) return kExitUsage;

  void* function = FindExport(c.exported);
  if (!function) return kExitFailed;
  // What Sonbay's exports take: a record of the project model, the window
  // that prints its records, and (IO control) a parameter record without a
  // pin map or module manager, which the host has none of.
  C_PrjStatResInfo record("host", nullptr);
  record.SetFormatID(formatID);
  S_HostWindow window{PrintRecord, nullptr};
  S_TSOConvertParam param{};
  param.record = &record;
  call.window = &window;
  call.record = &record;
  call.tsoParam = &param;

  C_OutputGuard guard(outputs);
  const int result = c.exported.call(function, call);
  if (c.printsEvents && result) PrintEvents(record);
  std::printf("%s: %d\n", c.exported.name, result);
  if (!Succeeded(c.result, result)) {
    std::fprintf(stderr, "error: %s failed\n", name.c_str());
    // The resource converter reports its own reasons to the window.
    if (c.exported.library != E_Library::kSonbay) ExplainUnreadableInputs(inputs);
    return kExitFailed;
  }
  guard.Keep();
  for (const auto& o : outputs) std::printf("wrote %s\n", o.c_str());
  return kExitOk;
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
  using namespace host;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintHelp();
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp();
    return kExitOk;
  }
  if (args[0] == "--version") {
    std::printf("tonalis %s\n", TN_VERSION);
    return kExitOk;
  }
  if (int status = 0; RunProjectInfoCommand(args, &status)) return status;
  for (const S_Command* c : AllCommands()) {
    if (CommandName(c->exported.name) == args[0])
      return RunCommand(*c, std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "error: unknown command '%s' (see tonalis --help)\n", args[0].c_str());
  return kExitUsage;
}
