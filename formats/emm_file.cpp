#include "formats/emm_file.h"

#include <new>

#include "codecs/enhanced_mdpcm_codec.h"

C_EmmFile::C_EmmFile() : C_MdmFile("KEMM", "KMdM", 19) {}

C_EmmFile::~C_EmmFile() = default;

C_MDPCMEncDec* C_EmmFile::CreateCodec() {
  // Both builds code with the format's own codec: the frames' parameters and
  // codes only mean something under its table.
  C_MDPCMEncDec* codec = new (std::nothrow) C_EnhancedMDPCMCodec(0, 8);
  if (codec) codec->SetEndCode(255);
  return codec;
}

void C_EmmFile::WriteFrame(const uint8_t* codes, int parameter, int kind, uint16_t before, const S_Command* command) {
  PutU8(static_cast<uint8_t>((parameter & 0x1F) << 3 | MapCode(kind)));
  PutU8(static_cast<uint8_t>(before >> 4));
  if (command) PutU16(command->Word());
  const int groups = IsLongKind(kind) ? 8 : 2;
  // The first code is not stored: the start level stands for it.
  for (int g = 0; g < groups; ++g) PutGroup(reinterpret_cast<const int8_t*>(codes + 1) + 8 * g);
}
