#pragma once
// One (source file, line) pair of a record's line list.
#include "foundation/cu_list.h"
#include "foundation/cu_string.h"
#include "tonalis/project.h"

class C_SrcFileLine : public I_SrcFileLine, public C_CUItem {
 public:
  C_SrcFileLine(const char* fileName, int line) : m_fileName(fileName), m_line(line) {}
  // Copies the pair; the identifier is the next list's to give.
  C_SrcFileLine(const C_SrcFileLine& other) : I_SrcFileLine(), C_CUItem(), m_fileName(other.m_fileName), m_line(other.m_line) {}
  C_SrcFileLine& operator=(const C_SrcFileLine&) = delete;

  const char* GetFileName() override { return m_fileName.c_str(); }
  int GetLineNo() override { return m_line; }
  ~C_SrcFileLine() override = default;

  const C_CUString& FileName() const { return m_fileName; }
  int Line() const { return m_line; }

 private:
  C_CUString m_fileName;
  int m_line;
};
