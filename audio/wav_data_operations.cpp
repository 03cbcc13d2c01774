// The sample-transforming operations of C_WavData: format conversion, channel
// operations, silence detection, gain, normalising and DC offset. The loops
// work on the block directly (no virtual call per sample).
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "audio/wav_data.h"

namespace {

// Conversion, silence detection and gain work through this many frames at a time and report
// progress after each block. It is also the size of the flag buffer in DetectSilenceInRange.
constexpr size_t kBlockFrames = 1024;

// Begin, then whole percentages only when they grow, then 100, then end.
class C_ProgressSteps {
 public:
  // The fraction is kept in m_percent, so that shares below one percent add up instead of being
  // lost. With steps of 0.4 the sum runs 0.4, 0.8, 1.2, and the sink first hears of 1 at the third
  // step.
  explicit C_ProgressSteps(I_ProgressCallback* sink) : m_holder(sink) {}
  void Begin() const { m_holder.Begin(); }
  void Add(double percent) {
    m_percent += percent;
    int whole = static_cast<int>(m_percent);
    if (whole > 100) whole = 100;
    if (whole > m_last) {
      m_last = whole;
      m_holder.Set(whole);
    }
  }
  // Rounding can leave the sum of the shares just under 100, and empty work adds no share at all.
  // So 100 is sent here unless Add has already sent it.
  void Finish() {
    if (m_last < 100) m_holder.Set(100);
    m_last = 100;
    m_holder.End();
  }

 private:
  C_ProgressCallbackHolder m_holder;
  double m_percent = 0.0;
  int m_last = 0;
};

// 24-bit containers are refused because LoadRaw and StoreRaw handle one, two or four bytes.
bool SupportedContainer(unsigned bits) { return bits == 8 || bits == 16 || bits == 32; }

// Puts the value together from single bytes, low byte first, so that neither the alignment of p
// nor the byte order of the host matters. The result is zero-extended; the sign is left to Decode.
template <unsigned Bytes>
inline uint32_t LoadRaw(const uint8_t* p) {
  if constexpr (Bytes == 1) {
    return p[0];
  } else if constexpr (Bytes == 2) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
  } else {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
}

// Counterpart of LoadRaw: writes the low bytes of raw, lowest first, and drops the bits above the
// container.
template <unsigned Bytes>
inline void StoreRaw(uint8_t* p, uint32_t raw) {
  p[0] = static_cast<uint8_t>(raw);
  if constexpr (Bytes >= 2) p[1] = static_cast<uint8_t>(raw >> 8);
  if constexpr (Bytes == 4) {
    p[2] = static_cast<uint8_t>(raw >> 16);
    p[3] = static_cast<uint8_t>(raw >> 24);
  }
}

// One source value in the target's form: the magnitude is shifted so that
// reducing precision truncates toward zero, then the sign is given back and
// the value clamped. Branch-free on the sign, so speech does not mispredict.
inline uint32_t ConvertOne(const S_PcmLayout& src, const S_PcmLayout& dst, uint32_t raw, int up, int down) {
  const int64_t v = src.Decode(raw);
  // The sign is 0 or -1, so the xor and subtraction negate negative values only. From 16 to 8
  // valid bits, -300 gives the magnitude 300, 300 >> 8 is 1, and the result is -1. Shifting -300
  // directly would give -2.
  const int64_t sign = v >> 63;
  const int64_t mag = (((v ^ sign) - sign) << up) >> down;
  return dst.Encode(dst.Clamp((mag ^ sign) - sign));
}

// For 8- and 16-bit sources of some length, every possible stored value is
// converted once and the samples are looked up.
class C_ConvertTable {
 public:
  // The table must earn its cost: a 16-bit source has 65536 entries and needs at least 262144
  // samples, an 8-bit source has 256 entries and needs 1024. Entries are already encoded for the
  // target, so a lookup only has to be stored.
  C_ConvertTable(const S_PcmLayout& src, const S_PcmLayout& dst, int up, int down, size_t samples) {
    // A four-byte source would need an entry for each of 2^32 values.
    if (src.bytes > 2) return;
    const size_t size = size_t{1} << (8 * src.bytes);
    if (samples < 4 * size) return;
    try {
      m_table.resize(size);
    } catch (const std::bad_alloc&) {
      return;  // the direct loop needs no table
    }
    for (size_t raw = 0; raw < size; ++raw) m_table[raw] = ConvertOne(src, dst, static_cast<uint32_t>(raw), up, down);
  }
  // Null tells ConvertRun to compute each sample directly. The pointer is valid only as long as
  // this object lives.
  const uint32_t* Get() const { return m_table.empty() ? nullptr : m_table.data(); }

