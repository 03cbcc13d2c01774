#pragma once
#include <string>
#include <vector>

#include "host/commands.h"

namespace host {

// Loads lib<name>.so from the host's own folder (once); null after an error
// message on stderr.
void* LoadHostLibrary(const char* name);
// True when the command's library loads and exports its function.
bool ExportAvailable(const S_Command& command);

// Refuses (with a message) an output that is also an input, or given twice.
bool CheckOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);
// After a failed call: names each input that is missing or cannot be read.
void ExplainUnreadableInputs(const std::vector<std::string>& inputs);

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
