/*
 * Turns 16-bit samples into companded bytes over four linear ranges whose step doubles from one to
 * the next, and puts the expansion of the same byte in the preview, so the preview carries the
 * coding loss.
 */
#include "formats/lp8_file.h"

C_Lp8File::C_Lp8File() : C_Pc8File(21, "KLP8") {}

C_Lp8File::~C_Lp8File() = default;

int8_t C_Lp8File::Compand(int16_t sample) {
  int x = sample;
  const bool negative = x < 0;
  if (negative) x = x == -32768 ? 32767 : -x;
  int t = x >> 3;
  t = (t + 1) >> 1;  // halved, rounding up: 0..2048
  int u;
  if (t >= 2011) {
    u = 127;
  } else if (t >= 1020) {
    // Sample 20000 gives t = 1250 and u = 103, which Expand turns back into 20160.
    u = (t - 1019) / 32 + 96;
  } else if (t >= 253) {
    u = (t - 252) / 16 + 48;
  } else if (t >= 126) {
    u = (t - 125) / 8 + 32;
  } else {
    u = (t + 2) / 4;
  }
  // u is at most 127, so the end byte 0x80 cannot come out.
  return static_cast<int8_t>(negative ? -u : u);
}

int16_t C_Lp8File::Expand(int8_t code) {
  const bool negative = code < 0;
  const int u = negative ? -code : code;
  int t;
  if (u >= 96) {
    t = 8 * u - 509;
  } else if (u >= 48) {
    t = 4 * u - 127;
  } else if (u >= 32) {
    t = 2 * u - 32;
  } else {
    t = u;
  }
  const int v = t * 64;
  return static_cast<int16_t>(negative ? -v : v);
}

int C_Lp8File::EncodeAndWrite() {
  for (uint16_t word : m_samples) {
    const int8_t code = Compand(static_cast<int16_t>(word));
    PutU8(static_cast<uint8_t>(code));
    PutPreview(static_cast<uint16_t>(Expand(code)));
  }
  m_emitted = m_frames;
  PutU8(0x80);
  PutU8(0x00);
  PutU8(0x00);
  return m_failed ? 0 : 1;
}
