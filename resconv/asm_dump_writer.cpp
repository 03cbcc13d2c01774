/*
 * Turns a chip image into assembler text and hands it to the borrowed output file. WriteHeader
 * goes first and leaves the label's line open, since the first DB line brings its own line break.
 */
#include "resconv/asm_dump_writer.h"

#include <cstdio>
#include <string>

#include "foundation/cu_path.h"

C_CUString C_AsmDumpWriter::MakeLabel(const char* labelSourcePath) {
  C_CUPath path(labelSourcePath ? labelSourcePath : "");
  C_CUString label = path.GetFileName();
  if (label.size() > kMaxLabel) label = label.Left(static_cast<int>(kMaxLabel));
  for (char& c : label) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == ' ') c = '*';
    else if (c == '(' || c == ')' || u < 0x20 || u == 0x7F) c = '_';
  }
  return label;
}

bool C_AsmDumpWriter::WriteHeader(const char* labelSourcePath) {
  const C_CUString label = MakeLabel(labelSourcePath);
  std::string text = "\tSYMBOLS\r\n\tLINEAR ON\r\n\tPUBLIC\t_";
  text += label;
  text += "\r\nAUDIO_DATA:\tSECTION\r\n_";
  text += label;
  text += ":";
  return m_out.WriteText(text.c_str());
}

bool C_AsmDumpWriter::WriteBytes(const uint8_t* data, size_t length) {
  std::string text;
  text.reserve(length * 8);
  char piece[16];
  // m_index goes on across calls, so an image may come in pieces: after a first piece of 5 bytes,
  // the next piece's bytes 5 to 7 join that line and its fourth, index 8, opens a new one.
  for (size_t i = 0; i < length; ++i, ++m_index) {
    if (m_index % 8 == 0) std::snprintf(piece, sizeof piece, "\r\n\tDB\t%02xh", data[i]);
    else std::snprintf(piece, sizeof piece, ", %02xh", data[i]);
    text += piece;
  }
  return m_out.Write(text.data(), text.size());
}
