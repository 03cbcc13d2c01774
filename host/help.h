#pragma once
// The host's help texts. Every line is at most kHelpWidth columns: longer
// texts wrap under their own column. Headings are lower case ("usage:",
// "options:"); each description starts with a capital and has no full stop.
#include <string>

#include "host/commands.h"

namespace host {

constexpr size_t kHelpWidth = 80;

// tonalis --help
std::string ProgramHelp();
// tonalis COMMAND --help, for an export's command and for the host's own.
std::string CommandHelp(const S_Command& command);
std::string ProjectInfoHelp(const std::string& name);
// The usage line(s) of a command.
std::string CommandUsage(const S_Command& command);

}  // namespace host
