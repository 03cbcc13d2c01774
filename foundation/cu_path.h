#pragma once
// A path taken apart into drive, directory, file title and extension.
// Both "/" and "\" separate folders. On Linux no path has a drive part, so
// GetDrive is always empty; the parts keep their full length (cutting one
// short would name a different file).
#include "foundation/cu_string.h"

class C_CUPath : public C_CUString {
 public:
  C_CUPath() = default;
  explicit C_CUPath(const char* path) { SetPath(path); }

  void SetPath(const char* path);
  C_CUString GetPath() const { return *this; }
  C_CUString GetDrive() const { return m_drive; }
  C_CUString GetDir() const { return m_dir; }
  C_CUString GetFileTitle() const { return m_title; }
  C_CUString GetExt() const { return m_ext; }
  C_CUString GetPathWithoutExt() const { return m_drive + m_dir + m_title; }
  C_CUString GetDriveDir() const { return m_drive + m_dir; }
  C_CUString GetFileName() const { return m_title + m_ext; }

 private:
  C_CUString m_drive;
  C_CUString m_dir;
  C_CUString m_title;
  C_CUString m_ext;
};

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// 1 when the path has a drive part or its directory begins with a separator.
int IsAbsolutePath(const char* path);

// The folder of the module (shared library or program) that holds this code,
// as the file system spells it, ending in "/" when flag is 1.
C_CUString GetModuleDirectory(int flag);
