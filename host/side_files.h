#pragma once
// The files a command writes besides the outputs it is given: the binary's
// array header (OUT.bin.h), the array header named after an output's title
// (OUT.h for OUT.xmf) and what the melody road leaves beside each clip. The
// names come from the libraries' own naming code.
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/commands.h"

namespace host {

// Each side file of the command with a line of help, named after the
// argument names (OUT.bin.h, OUT.h, IN_n.wav.tmp ...).
std::vector<std::pair<std::string, std::string>> SideFileHelp(const S_Command& command);

// The side files of one call, and what stood at each name before it.
class C_SideFiles {
 public:
  C_SideFiles(const S_Command& command, const std::vector<std::string>& positional);

  // Every path the call may write.
  std::vector<std::string> Paths() const;
  // The array headers, which go beside the outputs.
  std::vector<std::string> Headers() const;
  // A title-named header that replaces an existing file surprises: it is
  // not named on the command line. One warning on stderr for each.
  void WarnBeforeReplacing(const std::vector<std::string>& positional) const;
  // The side files the call wrote: new, or changed since the call began.
  std::vector<std::string> Written() const;

 private:
  struct S_File {
    std::string path;
    bool header = false;
    bool titleHeader = false;
    int namedAfter = 0;  // the argument it is named after
    bool existed = false;
    struct stat before {};
  };
  std::vector<S_File> m_files;
};

}  // namespace host
