#pragma once
// The host's command line: options, positional arguments and numbers.
//
//   tonalis [-q | -v] COMMAND [OPTIONS] ARGS...
//
// Options may stand before the command or anywhere after it; "--" ends
// them, so a path that starts with "-" can follow. A word that starts with
// "-" and a digit is a (negative) number, not an option. Numbers are
// decimal and range-checked.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class E_Verbosity { kNormal, kQuiet, kVerbose };

struct S_CommandLine {
  std::vector<std::string> positional;
  E_Verbosity verbosity = E_Verbosity::kNormal;
  bool help = false;
  bool hasFormatID = false;
  int formatID = 0;
};

// Reads the words after the command into *line, taking --format-id only
// when the command has a record to set. False after one line on stderr
// naming what is wrong.
bool ParseCommandWords(const std::string& command, const std::vector<std::string>& words, bool takesFormatID,
                       S_CommandLine* line);

// Reads -q/--quiet and -v/--verbose; false for any other word.
bool ParseVerbosity(const std::string& word, E_Verbosity* verbosity);

enum class E_Number { kOk, kNotANumber, kOutOfRange };
// A decimal integer (optional sign, digits only) within [min, max].
E_Number ParseDecimal(const std::string& text, int64_t min, int64_t max, int64_t* value);
// The same, with the usage error on stderr naming the argument, the value
// and the range.
bool ReadNumber(const char* what, const std::string& text, int64_t min, int64_t max, int* value);

}  // namespace host
