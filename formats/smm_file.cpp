#include "formats/smm_file.h"

#include <cstdlib>
#include <memory>

#include "codecs/mdpcm_enc_dec.h"

C_SmmFile::C_SmmFile() : C_MdmFile("KSMM", "KSMM", 42) { m_channels = 2; }

C_SmmFile::~C_SmmFile() = default;

void C_SmmFile::WritePreviewHeader(uint8_t* header, uint32_t rate, uint32_t count) {
  PutSpeechHeader(header, "KSPC", kPreviewVersion, kHeaderSize, 2, kFlagPlain, rate, count);
}

int C_SmmFile::ConvertChannels(I_WavData* work) {
  // The channel count is read again after the conversion, so a sound that still lacks two channels
  // is reported as 0.
  if (work->GetWavInfo()->GetChannels() != 2) work->MonoToStereo();
  return work->GetWavInfo()->GetChannels() == 2 ? 1 : 0;
}

// Stores the upper eight bits of each 12-bit value, so 2048 becomes 128. The first pair stands
// before the command and the others after the count byte. That byte holds count - 1, so count must
// be from 1 to 256.
void C_SmmFile::WriteCommandFrame(int kind, const uint16_t* values, uint32_t count, const S_Command* command) {
  PutU8(MapCode(kind));
  PutU8(static_cast<uint8_t>(values[0] >> 4));
  PutU8(static_cast<uint8_t>(values[1] >> 4));
  if (command) PutU16(command->Word());
  PutU8(static_cast<uint8_t>(count - 1));
  for (uint32_t k = 1; k < count; ++k) {
    PutU8(static_cast<uint8_t>(values[2 * k] >> 4));
    PutU8(static_cast<uint8_t>(values[2 * k + 1] >> 4));
  }
}

int C_SmmFile::EncodeFrames(uint32_t, const uint16_t* values, uint32_t count, const S_Command* command, int mode) {
  if (count == 0) return 1;
  if (m_workChannels != 2) return 0;
  const int L = m_longLength, S = m_shortLength;
  struct S_Channel {
    std::unique_ptr<C_MDPCMEncDec> codec;
    std::vector<uint16_t> in;
    std::vector<uint8_t> stream;
    std::vector<uint16_t> decoded;
    uint32_t bytes = 0;
    uint32_t got = 0;
  } side[2];
  uint32_t frames = 0;
  for (int c = 0; c < 2; ++c) {
    S_Channel& s = side[c];
    s.codec.reset(CreateCodec());
    if (!s.codec) return 0;
    s.in.resize(count);
    for (uint32_t k = 0; k < count; ++k) s.in[k] = values[2 * k + c];
    const uint32_t size = s.codec->GetEncodedSize(L, S, count);
    if (size == 0) return 0;
    frames = s.codec->GetLongFrameCount() + s.codec->GetShortFrameCount();
    const uint64_t capacity = uint64_t{s.codec->GetLongFrameCount()} * L + uint64_t{s.codec->GetShortFrameCount()} * S;
    s.stream.resize(size);
    s.decoded.resize(static_cast<size_t>(capacity));
    // Encoder and decoder get the same starting state, so the decoded levels follow from the codes
    // just made. m_state itself changes only after the whole run has been written.
    s.bytes = s.codec->Encode(L, S, count, s.in.data(), s.stream.data(), size, mode, m_state[c], nullptr);
    if (s.bytes == 0 || s.bytes > size) return 0;
    s.got = s.codec->Decode(L, S, s.stream.data(), s.bytes, s.decoded.data(), static_cast<uint32_t>(capacity),
                            m_state[c], nullptr);
  }

  uint32_t pos = 0, at = 0, index = 0;
  const uint8_t end = side[0].codec->GetEndCode();
  while (pos < side[0].bytes && side[0].stream[pos] != end) {
    const uint8_t left = side[0].stream[pos];
    const uint8_t right = pos < side[1].bytes ? side[1].stream[pos] : end;
    // Both channels are laid out alike; the left control byte decides.
    const bool isLong = left & 1;
    int kind = isLong ? kKindLongFrame : kKindShortFrame;
    const uint32_t length = isLong ? L : S;
    const uint32_t codeBytes = GetFrameLength(kind);
    // Checked before the frame is written: both channels need the same frame kind, all its code
    // bytes and all its decoded samples, as the lines below index both without further tests.
    if ((right & 1) != (left & 1) || right == end || uint64_t{pos} + 1 + codeBytes > side[0].bytes ||
        uint64_t{pos} + 1 + codeBytes > side[1].bytes || uint64_t{at} + length > side[0].got ||
        uint64_t{at} + length > side[1].got || index >= frames) {
      return 0;
    }
    const bool attach = command && (m_commandOnLastFrame ? index + 1 == frames : index == 0);
    // The kind that follows a plain frame kind is the same frame with a command.
    if (attach) ++kind;
    const uint16_t startLeft = side[0].decoded[at], startRight = side[1].decoded[at];
    // Bits 4-1 of a channel's control byte are its parameter. The left one goes into bits 6-3
    // here, the right one into the low bits of the next byte.
    PutU8(static_cast<uint8_t>(((left >> 1) & 0x0F) << 3 | MapCode(kind)));
    // Bit 3 of each start level is kept here and bits 11-4 follow in a byte of their own, so a
    // level is stored in steps of 8: 2056 (0x808) gives the bit 1 and the byte 0x80.
    PutU8(static_cast<uint8_t>(((startLeft >> 3) & 1) << 7 | ((startRight >> 3) & 1) << 6 | ((right >> 1) & 0x0F)));
    PutU8(static_cast<uint8_t>(startLeft >> 4));
    PutU8(static_cast<uint8_t>(startRight >> 4));
    if (attach) PutU16(command->Word());
    // The codes after the first of the frame, eight of each channel a group.
    const int8_t* codesLeft = reinterpret_cast<const int8_t*>(side[0].stream.data() + pos + 2);
    const int8_t* codesRight = reinterpret_cast<const int8_t*>(side[1].stream.data() + pos + 2);
    const int groups = isLong ? 8 : 2;
    for (int g = 0; g < groups; ++g) {
      uint8_t signsLeft = 0, signsRight = 0;
      for (int k = 0; k < 8; ++k) {
        if (codesLeft[8 * g + k] < 0) signsLeft = static_cast<uint8_t>(signsLeft | 1 << k);
        if (codesRight[8 * g + k] < 0) signsRight = static_cast<uint8_t>(signsRight | 1 << k);
      }
      PutU8(signsLeft);
      PutU8(signsRight);
      for (int k = 0; k < 8; ++k) {
        // Signs are stored apart from magnitudes: a left code of -3 and a right code of 5 at k = 0
        // set bit 0 of signsLeft and give the byte 0x35.
        PutU8(static_cast<uint8_t>((std::abs(codesLeft[8 * g + k]) & 0x0F) << 4 |
                                   (std::abs(codesRight[8 * g + k]) & 0x0F)));
      }
    }
    for (uint32_t k = 0; k < length; ++k) {
      PutPreview(side[0].decoded[at + k]);
      PutPreview(side[1].decoded[at + k]);
    }
    m_emitted += length;
    pos += 1 + codeBytes;
    at += length;
    ++index;
  }
  // Fewer or more frames than the codec counted, or none at all, make the run fail before the
  // state is changed.
  if (index != frames || at == 0) return 0;
  m_state[0] = side[0].decoded[at - 1];
  m_state[1] = side[1].decoded[at - 1];
  return m_failed ? 0 : 1;
}