 private:
  std::vector<uint32_t> m_table;
};

// Frames [first, end) of every channel.
template <unsigned SB, unsigned DB>
void ConvertRun(const S_PcmLayout& srcLayout, const S_PcmLayout& dstLayout, size_t first, size_t end, int up, int down,
                const uint32_t* table) {
  // Local copies: stores through the byte pointers could otherwise alias the
  // layouts and force every field to be reloaded per sample.
  const S_PcmLayout src = srcLayout;
  const S_PcmLayout dst = dstLayout;
  // Samples are interleaved and both sides have the same number of channels, so one flat loop over
  // frames times channels covers them all in order.
  const size_t samples = (end - first) * src.channels;
  const uint8_t* in = src.block + first * src.channels * SB;
  uint8_t* out = dst.block + first * dst.channels * DB;
  // Four-byte sources never get a table, so the lookup is not even compiled for them. For the
  // others the raw value stays below the table size, which is 256 or 65536.
  if constexpr (SB <= 2) {
    if (table) {
      for (size_t i = 0; i < samples; ++i, in += SB, out += DB) StoreRaw<DB>(out, table[LoadRaw<SB>(in)]);
      return;
    }
  }
  for (size_t i = 0; i < samples; ++i, in += SB, out += DB) StoreRaw<DB>(out, ConvertOne(src, dst, LoadRaw<SB>(in), up, down));
}

using ConvertRunFn = void (*)(const S_PcmLayout&, const S_PcmLayout&, size_t, size_t, int, int, const uint32_t*);

// Second half of the choice: the source size is already fixed, and the target size selects the
// instance.
template <unsigned SB>
ConvertRunFn PickRun(unsigned dstBytes) {
  switch (dstBytes) {
    case 1: return &ConvertRun<SB, 1>;
    case 2: return &ConvertRun<SB, 2>;
    default: return &ConvertRun<SB, 4>;
  }
}

// Turns two run-time sizes into one ConvertRun instance, so that the choice is made once per
// conversion and not per sample. The default means four bytes, as CreateConverted checks both
// containers beforehand.
ConvertRunFn PickRun(unsigned srcBytes, unsigned dstBytes) {
  switch (srcBytes) {
    case 1: return PickRun<1>(dstBytes);
    case 2: return PickRun<2>(dstBytes);
    default: return PickRun<4>(dstBytes);
  }
}

// Marks frames [first, last] quiet when the sum of the chosen channels lies
// strictly between the bounds. The signedness is fixed per instance so that
// the decode has no branch.
template <unsigned B, bool Signed>
void QuietRun(const S_PcmLayout& layout, uint64_t first, uint64_t last, unsigned channel, unsigned count,
              int64_t above, int64_t below, uint8_t* quiet) {
  // Distance in bytes between the same channel of two successive frames. The pointer starts at the
  // first chosen channel, and the chosen channels follow it directly.
  const size_t step = static_cast<size_t>(layout.channels) * B;
  const uint8_t* in = layout.block + (first * layout.channels + channel) * B;
  const uint32_t mask = layout.valueMask;
  const uint32_t signBit = layout.signBit;
  // The xor and subtraction extend the sign from the valid bits. With mask 0xFFFF and sign bit
  // 0x8000, the raw value 0xFFFE becomes 0x7FFE, and 32766 - 32768 is -2. Unsigned samples only
  // have their midpoint moved to zero.
  auto decode = [mask, signBit](uint32_t raw) -> int64_t {
    const uint32_t v = raw & mask;
    if constexpr (Signed) return static_cast<int64_t>(v ^ signBit) - signBit;
    return static_cast<int64_t>(v) - signBit;
  };
  // A single channel needs no inner loop over channels.
  if (count == 1) {
    for (uint64_t f = first; f <= last; ++f, in += step) {
      const int64_t sum = decode(LoadRaw<B>(in));
      quiet[f - first] = sum > above && sum < below;
    }
    return;
  }
  for (uint64_t f = first; f <= last; ++f, in += step) {
    int64_t sum = 0;
    // The sum has 64 bits, so adding many channels of 32-bit samples does not overflow.
    for (unsigned c = 0; c < count; ++c) sum += decode(LoadRaw<B>(in + c * B));
    // Flags count from the start of the run, so the caller's buffer needs last - first + 1
    // entries.
    quiet[f - first] = sum > above && sum < below;
  }
}

using QuietRunFn = void (*)(const S_PcmLayout&, uint64_t, uint64_t, unsigned, unsigned, int64_t, int64_t, uint8_t*);

template <bool Signed>
QuietRunFn PickQuietRun(unsigned bytes) {
  switch (bytes) {
    case 1: return &QuietRun<1, Signed>;
    case 2: return &QuietRun<2, Signed>;
    default: return &QuietRun<4, Signed>;
  }
}

// Picks the instance once per search from the signedness and the container size of the layout.
QuietRunFn PickQuietRun(const S_PcmLayout& l) {
  return l.isSigned ? PickQuietRun<true>(l.bytes) : PickQuietRun<false>(l.bytes);
}

// Raw copy of one container.
inline void CopySample(uint8_t* to, const uint8_t* from, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) to[i] = from[i];
}

