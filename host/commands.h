#pragma once
// The command table of the host: one command per export of libTonalis or
// libSonbay, named after the export (CommandName).
//
// A new command is one row in tonalis_commands.cpp or sonbay_commands.cpp:
//   - the export, TN_TONALIS_EXPORT(Name) or TN_SONBAY_EXPORT(Name), which
//     must be declared in include/tonalis/;
//   - its command-line arguments in the export's order (In, Out, Number,
//     Text), with what each input must be and each number's range;
//   - how its result reads (E_Result), a one-line summary, and the files it
//     writes besides its outputs (E_SideFile).
// The host tests check every row against the export's declared parameters
// and every help text against the layout rules (80 columns, one case style).
#include <cstdint>
#include <string>
#include <vector>

#include "host/export_call.h"

namespace host {

enum class E_Arg { kInput, kOutput, kNumber, kText };

// What an input must be. After a failed call the host checks the file (its
// first bytes, or the library's own check) against it to name the reason.
enum class E_Content {
  kAny,
  kSound,     // a WAV file or any speech resource
  kMp3,
  kWma,
  kMidi,
  kXmf,
  kMdmOrRbf,  // told apart by the extension .mdm or .rbf
  kResource,  // a speech resource for Sonbay, which names its own reasons
};

struct S_Arg {
  E_Arg kind;
  const char* name;
  const char* help;  // starts with a capital, no full stop
  E_Content content = E_Content::kAny;
  int64_t min = 0;  // numbers: the range taken
  int64_t max = 0;
};

constexpr int64_t kIntMin = INT32_MIN;
constexpr int64_t kIntMax = INT32_MAX;

inline S_Arg In(const char* name, const char* help, E_Content content) {
  return {E_Arg::kInput, name, help, content};
}
inline S_Arg Out(const char* name, const char* help) { return {E_Arg::kOutput, name, help}; }
inline S_Arg Number(const char* name, const char* help, int64_t min, int64_t max) {
  return {E_Arg::kNumber, name, help, E_Content::kAny, min, max};
}
inline S_Arg Text(const char* name, const char* help) { return {E_Arg::kText, name, help}; }

enum class E_Result {
  kOneOrZero,   // 1 success, 0 failure
  kNonzero,     // any nonzero value is success
  kExactlyOne,  // 1 success, anything else failure
  kXmfKind,     // 1 to 7 success (printed), anything else failure
  kByteCount,   // bytes written (printed), 0 failure
};

// A file a command writes besides the outputs it is given, named after the
// argument at index arg.
enum class E_SideFile {
  kBinaryHeader,  // the binary's array header: OUT.bin.h
  kTitleHeader,   // the array header named after the output's title: OUT.h
  kClipFiles,     // beside each clip IN_n.wav the melody calls: its APM
                  // resource IN_n.wav.tmp and chip binary IN_n.bin
};
struct S_SideFile {
  E_SideFile kind;
  int arg;
};

struct S_Command {
  S_Export exported;
  std::vector<S_Arg> args;
  E_Result result;
  const char* summary;  // fits the command list: at most 41 columns
  std::vector<S_SideFile> sideFiles = {};
  // More help, a paragraph wrapped to the help's width, or null.
  const char* notes = nullptr;
  // Prints the record's events after a successful call.
  bool printsEvents = false;
};

// The library's file name: libTonalis.so.1 (its SONAME) or libSonbay.so.
const char* LibraryFileName(E_Library library);

// The command name of an export: drop a leading "Convert", split at word
// boundaries, lower-case, join with "-".
std::string CommandName(const std::string& exportName);

const std::vector<S_Command>& TonalisCommands();
const std::vector<S_Command>& SonbayCommands();

// True when the export takes a resource record: such commands take the
// option --format-id N.
bool TakesRecord(const S_Command& command);

}  // namespace host
