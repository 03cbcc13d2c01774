#include "formats/mdm_6bit_file.h"

#include <cstdlib>
#include <new>

#include "codecs/mdpcm_enc_dec_6bit.h"

C_Mdm6BitFile::C_Mdm6BitFile() : C_MdmFile("KMD6", "KMdM", 17) {
  m_longLength = 66;
  m_shortLength = 18;
}

C_Mdm6BitFile::~C_Mdm6BitFile() = default;

uint8_t C_Mdm6BitFile::SignMagnitude6(int code) {
  const int magnitude = std::abs(code) & 0x1F;
  return static_cast<uint8_t>(code < 0 ? 0x20 | magnitude : magnitude);
}

C_MDPCMEncDec* C_Mdm6BitFile::CreateCodec() {
  // Both builds code with the format's own codec: the frames' parameters and
  // codes only mean something under its table.
  C_MDPCMEncDec* codec = new (std::nothrow) C_MDPCMEncDec6Bit;
  if (codec) codec->SetEndCode(255);
  return codec;
}

void C_Mdm6BitFile::WriteFrame(const uint8_t* codes, int parameter, int kind, uint16_t before,
                               const S_Command* command) {
  const int8_t* c = reinterpret_cast<const int8_t*>(codes);
  PutU8(static_cast<uint8_t>((parameter & 0x1F) << 3 | MapCode(kind)));
  PutU8(static_cast<uint8_t>(before >> 4));
  // The first code is not stored (the start level stands for it); the
  // second shares its byte with two more bits of the start level.
  PutU8(static_cast<uint8_t>(((before >> 2) & 3) << 6 | SignMagnitude6(c[1])));
  if (command) PutU16(command->Word());
  const int groups = IsLongKind(kind) ? 16 : 4;
  for (int g = 0; g < groups; ++g) {
    const int8_t* q = c + 2 + 4 * g;
    const uint8_t a = SignMagnitude6(q[0]), b = SignMagnitude6(q[1]), e = SignMagnitude6(q[2]),
                  d = SignMagnitude6(q[3]);
    PutU8(static_cast<uint8_t>(a << 2 | ((d >> 4) & 3)));
    PutU8(static_cast<uint8_t>(b << 2 | ((d >> 2) & 3)));
    PutU8(static_cast<uint8_t>(e << 2 | (d & 3)));
  }
}