// Like StoreRaw, but with the size known only at run time, for the channel operations. It must not
// exceed 4, since a shift by 32 bits is undefined.
inline void StoreRawN(uint8_t* p, uint32_t raw, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(raw >> (8 * i));
}

}  // namespace

// ---- Format conversion ----

C_WavData* C_WavData::CreateConverted(uint16_t validBits, uint16_t containerBits, int isSigned,
                                      I_ProgressCallback* progress) {
  // Refused before anything is allocated or reported.
  if (!SupportedContainer(containerBits) || validBits == 0 || containerBits < validBits) return nullptr;
  // The source has to pass the same test as the target, because its container size also selects a
  // ConvertRun instance.
  const unsigned srcContainer = m_info.GetContainerBits();
  if (!SupportedContainer(srcContainer) || srcContainer < m_info.GetValidBits()) return nullptr;

  const S_PcmLayout src = Layout();
  // Computed in 64 bits. The added 1 changes nothing for whole-byte containers: 3 samples of 16
  // bits give 49 / 8 = 6 bytes.
  const uint64_t length = (static_cast<uint64_t>(src.channels) * src.frames * containerBits + 1) / 8;
  // The data length is a 32-bit field. Widening 1.5 GiB of 8-bit samples to 32 bits would need 6
  // GiB and is refused.
  if (length > UINT32_MAX) return nullptr;

  // The caller receives this object and has to Release it, as ConvertFormat does. The failure path
  // below releases it here.
  auto* out = new (std::nothrow) C_WavData;
  if (!out) return nullptr;
  if (length != 0 && !out->AllocData(static_cast<uint32_t>(length))) {
    out->Release();
    return nullptr;
  }
  out->SetFormat(m_info.GetSampleRate(), static_cast<uint32_t>(length), m_info.GetChannels(), validBits,
                 containerBits, isSigned);

  C_ProgressSteps steps(progress);
  steps.Begin();
  // Taken only after AllocData and SetFormat, so that it describes the new block in the new
  // format.
  const S_PcmLayout dst = out->Layout();
  const size_t frames = dst.frames < src.frames ? dst.frames : src.frames;
  // The shift follows the valid bits and not the containers. From 24 valid bits in a 32-bit
  // container to 16 valid bits it is -8, so down is 8 and up is 0. At most one of the two is ever
  // nonzero.
  const int shift = static_cast<int>(dst.validBits) - static_cast<int>(src.validBits);
  const int up = shift > 0 ? shift : 0;
  const int down = shift < 0 ? -shift : 0;
  const ConvertRunFn run = PickRun(src.bytes, dst.bytes);
  // Built once for the whole sound from the total number of samples, then shared by all blocks.
  const C_ConvertTable table(src, dst, up, down, frames * src.channels);
  // Block by block through all channels at once (the samples are
  // interleaved); the share of each block is the same as channel by channel.
  for (size_t f = 0; f < frames; f += kBlockFrames) {
    const size_t end = f + kBlockFrames < frames ? f + kBlockFrames : frames;
    run(src, dst, f, end, up, down, table.Get());
    // With 4096 frames each block adds 25 percent. With no frames the loop does not run, so there
    // is no division by zero.
    steps.Add(static_cast<double>(end - f) * 100.0 / static_cast<double>(frames));
  }
  steps.Finish();
  return out;
}

