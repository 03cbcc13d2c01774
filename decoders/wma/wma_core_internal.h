#pragma once
// Inside the WMA decoder core: parameters, channel state, bit reader and
// code tables, shared by the frame and the block code.
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoders/wma/wma_core_decoder.h"
#include "decoders/wma/wma_drc.h"
#include "decoders/wma/wma_rate_converter.h"

namespace tn_wma {

constexpr int kMaxChannels = 2;
constexpr int kMaxFrameBits = 11;  // N at most 2048
constexpr int kMaxFrame = 1 << kMaxFrameBits;
constexpr int kMaxBlockSizes = 5;  // N down to N / 16 (>= 128)
constexpr int kMaxBands = 32;

// Reads bits most significant first from a byte buffer that carries at least
// 8 zero bytes of padding after its end. Reading past the end is sticky: it
// yields zeros and marks the reader, which callers check once per section.
struct S_WmaBitReader {
  const uint8_t* data = nullptr;
  uint32_t size_bits = 0;
  uint32_t pos = 0;

  void Init(const uint8_t* d, uint32_t bits, uint32_t start = 0) {
    data = d;
    size_bits = bits;
    pos = start;
  }
  bool Overrun() const { return pos > size_bits; }
  uint32_t Left() const { return pos >= size_bits ? 0 : size_bits - pos; }
  // Up to 25 bits.
  uint32_t Peek(int n) const {
    if (pos >= size_bits) return 0;
    const uint8_t* p = data + (pos >> 3);
    uint32_t w = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                 (static_cast<uint32_t>(p[2]) << 8) | p[3];
    w <<= (pos & 7);
    return n ? w >> (32 - n) : 0;
  }
  void Skip(uint32_t n) { pos = pos + n > size_bits + 64 ? size_bits + 64 : pos + n; }
  uint32_t Get(int n) {
    if (n > 24) {
      uint32_t hi = Get(n - 16);
      return (hi << 16) | Get(16);
    }
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  uint32_t Bit() { return Get(1); }
  void Align() { Skip((8 - (pos & 7)) & 7); }
};

// A prefix code as lookup tables: the first level takes kRootBits, deeper
// levels their own width. An entry with length > 0 is a symbol; length < 0
// points to a sub-table of -length bits.
struct S_WmaVlcEntry {
  int32_t value;
  int16_t length;
};
struct S_WmaVlc {
  static constexpr int kRootBits = 10;
  std::vector<S_WmaVlcEntry> table;
  void Build(const uint32_t* codes, const uint8_t* lengths, int count);
  // -1 for a bit string that is no code.
  int Decode(S_WmaBitReader& br) const {
    const S_WmaVlcEntry* t = table.data();
    int bits = kRootBits;
    for (;;) {
      const S_WmaVlcEntry& e = t[br.Peek(bits)];
      if (e.length > 0) {
        br.Skip(static_cast<uint32_t>(e.length));
        return e.value;
      }
      if (e.length == 0) return -1;
      br.Skip(static_cast<uint32_t>(bits));
      bits = -e.length;
      t = table.data() + e.value;
    }
  }
};

// The code tables, built once per process.
struct S_WmaCodeBook {
  S_WmaVlc coef[6];
  S_WmaVlc exponent;
  S_WmaVlc high_gain;
};
const S_WmaCodeBook& WmaCodeBook();

struct S_WmaChannelState {
  bool coded = false;
  // Weights W(i) = 10^((v - max) / 16), or the envelope over its maximum, at
  // the resolution of the block they were decoded for.
  float* weights = nullptr;
  int weight_len = 0;
  bool weights_valid = false;
  // Band-coded weights stay one per band (of the block size weight_bsize)
  // until a block of another length or the noise needs them in full.
  bool weights_by_band = false;
  int weight_bsize = 0;
  float band_weight[kMaxBands] = {};
  int band_values[kMaxBands] = {};
  uint8_t high_flags[kMaxBands] = {};
  int high_values[kMaxBands] = {};
  int32_t* levels = nullptr;  // quantised coefficients of the coded range
  float* spectrum = nullptr;  // level x weight
  // The overlap-add buffer, 2 x N, in output sample units: the lower half
  // is the frame being finished, the upper one the next. With one block
  // length the halves trade places after each frame instead of moving.
  float* out = nullptr;
  float* out_next = nullptr;
  uint32_t noise_state = 1;
  int32_t noise_prev = 0;
};

struct S_WmaCoreParams {
  int version = 0;
  uint32_t sample_rate = 0;
  int channels = 0;
  uint32_t bytes_per_second = 0;
  uint32_t block_align = 0;
  uint16_t encode_options = 0;
  int frame_bits = 0;
  int frame_len = 0;
  double bps = 0;  // stream bits per sample
  double bps_adjusted = 0;
  bool exp_vlc = false;
  bool bit_reservoir = false;
  bool variable_blocks = false;
  bool lsp_over_block = false;  // option bit 5: the envelope spans the block, not the frame
  int max_blocks = 1;
  int block_sizes = 1;
  int block_code_bits = 0;
  int coef_end[kMaxBlockSizes] = {};
  int table_set = 3;
  bool noise = false;
  double high_freq = 0;
  int32_t noise_mult_q16 = 0;  // 0.02 or 0.04 in Q16
  int band_count[kMaxBlockSizes] = {};
  int band_edge[kMaxBlockSizes][kMaxBands + 1] = {};
  int high_band_start[kMaxBlockSizes] = {};  // coefficient
  int frame_offset_bits = 0;
};

struct S_WmaCoreDecoder {
  S_WmaCoreParams p;
  S_WmaChannelState ch[kMaxChannels];
  uint32_t status = kCoreDone;
  bool initialised = false;

