#pragma once
#include <string>

namespace tn {

// Full path of the module (shared library or program) that contains the given
// address, found through dladdr; empty when it cannot be told.
std::string GetModulePath(const void* address);

// Full path of the process's main program.
std::string GetMainProgramPath();

}  // namespace tn