int C_WavData::ConvertFormat(uint16_t validBits, uint16_t containerBits, int isSigned,
                             I_ProgressCallback* progress) {
  // A borrowed buffer is refused, as in the channel operations below that replace the block.
  if (m_buffer.IsBorrowed()) return 0;
  // The format is already there: success without any work and without a progress report.
  // Signedness is compared as true or false, so any nonzero isSigned counts as signed.
  if (validBits == m_info.GetValidBits() && containerBits == m_info.GetContainerBits() &&
      (isSigned != 0) == (m_info.IsSigned() != 0)) {
    return 1;
  }
  // The whole conversion goes into a second object first, so a refused format or a failed
  // allocation leaves this sound as it was.
  C_WavData* converted = CreateConverted(validBits, containerBits, isSigned, progress);
  if (!converted) return 0;
  // The temporary object is released whether or not the copy succeeds, and the result of the copy
  // decides the return value.
  const int copied = CopyFrom(converted);
  converted->Release();
  return copied;
}

// ---- Channel operations ----

void C_WavData::MixToMono() {
  if (m_buffer.IsBorrowed()) return;
  const S_PcmLayout l = Layout();
  // Sound with one channel is already mono and keeps its block.
  if (l.channels <= 1 || l.bytes == 0) return;
  const size_t bytes = l.frames * l.bytes;
  // A sound without frames gets a null block of zero bytes and still goes on to ReplaceBlock, so
  // that its channel count changes too. Only a failed allocation of a real size stops here.
  uint8_t* block = bytes ? new (std::nothrow) uint8_t[bytes]() : nullptr;
  if (bytes && !block) return;
  for (size_t f = 0; f < l.frames; ++f) {
    int64_t sum = 0;
    for (unsigned c = 0; c < l.channels; ++c) sum += l.Get(f, c);
    // The mean is cut toward zero: samples -3 and -2 sum to -5 and give -2.
    StoreRawN(block + f * l.bytes, l.Encode(l.Clamp(sum / static_cast<int64_t>(l.channels))), l.bytes);
  }
  // The old block is read by the loop above, so it may be replaced only now. The new block is
  // handed over and not freed here.
  ReplaceBlock(block, bytes, 1);
}

void C_WavData::MonoToStereo() {
  if (m_buffer.IsBorrowed()) return;
  const S_PcmLayout l = Layout();
  // Stereo needs no work. Sources with more than two channels do go on and are reduced to their
  // first two.
  if (l.channels == 2 || l.channels == 0 || l.bytes == 0) return;
  const size_t bytes = l.frames * l.bytes * 2;
  uint8_t* block = bytes ? new (std::nothrow) uint8_t[bytes]() : nullptr;
  if (bytes && !block) return;
  // A mono source feeds both sides from channel 0; a source with six channels gives channels 0 and
  // 1 and drops the rest.
  const unsigned right = l.channels == 1 ? 0 : 1;
  for (size_t f = 0; f < l.frames; ++f) {
    const uint8_t* in = l.block + f * l.channels * l.bytes;
    uint8_t* out = block + f * 2 * l.bytes;
    CopySample(out, in, l.bytes);
    CopySample(out + l.bytes, in + right * l.bytes, l.bytes);
  }
  ReplaceBlock(block, bytes, 2);
}