  // packet assembly
  std::vector<uint8_t> packet;  // block_align bytes plus padding
  uint32_t packet_fill = 0;
  bool packet_open = false;
  bool input_ended = false;
  std::vector<uint8_t> carry;  // a frame that spans packets: its bits so far
  uint32_t carry_bits = 0;  // end of the carried bits
  uint32_t carry_start = 0;  // first carried bit
  bool have_carry = false;
  bool first_packet = true;
  int last_sequence = 0;
  uint32_t packet_counter = 0;

  // frames of the packet being decoded
  bool packet_ready = false;
  bool carry_pending = false;  // decode the spanning frame first
  int frames_left = 0;
  uint32_t frame_pos = 0;  // bit position of the next frame in the packet
  bool new_frames_reset = false;  // the first frame that begins in a packet carries both block sizes

  // block state
  bool reset_block_lengths = true;
  int prev_block_bits = 0;
  int block_bits = 0;
  int next_block_bits = 0;
  int block_pos = 0;
  bool ms_stereo = false;

  // output: synthesis at the stream's rate, or at half of it from the lower
  // half of each spectrum (synth_shift 1), then dynamic range control, the
  // rate converter where the output rate differs, and the PCM container
  int synth_shift = 0;
  uint32_t out_rate = 0;
  uint32_t out_bits = 16;
  uint32_t out_bytes = 2;
  bool resample = false;
  C_WmaRateConverter rate;
  C_WmaDrc drc;
  bool tail_done = false;  // the last frame's overlap tail went out at the end of input
  uint32_t drop = 0;  // start-up samples still to drop
  uint32_t startup = 0;  // how many the first frame after a reset drops
  bool started = false;
  uint32_t read_pos = 0;
  uint32_t ready_end = 0;

  // time
  bool has_time = false;
  int64_t stamp = 0;
  int64_t since_stamp = 0;

  // set-up tables
  std::vector<double> step;  // 10^(g/20)
  float exp_weight[72] = {};  // 10^(-d/16) for d = 0..71
  std::vector<float> window[kMaxBlockSizes];  // rising sine slopes
  std::vector<float> window_down[kMaxBlockSizes];  // the same, falling
  std::vector<float> pre_cos[kMaxBlockSizes], pre_sin[kMaxBlockSizes];
  std::vector<float> post_cos[kMaxBlockSizes], post_sin[kMaxBlockSizes];
  std::vector<float> fft_cos, fft_sin;  // for the largest FFT
  // Transform and window tables per block size, at the synthesis length
  // (B, or B / 2 at half rate); the scale stays that of the coded length.
  std::vector<uint16_t> group_pos[kMaxBlockSizes];  // 4 x bit-reversed k, k < B / 8
  double norm[kMaxBlockSizes] = {};
  std::vector<double> lsp_cos[kMaxBlockSizes];  // 2 cos(pi i / L), L = N >> k
  double lsp_book[10][16] = {};
  S_WmaDecodeOptions options;
  std::vector<float> storage;  // channel buffers
  std::vector<int32_t> level_storage;
  float* work = nullptr;  // transform scratch (3 x N) and the windowed block (2 x N)
  float* block_weights = nullptr;  // weights brought to the block's resolution (N)
  std::vector<double> envelope;  // N, for the envelope's first pass
  std::vector<float> converted;  // pulled from the rate converter before packing
};

// Decodes one frame from br into the channels' output buffers.
int32_t WmaDecodeFrame(S_WmaCoreDecoder* d, S_WmaBitReader& br);
// Set-up of the block code's tables (transform, windows, steps).
bool WmaSetupBlockTables(S_WmaCoreDecoder* d);

}  // namespace tn_wma
