#pragma once
// Host-only commands that save and load a project's information through the
// host's INI-file store, as a development environment does with the managers
// it supplies:
//   tonalis project-info-save FILE   writes a new project's information
//   tonalis project-info-load FILE   loads FILE and prints what was loaded
#include <string>
#include <vector>

class C_ModuleStatInfoMgr;
class I_ProfileStore;

namespace host {

// Saves every manager of the project in the host's order: script
// information (with the version and the synthesis configuration), pin map,
// instrument index, then the two source-event indexes. Stops at the first
// manager that fails and names it in *failed.
bool SaveProjectInfo(C_ModuleStatInfoMgr& project, I_ProfileStore* store, std::string* failed);
// Loads every manager (the source-event indexes read back by the host
// itself); false names the first manager that failed, after all were tried.
bool LoadProjectInfo(C_ModuleStatInfoMgr& project, I_ProfileStore* store, std::string* failed);

// The host's own commands, for its command list and their help.
struct S_ProjectInfoCommand {
  const char* name;
  const char* summary;
  const char* fileHelp;
};
std::vector<S_ProjectInfoCommand> ProjectInfoCommands();
bool IsProjectInfoCommand(const std::string& name);
// Runs the command on its one argument; the exit status. Quiet: no
// announcement of the file written.
int RunProjectInfoCommand(const std::string& name, const std::string& file, bool quiet);

}  // namespace host
