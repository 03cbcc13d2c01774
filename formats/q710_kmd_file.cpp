/*
 * Handles the KMD layout under its own tag and raises the upper samples before encoding.
 */
#include "formats/q710_kmd_file.h"

int C_Q710KmdFile::Open(const char* path, int createData, int* flag) {
  if (!ReadHeader(path, createData, flag, "KMD5")) return 0;
  m_typeID = 7;
  return 1;
}

int C_Q710KmdFile::Save(const char* path) { return EncodeAndWrite(path, "KMD5"); }

void C_Q710KmdFile::TransformSamples(uint16_t* samples, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = samples[i];
    // 2047 stays, 2048 becomes 2064, and 4090 becomes 4106, then 4095.
    if (v >= 2048) v += kLift;
    samples[i] = static_cast<uint16_t>(v > 4095 ? 4095 : v);
  }
}
