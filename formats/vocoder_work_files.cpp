/*
 * Makes the folder and file names for one segment's work and removes them afterwards; Create has
 * to succeed before the names are used.
 */
#include "formats/vocoder_work_files.h"

#include <filesystem>
#include <system_error>

#include "platform/temp_file.h"

C_VocoderWorkFiles::~C_VocoderWorkFiles() {
  if (m_folder.empty()) return;
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

bool C_VocoderWorkFiles::Create() {
  if (!m_folder.empty()) return true;
  if (!tn::CreateTempDirectory("vcd", &m_folder)) {
    // An empty folder name tells the destructor that there is nothing to remove.
    m_folder.clear();
    return false;
  }
  return tn::GetTempFileName(m_folder.c_str(), "vcd", &m_coded) &&
         tn::GetTempFileName(m_folder.c_str(), "clp", &m_packed);
}

std::string C_VocoderWorkFiles::NewName(const char* prefix) const {
  std::string name;
  if (m_folder.empty() || !tn::GetTempFileName(m_folder.c_str(), prefix, &name)) return {};
  return name;
}
