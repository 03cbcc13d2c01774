#pragma once
// The command table of the host: one command per exported function of
// Tonalis or Sonbay.
#include <string>
#include <vector>

namespace host {

// Argument kinds: 'i' input path, 'o' output path, 'n' 32-bit integer.
struct S_Arg {
  char kind;
  const char* name;
  const char* help;
};

enum class E_Result {
  OneOrZero,      // 1 success, 0 failure
  Nonzero,        // any nonzero value is success
  ExactlyOne,     // 1 success, anything else failure
  KindOrMinus1,   // -1 failure, else a value printed
  ByteCount,      // bytes written, 0 failure
};

struct S_Command;

// A command whose export takes more than paths and integers (a window, a
// record) calls it itself. It sets *called when it reached the export and
// fills *result; otherwise its return value is the exit status.
using CustomRunner = int (*)(const S_Command& command, void* function, const std::vector<std::string>& positional,
                             const std::vector<int>& numbers, const std::vector<std::string>& options, int* result,
                             bool* called);

struct S_Command {
  const char* library;  // "Tonalis" or "Sonbay"
  const char* exportName;
  std::vector<S_Arg> args;
  E_Result result;
  const char* summary;
  const char* options = nullptr;      // usage text of the named options
  const char* optionsHelp = nullptr;  // their help lines
  CustomRunner custom = nullptr;
};

// The command name of an export: drop a leading "Convert", split at word
// boundaries, lower-case, join with "-".
std::string CommandName(const std::string& exportName);

const std::vector<S_Command>& TonalisCommands();
const std::vector<S_Command>& SonbayCommands();

}  // namespace host
