#pragma once
// A record's source lines as one text, "file:line" apart by spaces, in the
// list's order.
#include <string>

#include "foundation/cu_list.h"
#include "tonalis/project.h"

namespace project_test {

inline std::string Lines(I_CUList<I_SrcFileLine>* lines) {
  std::string out;
  for (int i = 0; I_SrcFileLine* pair = lines->GetAt(i); ++i) {
    if (!out.empty()) out += ' ';
    out += std::string(pair->GetFileName()) + ":" + std::to_string(pair->GetLineNo());
  }
  return out;
}

}  // namespace project_test
