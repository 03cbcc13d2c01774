#include <cctype>

#include "host/commands.h"

namespace host {

const char* LibraryFileName(E_Library library) {
  return library == E_Library::kTonalis ? TN_TONALIS_LIBRARY : TN_SONBAY_LIBRARY;
}

std::string CommandName(const std::string& exportName) {
  std::string name = exportName;
  if (name.rfind("Convert", 0) == 0 && name.size() > 7) name = name.substr(7);
  const size_t n = name.size();
  auto upper = [&](size_t k) {
    return k < n && (std::isupper(static_cast<unsigned char>(name[k])) || std::isdigit(static_cast<unsigned char>(name[k])));
  };
  auto lower = [&](size_t k) { return k < n && std::islower(static_cast<unsigned char>(name[k])); };
  // Words are a capital with its lower-case tail ("Resample") or a run of
  // capitals and digits ("WAV", "MP3"); in "MIDAnd" the last capital of the
  // run begins the next word.
  std::string out;
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    if (upper(j)) {
      while (upper(j)) ++j;
      if (lower(j)) {
        if (j - i == 1) {
          while (lower(j)) ++j;
        } else {
          --j;
        }
      }
    } else {
      while (lower(j)) ++j;
      if (j == i) ++j;
    }
    if (!out.empty()) out += '-';
    for (size_t k = i; k < j; ++k) out += static_cast<char>(std::tolower(static_cast<unsigned char>(name[k])));
    i = j;
  }
  return out;
}

bool TakesRecord(const S_Command& command) {
  for (const char* p = command.exported.signature; *p; ++p) {
    if (*p == 'R' || *p == 'T') return true;
  }
  return false;
}

}  // namespace host
