#pragma once
// Settings that the system once built in as fixed values (pass phrases of
// the enciphered containers). Each is read from an environment variable and
// falls back to the built-in value when the variable is unset or empty.
#include <string>

namespace tn {

std::string GetSetting(const char* name, const char* defaultValue);

}  // namespace tn
