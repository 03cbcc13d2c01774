#pragma once
// The command table of the host: one command per export of libTonalis or
// libSonbay, named after the export (CommandName).
//
// A new command is one row in tonalis_commands.cpp or sonbay_commands.cpp:
//   - the export, TN_TONALIS_EXPORT(Name) or TN_SONBAY_EXPORT(Name), which
//     must be declared in include/tonalis/;
//   - its command-line arguments in the export's order (In, Out, Number,
//     Text);
//   - how its result reads (E_Result) and a one-line summary.
// The host tests check every row against the export's declared parameters.
#include <cstdint>
#include <string>
#include <vector>

#include "host/export_call.h"

namespace host {

enum class E_Arg { kInput, kOutput, kNumber, kText };

struct S_Arg {
  E_Arg kind;
  const char* name;
  const char* help;
};

inline S_Arg In(const char* name, const char* help) { return {E_Arg::kInput, name, help}; }
inline S_Arg Out(const char* name, const char* help) { return {E_Arg::kOutput, name, help}; }
inline S_Arg Number(const char* name, const char* help) { return {E_Arg::kNumber, name, help}; }
inline S_Arg Text(const char* name, const char* help) { return {E_Arg::kText, name, help}; }

enum class E_Result {
  kOneOrZero,   // 1 success, 0 failure
  kNonzero,     // any nonzero value is success
  kExactlyOne,  // 1 success, anything else failure
  kKindOrMinus1, // -1 failure, else a value printed
  kByteCount,   // bytes written, 0 failure
};

struct S_Command {
  S_Export exported;
  std::vector<S_Arg> args;
  E_Result result;
  const char* summary;
  // Lines of help after the arguments (each ends in "\n"), or null.
  const char* notes = nullptr;
  // Prints the record's events after a successful call.
  bool printsEvents = false;
};

// The command name of an export: drop a leading "Convert", split at word
// boundaries, lower-case, join with "-".
std::string CommandName(const std::string& exportName);

const std::vector<S_Command>& TonalisCommands();
const std::vector<S_Command>& SonbayCommands();

// True when the export takes a resource record: such commands take the
// option --format-id N.
bool TakesRecord(const S_Command& command);

}  // namespace host
