#pragma once
#include <string>
#include <vector>

#include "host/commands.h"

namespace host {

// Loads the library (once) from the host's own folder, else from the
// library folder of an installed tree (../lib beside bin/). Null after a
// message on stderr that names the file and the folders looked in.
void* LoadHostLibrary(E_Library library);
// The export's function in its library; null after a message.
void* FindExport(const S_Export& exported);

// Tonalis's own check of a sound file (CheckSupportWavFile), or null when
// the library cannot be had.
decltype(&::CheckSupportWavFile) SoundCheck();

// Refuses (with a message) an output that is also an input, or given twice.
bool CheckOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// Removes the outputs that a failed call created; those that existed before
// are left alone.
class C_OutputGuard {
 public:
  explicit C_OutputGuard(const std::vector<std::string>& outputs);
  ~C_OutputGuard();
  void Keep() { m_keep = true; }

 private:
  std::vector<std::string> m_created;
  bool m_keep = false;
};

}  // namespace host
