// The CLP decoder (see clp_vocoder.h).
#include <cstdio>
#include <cstring>

#include "codecs/clp_basic_ops.h"
#include "codecs/clp_vocoder.h"
#include "codecs/clp_vocoder_common.h"

using namespace clp;

namespace {

// The state of one decoding, owned by the call that decodes.
struct S_DecoderState {
  // Past excitation first, then the subframe being built; lags reach back from the boundary
  // between the two.
  int16_t excitation[kExcitationHistory + kSubframeSamples];
  int16_t synthesisMemory[kOrder];
  int16_t previousLsf[kOrder];
  int16_t output[kFrameSamples];  // the last decoded frame, repeated for a skipped frame
  int previousLag;
  bool firstFrame;

  void Reset() {
    std::memset(excitation, 0, sizeof excitation);
    std::memset(synthesisMemory, 0, sizeof synthesisMemory);
    std::memset(output, 0, sizeof output);
    // Must match the encoder's Reset, since both sides predict the first frame's LSFs from this
    // state.
    std::memcpy(previousLsf, kLsfMean, sizeof previousLsf);
    previousLag = 0;
    firstFrame = true;
  }
};

// Decodes one frame into st.output.
void DecodeFrame(S_DecoderState& st, const uint8_t* bytes, int mode) {
  uint16_t w[kMaxFrameWords];
  ReadFrameWords(bytes, 4 + 3 * mode, w);
  // Bit 0 marks a coded frame. When it is clear, nothing in the state changes, so Deliver hands
  // out the previous frame again, or silence if none has been decoded.
  if (!(w[0] & 1)) return;

  int16_t lsf[kOrder];
  ReconstructLsf(w[1] & 255, w[1] >> 8, w[2] & 255, st.previousLsf, lsf);

  int16_t* current = st.excitation + kExcitationHistory;
  for (int s = 0; s < kSubframes; ++s) {
    int16_t sub[kOrder], lsp[kOrder], a[kOrder + 1];
    if (st.firstFrame)
      std::memcpy(sub, lsf, sizeof sub);
    else
      InterpolateLsf(st.previousLsf, lsf, s, sub);
    LsfToLsp(sub, lsp);
    LspToLpc(lsp, a);

    int lag, fraction;
    if (s == 0) {
      lag = ((w[0] >> 3) & 127) + kMinLag;
      fraction = FractionFromCode((w[0] >> 1) & 3);
    } else {
      // The difference code sits in bits 10-14 of word 0 for subframe 1 and in bits 8-12 of word 2
      // for subframe 2.
      DecodeLagDifference(s == 1 ? (w[0] >> 10) & 31 : (w[2] >> 8) & 31, st.previousLag, &lag, &fraction);
    }
    lag = LimitLag(lag);
    // The next subframe's difference builds on the limited lag, not on the raw one.
    st.previousLag = lag;

    const int gain = kPitchGain[(w[3] >> (5 * s)) & 31];
    BuildAdaptiveExcitation(current, lag, fraction);
    ScaleAdaptiveExcitation(current, gain);
    // Stage k of subframe s is word 4 + 3k + s, so stage 1 of subframe 2 is word 9.
    for (int k = 0; k < mode; ++k) AddPulseVector(current, w[4 + 3 * k + s], lag, gain);

    SynthesisFilter(a, current, st.output + s * kSubframeSamples, kSubframeSamples, st.synthesisMemory);
    // Only after synthesis may the finished subframe slide into the history, because this
    // overwrites the samples the filter reads.
    std::memmove(st.excitation, st.excitation + kSubframeSamples, sizeof(int16_t) * kExcitationHistory);
  }
  // Kept until all subframes are done, as each one interpolates from the old set.
  std::memcpy(st.previousLsf, lsf, sizeof lsf);
  st.firstFrame = false;
}

// Appends the decoded frame to out as far as it fits; false when it did not fit.
bool Deliver(const S_DecoderState& st, int16_t* out, size_t capacity, size_t* written) {
  // Cannot wrap: written grows by at most the room left.
  const size_t room = capacity - *written;
  const size_t n = room < static_cast<size_t>(kFrameSamples) ? room : static_cast<size_t>(kFrameSamples);
  if (n) std::memcpy(out + *written, st.output, n * sizeof(int16_t));
  *written += n;
  return n == static_cast<size_t>(kFrameSamples);
}

}  // namespace

int ClpFrameBytes(int mode) { return FrameBytes(mode); }

int ClpDecodeFrames(const uint8_t* frames, size_t size, int mode, int16_t* out, size_t capacity, size_t* decoded) {
  if (decoded) *decoded = 0;
  const int frameBytes = FrameBytes(mode);
  if (!frameBytes || (size && !frames) || (capacity && !out)) return 0;
  S_DecoderState state;
  state.Reset();
  size_t written = 0;
  bool allStored = true;
  // The subtraction cannot wrap, since pos advances only after a whole frame was found. With
  // 14-byte frames, 30 bytes give two frames and the last 2 bytes are ignored without an error.
  for (size_t pos = 0; size - pos >= static_cast<size_t>(frameBytes) && allStored; pos += static_cast<size_t>(frameBytes)) {
    DecodeFrame(state, frames + pos, mode);
    allStored = Deliver(state, out, capacity, &written);
  }
  // Set on a short buffer as well, so the caller learns how many samples were stored although the
  // result is 0.
  if (decoded) *decoded = written;
  return allStored ? 1 : 0;
}

int ClpDecodeFromFile(const char* path, int mode, int16_t* out, uint32_t capacity) {
  const int frameBytes = FrameBytes(mode);
  if (!frameBytes || !path || (capacity && !out)) return 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  S_DecoderState state;
  state.Reset();
  uint8_t frame[2 * kMaxFrameWords];
  size_t written = 0;
  bool allStored = true;
  // Once out is full the rest of the file can change nothing.
  while (allStored && std::fread(frame, 1, static_cast<size_t>(frameBytes), file) == static_cast<size_t>(frameBytes)) {
    DecodeFrame(state, frame, mode);
    allStored = Deliver(state, out, capacity, &written);
  }
  // A short read ends the loop both at the end of the file and on an error; only the error makes
  // the call fail, and it has to be asked for before the close.
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  return allStored && !readError ? 1 : 0;
}
