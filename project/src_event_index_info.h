#pragma once
// The source position and highest index of user commands ("UserCmd") or
// instruments ("Instrument"), saved under "BuildOption". Nothing in this
// system reads the keys back.
#include "foundation/cu_string.h"
#include "tonalis/project.h"

class I_ProfileStore;

class C_SrcEventIndexInfo : public I_SrcEventIndexInfo {
 public:
  explicit C_SrcEventIndexInfo(const char* name) : m_name(name) {}

  const char* GetSrcFile() override { return m_srcFile.c_str(); }
  int GetSrcLineNo() override { return m_srcLineNo; }
  int GetMaxIndexNo() override { return m_maxIndexNo; }

  // File empty, line 0, highest index -1.
  void Reset() { Set(nullptr, 0, -1); }
  void Set(const char* file, int line, int maxIndex) {
    m_srcFile = file;
    m_srcLineNo = line;
    m_maxIndexNo = maxIndex;
  }
  // "<name>SrcFile", "<name>SrcLineNo", "<name>MaxIndexNo", stopping at the
  // first failed write.
  int Save(I_ProfileStore* store);
  const char* GetName() const { return m_name.c_str(); }

 private:
  C_CUString m_name;
  C_CUString m_srcFile;
  int m_srcLineNo = 0;
  int m_maxIndexNo = -1;
};
