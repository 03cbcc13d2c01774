/*
 * Writes the records of an MDM stream: frames, raw runs and silence markers, whose first byte
 * holds a code from MapCode and which put the command word early in the record. The base class
 * cuts and codes the sound and calls these overrides for the records. KV() settles the codec, the
 * code bytes of a frame and the source of its start level, and these must agree.
 */
#include "formats/mdm_file.h"

#include <algorithm>
#include <new>

#include "codecs/kv_mdpcm_enc_dec.h"
#include "codecs/mdpcm_enc_dec.h"

namespace {
constexpr uint8_t kEndCode = 255;
}  // namespace

C_MdmFile::C_MdmFile() : C_MdmFile("KMDM", "KMdM", 15) {}

C_MdmFile::C_MdmFile(const char* mainTag, const char* resourceTag, int typeId)
    : C_MpmFile(mainTag, resourceTag, 0, typeId) {
  m_longLength = 65;
  m_shortLength = 17;
  m_commandOnLastFrame = 0;
}

C_MdmFile::~C_MdmFile() = default;

bool C_MdmFile::KV() {
#if TN_RESCONV_BUILD
  return false;
#else
  return UsesKVCodec() != 0;
#endif
}

C_MDPCMEncDec* C_MdmFile::CreateCodec() {
  C_MDPCMEncDec* codec = nullptr;
#if !TN_RESCONV_BUILD
  if (KV()) codec = new (std::nothrow) C_KVMDPCMEncDec(9);
#endif
  if (!codec) codec = new (std::nothrow) C_MDPCMEncDec(m_codecValue, 9);
  if (codec) codec->SetEndCode(kEndCode);
  return codec;
}

// Gives one record more than there are commands. Commands at 100 and 300 with last 999 give (100,
// none), (300, first command) and (999, second command).
bool C_MdmFile::GetCommandRecord(const std::vector<const S_Command*>& commands, size_t index, uint64_t last,
                                 uint64_t* outPosition, const S_Command** outCommand) {
  if (index > commands.size()) return false;
  *outPosition = index == commands.size() ? last : std::min<uint64_t>(commands[index]->position, last);
  *outCommand = index > 0 ? commands[index - 1] : nullptr;
  return true;
}

// EncodeFrames passes the frame's start minus one, so index + 1 is the frame's own first sample
// and the fallback is not needed.
uint16_t C_MdmFile::GetSampleOrDefault(const uint16_t* decoded, int64_t index, uint16_t) { return decoded[index + 1]; }

uint8_t C_MdmFile::MapCode(int kind) {
  switch (kind) {
    case kKindEnd: return 255;
    case kKindSilence: return 4;
    case kKindSilenceCommand: return 5;
    case kKindRaw: return 6;
    case kKindRawCommand: return 7;
    case kKindShortFrame: return 2;
    case kKindShortFrameCommand: return 3;
    case kKindLongFrame: return 0;
    case kKindLongFrameCommand: return 1;
    default: return 0;
  }
}

uint32_t C_MdmFile::GetFrameLength(int kind) {
  const uint32_t length = C_MpmFile::GetFrameLength(kind);
  // A KV frame keeps its first sample as two bytes instead of one code.
  return length && KV() ? length + 1 : length;
}

void C_MdmFile::WriteFrame(const uint8_t* codes, int parameter, int kind, uint16_t before, const S_Command* command) {
  uint16_t start = before;
  const uint8_t* stored = codes + 1;  // the start level stands for the first code
  if (KV()) {
    const int16_t value = static_cast<int16_t>(codes[0] | codes[1] << 8);
    // Maps signed 16 bits onto 12: -32768 gives 0, 0 gives 2048 and 32767 gives 4095.
    start = static_cast<uint16_t>(std::clamp(value / 16 + 2048, 0, 4095));
    stored = codes + 2;
  }
  // Bit 3 of the level goes to bit 7 here, its bits 4 to 11 to the next byte. Level 0x808 with
  // parameter 5 in a long frame without a command gives 0xA8, 0x80.
  PutU8(static_cast<uint8_t>(((start >> 3) & 1) << 7 | (parameter & 0x0F) << 3 | MapCode(kind)));
  PutU8(static_cast<uint8_t>(start >> 4));
  if (command) PutU16(command->Word());
  const int groups = IsLongKind(kind) ? 8 : 2;
  for (int g = 0; g < groups; ++g) PutGroup(reinterpret_cast<const int8_t*>(stored) + 8 * g);
}

void C_MdmFile::WriteCommandFrame(int kind, const uint16_t* values, uint32_t count, const S_Command* command) {
  PutU8(MapCode(kind));
  PutU8(static_cast<uint8_t>(values[0] >> 4));
  if (command) PutU16(command->Word());
  // One byte holds 1 to 256 values as count - 1, so GetMaxRunLength must not go above 256.
  PutU8(static_cast<uint8_t>(count - 1));
  for (uint32_t k = 1; k < count; ++k) PutU8(static_cast<uint8_t>(values[k] >> 4));
}

uint32_t C_MdmFile::WriteFrameMarker(int kind, uint32_t length, const S_Command* command) {
  PutU8(MapCode(kind));
  if (command) PutU16(command->Word());
  PutU16(static_cast<uint16_t>(length));
  return length;
}
