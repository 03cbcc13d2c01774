// Project information files from memory: the host's INI-file store parses
// them, every manager loads from the store, and what was loaded is saved
// again. The profile reader of "Kide.cfg" reads the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/ini_profile_store.h"
#include "host/project_info_commands.h"
#include "platform/profile_file.h"
#include "project/module_stat_info_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string value;
  tn::FindProfileValue(text.data(), text.size(), "IDESystem", "QVSVersion", &value);

  host::C_IniProfileStore store;
  std::string error;
  if (!store.LoadText(text, &error)) return 0;
  C_ModuleStatInfoMgr project;
  std::string failed;
  host::LoadProjectInfo(project, &store, &failed);
  project.TessioPinMapInfo().GetConvertTable();
  host::C_IniProfileStore saved;
  host::SaveProjectInfo(project, &saved, &failed);
  // A second load into the same managers, as a host may do.
  host::LoadProjectInfo(project, &saved, &failed);
  return 0;
}
