/*
 * Moves a project's information between its managers and an INI file by handing one I_ProfileStore
 * to the managers in a fixed order. RunProjectInfoCommand finds the command in a table and calls
 * its function with the file path; the return value becomes the exit code. Saving collects
 * everything in memory and writes the file last. Loading parses the file, fills a new project from
 * it, then saves that project into a second store and prints its text.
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
  int (*run)(const std::string& file);
};

// The host keeps the source-event indexes in "BuildOption" and reads them
// back itself; the libraries only write them.
void LoadSrcEventIndexes(C_ModuleStatInfoMgr& project, I_ProfileStore* store) {
  // Builds the key names from the prefix: "UserCmd" reads UserCmdSrcFile, UserCmdSrcLineNo and
  // UserCmdMaxIndexNo. The defaults are 0 for the line number and -1 for the maximum index.
  auto load = [store](const char* name, auto set) {
    const std::string file = store->ReadString("BuildOption", (std::string(name) + "SrcFile").c_str(), nullptr, 0);
    const int line = store->ReadInt("BuildOption", (std::string(name) + "SrcLineNo").c_str(), 0);
    const int maxIndex = store->ReadInt("BuildOption", (std::string(name) + "MaxIndexNo").c_str(), -1);
    set(file.c_str(), line, maxIndex);
  };
  load("UserCmd", [&](const char* f, int l, int m) { project.SetUserCmdIndex(f, l, m); });
  load("Instrument", [&](const char* f, int l, int m) { project.SetInstrumentIndex(f, l, m); });
}

int RunSave(const std::string& file) {
  C_ModuleStatInfoMgr project;
  C_IniProfileStore store;
  std::string failed;
  if (!SaveProjectInfo(project, &store, &failed)) {
    std::fprintf(stderr, "error: %s: the %s could not be saved\n", file.c_str(), failed.c_str());
    return kExitFailed;
  }
  std::string error;
  if (!store.SaveFile(file, &error)) {
    std::fprintf(stderr, "error: %s: %s\n", file.c_str(), error.c_str());
    return kExitFailed;
  }
  std::printf("wrote %s\n", file.c_str());
  return kExitOk;
}

int RunLoad(const std::string& file) {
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
  // Only what the managers write reaches this store, so entries of the file that they do not write
  // are absent from the output.
  if (!SaveProjectInfo(project, &loaded, &failed)) {
    std::fprintf(stderr, "error: %s: the %s could not be listed\n", file.c_str(), failed.c_str());
    return kExitFailed;
  }
  std::fputs(loaded.Text().c_str(), stdout);
  return kExitOk;
}

const S_InfoCommand kCommands[] = {
    {"project-info-save", "write a new project's information to FILE (host only)", RunSave},
    {"project-info-load", "load a project's information from FILE and print it (host only)", RunLoad},
};

}  // namespace

bool SaveProjectInfo(C_ModuleStatInfoMgr& project, I_ProfileStore* store, std::string* failed) {
  // Gives false in every case, so a failing step can name itself and return in one statement;
  // failed may be null.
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
  // Load runs as an argument of each call, so one failure does not skip the later managers. If the
  // pin map and the instrument index information both fail, "pin map" is kept.
  auto step = [&first](bool ok, const char* what) {
    if (!ok && first.empty()) first = what;
  };
  step(project.OrvexInfo().Load(store) != 0, "script information");
  step(project.TessioPinMapInfo().Load(store) != 0, "pin map");
  step(project.InstrumentIndexInfo().Load(store) != 0, "instrument index information");
  // The managers are handed even a null store, but this helper dereferences it and has to be
  // skipped then. It reports no failure, so it cannot change the result.
  if (store) LoadSrcEventIndexes(project, store);
  if (failed) *failed = first;
  return first.empty();
}

// True means only that the name was found, so the caller stops looking; *status tells whether the
// command worked. On false *status is not touched.
bool RunProjectInfoCommand(const std::vector<std::string>& args, int* status) {
  if (args.empty()) return false;
  for (const S_InfoCommand& c : kCommands) {
    if (args[0] != c.name) continue;
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
      std::printf("usage: tonalis %s FILE\n\n%s\n", c.name, c.summary);
      *status = kExitOk;
    } else if (args.size() != 2 || args[1].empty() || args[1].rfind("--", 0) == 0) {
      std::fprintf(stderr, "error: %s takes 1 argument\nusage: tonalis %s FILE\n", c.name, c.name);
      *status = kExitUsage;
    } else {
      *status = c.run(args[1]);
    }
    return true;
  }
  return false;
}

void PrintProjectInfoCommands() {
  for (const S_InfoCommand& c : kCommands) std::printf("  %-36s %s\n", c.name, c.summary);
}

}  // namespace host
