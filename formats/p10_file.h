#pragma once
// 10-bit packed PCM speech files (".P10", "KP10"): groups of four samples in
// five bytes (the low two bits of each value in byte 0, never 0x80; then the
// high eight bits of each), with the action events as three-byte command
// records (0x80, 0x80 | value, type) at the group boundary nearest to their
// position, closed by 0x80 0x00 0x00.
#include <cstdint>

#include "formats/pc8_file.h"

class C_P10File : public C_Pc8File {
 public:
  C_P10File();
  ~C_P10File() override;

 protected:
  int EncodeAndWrite() override;

 private:
  void WriteGroup(uint64_t first);
  void WriteCommand(const S_Command& command);
};
