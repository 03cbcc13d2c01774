/*
 * Turns WMA version 1 and 2 packets into interleaved PCM, with the decoder's status field as the
 * gate between calls. Init checks the formats, derives the stream parameters and lays out the
 * buffers. After that, input is accepted while the status is "wants input", decoding runs while it
 * is "has input", and PCM is handed out while it is "PCM ready", which falls back to "has input"
 * once drained. Decoding assembles frames that may straddle packets, overlaps their output between
 * two half buffers per channel, and passes finished samples through range control and, if needed,
 * the rate converter. A break in the stream clears the decoding state but keeps received input.
 */
#include "decoders/wma/wma_core_decoder.h"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoders/wma/wma_core_internal.h"
#include "decoders/wma/wma_tables.h"

namespace tn_wma {

// ---------------------------------------------------------------- code tables

namespace {

// A code word with its value right-aligned in bits; BuildLevel strips the prefix by masking, so
// the same record serves at each depth.
struct S_Code {
  uint32_t bits;
  int length;
  int symbol;
};

// Builds the table for the codes below a prefix of `depth` bits, at `at`.
void BuildLevel(std::vector<S_WmaVlcEntry>& table, size_t at, int width, const std::vector<S_Code>& codes, int depth) {
  // Leaves that end within this level.
  std::vector<std::vector<S_Code>> deeper(size_t{1} << width);
  for (const S_Code& c : codes) {
    int rest = c.length - depth;
    // Drops the leading depth bits that the parent tables have already resolved. The separate case
    // for 32 bits avoids a shift by the full width of the type, which is undefined.
    uint32_t tail = c.bits & ((rest >= 32) ? 0xFFFFFFFFu : ((1u << rest) - 1));
    if (rest <= width) {
      // A code shorter than the level's index owns each slot that starts with it. With width 8,
      // the 3-bit code 101 gives first = 5 << 5 = 160 and n = 32, so slots 160 to 191 hold the
      // same symbol.
      uint32_t first = tail << (width - rest);
      uint32_t n = 1u << (width - rest);
      // The stored length counts just the bits used at this level, not the whole code, because the
      // levels above have consumed theirs.
      for (uint32_t i = 0; i < n; ++i) table[at + first + i] = {c.symbol, static_cast<int16_t>(rest)};
    } else {
      // Longer codes are grouped by their next width bits. With 10 bits left and width 8, the top
      // 8 choose the group and 2 remain for the table below.
      deeper[tail >> (rest - width)].push_back(c);
    }
  }
  for (size_t slot = 0; slot < deeper.size(); ++slot) {
    if (deeper[slot].empty()) continue;
    int longest = 0;
    for (const S_Code& c : deeper[slot]) longest = std::max(longest, c.length - depth - width);
    // A subtable indexes at most 8 bits; longer remainders go through a further level of the
    // recursion, which keeps one rare long code from forcing a huge table.
    int sub = std::min(longest, 8);
    size_t base = table.size();
    table.resize(base + (size_t{1} << sub), S_WmaVlcEntry{0, 0});
    // A negative length marks a link: the first field is then the subtable's start and the negated
    // length its index width. Positions are kept as indices, since the resize above may move the
    // table's storage.
    table[at + slot] = {static_cast<int32_t>(base), static_cast<int16_t>(-sub)};
    BuildLevel(table, base, sub, deeper[slot], depth + width);
  }
}

}  // namespace

// Symbols are the positions in the input arrays. Entries that no code reaches keep the {0, 0} they
// are filled with, which is neither a leaf with a positive length nor a link.
void S_WmaVlc::Build(const uint32_t* codes, const uint8_t* lengths, int count) {
  std::vector<S_Code> all;
  all.reserve(static_cast<size_t>(count));
  for (int s = 0; s < count; ++s) all.push_back({codes[s], lengths[s], s});
  table.assign(size_t{1} << kRootBits, S_WmaVlcEntry{0, 0});
  BuildLevel(table, 0, kRootBits, all, 0);
}

// Built once; a static object (not a leaked pointer) so that unloading the
// library frees it.
const S_WmaCodeBook& WmaCodeBook() {
  // Initialisation of a function-level static is thread-safe, so decoders created at the same time
  // share one finished book.
  static const S_WmaCodeBook book = [] {
    S_WmaCodeBook b;
    for (int i = 0; i < 6; ++i) b.coef[i].Build(kWmaCoefCodes[i].codes, kWmaCoefCodes[i].lengths, kWmaCoefCodes[i].symbols);
    b.exponent.Build(kWmaExponentCodes, kWmaExponentLengths, 121);
    b.high_gain.Build(kWmaHighGainCodes, kWmaHighGainLengths, 37);
    return b;
  }();
  return book;
}

// ---------------------------------------------------------------- set-up

namespace {

constexpr uint32_t kConvertChunk = 512;  // frames pulled from the rate converter at a time

// Zero is mapped to 0 explicitly because __builtin_clz is undefined for it. For example, 372 gives
// 8, as 256 <= 372 < 512.
int FloorLog2(uint32_t v) { return v ? 31 - __builtin_clz(v) : 0; }

}  // namespace

// Returns at the first rule broken and, if why is given, stores a text for it. The in and out
// pointers must not be null here, while opt may be; WmaCoreInit checks the former before it calls.
int32_t WmaCoreCheckFormats(const S_WmaCoreFormat* in, const S_WmaOutputFormat* out, const S_WmaDecodeOptions* opt,
                            std::string* why) {
  auto refuse = [why](int32_t code, std::string text) {
    if (why) *why = std::move(text);
    return code;
  };
  if (in->format_tag != 0x0160 && in->format_tag != 0x0161)
    return refuse(kCoreUnsupported, "only WMA version 1 and 2 streams are decoded (format tag 0x0160 or 0x0161)");
  if (in->sample_rate == 0 || in->sample_rate > 48000)
    return refuse(kCoreUnsupported, "a sample rate of " + std::to_string(in->sample_rate) +
                                        " Hz is not decoded (1 to 48000 Hz)");
  if (in->channels < 1 || in->channels > 2)
    return refuse(kCoreUnsupported, std::to_string(in->channels) + " channels are not decoded (1 or 2)");
  if (in->bits_per_sample != 16)
    return refuse(kCoreUnsupported, "a stream of " + std::to_string(in->bits_per_sample) +
                                        " bits per sample is not decoded (16)");
  if (out->reserved != 0) return refuse(kCoreUnsupported, "the output format's last word is not 0");
  if (out->bytes_per_sample != 2 && out->bytes_per_sample != 3)
    return refuse(kCoreUnsupported, "output samples of " + std::to_string(out->bytes_per_sample) +
                                        " bytes are not made (2 or 3)");
  if (out->bits_per_sample == 16 && out->bytes_per_sample != 2)
    return refuse(kCoreBadArgument, "16-bit output needs 2 bytes per sample");
  if (out->bits_per_sample != 16 && out->bits_per_sample != 20 && out->bits_per_sample != 24 &&
      out->bits_per_sample != 32)
    return refuse(kCoreUnsupported, "output of " + std::to_string(out->bits_per_sample) +
                                        " bits per sample is not made (16, 20, 24 or 32)");
  if (out->bytes_per_sample < (out->bits_per_sample + 7) / 8)
    return refuse(kCoreUnsupported, std::to_string(out->bits_per_sample) + "-bit output does not fit in " +
                                        std::to_string(out->bytes_per_sample) + " bytes per sample");
  if (in->block_align == 0) return refuse(kCoreBadArgument, "the stream's block alignment is 0");
  if (out->channels != in->channels || out->channel_mask != in->channel_mask)
    return refuse(kCoreUnsupported, "the output's channels must be the stream's own");
  uint32_t flags = opt ? opt->flags : 0;
  if (opt && opt->drc_setting > 2)
    return refuse(kCoreUnsupported, "dynamic range setting " + std::to_string(opt->drc_setting) + " (0 to 2)");
  // The accepted bits are 0x02 (half rate), 0x08 (double rate) and 0x80 (range control); another
  // set bit refuses the stream.
  if (flags & ~0x8Au) return refuse(kCoreUnsupported, "decoding options beyond rate change and range control");
  uint32_t decode_rate = in->sample_rate;
  bool half = flags & 0x02, dbl = flags & 0x08;
  // Halving and doubling together cancel, so both tests exclude the other flag.
  if (half && !dbl) decode_rate /= 2;
  if (dbl && !half) decode_rate *= 2;
  uint32_t rate = out->sample_rate;
  // Equal rates pass at once. A 44100 Hz stream at half rate decodes at 22050 Hz, so outputs from
  // 5513 Hz to 132300 Hz pass. The 64-bit product keeps a very large requested rate from wrapping.
  if (rate != decode_rate && !(rate > decode_rate && rate <= decode_rate * 6) &&
      !(rate < decode_rate && static_cast<uint64_t>(rate) * 4 >= decode_rate))
    return refuse(kCoreUnsupported, "an output rate of " + std::to_string(rate) + " Hz from a decode rate of " +
                                        std::to_string(decode_rate) + " Hz (at most 6 times above, 4 times below)");
  return kCoreOk;
}

namespace {

// Derives what the frame decoder needs from the header alone. It fills a local copy in
// WmaCoreInit, so a refusal here leaves the decoder's own parameters untouched.
int32_t SetupParams(S_WmaCoreParams& p, const S_WmaCoreFormat* in) {
  p.version = in->format_tag == 0x0160 ? 1 : 2;
  p.sample_rate = in->sample_rate;
  p.channels = in->channels;
  p.bytes_per_second = in->bytes_per_second;
  p.block_align = in->block_align;
  p.encode_options = in->encode_options;
  const uint32_t rate = p.sample_rate;
  if (rate <= 16000) p.frame_bits = 9;
  else if (rate <= 22050 || (rate <= 32000 && p.version == 1)) p.frame_bits = 10;
  else p.frame_bits = 11;
  if (p.bytes_per_second == 0) return kCoreUnsupported;
  // Bits per sample and channel. At 44100 Hz stereo and 16000 bytes per second this is 128000 /
  // 88200, about 1.45, and the stereo adjustment below makes it about 2.32.
  p.bps = static_cast<double>(p.bytes_per_second) * 8.0 / (static_cast<double>(p.channels) * rate);
  // A frame must carry at least one byte at the stream's bit rate.
  while ((1 << p.frame_bits) * p.bps / 8.0 < 1.0) {
    // Doubling the frame length doubles the bytes per frame, so very low bit rates get longer
    // frames up to this limit and are refused beyond it.
    if (p.frame_bits >= kMaxFrameBits) return kCoreUnsupported;
    ++p.frame_bits;
  }
  p.frame_len = 1 << p.frame_bits;
  const int n = p.frame_len;
  p.bps_adjusted = p.channels == 2 ? p.bps * 1.6 : p.channels > 2 ? p.bps * 1.48 : p.bps;
  // Sizes the frame offset field of the packet header. With n = 2048 and 1.45 bits per sample a
  // frame averages 372 bytes, so this is 8 + 2 = 10; StartPacket adds 3 more bits to turn a byte
  // range into a bit range.
  p.frame_offset_bits = FloorLog2(static_cast<uint32_t>(std::lround(n * p.bps / 8.0))) + 2;

  const uint16_t o = p.encode_options;
  p.exp_vlc = o & 0x0001;
  p.bit_reservoir = o & 0x0002;
  p.variable_blocks = (o & 0x0006) == 0x0006;
  p.lsp_over_block = o & 0x0020;
  p.max_blocks = 1;
  p.block_sizes = 1;
  p.block_code_bits = 0;
  if (p.variable_blocks) {
    int k = (o >> 3) & 3;
    const int blocks = p.bytes_per_second / p.channels < 4000 ? 2 : 8;
    p.max_blocks = blocks << k;
    // The cap equals n / 128, so splitting a frame never goes below blocks of 128 samples: a
    // 2048-sample frame allows 16 and a 512-sample frame allows 4.
    p.max_blocks = std::min(p.max_blocks, 2 * n / 256);
    if (p.max_blocks < 1) p.max_blocks = 1;
    int lg = FloorLog2(static_cast<uint32_t>(p.max_blocks));
    p.block_sizes = p.version == 1 ? 1 : lg + 1;
    // Enough bits to write a size index from 0 to lg. With 8 blocks at most, lg is 3, which needs
    // 2 bits; the substitute 1 keeps the field at one bit when lg is 0.
    p.block_code_bits = FloorLog2(static_cast<uint32_t>(lg ? lg : 1)) + 1;
  }
  // Leaves out the top 9 percent of the spectrum. For n = 2048 the ends are 1864, 932, 466 and so
  // on, each halved along with its block.
  for (int k = 0; k < p.block_sizes; ++k) p.coef_end[k] = (n - n * 9 / 100) >> k;

  p.table_set = 3;
  if (rate >= 32000) {
    if (p.bps_adjusted < 0.72) p.table_set = 1;
    else if (p.bps_adjusted < 1.16) p.table_set = 2;
  }

  // Noise substitution and the high-band start frequency.
  uint32_t klass = rate;
  // Version 2 rounds the rate down to a class, so 32000 Hz is handled as 22050. Version 1 compares
  // the exact rate, and one that is not listed takes the default case.
  if (p.version == 2) {
    if (rate >= 44100) klass = 44100;
    else if (rate >= 22050) klass = 22050;
    else if (rate >= 16000) klass = 16000;
    else if (rate >= 11025) klass = 11025;
    else if (rate >= 8000) klass = 8000;
  }
  const double b = p.bps, b1 = p.bps_adjusted;
  double k = 0;
  bool noise = true;
  switch (klass) {
    case 44100:
      if (b1 < 0.61) k = 0.4;
      else noise = false;
      break;
    case 22050:
      if (b1 >= 1.16) noise = false;
      else k = b1 < 0.72 ? 0.6 : 0.7;
      break;
    case 16000: k = b <= 0.5 ? 0.3 : 0.5; break;
    case 11025: k = 0.7; break;
    case 8000:
      if (b <= 0.625) k = 0.5;
      else if (b <= 0.75) k = 0.65;
      else noise = false;
      break;
    default: k = b >= 0.8 ? 0.75 : b >= 0.6 ? 0.6 : 0.5; break;
  }
  p.noise = noise;
  // k is a fraction of half the sample rate: 0.4 at 44100 Hz starts the high band at 8820 Hz.
  // Where noise was switched off above, k is still 0 and so is this frequency.
  p.high_freq = rate * 0.5 * k;
  p.noise_mult_q16 = p.exp_vlc ? 1311 : 2621;  // 0.02 or 0.04

  // Exponent bands per block size.
  for (int kk = 0; kk < p.block_sizes; ++kk) {
    int blen = n >> kk;
    int count = 0;
    int* edge = p.band_edge[kk];
    edge[0] = 0;
    if (p.version == 1) {
      for (int i = 0; i < 25 && count < kMaxBands; ++i) {
        // Maps a frequency to the nearest spectral line: 1000 Hz at 44100 Hz with 2048 lines gives
        // 92.88, so 93. The product is taken in 64 bits before the division.
        int pos = static_cast<int>((static_cast<int64_t>(blen) * 2 * kWmaCriticalFreqs[i] + rate / 2) / rate);
        pos = std::min(pos, blen);
        // Neighbouring frequencies can land on the same line in short blocks; skipping repeats
        // keeps the edges strictly rising, so no band is empty.
        if (pos > edge[count]) edge[++count] = pos;
        if (pos >= blen) break;
      }
    } else {
      int a = FloorLog2(static_cast<uint32_t>(blen)) - 7;
      int cls = rate >= 44100 ? 0 : rate >= 32000 ? 1 : rate >= 22050 ? 2 : -1;
      // Fixed band widths exist for blocks of 128, 256 and 512 lines at 22050 Hz and above. Other
      // sizes and lower rates compute their edges.
      if (cls >= 0 && a >= 0 && a < 3) {
        const S_WmaBandTable& t = kWmaFixedBands[cls][a];
        for (int i = 0; i < t.count; ++i, ++count) edge[count + 1] = edge[count] + t.widths[i];
      } else {
        int lpos = 0;
        for (int i = 0; i < 25 && count < kMaxBands; ++i) {
          // Rounds to a multiple of 4 lines: 1000 Hz at 44100 Hz with 2048 lines gives 23 * 4 =
          // 92.
          int pos = static_cast<int>((static_cast<int64_t>(blen) * 2 * kWmaCriticalFreqs[i] + 2 * rate) / (4 * rate)) * 4;
          pos = std::min(pos, blen);
          if (pos > lpos) edge[++count] = pos;
          if (pos >= blen) break;
          lpos = pos;
        }
      }
    }
    if (count == 0 || edge[count] != blen) edge[++count] = blen;  // the last edge is the block's end
    p.band_count[kk] = count;
    p.high_band_start[kk] = std::min(blen, static_cast<int>(blen * 2 * p.high_freq / rate + 0.5));
    if (p.noise) {
      int start_band = -1;
      for (int j = 0; j < count; ++j)
        if (edge[j + 1] > p.high_band_start[kk]) {
          start_band = j;
          break;
        }
      if (start_band < 0) {
        if (p.version == 1) p.noise = false;
      } else if (start_band < 1) {
        // The high band would begin within the very first exponent band, leaving no whole band
        // below it; such a stream is not decoded.
        return kCoreUnsupported;
      }
    }
  }
  return kCoreOk;
}

// Writes through the channel pointers, so these must be set beforehand. Both halves are cleared,
// or the next frame would overlap with sound from before the break.
void ClearOutput(S_WmaCoreDecoder* d) {
  int n = d->p.frame_len;
  for (int c = 0; c < d->p.channels; ++c) {
    std::fill(d->ch[c].out, d->ch[c].out + n, 0.0f);
    std::fill(d->ch[c].out_next, d->ch[c].out_next + n, 0.0f);
    d->ch[c].weights_valid = false;
  }
}

// Back to the state right after init: as after a break in the stream.
void ResetState(S_WmaCoreDecoder* d) {
  d->packet_fill = 0;
  d->packet_open = false;
  d->packet_ready = false;
  d->carry_pending = false;
  d->have_carry = false;
  d->carry_bits = 0;
  d->frames_left = 0;
  // Makes StartPacket accept whatever sequence number comes next, which is why last_sequence needs
  // no clearing.
  d->first_packet = true;
  d->reset_block_lengths = true;
  d->prev_block_bits = d->block_bits = d->next_block_bits = d->p.frame_bits;
  d->started = false;
  d->drop = 0;
  d->read_pos = d->ready_end = 0;
  // With this cleared the old stamp is no longer used, and GetPcm reports time 0 until a packet
  // brings a new one.
  d->has_time = false;
  d->since_stamp = 0;
  d->tail_done = false;
  if (d->resample) d->rate.Reset();
  d->drc.Reset();
  ClearOutput(d);
}

// The output stages: synthesis length, rate converter, range control, PCM.
int32_t SetupOutput(S_WmaCoreDecoder* d, const S_WmaOutputFormat* out, const S_WmaDecodeOptions* opt) {
  // A doubled decode rate needs no synthesis of its own: the converter
  // makes the output rate from the stream's, whatever the decode rate.
  const bool half = d->synth_shift != 0;
  d->out_rate = out->sample_rate;
  d->out_bits = out->bits_per_sample;
  d->out_bytes = out->bytes_per_sample;
  // Output rate over the synthesis rate (the stream's, or half of it); the
  // converter reduces the ratio itself.
  const uint32_t up = out->sample_rate << d->synth_shift, down = d->p.sample_rate;
  // Half-rate synthesis puts sample m at the stream's sample 2m + 1/2: the
  // converter takes that quarter of its own sample back.
  d->resample = half || up != down;
  // Half-rate synthesis uses the converter even when the ratio is 1, as with 44100 Hz decoded to
  // 22050 Hz, because the quarter-sample shift must still be undone. The last argument is the
  // largest push it will get: one frame at the synthesis rate.
  if (d->resample &&
      !d->rate.Init(up, down, half ? -0.25 : 0.0, d->p.channels, static_cast<uint32_t>(d->p.frame_len) >> d->synth_shift))
    return kCoreNoMemory;
  // Range control runs ahead of the converter, so it is given the synthesis rate and not the
  // output rate.
  if (opt && (opt->flags & 0x80))
    d->drc.Init(opt->drc_setting, opt->peak_reference, opt->average_reference, opt->peak_target,
                opt->average_target, static_cast<double>(d->p.sample_rate) / (1 << d->synth_shift));
  else
    d->drc.Init(0, 0, 0, 0, 0, 0);
  return kCoreOk;
}

}  // namespace

S_WmaCoreDecoder* WmaCoreCreate() { return new (std::nothrow) S_WmaCoreDecoder(); }

void WmaCoreDestroy(S_WmaCoreDecoder* decoder) { delete decoder; }

int32_t WmaCoreInit(S_WmaCoreDecoder* d, const S_WmaCoreFormat* in, const S_WmaOutputFormat* out,
                    const S_WmaDecodeOptions* opt, uint32_t* status) {
  // The caller's status is written on success alone, so after an error it still holds what it held
  // before.
  if (!d || !in || !out || !status) return kCoreBadArgument;
  int32_t rc = WmaCoreCheckFormats(in, out, opt, nullptr);
  if (rc != kCoreOk) return rc;
  S_WmaCoreParams p;
  rc = SetupParams(p, in);
  if (rc != kCoreOk) return rc;
  d->p = p;
  const int n = p.frame_len;
  // Half-rate decoding (0x02 without 0x08, which cancels it).
  d->synth_shift = opt && (opt->flags & 0x0A) == 0x02 ? 1 : 0;
  // Touching the shared code book here makes its first allocation happen where a failure becomes a
  // return code, and not in the middle of decoding.
  try {
    (void)WmaCodeBook();
    // Eight spare bytes follow the packet; StartPacket zeroes them so that they hold nothing left
    // over.
    d->packet.assign(p.block_align + 8, 0);
    // Room for a frame spread over several packets. AppendCarry refuses to go past it, and the
    // frame is then dropped.
    d->carry.assign(4 * static_cast<size_t>(p.block_align) + 16, 0);
    // Per channel: weights, spectrum and the overlap buffer (4 N); shared:
    // the transform's scratch and output block (5 N) and the block weights (N).
    d->storage.assign(static_cast<size_t>(p.channels) * 4 * n + 6 * static_cast<size_t>(n), 0.0f);
    d->level_storage.assign(static_cast<size_t>(p.channels) * n, 0);
    d->envelope.assign(static_cast<size_t>(n), 0.0);
    if (!WmaSetupBlockTables(d)) return kCoreNoMemory;
    if (opt) d->options = *opt;
    d->converted.assign(2 * kConvertChunk, 0.0f);
  } catch (const std::bad_alloc&) {
    return kCoreNoMemory;
  }
  rc = SetupOutput(d, out, opt);
  if (rc != kCoreOk) return rc;
  for (int c = 0; c < p.channels; ++c) {
    // These pointers lead into the storage vector, which therefore must not be resized while they
    // are in use. ShiftOutput may exchange out and out_next, so their order in memory holds just
    // at the start.
    float* base = d->storage.data() + static_cast<size_t>(c) * 4 * n;
    d->ch[c].weights = base;
    d->ch[c].spectrum = base + n;
    d->ch[c].out = base + 2 * n;
    d->ch[c].out_next = base + 3 * n;
    d->ch[c].levels = d->level_storage.data() + static_cast<size_t>(c) * n;
    // Each channel has its own noise: with equal sequences the side channel's
    // noise would cancel the mid channel's in the right channel.
    d->ch[c].noise_state = c == 0 ? 1u : 0x9E3779B9u;
    d->ch[c].noise_prev = 0;
  }
  d->work = d->storage.data() + static_cast<size_t>(p.channels) * 4 * n;
  d->block_weights = d->work + 5 * static_cast<size_t>(n);
  d->initialised = true;
  d->input_ended = false;
  // Must follow the pointer set-up and SetupOutput, since it clears the channel buffers and resets
  // the converter and range control.
  ResetState(d);
  d->status = kCoreWantsInput;
  *status = d->status;
  return kCoreOk;
}

int32_t WmaCoreReset(S_WmaCoreDecoder* d) {
  // Resetting a missing or uninitialised decoder counts as success, as there is nothing to undo.
  if (!d || !d->initialised) return kCoreOk;
  ResetState(d);
  d->input_ended = false;
  d->status = kCoreWantsInput;
  return kCoreOk;
}

uint32_t WmaCoreFrameLength(const S_WmaCoreDecoder* d) { return d && d->initialised ? d->p.frame_len : 0; }
bool WmaCoreUsesNoise(const S_WmaCoreDecoder* d) { return d && d->initialised && d->p.noise; }
int WmaCoreTableSet(const S_WmaCoreDecoder* d) { return d && d->initialised ? d->p.table_set : 0; }

// ---------------------------------------------------------------- input

int32_t WmaCoreInput(S_WmaCoreDecoder* d, const uint8_t* data, uint32_t count, bool new_block, bool no_more_input,
                     bool has_time, int64_t time, uint32_t* status) {
  // A packet may arrive over several calls, with new_block set on its first. One call is accepted
  // per "wants input" status; WmaCoreDecode must run before the next.
  if (!d || !status || (count && !data)) return kCoreBadArgument;
  if (!d->initialised || d->status != kCoreWantsInput) return kCoreBadState;
  if (new_block) {
    // A packet that never got all its bytes cannot be decoded: drop it and
    // the frame that was to continue in it.
    if (d->packet_open && d->packet_fill < d->p.block_align) d->have_carry = false;
    d->packet_open = true;
    d->packet_fill = 0;
    // Output time is counted from the latest stamp. A packet without one leaves the count running
    // from the earlier stamp.
    if (has_time) {
      d->has_time = true;
      d->stamp = time;
      d->since_stamp = 0;
    }
  }
  if (d->packet_open && count) {
    // Bytes past the block alignment are ignored rather than carried into a following packet.
    uint32_t take = std::min(count, d->p.block_align - d->packet_fill);
    std::copy(data, data + take, d->packet.data() + d->packet_fill);
    d->packet_fill += take;
  }
  // An empty call also means the end of the input. The mark stays until the next init or reset.
  if (count == 0 || no_more_input) d->input_ended = true;
  d->status = kCoreHasInput;
  *status = d->status;
  return kCoreOk;
}

// ---------------------------------------------------------------- decoding

namespace {

void LoseSync(S_WmaCoreDecoder* d) {
  // Like a reset, but input already received stays.
  d->packet_ready = false;
  // The converter, range control and time stamp are left alone, so output continues in time.
  // Clearing started below makes the next good frame drop its start-up again.
  d->carry_pending = false;
  d->have_carry = false;
  d->frames_left = 0;
  d->reset_block_lengths = true;
  d->started = false;
  d->prev_block_bits = d->block_bits = d->next_block_bits = d->p.frame_bits;
  ClearOutput(d);
}

// Moves bits from the reader to the end of the carried frame, and returns false without reading
// when they cannot be added.
bool AppendCarry(S_WmaCoreDecoder* d, S_WmaBitReader& br, uint32_t bits) {
  // Appending works on whole bytes, so the carry must end on a byte boundary. KeepCarry and
  // packets that continue a frame throughout both leave it so; the last piece may end anywhere.
  // The extra 8 bytes are the zero padding written below.
  if ((d->carry_bits & 7) != 0 || d->carry_bits / 8 + (bits + 7) / 8 + 8 > d->carry.size()) return false;
  uint8_t* out = d->carry.data();
  while (bits >= 8) {
    out[d->carry_bits / 8] = static_cast<uint8_t>(br.Get(8));
    d->carry_bits += 8;
    bits -= 8;
  }
  if (bits) {
    // The leftover bits are left-justified, as the reader takes the high bits first: 13 bits
    // become one full byte and 5 bits shifted up by 3.
    out[d->carry_bits / 8] = static_cast<uint8_t>(br.Get(static_cast<int>(bits)) << (8 - bits));
    d->carry_bits += bits;
  }
  std::fill(out + (d->carry_bits + 7) / 8, out + std::min(d->carry.size(), size_t{(d->carry_bits + 7) / 8 + 8}), 0);
  return true;
}

// The bits of the packet from `pos` on begin the frame that the next packet completes.
void KeepCarry(S_WmaCoreDecoder* d, uint32_t pos) {
  uint32_t total = d->p.block_align * 8;
  if (pos >= total) {
    d->have_carry = false;
    return;
  }
  // Copies from the byte that holds the frame's first bit and remembers the offset in it. With
  // 100-byte packets and pos 403, bytes 50 to 99 are kept, carry_start is 3 and carry_bits is 400,
  // counted from the buffer's start.
  uint32_t first = pos / 8;
  uint32_t bytes = d->p.block_align - first;
  std::copy(d->packet.data() + first, d->packet.data() + first + bytes, d->carry.data());
  std::fill(d->carry.data() + bytes, d->carry.data() + bytes + 8, 0);
  d->carry_start = pos & 7;
  d->carry_bits = bytes * 8;
  d->have_carry = true;
}

void StartPacket(S_WmaCoreDecoder* d) {
  const S_WmaCoreParams& p = d->p;
  S_WmaBitReader br;
  br.Init(d->packet.data(), p.block_align * 8);
  std::fill(d->packet.begin() + p.block_align, d->packet.end(), 0);
  // Without the reservoir a packet is exactly one frame from bit 0, with no header and nothing
  // carried over.
  if (!p.bit_reservoir) {
    d->packet_counter = (d->packet_counter + 1) & 0x3FF;
    d->frames_left = 1;
    d->frame_pos = 0;
    d->carry_pending = false;
    d->new_frames_reset = false;
    d->packet_ready = true;
    return;
  }
  int seq = static_cast<int>(br.Get(4));
  int count = static_cast<int>(br.Get(4));
  // The sequence number has 4 bits, so 15 is followed by 0.
  if (!d->first_packet && seq != ((d->last_sequence + 1) & 15)) {
    // The sequence broke: the frame in progress is lost; start afresh at
    // the first frame that begins in this packet.
    LoseSync(d);
  }
  d->first_packet = false;
  d->last_sequence = seq;
  // All bits after the 8-bit header join the carry. No frame becomes ready, so Decode goes on to
  // ask for input; if the bits do not fit, the carried frame is given up.
  if (count == 0) {
    // The whole packet continues a frame that began earlier.
    if (d->have_carry && !AppendCarry(d, br, p.block_align * 8 - 8)) d->have_carry = false;
    return;
  }
  // The offset counts the bits that complete the carried frame. With frame_offset_bits = 10 the
  // header is 21 bits, so an offset of 700 puts the first new frame at bit 721.
  uint32_t header = 8 + static_cast<uint32_t>(p.frame_offset_bits) + 3;
  uint32_t offset = br.Get(p.frame_offset_bits + 3);
  if (header + offset > p.block_align * 8) {
    LoseSync(d);
    return;
  }
  d->carry_pending = d->have_carry && AppendCarry(d, br, offset);
  d->have_carry = false;
  // The count includes the carried frame even if its beginning was missed. A count of 3 thus means
  // that frame plus 2 that begin and end here; what follows them goes to KeepCarry.
  d->frames_left = count - 1;
  // Computed from the header and not from the reader, so the position is right even when nothing
  // was appended.
  d->frame_pos = header + offset;
  // Meant for the first frame that begins in this packet; the carried frame, decoded before it,
  // still follows on from the packet before.
  d->new_frames_reset = true;
  d->packet_ready = true;
}

void ShiftOutput(S_WmaCoreDecoder* d);

// The first n synthesised samples of the output buffers are final: less the
// start-up still to drop, they go through range control and, where the rate
// changes, into the converter. Returns the frames ready.
uint32_t ReleaseSamples(S_WmaCoreDecoder* d, uint32_t n) {
  // The start-up may be longer than one release, so what is left of drop is carried to the next
  // one.
  uint32_t skip = std::min(d->drop, n);
  d->drop -= skip;
  float* ch[kMaxChannels] = {};
  for (int c = 0; c < d->p.channels; ++c) ch[c] = d->ch[c].out + skip;
  d->drc.Process(ch, d->p.channels, n - skip);
  if (!d->resample) {
    // Without the converter the samples stay in the output buffer until GetPcm has drained them,
    // so the buffers may not be shifted yet.
    d->read_pos = skip;
    d->ready_end = n;
    return n - skip;
  }
  // Cannot fail: everything ready before was pulled, and n fits.
  const bool pushed = d->rate.Push(ch, n - skip);
  ShiftOutput(d);
  return pushed ? d->rate.Available() : 0;
}

// The frame's first N samples (N / 2 at half rate) are final now; the
// start-up of the first transform after init or reset is not delivered.
uint32_t FinishFrame(S_WmaCoreDecoder* d) {
  if (!d->started) {
    d->started = true;
    d->drop = d->startup >> d->synth_shift;
  }
  return ReleaseSamples(d, static_cast<uint32_t>(d->p.frame_len) >> d->synth_shift);
}

// At the end of the input: the last frame's overlap tail, which no frame
// will complete, and what the converter still holds.
uint32_t FinishStream(S_WmaCoreDecoder* d) {
  d->tail_done = true;
  uint32_t ready = 0;
  if (d->started) {
    d->started = false;
    ready = ReleaseSamples(d, static_cast<uint32_t>(d->p.frame_len) >> d->synth_shift);
  }
  // Finishing the converter can free samples even when no tail was released, so the count is taken
  // again from it.
  if (d->resample) {
    d->rate.Finish();
    ready = d->rate.Available();
  }
  return ready;
}

void ShiftOutput(S_WmaCoreDecoder* d) {
  int n = d->p.frame_len;
  for (int c = 0; c < d->p.channels; ++c) {
    S_WmaChannelState& ch = d->ch[c];
    if (!d->p.variable_blocks) {
      // Every frame is one block, whose falling half writes all of the
      // upper half: the delivered half can simply become the next one.
      std::swap(ch.out, ch.out_next);
      continue;
    }
    // With mixed block sizes a frame need not write the whole upper half, so it must start from
    // zero after the move.
    std::copy(ch.out_next, ch.out_next + n, ch.out);
    std::fill(ch.out_next, ch.out_next + n, 0.0f);
  }
  d->read_pos = d->ready_end = 0;
}

// Rounds to the nearest 16-bit value, saturating (anything that is not a
// number gives the lowest value).
inline int16_t ToPcm16(float v) {
  // The comparisons are written so that a NaN fails the test and yields the bound; std::max(v,
  // bound) would pass the NaN on.
  v = v > -32768.0f ? v : -32768.0f;
  v = v < 32767.0f ? v : 32767.0f;
  return static_cast<int16_t>(std::lrint(v));
}

// Writes the low byte first whatever the byte order of the machine.
inline void Put16(uint8_t* o, int16_t s) {
  o[0] = static_cast<uint8_t>(s);
  o[1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
}

void PcmMono(const float* a, uint32_t n, uint8_t* o) {
  uint32_t i = 0;
#if defined(__SSE2__)
  // _mm_max_ps returns its second operand when either is NaN, so the bound has to stay second to
  // match ToPcm16.
  const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  for (; i + 8 <= n; i += 8) {
    __m128i x = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(a + i), lo), hi));
    __m128i y = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(a + i + 4), lo), hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm_packs_epi32(x, y));
  }
