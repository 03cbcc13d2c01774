#pragma once
// The scrambled source PCM file (type 13): written scrambled; files of
// either form are read through C_SrcFile.
#include "formats/src_file.h"

class C_EnSrcFile : public C_SrcFile {
 public:
  int IsScrambled() override { return 1; }
};
