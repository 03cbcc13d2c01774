#pragma once
// Assembler source of a chip image: the symbol header, a label named after
// the resource's file name, and the image's bytes as "DB" lines of eight.
// Lines end in "\r\n", as the chips' assembler reads them.
#include <cstddef>
#include <cstdint>

#include "foundation/cu_string.h"
#include "resconv/res_output_file.h"

class C_AsmDumpWriter {
 public:
  // The longest label written; longer file names are cut.
  static constexpr size_t kMaxLabel = 259;

  // The label of a path: its file name with each space made "*" and each
  // "(" and ")" made "_" (control characters also become "_", as a line
  // break in a label would break the source).
  static C_CUString MakeLabel(const char* labelSourcePath);

  explicit C_AsmDumpWriter(C_ResOutputFile& out) : m_out(out) {}

  // "\tSYMBOLS", "\tLINEAR ON", "\tPUBLIC\t_label", "AUDIO_DATA:\tSECTION",
  // then "_label:" without a line end.
  bool WriteHeader(const char* labelSourcePath);
  // Each byte goes on as "\r\n\tDB\t%02xh" at a multiple of eight, else ", %02xh".
  bool WriteBytes(const uint8_t* data, size_t length);
  // Ends the last line of bytes.
  bool EndBytes() { return m_out.WriteText("\r\n"); }

 private:
  C_ResOutputFile& m_out;
  uint64_t m_index = 0;
};