#endif
  // Handles the last samples when n is not a multiple of 8, or all of them without SSE2.
  for (; i < n; ++i) Put16(o + 2 * i, ToPcm16(a[i]));
}

void PcmStereo(const float* a, const float* b, uint32_t n, uint8_t* o) {
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  for (; i + 8 <= n; i += 8) {
    __m128i l = _mm_packs_epi32(_mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(a + i), lo), hi)),
                                _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(a + i + 4), lo), hi)));
    __m128i r = _mm_packs_epi32(_mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(b + i), lo), hi)),
                                _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(b + i + 4), lo), hi)));
    // Interleaves left and right: the low halves give frames 0 to 3 in the first 16 bytes, the
    // high halves frames 4 to 7 in the next.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i + 16), _mm_unpackhi_epi16(l, r));
  }
#endif
  for (; i < n; ++i) {
    Put16(o + 4 * i, ToPcm16(a[i]));
    Put16(o + 4 * i + 2, ToPcm16(b[i]));
  }
}

// One sample in a container of `bytes` bytes with `bits` valid bits, left
// justified, from the decoder's float value (16-bit units).
void PcmWide(const float* a, const float* b, uint32_t n, uint32_t bits, uint32_t bytes, uint8_t* o) {
  // For 20 bits in 3 bytes, scale is 16, the range is -524288 to 524287 and shift is 4. A sample
  // of 1.0 becomes 16, then 256 after the shift, written as bytes 0, 1, 0.
  const double scale = std::ldexp(1.0, static_cast<int>(bits) - 16);
  const double hi = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1, lo = -hi - 1;
  const int shift = static_cast<int>(8 * bytes - bits);
  const int nch = b ? 2 : 1;
  for (uint32_t i = 0; i < n; ++i) {
    for (int c = 0; c < nch; ++c) {
      double v = static_cast<double>((c ? b : a)[i]) * scale;
      v = v > lo ? v : lo;  // anything that is not a number gives the lowest value
      v = v < hi ? v : hi;
      // The shift is done on the unsigned value, so negative samples keep their two's complement
      // bits without shifting a signed number.
      const uint32_t word = static_cast<uint32_t>(static_cast<int64_t>(std::llrint(v))) << shift;
      for (uint32_t k = 0; k < bytes; ++k) *o++ = static_cast<uint8_t>(word >> (8 * k));
    }
  }
}

