/*
 * Looks a name up in the environment; a null name gives the default too.
 */
#include "platform/setting.h"

#include <cstdlib>

namespace tn {

std::string GetSetting(const char* name, const char* defaultValue) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (value && *value) return value;
  return defaultValue ? defaultValue : "";
}

}  // namespace tn
