// tonalis: the command-line host. It loads libTonalis.so and libSonbay.so from
// its own folder (or, installed, from ../lib) and calls their exports the way
// a development environment would: one command per export, each called
// through the type that the public headers declare.
//
// Streams: results and the files written ("wrote PATH") go to stdout;
// errors, warnings, Sonbay's records and whatever the libraries print go to
// stderr. Exit status: 0 success, 1 bad command line, 2 conversion failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/commands.h"
#include "host/explain.h"
#include "host/help.h"
#include "host/host_support.h"
#include "host/interrupt.h"
#include "host/memory_watch.h"
#include "host/project_info_commands.h"
#include "host/side_files.h"
#include "project/prj_stat_res_info.h"

namespace host {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

const S_Command* FindCommand(const std::string& name) {
  for (const auto* list : {&TonalisCommands(), &SonbayCommands()}) {
    for (const S_Command& c : *list) {
      if (CommandName(c.exported.name) == name) return &c;
    }
  }
  return nullptr;
}

// What the window prints: each record once (Sonbay reports a missing file
// from both of its steps), and under -q only the errors.
struct S_WindowState {
  E_Verbosity verbosity = E_Verbosity::kNormal;
  std::set<std::string> printed;
  bool error = false;
};

intptr_t PrintRecord(void* user, unsigned message, uintptr_t /*wparam*/, intptr_t lparam) {
  if (message != kConvertMessageID || lparam == 0) return 0;
  auto* state = static_cast<S_WindowState*>(user);
  const auto* record = reinterpret_cast<const S_ConvertMessage*>(lparam);
  // Copy the fields out with their terminators enforced: the record is the
  // library's, not ours.
  char file[sizeof record->fileName + 1] = {};
  char text[sizeof record->text + 1] = {};
  std::memcpy(file, record->fileName, sizeof record->fileName);
  std::memcpy(text, record->text, sizeof record->text);
  const bool error = record->level == kMsgError;
  state->error = state->error || error;
  if (!error && state->verbosity == E_Verbosity::kQuiet) return 1;
  const char* level = error ? "error" : record->level == kMsgWarning ? "warning" : "info";
  const std::string line = std::string(level) + ": " + (file[0] ? std::string(file) + ": " : "") + text;
  if (state->printed.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

void PrintEvents(C_PrjStatResInfo& record) {
  C_ActionEventMgr& events = record.Events();
  for (int i = 0; i < events.GetCount(); ++i) {
    C_ActionEvent* e = events.EventAt(i);
    std::printf("%u\t%d\t%d\t%s\n", e->GetTimeMs(), e->GetType(), e->GetValue(), e->GetName());
  }
}

bool Succeeded(E_Result kind, int result) {
  switch (kind) {
    case E_Result::kOneOrZero: return result == 1;
    case E_Result::kNonzero: return result != 0;
    case E_Result::kExactlyOne: return result == 1;
    case E_Result::kXmfKind: return result >= 1 && result <= 7;
    case E_Result::kByteCount: return result > 0;
  }
  return false;
}

// While a call runs, what the libraries print on stdout (the melody tool's
// warnings, the vocoder's diagnostics) goes to stderr, or nowhere under -q:
// stdout carries the host's results only.
class C_LibraryStdout {
 public:
  explicit C_LibraryStdout(bool quiet) {
    std::fflush(stdout);
    const int target = quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : dup(STDERR_FILENO);
    m_saved = target < 0 ? -1 : dup(STDOUT_FILENO);
    if (m_saved >= 0) dup2(target, STDOUT_FILENO);
    if (target >= 0) close(target);
  }
  ~C_LibraryStdout() {
    std::fflush(stdout);
    if (m_saved < 0) return;
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
  }
  C_LibraryStdout(const C_LibraryStdout&) = delete;
  C_LibraryStdout& operator=(const C_LibraryStdout&) = delete;

 private:
  int m_saved = -1;
};

// The call itself, with the memory watch armed; what the call may write
// (its outputs and side files) is under the caller's output guard.
int CallExport(const S_Command& c, void* function, const S_CallContext& call, bool quiet) {
  ResetMemoryWatch();
  C_LibraryStdout libraryStdout(quiet);
  return c.exported.call(function, call);
}

// The command line of one call, checked: numbers read, outputs apart from
// inputs. False after the usage error.
bool PrepareCall(const S_Command& c, const S_CommandLine& line, const C_SideFiles& side, S_CallContext* call) {
  std::vector<std::string> inputs, outputs;
  for (size_t i = 0; i < c.args.size(); ++i) {
    const S_Arg& a = c.args[i];
    S_Value value{line.positional[i]};
    if (a.kind == E_Arg::kNumber && !ReadNumber(a.name, value.text, a.min, a.max, &value.number)) return false;
    if (a.kind == E_Arg::kInput) inputs.push_back(value.text);
    if (a.kind == E_Arg::kOutput) outputs.push_back(value.text);
    call->values.push_back(value);
  }
  const std::vector<std::string> headers = side.Headers();
  for (const std::string& header : headers) {
    for (const std::string& out : outputs) {
      if (header == out) {
        std::fprintf(stderr, "error: %s: the output would be its own array header; give it another name\n",
                     out.c_str());
        return false;
      }
    }
  }
  outputs.insert(outputs.end(), headers.begin(), headers.end());
  return CheckOutputs(inputs, outputs);
}

std::vector<std::string> OutputsOf(const S_Command& c, const std::vector<std::string>& positional) {
  std::vector<std::string> outputs;
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (c.args[i].kind == E_Arg::kOutput) outputs.push_back(positional[i]);
  }
  return outputs;
}

// The one line that says why the call failed: Sonbay's own error records,
// or what the host finds.
void ReportFailure(const S_Command& c, const S_CommandLine& line, const C_SideFiles& side,
                   const S_WindowState& window, bool outOfMemory) {
  if (window.error) return;
  S_FailedCall failed;
  failed.command = &c;
  failed.positional = line.positional;
  failed.sideFiles = side.Headers();
  failed.outOfMemory = outOfMemory;
  for (const S_Arg& a : c.args) {
    if (a.content == E_Content::kSound) failed.checkSound = SoundCheck();
  }
  const std::string why = ExplainFailure(failed);
  if (why.empty()) std::fprintf(stderr, "error: %s failed\n", CommandName(c.exported.name).c_str());
  else std::fprintf(stderr, "error: %s\n", why.c_str());
}

int RunCommand(const S_Command& c, const std::vector<std::string>& words, E_Verbosity verbosity) {
  const std::string name = CommandName(c.exported.name);
  S_CommandLine line;
  line.verbosity = verbosity;
  if (!ParseCommandWords(name, words, TakesRecord(c), &line)) return kExitUsage;
  if (line.help) {
    std::fputs(CommandHelp(c).c_str(), stdout);
    return kExitOk;
  }
  const bool quiet = line.verbosity == E_Verbosity::kQuiet;
  if (line.positional.size() != c.args.size()) {
    std::fprintf(stderr, "error: %s takes %zu argument%s, not %zu\n%s", name.c_str(), c.args.size(),
                 c.args.size() == 1 ? "" : "s", line.positional.size(), CommandUsage(c).c_str());
    return kExitUsage;
  }
  S_CallContext call;
  const C_SideFiles side(c, line.positional);
  if (!PrepareCall(c, line, side, &call)) return kExitUsage;

  void* function = FindExport(c.exported);
  if (!function) return kExitFailed;
  if (!quiet) side.WarnBeforeReplacing(line.positional);

  // What Sonbay's exports take: a record of the project model, the window
  // that prints its records, and (IO control) a parameter record without a
  // pin map or module manager, which the host has none of.
  C_PrjStatResInfo record("host", nullptr);
  record.SetFormatID(line.formatID);
  S_WindowState windowState;
  windowState.verbosity = line.verbosity;
  S_HostWindow window{PrintRecord, &windowState};
  S_TSOConvertParam param{};
  param.record = &record;
  call.window = &window;
  call.record = &record;
  call.tsoParam = &param;

  std::vector<std::string> written = OutputsOf(c, line.positional);
  const std::vector<std::string> sidePaths = side.Paths();
  std::vector<std::string> guarded = written;
  guarded.insert(guarded.end(), sidePaths.begin(), sidePaths.end());
  C_OutputGuard guard(guarded);
  const int result = CallExport(c, function, call, quiet);
  if (line.verbosity == E_Verbosity::kVerbose) std::printf("%s: %d\n", c.exported.name, result);
  if (!Succeeded(c.result, result)) {
    ReportFailure(c, line, side, windowState, MemoryRanOut());
    return kExitFailed;
  }
  guard.Keep();
  if (c.result == E_Result::kXmfKind || c.result == E_Result::kByteCount) std::printf("%d\n", result);
  if (c.printsEvents) PrintEvents(record);
  if (!quiet) {
    const std::vector<std::string> sideWritten = side.Written();
    written.insert(written.end(), sideWritten.begin(), sideWritten.end());
    for (const std::string& path : written) {
      if (access(path.c_str(), F_OK) == 0) std::printf("wrote %s\n", path.c_str());
    }
  }
  return kExitOk;
}

int RunProjectInfo(const std::string& name, const std::vector<std::string>& words, E_Verbosity verbosity) {
  S_CommandLine line;
  line.verbosity = verbosity;
  if (!ParseCommandWords(name, words, false, &line)) return kExitUsage;
  if (line.help) {
    std::fputs(ProjectInfoHelp(name).c_str(), stdout);
    return kExitOk;
  }
  if (line.positional.size() != 1 || line.positional[0].empty()) {
    std::fprintf(stderr, "error: %s takes 1 argument\nusage: tonalis %s FILE [-q | -v]\n", name.c_str(),
                 name.c_str());
    return kExitUsage;
  }
  return RunProjectInfoCommand(name, line.positional[0], line.verbosity == E_Verbosity::kQuiet);
}

int PrintHelpOf(const std::string& name) {
  if (const S_Command* c = FindCommand(name)) {
    std::fputs(CommandHelp(*c).c_str(), stdout);
    return kExitOk;
  }
  if (IsProjectInfoCommand(name)) {
    std::fputs(ProjectInfoHelp(name).c_str(), stdout);
    return kExitOk;
  }
  std::fprintf(stderr, "error: unknown command '%s' (see tonalis --help)\n", name.c_str());
  return kExitUsage;
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
  using namespace host;
  SuperviseCall(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Options before the command.
  E_Verbosity verbosity = E_Verbosity::kNormal;
  size_t i = 0;
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& w = args[i];
    E_Verbosity v;
    if (w == "--help" || w == "-h") {
      std::fputs(ProgramHelp().c_str(), stdout);
      return kExitOk;
    }
    if (w == "--version") {
      std::printf("tonalis %s\n", TN_VERSION);
      return kExitOk;
    }
    if (!ParseVerbosity(w, &v)) {
      std::fprintf(stderr, "error: unknown option %s (see tonalis --help)\n", w.c_str());
      return kExitUsage;
    }
    if (verbosity != E_Verbosity::kNormal && verbosity != v) {
      std::fprintf(stderr, "error: -q and -v cannot be given together\n");
      return kExitUsage;
    }
    verbosity = v;
  }
  if (i == args.size()) {
    std::fputs(ProgramHelp().c_str(), stderr);
    return kExitUsage;
  }
  const std::string name = args[i];
  const std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  if (name == "help") {
    if (words.empty()) {
      std::fputs(ProgramHelp().c_str(), stdout);
      return kExitOk;
    }
    return PrintHelpOf(words[0]);
  }
  if (IsProjectInfoCommand(name)) return RunProjectInfo(name, words, verbosity);
  if (const S_Command* c = FindCommand(name)) return RunCommand(*c, words, verbosity);
  std::fprintf(stderr, "error: unknown command '%s' (see tonalis --help)\n", name.c_str());
  return kExitUsage;
}