// Builds a stereo block with sound on one side and silence on the other: side 0 means the first
// slot, any other value the second. Unlike MonoToStereo it also rewrites sound that is already
// stereo.
int C_WavData::MonoToStereoOneSided(int side) {
  if (m_buffer.IsBorrowed()) return 0;
  const S_PcmLayout l = Layout();
  if (l.channels == 0 || l.bytes == 0) return 0;
  const size_t bytes = l.frames * l.bytes * 2;
  uint8_t* block = bytes ? new (std::nothrow) uint8_t[bytes]() : nullptr;
  if (bytes && !block) return 0;
  // Silence needs its own bit pattern, since a raw zero in unsigned samples is the lowest value
  // and not the middle.
  const uint32_t silent = l.SilentRaw();
  // The sound side takes channel 0, or channel 1 of a source with several.
  const unsigned soundChannel = (side != 0 && l.channels > 1) ? 1 : 0;
  const unsigned soundSlot = side != 0 ? 1 : 0;
  for (size_t f = 0; f < l.frames; ++f) {
    const uint8_t* in = l.block + (f * l.channels + soundChannel) * l.bytes;
    uint8_t* out = block + f * 2 * l.bytes;
    CopySample(out + soundSlot * l.bytes, in, l.bytes);
    StoreRawN(out + (1 - soundSlot) * l.bytes, silent, l.bytes);
  }
  ReplaceBlock(block, bytes, 2);
  return 1;
}

// Copies the raw containers of one channel into a new mono sound, which the caller has to Release.
// The format is otherwise kept, so no sample is rounded. A frameCount of 0 gives a sound with a
// format and no data.
C_WavData* C_WavData::ExtractChannel(uint32_t channel, uint32_t firstFrame, uint32_t frameCount) {
  const S_PcmLayout l = Layout();
  if (channel >= l.channels || l.bytes == 0) return nullptr;
  // The range must lie inside the sound: the block is never overrun.
  if (static_cast<uint64_t>(firstFrame) + frameCount > l.frames) return nullptr;
  const size_t bytes = static_cast<size_t>(frameCount) * l.bytes;
  auto* out = new (std::nothrow) C_WavData;
  if (!out) return nullptr;
  if (bytes && !out->AllocData(static_cast<uint32_t>(bytes))) {
    out->Release();
    return nullptr;
  }
  out->SetFormat(m_info.GetSampleRate(), static_cast<uint32_t>(bytes), 1, m_info.GetValidBits(),
                 m_info.GetContainerBits(), m_info.IsSigned());
  uint8_t* to = out->GetData();
  for (size_t i = 0; i < frameCount; ++i) {
    // In 16-bit stereo, channel 1 from frame 10 starts at sample 10 * 2 + 1 = 21, which is byte
    // 42.
    CopySample(to + i * l.bytes, l.block + ((firstFrame + i) * l.channels + channel) * l.bytes, l.bytes);
  }
  return out;
}

int C_WavData::SetChannelData(I_WavData* mono, uint32_t channel, uint32_t firstFrame) {
  // A sound cannot be written into its own channel.
  if (!mono || mono == this) return 0;
  const S_PcmLayout l = Layout();
  if (channel >= l.channels || l.bytes == 0) return 0;
  // Raw samples only fit a container of the same size.
  I_WavInfo* monoInfo = mono->GetWavInfo();
  // Bytes are copied unconverted, so the caller has to bring samples in the same coding as this
  // sound.
  if (!monoInfo || monoInfo->GetContainerBits() != m_info.GetContainerBits()) return 0;
  // Keeps the subtraction below from wrapping. A start right after the last frame passes, copies
  // nothing and still returns 1.
  if (firstFrame > l.frames) return 0;
  const uint8_t* from = mono->GetData();
  size_t count = HeldBytes(mono) / l.bytes;
  // Samples past the end are dropped: 100 samples placed at frame 950 of 1000 leave 50.
  if (count > l.frames - firstFrame) count = l.frames - firstFrame;
  for (size_t i = 0; i < count; ++i) {
    CopySample(l.block + ((firstFrame + i) * l.channels + channel) * l.bytes, from + i * l.bytes, l.bytes);
  }
  return 1;
}