// A null b means mono; the same convention holds in PcmWide.
void PackPcm(const S_WmaCoreDecoder* d, const float* a, const float* b, uint32_t n, uint8_t* o) {
  if (d->out_bits == 16 && d->out_bytes == 2) {
    if (b) PcmStereo(a, b, n, o);
    else PcmMono(a, n, o);
    return;
  }
  PcmWide(a, b, n, d->out_bits, d->out_bytes, o);
}

}  // namespace

// Works until there is PCM to fetch, more input is needed or the stream is done. At most one
// frame's output is released per call, and it must be drained through WmaCoreGetPcm before the
// next call is accepted.
int32_t WmaCoreDecode(S_WmaCoreDecoder* d, uint32_t* frames_ready, uint32_t* status) {
  if (!d || !frames_ready || !status) return kCoreBadArgument;
  *frames_ready = 0;
  if (!d->initialised || d->status != kCoreHasInput) return kCoreBadState;
  const S_WmaCoreParams& p = d->p;
  for (;;) {
    if (d->packet_ready) {
      S_WmaBitReader br;
      int32_t rc;
      if (d->carry_pending) {
        // Cleared before decoding, so that a broken carried frame is not tried again.
        d->carry_pending = false;
        br.Init(d->carry.data(), d->carry_bits, d->carry_start);
        rc = WmaDecodeFrame(d, br);
        if (rc != kCoreOk) {
          // The frames that begin in this packet can still be decoded.
          int left = d->frames_left;
          LoseSync(d);
          d->frames_left = left;
          d->packet_ready = true;
        }
      } else if (d->frames_left > 0) {
        --d->frames_left;
        if (d->new_frames_reset) {
          d->new_frames_reset = false;
          d->reset_block_lengths = true;
        }
        br.Init(d->packet.data(), p.block_align * 8, d->frame_pos);
        rc = WmaDecodeFrame(d, br);
        // Frames lie back to back, so the next one begins where the reader stopped.
        d->frame_pos = br.pos;
        if (rc != kCoreOk) {
          // A broken frame: wait for the next packet as after a reset.
          LoseSync(d);
          continue;
        }
      } else {
        // The packet's frames are used up; with the reservoir, the remaining bits are saved before
        // the packet buffer can be filled again.
        d->packet_ready = false;
        if (p.bit_reservoir) KeepCarry(d, d->frame_pos);
        continue;
      }
      if (rc != kCoreOk) continue;
      uint32_t ready = FinishFrame(d);
      // Nothing to deliver: the samples were all start-up, or the converter needs more before it
      // can give any. With the converter, ReleaseSamples has already shifted the buffers.
      if (ready == 0) {
        if (!d->resample) ShiftOutput(d);
        continue;
      }
      d->status = kCorePcmReady;
      *frames_ready = ready;
      *status = d->status;
      return kCoreOk;
    }
    // A packet is begun only when complete and after the previous one is used up; a partial one
    // left at the end of the input is never decoded.
    if (d->packet_open && d->packet_fill == p.block_align) {
      d->packet_open = false;
      StartPacket(d);
      continue;
    }
    // Reached after the last complete packet, and tail_done lets it run once.
    if (d->input_ended && !d->tail_done) {
      uint32_t ready = FinishStream(d);
      if (ready) {
        d->status = kCorePcmReady;
        *frames_ready = ready;
        *status = d->status;
        return kCoreOk;
      }
    }
    d->status = d->input_ended ? kCoreDone : kCoreWantsInput;
    *status = d->status;
    return kCoreOk;
  }
}

