// Feeds arbitrary code streams to every decoder of the speech codecs. The
// first byte picks the decoder and the frame lengths, the second the output
// size; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/adpcm_enc_dec.h"
#include "codecs/adpcm_enc_dec_6bit.h"
#include "codecs/enhanced_adpcm2_codec.h"
#include "codecs/enhanced_adpcm_codec.h"
#include "codecs/enhanced_mdpcm_codec.h"
#include "codecs/kv_mdpcm_enc_dec.h"
#include "codecs/mdpcm_codec_free_frame_size.h"
#include "codecs/mdpcm_enc_dec.h"
#include "codecs/mdpcm_enc_dec_6bit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int pick = data[0];
  // Ranges from 0 to 9435 samples (255 * 37), so streams also meet outputs too small for them.
  const size_t capacity = static_cast<size_t>(data[1]) * 37;
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;
  // An exact-size heap buffer, so that one sample too far is a sanitizer report.
  std::vector<uint16_t> out(capacity ? capacity : 1);
  const int count = static_cast<int>(length * 2);
  const int mode = (pick >> 4) & 3;
  // The low four bits pick the decoder, and 9 to 15 all fall to the default case. The higher bits
  // set its parameters, so one bit can steer several of them at once.
  switch (pick & 15) {
    case 0: {
      C_ADPCMEncDec c(12, (pick & 0x40) ? 63 : 64);
      // The ADPCM decoders get the output size in bytes, two for each 16-bit sample. The MDPCM
      // calls below get the plain sample count instead.
      c.Decode(stream, static_cast<int>(length), out.data(), static_cast<int>(2 * capacity), nullptr);
      break;
    }
    case 1: {
      C_ADPCMEncDec6Bit c;
      c.Decode(stream, static_cast<int>(length), out.data(), static_cast<int>(2 * capacity), nullptr);
      break;
    }
    case 2: {
      C_EnhancedADPCMCodec c(12, 1, 1);
      c.GetDecodedSize(count, mode);
      c.Decode(stream, static_cast<int>(length), out.data(), static_cast<int>(2 * capacity), nullptr);
      break;
    }
    case 3: {
      C_EnhancedADPCM2Codec c(16, 1, 1, pick >> 7);
      c.GetDecodedSize(count, mode);
      c.Decode(stream, static_cast<int>(length), out.data(), static_cast<int>(2 * capacity), nullptr);
      break;
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
      C_MDPCMEncDec plain((pick >> 4) & 1, (pick & 0x20) ? 9 : 16);
      C_EnhancedMDPCMCodec enhanced(0, 8);
      C_MDPCMEncDec6Bit six;
      // Indexed by the low four bits minus 4, so 5 picks the enhanced codec and 7 the plain one.
      // Case 8 also starts as plain and is switched to kv where that class is built in.
      C_MDPCMEncDec* codecs[] = {&plain, &enhanced, &six, &plain, &plain};
      C_MDPCMEncDec* c = codecs[(pick & 15) - 4];
#if !TN_RESCONV_BUILD
      C_KVMDPCMEncDec kv(9);
      if ((pick & 15) == 8) c = &kv;
#endif
      // Set before the scan and the decode so that both run with the same end code.
      if (pick & 0x80) c->SetEndCode(255);
      // L runs from 1 to 8 and S from 1 to 4. For pick 0xA5 the enhanced codec is chosen, the end
      // code is set, L is 6 and S is 2, which gives lengths of 96 and 8. S follows from the low
      // bits that chose the case, so each case has one fixed S.
      const int L = 1 + (pick >> 5), S = 1 + (pick & 3);
      uint32_t samples = 0, bytes = 0;
      // Run for its own sake: the counts are dropped and Decode gets the whole stream again.
      c->ScanToEndCode(L * 16, S * 4, stream, static_cast<uint32_t>(length), &samples, &bytes);
      c->Decode(L * 16, S * 4, stream, static_cast<uint32_t>(length), out.data(), static_cast<uint32_t>(capacity), 2048,
                nullptr);
      break;
    }
    default: {
      C_MdpcmCodecFreeFrameSize c;
      // With low bits from 9 to 15, this argument lies between 144 and 4080.
      c.Decode(stream, static_cast<uint32_t>(length), out.data(), static_cast<uint32_t>(capacity), pick * 16, nullptr);
      break;
    }
  }
  return 0;
}