// ---- Silence ----

void C_WavData::ClearSilenceList() { m_silence.RemoveAll(); }

// Both bounds belong to the stretch. The unique_ptr keeps the segment until the list has it, so it
// is freed if Add throws; only then does the list take over.
void C_WavData::AddSilence(uint32_t first, uint32_t last) {
  auto segment = std::make_unique<C_SilenceSegment>(first, last);
  m_silence.Add(segment.get());
  segment.release();
}

I_SilenceList* C_WavData::DetectSilence(uint32_t threshold, uint32_t minLength, int unused) {
  // 2047 is the largest positive value on the 12-bit scale of the threshold.
  if (threshold > 2047) return nullptr;
  const S_PcmLayout l = Layout();
  if (l.frames == 0 || l.channels == 0) {
    // No frames: no silent stretch.
    ClearSilenceList();
    return &m_silence;
  }
  // All channels are judged together by their mean. The result points to this object's own list,
  // which the next search clears.
  return DetectSilenceInRange(threshold, minLength, 0, static_cast<uint32_t>(l.frames - 1), 0, l.channels - 1,
                              nullptr);
}

I_SilenceList* C_WavData::DetectSilenceInRange(uint32_t threshold, uint32_t minLength, uint32_t firstFrame,
                                               uint32_t lastFrame, uint32_t firstChannel, uint32_t lastChannel,
                                               I_ProgressCallback* progress) {
  if (threshold > 2047) return nullptr;
  const S_PcmLayout l = Layout();
  // Checked before the list is cleared, so a bad range leaves the earlier result in place.
  if (l.bytes == 0 || firstFrame > lastFrame || lastFrame >= l.frames || firstChannel > lastChannel ||
      lastChannel >= l.channels) {
    return nullptr;
  }
  C_ProgressSteps steps(progress);
  steps.Begin();
  // The threshold is given on the 12-bit scale.
  int64_t limit = threshold;
  // For 16 valid bits a threshold of 100 becomes 1600; for 8 valid bits it becomes 100 >> 4 = 6.
  if (l.validBits > 12) limit <<= (l.validBits - 12);
  if (l.validBits < 12) limit >>= (12 - l.validBits);
  ClearSilenceList();

  // quiet <=> -limit - 1 <= trunc(sum / n) <= limit <=> -(limit + 2) n < sum < (limit + 1) n
  const int64_t n = static_cast<int64_t>(lastChannel) - firstChannel + 1;
  // Scaling the bounds by n spares a division per frame. With limit 1600 and two channels, quiet
  // means a sum above -3204 and below 3202: 3201 / 2 is 1600 and passes, 3202 / 2 is 1601 and does
  // not.
  const int64_t quietBelow = (limit + 1) * n;
  const int64_t quietAbove = -(limit + 2) * n;
  // Computed as double because the 32-bit count of a full range would wrap to 0.
  const double frames = static_cast<double>(lastFrame) - firstFrame + 1;
  const QuietRunFn quietRun = PickQuietRun(l);
  std::vector<uint8_t> quiet;
  // These two live outside the block loop, so a stretch that crosses a block border stays one
  // segment.
  bool open = false;
  uint32_t start = 0;
  try {
    quiet.resize(kBlockFrames);
    // The 64-bit counter can pass lastFrame even when that is the largest 32-bit value; a 32-bit
    // one would wrap and never end.
    for (uint64_t f = firstFrame; f <= lastFrame; f += kBlockFrames) {
      const uint64_t end = f + kBlockFrames - 1 < lastFrame ? f + kBlockFrames - 1 : lastFrame;
      quietRun(l, f, end, firstChannel, static_cast<unsigned>(n), quietAbove, quietBelow, quiet.data());
      for (uint64_t g = f; g <= end; ++g) {
        if (quiet[g - f]) {
          if (!open) {
            open = true;
            start = static_cast<uint32_t>(g);
          }
        } else if (open) {
          // Here g is the first loud frame. A stretch from 100 with a loud frame at 150 is 50
          // frames long and is stored as 100 to 149; a minLength of 50 still keeps it.
          if (g - start >= minLength) AddSilence(start, static_cast<uint32_t>(g - 1));
          open = false;
        }
      }
      steps.Add(static_cast<double>(end - f + 1) * 100.0 / frames);
    }
    steps.Finish();
    // A stretch that runs to the end stays, whatever its length.
    if (open) AddSilence(start, lastFrame);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return &m_silence;
}

int C_WavData::SetSilenceList(I_SilenceList* list) {
  // Clearing first would empty the very list that is to be copied.
  if (list == static_cast<I_SilenceList*>(&m_silence)) return m_silence.GetCount();
  ClearSilenceList();
  if (!list) return 0;
  const int count = list->GetCount();
  if (count == 0) return 0;
  try {
    // Each segment is copied into a new one, so the caller keeps its list and its segments. Null
    // entries are skipped.
    for (int i = 0; i < count; ++i) {
      I_SilenceSegment* segment = list->GetAt(i);
      if (segment) AddSilence(segment->GetStart(), segment->GetEnd());
    }
  } catch (const std::bad_alloc&) {
    // When memory runs out, the segments copied so far stay and their number is returned.
    return m_silence.GetCount();
  }
  return count;
}

void C_WavData::ZeroSilentFrames() {
  const S_PcmLayout l = Layout();
  // Without this, frames - 1 below would wrap to a huge index.
  if (l.frames == 0) return;
  for (int i = 0; i < m_silence.GetCount(); ++i) {
    C_SilenceSegment* segment = m_silence.ItemAt(i);
    // Stretches beyond the last frame are cut at the end of the sound.
    const size_t end = segment->GetEnd() < l.frames ? segment->GetEnd() : l.frames - 1;
    // A stretch that starts beyond the sound has a start above the cut end, so the loop does
    // nothing.
    for (size_t f = segment->GetStart(); f <= end; ++f) {
      for (unsigned c = 0; c < l.channels; ++c) l.Set(f, c, 0);
    }
  }
}

// ---- Gain ----

int C_WavData::ApplyGain(double startGain, double endGain, int unused) {
  const S_PcmLayout l = Layout();
  // The last index is frames - 1, so an empty sound must be turned away here.
  if (l.frames == 0 || l.channels == 0) return 0;
  return ApplyGainInRange(startGain, endGain, 0, static_cast<uint32_t>(l.frames - 1), 0, l.channels - 1, nullptr);
}

int C_WavData::ApplyGainInRange(double startGain, double endGain, uint32_t firstFrame, uint32_t lastFrame,
                                uint32_t firstChannel, uint32_t lastChannel, I_ProgressCallback* progress) {
  const S_PcmLayout l = Layout();
  if (lastFrame >= l.frames || lastChannel >= l.channels || firstFrame > lastFrame || firstChannel > lastChannel ||
      l.bytes == 0) {
    return 0;
  }
  C_ProgressSteps steps(progress);
  steps.Begin();
  // Dividing by the distance and not the count lets the last frame get endGain. From 1.0 to 0.0
  // over frames 0 to 4 the step is -0.25 and the gains are 1, 0.75, 0.5, 0.25 and 0. A single
  // frame gets startGain.
  const double step = lastFrame == firstFrame ? 0.0 : (endGain - startGain) / (lastFrame - firstFrame);
  const double lo = l.minValue;
  const double hi = l.maxValue;
  // Progress counts frames of each channel, since the channels are worked through one after the
  // other.
  const double total = (static_cast<double>(lastFrame) - firstFrame + 1) * (lastChannel - firstChannel + 1);
  for (unsigned c = firstChannel; c <= lastChannel; ++c) {
    // The ramp starts anew for each channel, so all channels of a frame get the same gain.
    double gain = startGain;
    for (uint64_t f = firstFrame; f <= lastFrame; f += kBlockFrames) {
      const uint64_t end = f + kBlockFrames - 1 < lastFrame ? f + kBlockFrames - 1 : lastFrame;
      for (uint64_t g = f; g <= end; ++g) {
        double v = l.Get(g, c) * gain;
        // Clamped before it becomes an integer; no gain gives an undefined value.
        if (std::isnan(v)) v = 0.0;
        // NaN fails both comparisons and would slip through, which is why it is replaced first.
        // Infinite products are caught here.
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        // The cast drops the fraction toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
        l.Set(g, c, static_cast<int32_t>(v));
        gain += step;
      }
      steps.Add(static_cast<double>(end - f + 1) * 100.0 / total);
    }
  }
  steps.Finish();
  return 1;
}

int C_WavData::Normalize(int unused) {
  const S_PcmLayout l = Layout();
  if (l.frames == 0 || l.channels == 0) return 0;
  return NormalizeInRange(0, static_cast<uint32_t>(l.frames - 1), 0, l.channels - 1, 0);
}

int C_WavData::NormalizeInRange(uint32_t firstFrame, uint32_t lastFrame, uint32_t firstChannel, uint32_t lastChannel,
                                int unused) {
  const S_PcmLayout l = Layout();
  if (lastFrame >= l.frames || lastChannel >= l.channels || firstFrame > lastFrame || firstChannel > lastChannel) {
    return 0;
  }
  Rebind();
  const int32_t peak = m_buffer.GetPeak(firstFrame, lastFrame, firstChannel, lastChannel);
  // A negative peak counts as failure and leaves the samples untouched.
  if (peak < 0) return 0;
  // A silent range stays silent: there is no level to scale to.
  if (peak == 0) return 1;
  // With a sign bit of 32768 and a peak of 8192 the factor is 4. The peak sample then lands on
  // 32768, one above the 16-bit maximum, and ApplyGainInRange clamps it to 32767.
  const double factor = static_cast<double>(l.signBit) / static_cast<double>(peak);
  // Equal start and end gains make the ramp flat, and one factor for all chosen channels keeps
  // their balance.
  return ApplyGainInRange(factor, factor, firstFrame, lastFrame, firstChannel, lastChannel, nullptr);
}

// ---- DC offset ----

int32_t C_WavData::GetDCOffset() {
  // Measures channel 0 only. The mean is cut toward zero, so a sum of -7 over 2 frames gives -3.
  const S_PcmLayout l = Layout();
  if (l.frames == 0 || l.channels == 0) return 0;
  int64_t sum = 0;
  for (size_t f = 0; f < l.frames; ++f) sum += l.Get(f, 0);
  return static_cast<int32_t>(sum / static_cast<int64_t>(l.frames));
}

void C_WavData::RemoveDCOffset() {
  const S_PcmLayout l = Layout();
  if (l.frames == 0 || l.channels == 0 || l.bytes == 0) return;
  // Each channel loses its own offset: channels need not share one.
  for (unsigned c = 0; c < l.channels; ++c) {
    int64_t sum = 0;
    for (size_t f = 0; f < l.frames; ++f) sum += l.Get(f, c);
    // The mean has to be complete before the first sample changes, hence two passes per channel.
    const int64_t offset = sum / static_cast<int64_t>(l.frames);
    // A mean smaller than one step is cut to 0, and the channel is not written.
    if (offset == 0) continue;
    // The shift can leave the range: in 16 bits, -32700 minus an offset of 100 is -32800 and is
    // clamped to -32768.
    for (size_t f = 0; f < l.frames; ++f) l.Set(f, c, l.Clamp(l.Get(f, c) - offset));
  }
}