// Delivers up to most frames and may be called repeatedly until the decoder's output is drained;
// the status stays at "PCM ready" meanwhile.
int32_t WmaCoreGetPcm(S_WmaCoreDecoder* d, uint32_t most, uint32_t* delivered, uint8_t* buffer, uint32_t buffer_size,
                      int64_t* time, uint32_t* status) {
  if (!d || !delivered || !status || !buffer) return kCoreBadArgument;
  *delivered = 0;
  if (!d->initialised || d->status != kCorePcmReady) return kCoreBadState;
  const int nch = d->p.channels;
  const uint32_t frame_bytes = d->out_bytes * static_cast<uint32_t>(nch);
  if (!d->resample && (d->read_pos > d->ready_end || d->ready_end > static_cast<uint32_t>(d->p.frame_len)))
    return kCoreFail;
  const uint32_t ready = d->resample ? d->rate.Available() : d->ready_end - d->read_pos;
  // n counts frames, not bytes: 1000 bytes hold 250 frames of 16-bit stereo. A buffer smaller than
  // one frame gives 0 frames and still returns success.
  uint32_t n = std::min({most, ready, 32767u, buffer_size / frame_bytes});
  // The time belongs to the first frame delivered, so it is taken before since_stamp advances. It
  // runs at 10000000 units a second: 22050 frames at 44100 Hz add 5000000.
  if (time) *time = d->has_time ? d->stamp + d->since_stamp * 10000000 / d->out_rate : 0;
  if (d->resample) {
    float* conv[kMaxChannels] = {d->converted.data(), d->converted.data() + kConvertChunk};
    // Pulls through the small planar buffer in pieces: 1200 frames go as 512, 512 and 176.
    for (uint32_t done = 0; done < n;) {
      const uint32_t k = std::min(n - done, kConvertChunk);
      d->rate.Pull(conv, k);
      PackPcm(d, conv[0], nch == 2 ? conv[1] : nullptr, k, buffer + static_cast<size_t>(done) * frame_bytes);
      done += k;
    }
  } else {
    PackPcm(d, d->ch[0].out + d->read_pos, nch == 2 ? d->ch[1].out + d->read_pos : nullptr, n, buffer);
    d->read_pos += n;
  }
  d->since_stamp += n;
  *delivered = n;
  // Once everything is fetched, the buffers can move on and the caller must decode again before
  // giving more input, as the packet may hold further frames.
  if (d->resample ? d->rate.Available() == 0 : d->read_pos >= d->ready_end) {
    if (!d->resample) ShiftOutput(d);
    d->status = kCoreHasInput;
  }
  *status = d->status;
  return kCoreOk;
}

}  // namespace tn_wma
