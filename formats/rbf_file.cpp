/*
 * Opens an RBF resource and loads its samples through a decoder made for each call; Open keeps the
 * path because LoadSamples reads the file again from it.
 */
#include "formats/rbf_file.h"

#include "formats/rbf_resource_decoder.h"
#include "formats/res_type.h"

int C_RBFFile::Open(const char* path, int createData, int* flag) {
  if (!path) return 0;
  m_displayPath = path;
  if (flag) *flag = 0;
  if (createData) {
    m_dataOffset = 0;
    EnsureWavData();
    m_typeID = kResMdm;
  }
  C_RbfResourceDecoder decoder;
  return decoder.LoadFormat(path, createData, m_data);
}

int C_RBFFile::LoadSamples(int) {
  if (!m_data) return 0;
  C_RbfResourceDecoder decoder;
  return decoder.DecodeToWavData(m_displayPath.c_str(), m_data) ? 1 : 0;
}
