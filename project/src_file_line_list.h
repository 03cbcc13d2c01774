#pragma once
// The sorted, owning list of the source positions that refer to one record.
// No pair is held twice.
#include "foundation/cu_list.h"
#include "project/src_file_line.h"

class C_SrcFileLineList : public C_CUList<C_SrcFileLine, I_SrcFileLine, 1> {
 public:
  C_SrcFileLineList() = default;
  // Copies every pair in the same order; the copies get this list's identifiers.
  C_SrcFileLineList(const C_SrcFileLineList& other);
  C_SrcFileLineList& operator=(const C_SrcFileLineList&) = delete;
  ~C_SrcFileLineList() override = default;

  // 0 for a null file name; 1 when the pair is already there (nothing added)
  // or once it is added, in sorted position when sorted is nonzero, else at
  // the end.
  int Add(const char* fileName, int line, int sorted);
  // Removes and deletes the pair with that file (ignoring case) and line;
  // 1 when one was removed, 0 otherwise.
  int Remove(const char* fileName, int line);
  // Removes and deletes every pair naming the file, from the last to the
  // first; returns how many went.
  int RemoveFile(const char* fileName);
  // 1 when a pair names the file (ignoring case).
  int NamesFile(const char* fileName) const;
  int IndexOf(const char* fileName, int line) const;

  // Order of the list: file name through CompareNoCase, then the line as an
  // unsigned number.
  static int Compare(const C_SrcFileLine& a, const C_SrcFileLine& b);

 private:
  void RemoveIndex(int index);
};
