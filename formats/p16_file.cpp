/*
 * Saving copies each 16-bit word, uncoded, to the stream low byte first and to the preview.
 */
#include "formats/p16_file.h"

C_P16File::C_P16File(int typeId, const char* tag) : C_Pc8File(typeId, tag) { m_bitsPerCode = 16; }

C_P16File::~C_P16File() = default;

int C_P16File::EncodeAndWrite() {
  for (uint16_t word : m_samples) {
    PutU16(word);
    PutPreview(word);
  }
  m_emitted = m_frames;
  WriteTerminator();
  return m_failed ? 0 : 1;
}
