#pragma once
// Naming the reason of a failed call. The libraries answer 0 and are the
// authority on what they read; after a failure the host looks at what it
// can check itself, in this order, and names the first thing it finds:
//   memory that ran out during the call;
//   an input that is missing, unreadable, a folder or empty;
//   an output that is a folder, or whose folder is missing or not writable;
//   an input that is not what the command reads (its first bytes, a WAV's
//   format tag, or the library's own CheckSupportWavFile);
//   TMPDIR (else /tmp) missing or not writable.
// It never decides for the library before the call.
#include <string>
#include <vector>

#include "host/commands.h"

namespace host {

struct S_FailedCall {
  const S_Command* command = nullptr;
  std::vector<std::string> positional;
  std::vector<std::string> sideFiles;
  bool outOfMemory = false;
  // The library's sound check (CheckSupportWavFile), or null.
  int (*checkSound)(const char* path) = nullptr;
};

// One line, "PATH: reason; what to do" (no "error: "), or empty when
// nothing the host can see explains the failure.
std::string ExplainFailure(const S_FailedCall& call);

// The reason a path cannot be read as an input, or empty.
std::string ExplainInput(const std::string& path);
// The reason a path cannot be written as an output, or empty.
std::string ExplainOutput(const std::string& path);
// What the file's content says against the kind, or empty.
std::string ExplainContent(const std::string& path, E_Content content, int (*checkSound)(const char*));
// What is wrong with the temporary folder, or empty.
std::string ExplainTempFolder();

}  // namespace host
