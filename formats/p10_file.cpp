#include "formats/p10_file.h"

C_P10File::C_P10File() : C_Pc8File(12, "KP10") {}

C_P10File::~C_P10File() = default;

void C_P10File::WriteGroup(uint64_t first) {
  int values[4];
  for (int k = 0; k < 4; ++k) {
    // Past the last sample the group repeats it.
    const uint64_t index = first + k < m_frames ? first + k : m_frames - 1;
    const int sample = m_frames ? static_cast<int16_t>(m_samples[index]) : 0;
    values[k] = sample / 64;  // -512..511, truncating toward zero
  }
  uint8_t low = static_cast<uint8_t>((values[0] & 3) << 6 | (values[1] & 3) << 4 | (values[2] & 3) << 2 |
                                     (values[3] & 3));
  // 0x80 opens a command record.
  if (low == 0x80) low = 0xC0;
  PutU8(low);
  for (int k = 0; k < 4; ++k) PutU8(static_cast<uint8_t>(values[k] >> 2));
  for (int k = 0; k < 4; ++k) PutPreview(static_cast<uint16_t>(static_cast<int16_t>(values[k] * 64)));
  m_emitted += 4;
}

void C_P10File::WriteCommand(const S_Command& command) {
  PutU8(0x80);
  PutU8(static_cast<uint8_t>(0x80 | (command.value & 0x3F)));
  PutU8(static_cast<uint8_t>(command.type & 0x7F));
}

int C_P10File::EncodeAndWrite() {
  uint64_t i = 0;
  for (const S_Command& command : m_streamCommands) {
    // The group boundary nearest to the command, counted from i.
    const int64_t offset = static_cast<int64_t>(command.position) - static_cast<int64_t>(i);
    const int64_t d = ((offset % 4) + 4) % 4;
    const int64_t target = static_cast<int64_t>(command.position) - d + (d <= 1 ? 0 : 4);
    if (target >= static_cast<int64_t>(m_frames)) {
      // A command among the last samples (or past the sound) comes after
      // them; the samples are still written.
      while (i < m_frames) {
        WriteGroup(i);
        i += 4;
      }
    } else {
      // The group that starts at the target is written before the command.
      while (static_cast<int64_t>(i) <= target) {
        WriteGroup(i);
        i += 4;
      }
    }
    WriteCommand(command);
  }
  while (i < m_frames) {
    WriteGroup(i);
    i += 4;
  }
  PutU8(0x80);
  PutU8(0x00);
  PutU8(0x00);
  return m_failed ? 0 : 1;
}
