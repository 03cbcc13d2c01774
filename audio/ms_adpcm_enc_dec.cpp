/*
 * Decodes one block into interleaved 16-bit samples. The header fills one S_MsChannel per channel,
 * and DecodeNibble then predicts each sample from the channel's last two and adapts its delta. All
 * input goes through one cursor, so the order of the header loops is the layout of the block.
 */
#include "audio/ms_adpcm_enc_dec.h"

#include <vector>

#include "audio/buffer.h"

namespace {

// Indexed by the unsigned nibble, in units of 1/256: delta 100 with nibble 4 becomes 307 x 100 >>
// 8 = 119.
const int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// A delta this large would overflow the next adaptation; real streams stay
// far below it, hostile ones are held here.
constexpr int kMaxDelta = 0x7FFFFFFF / 768;

struct S_MsChannel {
  int coef1;
  int coef2;
  int delta;
  int sample1;
  int sample2;
};

inline int DecodeNibble(S_MsChannel& ch, int nibble) {
  // Coefficients are also in 1/256. With 512 and -256, samples 100 and 90 predict 110; nibble 15
  // counts as -1, so a delta of 20 gives 90.
  const int predicted = (ch.sample1 * ch.coef1 + ch.sample2 * ch.coef2) >> 8;
  const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
  int sample = predicted + signedNibble * ch.delta;
  if (sample > 32767) sample = 32767;
  if (sample < -32768) sample = -32768;
  int delta = static_cast<int>((static_cast<int64_t>(kAdaptation[nibble]) * ch.delta) >> 8);
  // The floor keeps delta from shrinking to zero, where the codes would no longer change the
  // prediction.
  if (delta < 16) delta = 16;
  if (delta > kMaxDelta) delta = kMaxDelta;
  ch.delta = delta;
  // The older sample is replaced first, or sample1 would be lost.
  ch.sample2 = ch.sample1;
  ch.sample1 = sample;
  return sample;
}

}  // namespace

int C_MSADPCMEncDec::Decode(const C_WavFileCodecInfo& info, const uint8_t* input, uint8_t* output,
                            uint32_t inputBytes, uint32_t outputBytes) {
  const unsigned channels = info.GetChannels();
  if (!input || !output) return 1;
  const uint32_t perChannel = info.SamplesToDecode(inputBytes, outputBytes);
  if (perChannel == 0) return 1;

  C_Buffer in(input, inputBytes);
  C_Buffer out(output, outputBytes);
  std::vector<S_MsChannel> state(channels);
  for (S_MsChannel& ch : state) {
    // A predictor index beyond the table takes the first pair, as sox does.
    unsigned predictor = static_cast<unsigned>(in.GetByte());
    if (predictor >= info.GetCoefCount()) predictor = 0;
    ch.coef1 = info.GetCoef(predictor, 0);
    ch.coef2 = info.GetCoef(predictor, 1);
  }
  // Fields are grouped by kind, not by channel: all predictors, all deltas, then the newer and the
  // older samples.
  for (S_MsChannel& ch : state) {
    int delta = static_cast<int16_t>(in.GetWord());
    ch.delta = delta;
  }
  for (S_MsChannel& ch : state) ch.sample1 = static_cast<int16_t>(in.GetWord());
  for (S_MsChannel& ch : state) ch.sample2 = static_cast<int16_t>(in.GetWord());

  // The header's older sample comes out first.
  for (S_MsChannel& ch : state) out.PutWord(ch.sample2);
  if (perChannel >= 2) {
    for (S_MsChannel& ch : state) out.PutWord(ch.sample1);
  }
  for (uint32_t n = 2; n < perChannel; ++n) {
    // Channels take turns by nibble, so in stereo one byte holds channel 0 in its high half and
    // channel 1 in its low half.
    for (S_MsChannel& ch : state) out.PutWord(DecodeNibble(ch, in.GetHighNibble()));
    if (in.Failed()) break;
  }
  return 1;
}
