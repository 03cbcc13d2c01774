// tonalis: the command-line host. It loads libTonalis.so and libSonbay.so from
// its own folder and calls their exports the way a development environment
// would: one command per export.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/host_support.h"
#include "host/project_info_commands.h"

namespace host {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

// The pointers refer to elements of the tables that the two functions return, so those tables must
// outlive the list; Sonbay's is a function-local static. Tonalis entries come first and win when
// main looks up a name that both tables hold.
std::vector<const S_Command*> AllCommands() {
  std::vector<const S_Command*> all;
  for (const auto& c : TonalisCommands()) all.push_back(&c);
  for (const auto& c : SonbayCommands()) all.push_back(&c);
  return all;
}

std::string Usage(const S_Command& c) {
  std::string u = "tonalis " + CommandName(c.exportName);
  for (const auto& a : c.args) u += std::string(" ") + a.name;
  if (c.options) u += std::string(" ") + c.options;
  return u;
}

void PrintCommandHelp(const S_Command& c) {
  std::printf("usage: %s\n\n%s\n(calls %s of lib%s.so)\n\n", Usage(c).c_str(), c.summary, c.exportName, c.library);
  for (const auto& a : c.args) std::printf("  %-16s %s\n", a.name, a.help);
  if (c.optionsHelp) std::printf("%s", c.optionsHelp);
}

void PrintHelp() {
  std::printf(
      "usage: tonalis COMMAND ARGS...\n"
      "       tonalis COMMAND --help\n"
      "       tonalis --help | --version\n\n"
      "Converts sound material (WAV, MP3, WMA, MIDI, XMF) into speech and melody\n"
      "resources for the chips, and resources into chip binaries, by calling the\n"
      "exports of libTonalis.so and libSonbay.so found beside this program.\n\n"
      "Exit status: 0 success, 1 bad command line, 2 conversion failed.\n\n"
      "commands:\n");
  for (const S_Command* c : AllCommands()) {
    // Leaves a command out of the list when its export is reported as unavailable; main's lookup
    // by name does not make this test.
    if (!ExportAvailable(*c)) continue;
    std::printf("  %-36s %s\n", CommandName(c->exportName).c_str(), c->summary);
  }
  PrintProjectInfoCommands();
}

// Base 0 lets the text choose its radix: "0x10" gives 16 and "010" gives 8. *value is written only
// on success.
bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  // strtol sets errno on overflow but does not clear it, so a value left by an earlier call would
  // make good input fail.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 0);
  // *end rejects trailing characters, as in "12a". The range test matters where long has 64 bits:
  // 3000000000 converts without error there but does not fit an int.
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

// Casts the untyped address from dlsym to a function that takes the types A and returns int.
// Nothing checks this against the export, so the types named at the call must match its real
// signature.
template <typename... A>
int CallAs(void* fn, A... a) {
  return reinterpret_cast<int (*)(A...)>(fn)(a...);
}

// Calls an export whose arguments are paths ('i', 'o') and 32-bit integers ('n').
bool CallGeneric(void* fn, const S_Command& c, const std::vector<std::string>& s, const std::vector<int>& n, int* result) {
  // Builds one letter per argument: two paths and a number give "ppn", and any kind other than 'n'
  // counts as a pointer. s and n are both indexed by argument position, so the number of "ppn" is
  // n[2], not n[0].
  std::string pattern;
  for (const auto& a : c.args) pattern += a.kind == 'n' ? 'n' : 'p';
  const char* p[8] = {};
  for (size_t i = 0; i < s.size() && i < 8; ++i) p[i] = s[i].c_str();
  if (pattern == "p") *result = CallAs<const char*>(fn, p[0]);
  else if (pattern == "pp") *result = CallAs<const char*, const char*>(fn, p[0], p[1]);
  else if (pattern == "ppp") *result = CallAs<const char*, const char*, const char*>(fn, p[0], p[1], p[2]);
  else if (pattern == "ppn") *result = CallAs<const char*, const char*, int>(fn, p[0], p[1], n[2]);
  else if (pattern == "pppn") *result = CallAs<const char*, const char*, const char*, int>(fn, p[0], p[1], p[2], n[3]);
  else if (pattern == "pppnn")
    *result = CallAs<const char*, const char*, const char*, int, int>(fn, p[0], p[1], p[2], n[3], n[4]);
  else if (pattern == "pppnnnn")
    *result = CallAs<const char*, const char*, const char*, int, int, int, int>(fn, p[0], p[1], p[2], n[3], n[4], n[5], n[6]);
  else if (pattern == "ppppp")
    *result = CallAs<const char*, const char*, const char*, const char*, const char*>(fn, p[0], p[1], p[2], p[3], p[4]);
  else if (pattern == "nnn") *result = CallAs<int, int, int>(fn, n[0], n[1], n[2]);
  else return false;
  return true;
}

// A negative result passes as Nonzero but fails as ByteCount, where zero fails too. KindOrMinus1
// accepts 0, since only -1 means failure there.
bool Succeeded(E_Result kind, int result) {
  switch (kind) {
    case E_Result::OneOrZero: return result == 1;
    case E_Result::Nonzero: return result != 0;
    case E_Result::ExactlyOne: return result == 1;
    case E_Result::KindOrMinus1: return result != -1;
    case E_Result::ByteCount: return result > 0;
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
    // A lone "--" and single-dash words such as "-5" stay positional, so negative numbers can be
    // passed as arguments.
    if (argv[i].rfind("--", 0) == 0 && argv[i].size() > 2) {
      options.push_back(argv[i]);
      // An option without '=' takes the next word as its value, whatever that is: "--format-id 5
      // in out" leaves "in" and "out" as the positionals.
      if (argv[i].find('=') == std::string::npos && i + 1 < argv.size()) options.push_back(argv[++i]);
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != c.args.size()) {
    std::fprintf(stderr, "error: %s takes %zu arguments\nusage: %s\n", CommandName(c.exportName).c_str(), c.args.size(),
                 Usage(c).c_str());
    return kExitUsage;
  }
  std::vector<int> numbers(positional.size(), 0);
  std::vector<std::string> inputs, outputs;
  for (size_t i = 0; i < c.args.size(); ++i) {
    const S_Arg& a = c.args[i];
    if (a.kind == 'n' && !ParseInt(positional[i], &numbers[i])) {
      std::fprintf(stderr, "error: %s must be an integer: %s\n", a.name, positional[i].c_str());
      return kExitUsage;
    }
    if (a.kind == 'i') inputs.push_back(positional[i]);
    if (a.kind == 'o') outputs.push_back(positional[i]);
  }
  if (!CheckOutputs(inputs, outputs)) return kExitUsage;

  void* library = LoadHostLibrary(c.library);
  if (!library) return kExitFailed;
  void* fn = dlsym(library, c.exportName);
  if (!fn) {
    std::fprintf(stderr, "error: lib%s.so has no export %s\n", c.library, c.exportName);
    return kExitFailed;
  }
  // Must exist before the export can write its outputs. Only the success path reaches Keep(), so a
  // failing return destroys the guard without it.
  C_OutputGuard guard(outputs);
  int result = 0;
  // Has no value yet: a custom function has to set it on every path. False makes its status the
  // exit code; true makes RunCommand ignore the status and judge result instead.
  bool called;
  if (c.custom) {
    int status = c.custom(c, fn, positional, numbers, options, &result, &called);
    if (!called) return status;
  } else {
    called = CallGeneric(fn, c, positional, numbers, &result);
    if (!called) {
      std::fprintf(stderr, "error: no way to call %s\n", c.exportName);
      return kExitFailed;
    }
  }
  std::printf("%s: %d\n", c.exportName, result);
  if (!Succeeded(c.result, result)) {
    std::fprintf(stderr, "error: %s failed\n", CommandName(c.exportName).c_str());
    // The resource converter reports its own reasons to the window.
    if (std::strcmp(c.library, "Sonbay") != 0) ExplainUnreadableInputs(inputs);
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
  // Tried before the exports, so a host command's name takes precedence over an export's.
  if (int status = 0; RunProjectInfoCommand(args, &status)) return status;
  for (const S_Command* c : AllCommands()) {
    if (CommandName(c->exportName) == args[0]) return RunCommand(*c, std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "error: unknown command '%s' (see tonalis --help)\n", args[0].c_str());
  return kExitUsage;
}
