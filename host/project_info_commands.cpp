/*
 * Saves and loads a project's managers through a profile store, and runs the two commands built on
 * that. One command table ties a name to its help texts and its run function; listing, lookup and
 * dispatch all read it. Saving fills a store first and writes the file last, while loading reads
 * the file first and prints what the managers hold afterwards. Both directions handle the
 * source-event indexes after the other managers.
 */
#include "host/project_info_commands.h"

#include <cstdio>

#include "host/ini_profile_store.h"
#include "project/module_stat_info_mgr.h"

namespace host {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

struct S_InfoCommand {
  const char* name;
  const char* summary;
  const char* fileHelp;
  int (*run)(const std::string& file, bool quiet);
};

// The host keeps the source-event indexes in "BuildOption" and reads them
// back itself; the libraries only write them.
void LoadSrcEventIndexes(C_ModuleStatInfoMgr& project, I_ProfileStore* store) {
  // The name is a key prefix: "UserCmd" reads UserCmdSrcFile, UserCmdSrcLineNo and
  // UserCmdMaxIndexNo. The defaults passed are 0 for the second and -1 for the third, which keeps
  // a stored index of 0 distinct from a missing entry.
  auto load = [store](const char* name, auto set) {
    const std::string file = store->ReadString("BuildOption", (std::string(name) + "SrcFile").c_str(), nullptr, 0);
    const int line = store->ReadInt("BuildOption", (std::string(name) + "SrcLineNo").c_str(), 0);
    const int maxIndex = store->ReadInt("BuildOption", (std::string(name) + "MaxIndexNo").c_str(), -1);
    set(file.c_str(), line, maxIndex);
  };
  load("UserCmd", [&](const char* f, int l, int m) { project.SetUserCmdIndex(f, l, m); });
  load("Instrument", [&](const char* f, int l, int m) { project.SetInstrumentIndex(f, l, m); });
}

int RunSave(const std::string& file, bool quiet) {
  C_ModuleStatInfoMgr project;
  C_IniProfileStore store;
  std::string failed;
  // A failure returns before SaveFile is reached, so a file already at that path keeps its
  // contents.
  if (!SaveProjectInfo(project, &store, &failed)) {
    std::fprintf(stderr, "error: %s: the %s could not be saved\n", file.c_str(), failed.c_str());
    return kExitFailed;
  }
  std::string error;
  if (!store.SaveFile(file, &error)) {
    std::fprintf(stderr, "error: %s: %s\n", file.c_str(), error.c_str());
    return kExitFailed;
  }
  if (!quiet) std::printf("wrote %s\n", file.c_str());
  return kExitOk;
}

int RunLoad(const std::string& file, bool /*quiet: the listing is the result*/) {
  C_IniProfileStore input;
  std::string error;
  if (!input.LoadFile(file, &error)) {
    std::fprintf(stderr, "error: %s: %s\n", file.c_str(), error.c_str());
    return kExitFailed;
  }
  C_ModuleStatInfoMgr project;
  std::string failed;
  if (!LoadProjectInfo(project, &input, &failed)) {
    std::fprintf(stderr, "error: %s: the %s could not be loaded\n", file.c_str(), failed.c_str());
    return kExitFailed;
  }
  // What the managers now hold, saved again into a fresh store.
  C_IniProfileStore loaded;
  // The listing comes from the managers, not from the text that was read, so an entry that no
  // manager saves again does not show.
  if (!SaveProjectInfo(project, &loaded, &failed)) {
    std::fprintf(stderr, "error: %s: the %s could not be listed\n", file.c_str(), failed.c_str());
    return kExitFailed;
  }
  std::fputs(loaded.Text().c_str(), stdout);
  return kExitOk;
}

const S_InfoCommand kCommands[] = {
    {"project-info-save", "Write a new project's information file", "Project information file to write", RunSave},
    {"project-info-load", "Load project information and print it", "Project information file to read", RunLoad},
};

const S_InfoCommand* Find(const std::string& name) {
  for (const S_InfoCommand& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

}  // namespace

// On success *failed is left as it was; on failure, what earlier managers wrote stays in the
// store. A null failed is allowed.
bool SaveProjectInfo(C_ModuleStatInfoMgr& project, I_ProfileStore* store, std::string* failed) {
  auto fail = [failed](const char* what) {
    if (failed) *failed = what;
    return false;
  };
  if (!project.OrvexInfo().Save(store)) return fail("script information");
  if (!project.TessioPinMapInfo().Save(store)) return fail("pin map");
  if (!project.InstrumentIndexInfo().Save(store)) return fail("instrument index information");
  if (!project.SaveUserCmdIndex(store)) return fail("user command index");
  if (!project.SaveInstrumentIndex(store)) return fail("instrument index");
  return true;
}

bool LoadProjectInfo(C_ModuleStatInfoMgr& project, I_ProfileStore* store, std::string* failed) {
  std::string first;
  // The argument is evaluated before the call, so a Load runs even after an earlier one failed,
  // and a later failure does not overwrite the first name. If the pin map and the instrument index
  // information both fail, "pin map" is reported.
  auto step = [&first](bool ok, const char* what) {
    if (!ok && first.empty()) first = what;
  };
  step(project.OrvexInfo().Load(store) != 0, "script information");
  step(project.TessioPinMapInfo().Load(store) != 0, "pin map");
  step(project.InstrumentIndexInfo().Load(store) != 0, "instrument index information");
  // The indexes are read whatever the steps above gave, and they cannot turn the result false.
  if (store) LoadSrcEventIndexes(project, store);
  if (failed) *failed = first;
  return first.empty();
}

bool IsProjectInfoCommand(const std::string& name) { return Find(name) != nullptr; }

std::vector<S_ProjectInfoCommand> ProjectInfoCommands() {
  std::vector<S_ProjectInfoCommand> list;
  for (const S_InfoCommand& c : kCommands) list.push_back({c.name, c.summary, c.fileHelp});
  return list;
}

int RunProjectInfoCommand(const std::string& name, const std::string& file, bool quiet) {
  const S_InfoCommand* c = Find(name);
  return c ? c->run(file, quiet) : kExitUsage;
}

}  // namespace host
