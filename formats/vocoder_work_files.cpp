#include "formats/vocoder_work_files.h"

bool C_VocoderWorkFiles::Create() {
  if (!m_coded.empty()) return true;
  if (!m_folder.Create("vcd")) return false;
  m_coded = m_folder.UniqueName("vcd");
  m_packed = m_folder.UniqueName("clp");
  return !m_coded.empty() && !m_packed.empty();
}

std::string C_VocoderWorkFiles::NewName(const char* prefix) { return m_folder.UniqueName(prefix); }
