// Layer III decoding in integer arithmetic.
//
// Scalings: dequantised lines, IMDCT output and the synthesis vectors are
// Q25 (1.0 = full scale = 2^25); the synthesis window is the standard's
// exact D[i] * 65536, so a PCM value is (sum + 2^25) >> 26. Each stage keeps
// the count of redundant sign bits (headroom) of what it produced; a stage
// that could overflow shifts its input down first and scales back with
// saturation, so no input can overflow a 32-bit value.
#include "decoders/mp3/mp3_decoder.h"

#include <cstdlib>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
// AVX2 paths, chosen at run time where the processor has AVX2.
#define TN_MP3_AVX2 1
#endif

#include "decoders/mp3/mp3_tables.h"
#include "platform/vector_level.h"

using namespace tn_mp3;

// ---------------------------------------------------------------------------
// Work blocks

struct S_Mp3HeaderBlock {
  // 0 is MPEG-1, 1 is MPEG-2 and 2 is MPEG-2.5. The value also indexes the rate and band tables,
  // so its numbering has to match theirs.
  int version;
  int layer;
  int crcPresent;
  // 0 means free format, where the frame size is measured or given by the caller. ParseHeader
  // refuses 15.
  int bitrateIndex;
  int rateIndex;
  int padding;
  int privateBit;
  // 3 is mono and 1 is joint stereo; the other two values decode as two independent channels.
  int mode;
  // Bit 1 turns mid/side on and bit 0 intensity. ParseHeader clears both unless the mode is joint
  // stereo.
  int modeExtension;
  int copyright;
  int original;
  int emphasis;
  int crcWord;
  // Both edge pointers refer to constant tables and are set for each accepted header, so the block
  // does not own them and they must not be freed.
  const uint16_t* longEdges;   // 23 edges of the long bands
  const uint16_t* shortEdges;  // 14 edges of the short bands
};

// The side information of one channel in one granule. It steers the later stages: lengths and
// tables for the Huffman decoder, gains for the dequantiser, block type for stereo, reordering and
// the IMDCT.
struct S_Mp3GranuleChannel {
  // Bits of scale factors and Huffman data together. The next channel starts exactly this far on,
  // whatever the decoder really consumed.
  int part23Length;
  // Counts pairs of lines, so the big-value region ends at twice this number.
  int bigValues;
  int globalGain;
  int scalefacCompress;
  int windowSwitching;
  int blockType;
  int mixedBlock;
  int tableSelect[3];
  int subblockGain[3];
  int region0Count;
  int region1Count;
  int preflag;
  int scalefacScale;
  int count1Table;
};

struct S_Mp3SideInfoBlock {
  // How many bytes before this frame's own main data its first granule starts, reaching into the
  // bytes kept from earlier frames.
  int mainDataBegin;
  int privateBits;
  // One flag per group of long bands; when set, granule 1 takes the group's scale factors from
  // granule 0.
  int scfsi[2][4];
  S_Mp3GranuleChannel gc[2][2];
};

struct S_Mp3ScaleFactorBlock {
  // Kept per granule because granule 1 may copy from granule 0. MPEG-2 has one granule per frame
  // and uses row 0 alone.
  uint8_t longSf[2][2][22];  // [granule][channel][band]
  // There is no granule index: short scale factors are not shared between granules, so each
  // granule overwrites them.
  uint8_t shortSf[2][13][3];  // [channel][band][window]
  // Intensity stereo of the MPEG-2 right channel: the position value that
  // marks a band as not intensity-coded, and the intensity scale.
  uint8_t longIllegal[22];
  // Holds one value per band for its three windows, while the positions themselves are kept per
  // window.
  uint8_t shortIllegal[13];
  int intensityScale;
};

struct S_Mp3SpectrumBlock {
  // The contents change form in place. Huffman decoding leaves sign-magnitude words, the
  // dequantiser turns them into two's complement Q25, and the stereo and hybrid stages go on
  // working in the same array.
  int32_t line[2][576];
  // An upper bound: lines from here on are zero, but lines below it may be zero as well. Stages
  // use it to end their loops early.
  int nonZero[2];
  int headroom[2];
};

struct S_Mp3StereoBlock {
  int32_t reorder[576];  // short-block reordering
  // Where the right channel's nonzero values end, taken from the quantised
  // values: a small value may dequantise to 0 yet still ends the stereo part.
  int rightEnd;            // highest nonzero line + 1 (long blocks)
  int rightLongEnd;        // the same within the long part of a mixed block
  int rightShortStart[3];  // per window: the short band above the last nonzero one
  bool rightShortNonZero;  // any nonzero value in the short bands
};

struct S_Mp3ImdctBlock {
  // The second half of each IMDCT output, waiting to be added to the next granule. It carries over
  // between frames, so it is part of the stream's state and not scratch space.
  int32_t overlap[2][18][32];  // [channel][time slot][subband]
  int prevBlockType[2];
  // Tells the next granule that its plain additions might overflow, so that it takes the
  // saturating path.
  int overlapScaled[2];  // the overlap may exceed 2^30
  int headroom[2];
  int32_t out[2][18][32];  // [channel][time slot][subband]
};

struct S_Mp3SynthBlock {
  // 16 vectors of 64 per channel, newest at ringPos, each stored twice (at
  // ringPos and ringPos + 16) so that the 16 newest are always contiguous.
  int32_t history[2][32 * 64];
  // Index 0 to 15 of the newest vector. It steps down by one per time slot and wraps, so older
  // vectors follow at rising addresses.
  int ringPos[2];
};

namespace {

// ---------------------------------------------------------------------------
// Fixed-point helpers

inline int32_t MulHi(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32); }
inline int32_t MulQ31(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 31); }
// The factor may exceed 1 here (up to the square root of 2 in intensity stereo), so the product
// can leave 32 bits and is clamped. The lower limit is -INT32_MAX, which keeps the magnitude of a
// result representable.
inline int32_t MulQ30(int32_t a, int32_t b) {
  int64_t v = (static_cast<int64_t>(a) * b) >> 30;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < -INT32_MAX) return -INT32_MAX;
  return static_cast<int32_t>(v);
}

// Works on the OR of many magnitudes, whose highest set bit is that of the largest one. Example:
// 2^25 has 6 leading zeros and gives 5, so it can be doubled five times within 31 bits. Zero gives
// 31, and a set top bit gives -1.
inline int HeadroomOf(uint32_t orMagnitudes) { return orMagnitudes ? __builtin_clz(orMagnitudes) - 1 : 31; }

// Negating in unsigned arithmetic keeps INT32_MIN defined; it becomes 2^31.
inline uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Shifts a non-negative value by s (right when positive), saturating.
inline int32_t ShiftSat(int32_t v, int s) {
  // Shifting a 32-bit value by 32 or more is undefined, so long right shifts are answered with 0
  // directly.
  if (s >= 0) return s >= 31 ? 0 : v >> s;
  int k = -s;
  if (k >= 31) return v ? INT32_MAX : 0;
  // Tests before shifting, by undoing the shift on the limit. Example: for k = 30 the limit is 1,
  // so 1 shifts to 2^30 and 3 saturates.
  if (v > (INT32_MAX >> k)) return INT32_MAX;
  return v << k;
}

// Undoes the right shift a stage applied to its input. Going through 64 bits lets the overflow be
// seen, and clamping to plus or minus INT32_MAX keeps later negations in range.
inline int32_t SatShl(int32_t v, int k) {
  if (k <= 0) return v;
  int64_t w = static_cast<int64_t>(v) << k;
  if (w > INT32_MAX) return INT32_MAX;
  if (w < -INT32_MAX) return -INT32_MAX;
  return static_cast<int32_t>(w);
}

inline int32_t SatAdd(int32_t a, int32_t b) {
  int64_t w = static_cast<int64_t>(a) + b;
  if (w > INT32_MAX) return INT32_MAX;
  if (w < -INT32_MAX) return -INT32_MAX;
  return static_cast<int32_t>(w);
}

#ifdef TN_MP3_AVX2
// TN_MP3_PLAIN set in the environment keeps to the plain code, so that the
// tests cover both paths on any machine.
bool HaveAvx2() {
  static const bool have = !std::getenv("TN_MP3_PLAIN") && tn::BestVectorLevel() >= tn::kVectorAvx2;
  return have;
}
#endif

// ---------------------------------------------------------------------------
// Bit reader over a buffer that has at least 8 readable bytes past any
// position it is asked to peek at (callers check positions against their
// end before reading).

struct BitReader {
  // Reads most significant bit first. The reader holds no end position of its own, so each caller
  // compares pos with its limit.
  const uint8_t* data;
  size_t pos;  // in bits

  // Loads eight bytes at the byte that holds pos, puts them in big-endian order and shifts out the
  // bits already used. With at most 7 used bits, 57 stay valid, enough for 32. Example: pos 13
  // loads from byte 1 and shifts by 5.
  uint32_t Peek32() const {
    const uint8_t* p = data + (pos >> 3);
    uint64_t w;
    std::memcpy(&w, p, 8);
    w = __builtin_bswap64(w);
    return static_cast<uint32_t>((w << (pos & 7)) >> 32);
  }
  // At least 57 valid bits, left-aligned.
  uint64_t Peek64() const {
    const uint8_t* p = data + (pos >> 3);
    uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w) << (pos & 7);
  }
  uint32_t Read(int n) {
    // A zero-length field is common (scale factors with no bits), and without this test it would
    // shift a 32-bit value by 32, which is undefined. The largest n is 32.
    if (n <= 0) return 0;
    uint32_t v = Peek32() >> (32 - n);
    pos += static_cast<size_t>(n);
    return v;
  }
};

// ---------------------------------------------------------------------------
// Header

struct S_ParsedHeader {
  int version, layer, crcPresent, bitrateIndex, rateIndex, padding, privateBit;
  int mode, modeExtension, copyright, original, emphasis;
};

// Splits the four header bytes into fields and refuses combinations that cannot be decoded.
// Example: FF FB 90 00 gives version 0, layer 3, no CRC, bit-rate index 9 and rate index 0.
bool ParseHeader(const uint8_t* b, S_ParsedHeader* h) {
  if (b[0] != 0xFF || b[1] < 0xE0) return false;
  int versionBits = (b[1] >> 3) & 3;
  h->version = versionBits == 2 ? 1 : versionBits == 0 ? 2 : 0;  // reserved 01 read as MPEG-1
  int layerBits = (b[1] >> 1) & 3;
  if (layerBits == 0) return false;
  // The two bits count backwards: 1 is layer III, 2 is layer II and 3 is layer I. The value 0 is
  // reserved and was refused above.
  h->layer = 4 - layerBits;
  // The header bit is inverted: 0 means that a CRC word follows the header.
  h->crcPresent = (b[1] & 1) == 0;
  h->bitrateIndex = b[2] >> 4;
  h->rateIndex = (b[2] >> 2) & 3;
  h->padding = (b[2] >> 1) & 1;
  h->privateBit = b[2] & 1;
  h->mode = b[3] >> 6;
  h->modeExtension = (b[3] >> 4) & 3;
  h->copyright = (b[3] >> 3) & 1;
  h->original = (b[3] >> 2) & 1;
  h->emphasis = b[3] & 3;
  if (h->bitrateIndex == 15 || h->rateIndex == 3) return false;
  // Outside joint stereo the extension bits have no meaning; clearing them keeps the stereo stage
  // from acting on them.
  if (h->mode != 1) h->modeExtension = 0;
  return true;
}

// Bytes of a layer III frame of this version, rate and bit rate, without padding.
int FrameBytes(int version, int sampleRate, int kbps) {
  // Samples per frame divided by 8 bits, times 1000 for kbit: 1152 / 8 = 144 for MPEG-1 and 576 /
  // 8 = 72 for the lower rates. The division rounds down: 144000 * 128 / 44100 gives 417, and the
  // header's padding bit adds a byte where it is set.
  return (version == 0 ? 144000 : 72000) * kbps / sampleRate;
}

// Header, CRC and side information: the bytes before a frame's main data.
int FrameStartBytes(const S_ParsedHeader& h) {
  const bool mono = h.mode == 3;
  const int sideBytes = h.version == 0 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  return 4 + (h.crcPresent ? 2 : 0) + sideBytes;
}

// Free format: the largest legal (640 kbit/s) frame of the header's version
// and rate, and the offset of the next header that repeats the fixed bits of
// the one at p, after the side information and no farther than that frame
// (-1 when there is none within left bytes).
int LargestFreeFormatFrame(const S_ParsedHeader& h) {
  return FrameBytes(h.version, static_cast<int>(kMp3SampleRates[h.version][h.rateIndex]), 640) + 1;
}

int FindFreeFormatNext(const uint8_t* p, int left, const S_ParsedHeader& h) {
  const int largest = LargestFreeFormatFrame(h);
  const int limit = largest < left - 3 ? largest : left - 3;
  for (int s = FrameStartBytes(h) + 1; s <= limit; ++s)
    if (p[s] == 0xFF && p[s + 1] == p[1] && (p[s + 2] & 0xFC) == (p[2] & 0xFC)) return s;
  return -1;
}

// ---------------------------------------------------------------------------
// Side information

void ReadSideInfo(BitReader& br, int version, int channels, S_Mp3SideInfoBlock* si) {
  const bool mpeg1 = version == 0;
  si->mainDataBegin = static_cast<int>(br.Read(mpeg1 ? 9 : 8));
  si->privateBits = static_cast<int>(br.Read(mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2)));
  // The block is reused from frame to frame, so flags of an earlier frame are cleared first;
  // MPEG-2 sends none, and mono sends none for the second channel.
  for (int ch = 0; ch < 2; ++ch)
    for (int g = 0; g < 4; ++g) si->scfsi[ch][g] = 0;
  if (mpeg1)
    for (int ch = 0; ch < channels; ++ch)
      for (int g = 0; g < 4; ++g) si->scfsi[ch][g] = static_cast<int>(br.Read(1));
  const int granules = mpeg1 ? 2 : 1;
  for (int gr = 0; gr < granules; ++gr) {
    for (int ch = 0; ch < channels; ++ch) {
      S_Mp3GranuleChannel& g = si->gc[gr][ch];
      g.part23Length = static_cast<int>(br.Read(12));
      g.bigValues = static_cast<int>(br.Read(9));
      g.globalGain = static_cast<int>(br.Read(8));
      g.scalefacCompress = static_cast<int>(br.Read(mpeg1 ? 4 : 9));
      g.windowSwitching = static_cast<int>(br.Read(1));
      // Both branches read 22 bits, so the fields after them sit at the same place whichever way
      // the flag goes.
      if (g.windowSwitching) {
        g.blockType = static_cast<int>(br.Read(2));
        g.mixedBlock = static_cast<int>(br.Read(1));
        g.tableSelect[0] = static_cast<int>(br.Read(5));
        g.tableSelect[1] = static_cast<int>(br.Read(5));
        // Two tables are sent here, because the second region runs to the end of the big values
        // and leaves the third one empty.
        g.tableSelect[2] = 0;
        for (int w = 0; w < 3; ++w) g.subblockGain[w] = static_cast<int>(br.Read(3));
        g.region0Count = (g.blockType == 2 && !g.mixedBlock) ? 8 : 7;
        g.region1Count = 20 - g.region0Count;
      } else {
        g.blockType = 0;
        g.mixedBlock = 0;
        for (int r = 0; r < 3; ++r) g.tableSelect[r] = static_cast<int>(br.Read(5));
        for (int w = 0; w < 3; ++w) g.subblockGain[w] = 0;
        g.region0Count = static_cast<int>(br.Read(4));
        g.region1Count = static_cast<int>(br.Read(3));
      }
      // MPEG-2 has no such bit; ReadScaleFactorsLsf derives the flag from the scale factor code
      // instead.
      g.preflag = mpeg1 ? static_cast<int>(br.Read(1)) : 0;
      g.scalefacScale = static_cast<int>(br.Read(1));
      g.count1Table = static_cast<int>(br.Read(1));
    }
  }
}

// ---------------------------------------------------------------------------
// Scale factors

// Long bands coded in the long part of a mixed block, and the first short band.
struct S_MixedLayout {
  // The number of long bands at the bottom of a mixed block.
  int longBands;
  // The short band whose lines begin where the long part ends.
  int shortStart;
};

S_MixedLayout MixedLayout(int version) { return version == 0 ? S_MixedLayout{8, 3} : S_MixedLayout{6, 3}; }

// Reads the scale factors of one channel in one granule, with one bit length for the lower bands
// and another for the upper ones. Short band 12 and long band 21 have no factor in the stream and
// are set to 0.
void ReadScaleFactorsMpeg1(BitReader& br, const S_Mp3GranuleChannel& g, int gr, int ch, const int scfsi[4],
                           S_Mp3ScaleFactorBlock* sf) {
  const int slen1 = kMp3Slen[0][g.scalefacCompress];
  const int slen2 = kMp3Slen[1][g.scalefacCompress];
  uint8_t* lsf = sf->longSf[gr][ch];
  if (g.windowSwitching && g.blockType == 2) {
    // Clears the long factors even though a short block does not use them, so that a granule 1
    // that shares from this granule copies zeros and not values of an earlier frame.
    std::memset(lsf, 0, 22);
    int firstShort = 0;
    if (g.mixedBlock) {
      for (int b = 0; b < 8; ++b) lsf[b] = static_cast<uint8_t>(br.Read(slen1));
      firstShort = 3;
    }
    for (int b = 0; b < 13; ++b)
      for (int w = 0; w < 3; ++w) sf->shortSf[ch][b][w] = 0;
    for (int b = firstShort; b < 12; ++b) {
      // Short bands up to 5 use the first length and 6 to 11 the second; each has one factor per
      // window.
      const int len = b < 6 ? slen1 : slen2;
      for (int w = 0; w < 3; ++w) sf->shortSf[ch][b][w] = static_cast<uint8_t>(br.Read(len));
    }
    return;
  }
  static const int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (int grp = 0; grp < 4; ++grp) {
    const int len = grp < 2 ? slen1 : slen2;
    for (int b = kGroupStart[grp]; b < kGroupStart[grp + 1]; ++b) {
      // Sharing works in granule 1 alone. Granule 0 of the same frame has to be read first, which
      // the loop order in DecodeMp3Frame provides.
      if (gr == 1 && scfsi[grp])
        lsf[b] = sf->longSf[0][ch][b];
      else
        lsf[b] = static_cast<uint8_t>(br.Read(len));
    }
  }
  lsf[21] = 0;
}

void ReadScaleFactorsLsf(BitReader& br, S_Mp3GranuleChannel& g, int ch, bool intensityRight,
                         S_Mp3ScaleFactorBlock* sf) {
  int slen[4];
  int row;
  const int s = g.scalefacCompress;
  g.preflag = 0;
  if (intensityRight) {
    const int isc = s >> 1;
    sf->intensityScale = s & 1;
    if (isc < 180) {
      row = 3;
      slen[0] = isc / 36; slen[1] = (isc % 36) / 6; slen[2] = (isc % 36) % 6; slen[3] = 0;
    } else if (isc < 244) {
      row = 4;
      const int i = isc - 180;
      slen[0] = (i % 64) >> 4; slen[1] = (i % 16) >> 2; slen[2] = i % 4; slen[3] = 0;
    } else {
      row = 5;
      const int i = isc - 244;
      slen[0] = i / 3; slen[1] = i % 3; slen[2] = 0; slen[3] = 0;
    }
  } else if (s < 400) {
    row = 0;
    slen[0] = (s >> 4) / 5; slen[1] = (s >> 4) % 5; slen[2] = (s % 16) >> 2; slen[3] = s % 4;
  } else if (s < 500) {
    row = 1;
    const int i = s - 400;
    slen[0] = (i >> 2) / 5; slen[1] = (i >> 2) % 5; slen[2] = i % 4; slen[3] = 0;
  } else {
    row = 2;
    const int i = s - 500;
    slen[0] = i / 3; slen[1] = i % 3; slen[2] = 0; slen[3] = 0;
    g.preflag = 1;
  }
  const int kind = (g.windowSwitching && g.blockType == 2) ? (g.mixedBlock ? 2 : 1) : 0;
  uint8_t values[40];
  uint8_t illegal[40];
  int n = 0;
  for (int p = 0; p < 4; ++p) {
    const int count = kMp3LsfPartitions[row][kind][p];
    for (int i = 0; i < count && n < 40; ++i, ++n) {
      values[n] = static_cast<uint8_t>(br.Read(slen[p]));
      // The largest value of a band's field marks it as not intensity-coded.
      // Streams in use are made for mpg123 and ffmpeg, which read the empty
      // field's 0 and the largest 1-, 2- and 4-bit values (1, 3, 15) as
      // positions (mpg123 marks only 7, ffmpeg 16 and up); so do we. The
      // largest 3- and 5-bit values (7, 31) mark a band, as one of the two
      // does each time. Positions never exceed 31, so 0xFF marks nothing.
      illegal[n] = static_cast<uint8_t>(slen[p] == 3 || slen[p] == 5 ? (1 << slen[p]) - 1 : 0xFF);
    }
  }
  for (; n < 40; ++n) values[n] = illegal[n] = 0;
  uint8_t* lsf = sf->longSf[0][ch];
  std::memset(lsf, 0, 22);
  for (int b = 0; b < 13; ++b)
    for (int w = 0; w < 3; ++w) sf->shortSf[ch][b][w] = 0;
  int k = 0;
  if (kind == 0) {
    for (int b = 0; b < 21; ++b, ++k) {
      lsf[b] = values[k];
      if (intensityRight) sf->longIllegal[b] = illegal[k];
    }
    if (intensityRight) sf->longIllegal[21] = sf->longIllegal[20];
    return;
  }
  int firstShort = 0;
  if (kind == 2) {
    for (int b = 0; b < 6; ++b, ++k) {
      lsf[b] = values[k];
      if (intensityRight) sf->longIllegal[b] = illegal[k];
    }
    firstShort = 3;
  }
  for (int b = firstShort; b < 12; ++b) {
    for (int w = 0; w < 3; ++w, ++k) sf->shortSf[ch][b][w] = values[k];
    if (intensityRight) sf->shortIllegal[b] = illegal[k - 1];
  }
  if (intensityRight) sf->shortIllegal[12] = sf->shortIllegal[11];
}

// Bits the MPEG-1 scale factors of this granule take.
int ScaleFactorBitsMpeg1(const S_Mp3GranuleChannel& g, int gr, const int scfsi[4]) {
  const int slen1 = kMp3Slen[0][g.scalefacCompress];
  const int slen2 = kMp3Slen[1][g.scalefacCompress];
  if (g.windowSwitching && g.blockType == 2)
    return g.mixedBlock ? 8 * slen1 + 9 * slen1 + 18 * slen2 : 18 * slen1 + 18 * slen2;
  static const int kGroupSize[4] = {6, 5, 5, 5};
  int bits = 0;
  for (int grp = 0; grp < 4; ++grp)
    if (!(gr == 1 && scfsi[grp])) bits += kGroupSize[grp] * (grp < 2 ? slen1 : slen2);
  return bits;
}

// ---------------------------------------------------------------------------
// Huffman decoding into sign-magnitude words (bit 31 = sign).

constexpr uint32_t kSignBit = 0x80000000u;

// Decodes line pairs [begin, end) with one Huffman table. Codes are looked up by their first root
// bits, and longer ones follow links to sub-tables. The end of the data is tested before each
// pair, so the last pair may run past it; DecodeSpectrum tests the position again afterwards.
int DecodePairs(BitReader& br, size_t endBit, int select, uint32_t* out, int begin, int end) {
  // An empty region is accepted before its table is looked at, so an unusable table number does no
  // harm when no line uses it.
  if (begin >= end) return 0;
  const S_Mp3HuffSelect& hs = kMp3HuffSelect[select];
  // A negative offset marks a table number that has no code.
  if (hs.offset < 0) return kMp3ErrHuffman;
  if (select == 0) {
    // Table 0 takes no bits and stands for a region of zeros. The lines still have to be written,
    // as the array holds the previous granule.
    std::memset(out + begin, 0, sizeof(uint32_t) * static_cast<size_t>(end - begin));
    return 0;
  }
  const uint16_t* tab = kMp3HuffLookup + hs.offset;
  const int root = hs.rootBits;
  const int linbits = hs.linbits;
  // Bits one pair can take: the longest code (19 bits), signs and escapes.
  const int need = 19 + 2 + 2 * linbits;
  // Look-ahead of unread bits, left-aligned. It is refilled when it might not hold one whole pair,
  // so the work on a pair needs no further load.
  uint64_t bits = 0;
  int avail = 0;  // valid bits left in the look-ahead
  for (int i = begin; i < end; i += 2) {
    if (br.pos > endBit) return kMp3ErrHuffman;
    if (avail < need) {
      bits = br.Peek64();
      avail = 57;
    }
    // An entry with bit 15 clear is a finished code: bits 8 to 12 hold its length and the low byte
    // the two values. With bit 15 set it is a link: bits 11 to 14 give the number of further index
    // bits and bits 0 to 10 the place of the sub-table.
    uint32_t e = tab[bits >> (64 - root)];
    int len;
    if (e & 0x8000) {
      int shift = root;
      for (;;) {
        const int sub = (e >> 11) & 15;
        e = tab[(e & 0x7FF) + ((bits << shift) >> (64 - sub))];
        if (!(e & 0x8000)) break;
        // Adds the bits of the level just left; the length in the final entry counts from the
        // start of the last sub-table, hence the sum below.
        shift += sub;
      }
      len = shift + static_cast<int>((e >> 8) & 31);
    } else {
      len = static_cast<int>((e >> 8) & 31);
    }
    uint32_t x = (e >> 4) & 15;
    uint32_t y = e & 15;
    if (!linbits) {
      // No escapes: the signs without branches.
      uint64_t rest = bits << len;
      const uint32_t nx = x != 0;
      const uint32_t ny = y != 0;
      // 0 - nx is all ones for a nonzero value and 0 otherwise, so the next stream bit becomes the
      // sign only when the value has one. A zero value takes no sign bit, and the shift by nx then
      // moves nothing.
      x |= static_cast<uint32_t>(rest >> 32) & kSignBit & (0u - nx);
      rest <<= nx;
      y |= static_cast<uint32_t>(rest >> 32) & kSignBit & (0u - ny);
      len += static_cast<int>(nx + ny);
    } else if (x | y) {
      uint64_t rest = bits << len;
      // 15 is the escape value: linbits further bits are added to it. With 13 such bits the
      // largest value is 15 + 8191 = 8206. The order in the stream is x escape, x sign, y escape,
      // y sign.
      if (x == 15 && linbits) {
        x += static_cast<uint32_t>(rest >> (64 - linbits));
        rest <<= linbits;
        len += linbits;
      }
      if (x) {
        x |= static_cast<uint32_t>(rest >> 32) & kSignBit;
        rest <<= 1;
        ++len;
      }
      if (y == 15 && linbits) {
        y += static_cast<uint32_t>(rest >> (64 - linbits));
        rest <<= linbits;
        len += linbits;
      }
      if (y) {
        y |= static_cast<uint32_t>(rest >> 32) & kSignBit;
        ++len;
      }
    }
    // Position, look-ahead and bit count have to move together; a refill reads from pos and would
    // otherwise repeat or lose bits.
    br.pos += static_cast<size_t>(len);
    bits <<= len;
    avail -= len;
    out[i] = x;
    out[i + 1] = y;
  }
  return 0;
}

// Count1 quadruples by the next 10 bits, code and sign bits together: entry
// = bits used << 8 | signs << 4 | nonzero mask (bit 3 = first value); quad
// holds the four sign-magnitude words of each mask and signs.
struct S_Count1Wide {
  // One row per count1 table, indexed by the next ten stream bits.
  uint16_t entry[2][1024];
  // Indexed by the low byte of an entry, so one copy of 16 bytes writes four lines.
  uint32_t quad[256][4];
};

// Builds both tables on first use. The code itself is found from the upper six of the ten index
// bits, which leaves room for up to four sign bits behind it.
const S_Count1Wide& Count1Wide() {
  static const S_Count1Wide w = [] {
    S_Count1Wide r{};
    for (int t = 0; t < 2; ++t)
      for (uint32_t idx = 0; idx < 1024; ++idx) {
        const uint32_t e = kMp3Count1Lookup[t][idx >> 4];
        const uint32_t len = e >> 4;
        const uint32_t mask = e & 15;
        uint32_t used = len;
        uint32_t signs = 0;
        for (int k = 0; k < 4; ++k)
          if (mask & (8u >> k)) {
            // The next unread bit of the index is the sign of this value. Example: a 4-bit code
            // whose second value alone is nonzero finds its sign in index bit 5 and uses 5 bits in
            // all.
            if ((idx >> (9 - used)) & 1) signs |= 8u >> k;
            ++used;
          }
        r.entry[t][idx] = static_cast<uint16_t>(used << 8 | signs << 4 | mask);
      }
    for (uint32_t c = 0; c < 256; ++c)
      for (int k = 0; k < 4; ++k) {
        // Example: index 0x44 has mask 4 and signs 4, so the second word becomes 1 with the sign
        // bit set and the other three are 0.
        const bool nz = c & (8u >> k);
        const bool neg = (c >> 4) & (8u >> k);
        r.quad[c][k] = nz ? (1u | (neg ? kSignBit : 0u)) : 0u;
      }
    return r;
  }();
  return w;
}

// Returns the count of lines that may be nonzero, or an error.
int DecodeSpectrum(BitReader& br, size_t endBit, const S_Mp3GranuleChannel& g, const S_Mp3HeaderBlock* hb,
                   uint32_t* out) {
  // The 9-bit field can claim up to 1022 lines; cutting it to 576 keeps the writes inside the
  // channel's array.
  int bigEnd = g.bigValues * 2;
  if (bigEnd > 576) bigEnd = 576;
  int r1, r2;
  if (g.windowSwitching) {
    // Short and mixed blocks alike: region 1 starts after three short bands
    // of three windows. In MPEG-1 that is long band 8, where a mixed block's
    // region0 count of 7 points; in MPEG-2 long band 8 lies beyond the long
    // part, and the reference decoders split at the short bands there too.
    r1 = g.blockType == 2 ? 3 * hb->shortEdges[3] : hb->longEdges[8];
    r2 = 576;
  } else {
    // The counts are stored one less than the bands they cover. Example: 7 and 13 put the splits
    // at band edges 8 and 22. Larger sums are held at edge 22, the last one in the table.
    int i1 = g.region0Count + 1;
    int i2 = g.region0Count + g.region1Count + 2;
    r1 = hb->longEdges[i1 > 22 ? 22 : i1];
    r2 = hb->longEdges[i2 > 22 ? 22 : i2];
  }
  // The regions divide the big values only, so both splits are pulled back to the point where
  // those end.
  if (r1 > bigEnd) r1 = bigEnd;
  if (r2 > bigEnd) r2 = bigEnd;
  if (r2 < r1) r2 = r1;
  int err = DecodePairs(br, endBit, g.tableSelect[0], out, 0, r1);
  if (!err) err = DecodePairs(br, endBit, g.tableSelect[1], out, r1, r2);
  if (!err) err = DecodePairs(br, endBit, g.tableSelect[2], out, r2, bigEnd);
  if (err) return err;
  // Catches a last pair that crossed the end of the granule, which the test inside DecodePairs
  // could not see.
  if (br.pos > endBit) return kMp3ErrHuffman;
  const uint16_t* q1 = Count1Wide().entry[g.count1Table];
  const uint32_t (*quads)[4] = Count1Wide().quad;
  int i = bigEnd;
  bool stop = false;
  while (!stop && i + 4 <= 576 && br.pos < endBit) {
    // One look-ahead of 57 bits serves five quadruples of at most 10 bits.
    uint64_t bits = br.Peek64();
    size_t pos = br.pos;
    for (int k = 0; k < 5 && i + 4 <= 576 && pos < endBit; ++k) {
      // The top ten bits select the entry; its high byte tells how many of them belong to this
      // quadruple.
      const uint32_t e = q1[bits >> 54];
      const size_t used = e >> 8;
      if (pos + used > endBit) {  // runs past the granule: dropped
        stop = true;
        break;
      }
      pos += used;
      bits <<= used;
      std::memcpy(out + i, quads[e & 255], sizeof quads[0]);
      i += 4;
    }
    // Written back once per group; inside the group the local position is the one that counts.
    br.pos = pos;
  }
  // Lines above the coded ones are cleared because the array is reused, and later stages rely on
  // zeros from the returned count on.
  std::memset(out + i, 0, sizeof(uint32_t) * static_cast<size_t>(576 - i));
  return i;
}

// ---------------------------------------------------------------------------
// Dequantisation

inline int32_t DequantMagnitude(uint32_t q, int r, int s) {
  if (q < 16) return ShiftSat(kMp3Pow43Small[r][q], s + 1);
  if (q < 64) return ShiftSat(MulHi(kMp3Pow43Mid[q], kMp3QuarterPow[r]), s - 3);
  // Writes q as y * 2^n with y in [0.5, 1). Example: q = 100 has 25 leading zeros, so n = 7 and y
  // = 100 / 128.
  const int z = __builtin_clz(q);
  const int32_t y = static_cast<int32_t>(q << (z - 1));  // [0.5, 1) in Q31
  const int n = 32 - z;
  const int32_t* c = kMp3Pow43Poly[y < 0x5A82799A ? 0 : 1];
  int32_t p = c[4];
  // Horner's scheme. A Q30 by Q31 product keeps 29 fraction bits in its high word, and the
  // doubling brings it back to Q30 before the next coefficient is added.
  for (int k = 3; k >= 0; --k) p = (MulHi(p, y) << 1) + c[k];  // Q30
  // The power 2^(4n/3) is split into a whole shift and a remainder of thirds. Example: n = 7 gives
  // 28 / 3, so e = 9 and f = 1, and the table supplies the leftover third.
  const int e = (4 * n) / 3;
  const int f = (4 * n) % 3;
  const int32_t v = MulHi(p, kMp3Pow43FracMult[f][r]);  // Q28
  // Going from Q28 to the Q25 of the spectrum takes 3 places; s lowers the value further and e
  // raises it, with saturation when the sum turns negative.
  return ShiftSat(v, s + 3 - e);
}

#ifdef TN_MP3_AVX2
// Eight lines at a time while all of them are below 16: a 16-entry table
// lookup by two permutes. Returns the first line not done.
__attribute__((target("avx2"))) int DequantSmallAvx2(int32_t* x, int begin, int end, const int32_t* small, int sh,
                                                     uint32_t* acc) {
  const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(small));
  const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(small + 8));
  const __m256i magMask = _mm256_set1_epi32(0x7FFFFFFF);
  const __m256i fifteen = _mm256_set1_epi32(15);
  const __m256i seven = _mm256_set1_epi32(7);
  const __m128i count = _mm_cvtsi32_si128(sh);
  __m256i bits = _mm256_setzero_si256();
  int i = begin;
  for (; i + 8 <= end; i += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    const __m256i q = _mm256_and_si256(w, magMask);
    // One large value in the group stops the loop before anything is stored, so those eight lines
    // are still sign-magnitude words for the plain code.
    if (!_mm256_testz_si256(_mm256_cmpgt_epi32(q, fifteen), _mm256_cmpgt_epi32(q, fifteen))) break;
    // The permute looks at the low three index bits, so values 8 to 15 pick entries 0 to 7 of the
    // second half; the blend then chooses the right half for each lane.
    const __m256i a = _mm256_permutevar8x32_epi32(t0, q);
    const __m256i b = _mm256_permutevar8x32_epi32(t1, q);
    const __m256i m = _mm256_sra_epi32(_mm256_blendv_epi8(a, b, _mm256_cmpgt_epi32(q, seven)), count);
    bits = _mm256_or_si256(bits, m);
    // All ones for a set sign bit. XOR followed by subtraction of it negates the magnitude and
    // leaves positive lanes unchanged.
    const __m256i neg = _mm256_srai_epi32(w, 31);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + i), _mm256_sub_epi32(_mm256_xor_si256(m, neg), neg));
  }
  alignas(32) uint32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), bits);
  for (uint32_t v : lanes) *acc |= v;
  return i;
}
#endif

// Dequantises lines [begin, end) with exponent a in place; returns the OR of magnitudes.
inline uint32_t DequantRange(int32_t* x, int begin, int end, int a) {
  // The exponent is split so that a = 4 * s + r with r from 0 to 3, for negative values too.
  // Example: a = -5 gives r = 3 and s = -2.
  const int r = a & 3;
  const int s = a >> 2;  // arithmetic: floor division
  uint32_t acc = 0;
  // In this range the table value is shifted right by 0 to 30, so neither saturation nor a special
  // case for long shifts is needed.
  if (s + 1 >= 0 && s + 1 < 31) {
    // Common case: small values come straight from the table (index 0 is 0).
    const int32_t* small = kMp3Pow43Small[r];
    const int sh = s + 1;
    int i = begin;
    auto plain = [&](int stop) {
      for (; i < stop; ++i) {
        const uint32_t w = static_cast<uint32_t>(x[i]);
        const uint32_t q = w & ~kSignBit;
        // A table value is stored through the shift alone, including 0, whose entry is 0; larger
        // values take the general route.
        const int32_t m = q < 16 ? small[q] >> sh : DequantMagnitude(q, r, s);
        acc |= static_cast<uint32_t>(m);
        const int32_t neg = -static_cast<int32_t>(w >> 31);
        x[i] = (m ^ neg) - neg;
      }
    };
#ifdef TN_MP3_AVX2
    if (end - begin >= 8 && HaveAvx2()) {
      // Vector runs of small values; a group of 8 with a large one goes plain.
      for (;;) {
        // Returns at the first group with a large value or when fewer than eight lines are left.
        // In the first case eight lines go through the plain code, and the vector loop then tries
        // again from there.
        i = DequantSmallAvx2(x, i, end, small, sh, &acc);
        if (i + 8 > end) break;
        plain(i + 8);
      }
    }
#endif
    plain(end);
    return acc;
  }
  // Exponents outside the common range: very loud values need a left shift with saturation, and
  // very quiet ones shift out to 0.
  for (int i = begin; i < end; ++i) {
    const uint32_t w = static_cast<uint32_t>(x[i]);
    const uint32_t q = w & ~kSignBit;
    const int32_t m = q ? DequantMagnitude(q, r, s) : 0;
    acc |= static_cast<uint32_t>(m);
    x[i] = (w & kSignBit) ? -m : m;
  }
  return acc;
}

// Turns the integers of one channel into Q25 lines, band by band, each band with an exponent made
// from the global gain, its scale factor and the window's gain. A larger exponent means a quieter
// band: 4 more halves it. Returns the OR of the magnitudes, from which the caller gets the
// headroom.
uint32_t Dequantise(int32_t* x, int nonZero, const S_Mp3GranuleChannel& g, const uint8_t* longSf,
                    const uint8_t (*shortSf)[3], const S_Mp3HeaderBlock* hb, int version, int gainAdjust) {
  // The caller adds 2 for mid/side, which divides both channels by the square root of 2. The
  // stereo stage can then form plain sums and differences.
  const int gain = 208 - g.globalGain + gainAdjust;
  // A scale factor step is worth 2 or 4 in the exponent, that is a factor of the square root of 2
  // or of 2.
  const int sfShift = 1 + g.scalefacScale;
  uint32_t acc = 0;
  const uint16_t* le = hb->longEdges;
  const uint16_t* se = hb->shortEdges;
  int longEnd = 576;  // lines coded in long bands
  int shortBand = 0;
  if (g.windowSwitching && g.blockType == 2) {
    if (g.mixedBlock) {
      const S_MixedLayout ml = MixedLayout(version);
      longEnd = le[ml.longBands];
      shortBand = ml.shortStart;
    } else {
      longEnd = 0;
    }
  }
  // Stops at the long part's end and at the first band without nonzero lines; the lines above are
  // zero and stay so.
  for (int b = 0; b < 22 && le[b] < longEnd && le[b] < nonZero; ++b) {
    int end = le[b + 1];
    if (end > nonZero) end = nonZero;
    // Kept out of the shift: GCC 12's sanitizer instrumentation of a shift
    // whose operand holds a conditional loses the conditional's value.
    const int pre = g.preflag ? kMp3Pretab[b] : 0;
    // Example: scale factor 3 with the fine step and global gain 200 gives 6 + 8 = 14, so
    // DequantRange shifts by whole part 3 with remainder 2.
    const int a = ((longSf[b] + pre) << sfShift) + gain;
    acc |= DequantRange(x, le[b], end, a);
  }
  if (longEnd < 576) {
    for (int b = shortBand; b < 13; ++b) {
      const int width = se[b + 1] - se[b];
      // Short lines are still in stream order here: the three windows of a band one after another,
      // so a band starts at three times its edge.
      const int start = 3 * se[b];
      if (start >= nonZero) break;
      for (int w = 0; w < 3; ++w) {
        int begin = start + w * width;
        int end = begin + width;
        if (end > nonZero) end = nonZero;
        if (begin >= end) break;
        // The window gain counts in steps of 8 in the exponent, each a factor of 4.
        const int a = (shortSf[b][w] << sfShift) + 8 * g.subblockGain[w] + gain;
        acc |= DequantRange(x, begin, end, a);
      }
    }
  }
  return acc;
}

// ---------------------------------------------------------------------------
// Stereo

// Highest nonzero line + 1 in [begin, end), or begin when all are zero.
int LastNonZero(const int32_t* x, int begin, int end) {
  for (int i = end - 1; i >= begin; --i)
    if (x[i]) return i + 1;
  return begin;
}

// State for the processing of one granule: the two line arrays, the flags that select the
// formulas, and the running ORs of what was written, from which the headroom is set afterwards.
struct S_StereoJob {
  int32_t* l;
  int32_t* r;
  bool ms;
  bool mpeg1;
  const S_Mp3ScaleFactorBlock* sf;
  uint32_t orL;
  uint32_t orR;
};

// The division by the square root of 2 was already done through the exponent in Dequantise. Both
// inputs have to be below 2^30 in magnitude, which ProcessStereo ensures, or the sum would
// overflow.
inline void MidSideRange(S_StereoJob& j, int begin, int end) {
  for (int i = begin; i < end; ++i) {
    const int32_t m = j.l[i];
    const int32_t s = j.r[i];
    const int32_t a = m + s;
    const int32_t b = m - s;
    j.l[i] = a;
    j.r[i] = b;
    j.orL |= Magnitude(a);
    j.orR |= Magnitude(b);
  }
}

// One band in the intensity region: position pos, illegal value marks no intensity.
inline void IntensityRange(S_StereoJob& j, int begin, int end, int pos, int illegal) {
  // MPEG-1 has one fixed limit for the position, while MPEG-2 compares with the marker of the
  // band. A band not coded in intensity still gets mid/side when that is on.
  if (j.mpeg1 ? pos >= illegal : pos == illegal) {
    if (j.ms) MidSideRange(j, begin, end);
    return;
  }
  int32_t kl, kr;
  if (j.mpeg1) {
    if (pos > 6) pos = 6;
    kl = kMp3IntensityMpeg1[j.ms][pos][0];
    kr = kMp3IntensityMpeg1[j.ms][pos][1];
  } else {
    const int32_t* t = kMp3IntensityLsf[j.ms][j.sf->intensityScale];
    // With mid/side on, the dequantiser has lowered the left channel by the square root of 2, so
    // full level is restored with that factor.
    const int32_t one = j.ms ? kMp3Sqrt2Q30 : (1 << 30);
    if (pos == 0) {
      kl = kr = one;
    } else if (pos & 1) {
      // Odd positions lower the left channel and even ones the right, in growing steps. Example:
      // position 3 uses table entry 2 on the left, and position 4 uses entry 2 on the right.
      kl = t[(pos + 1) >> 1 > 16 ? 16 : (pos + 1) >> 1];
      kr = one;
    } else {
      kl = one;
      kr = t[pos >> 1 > 16 ? 16 : pos >> 1];
    }
  }
  for (int i = begin; i < end; ++i) {
    // In an intensity band the left array carries the one shared signal; the right array is
    // overwritten with its scaled copy.
    const int32_t v = j.l[i];
    const int32_t a = MulQ30(v, kl);
    const int32_t b = MulQ30(v, kr);
    j.l[i] = a;
    j.r[i] = b;
    j.orL |= Magnitude(a);
    j.orR |= Magnitude(b);
  }
}

// Records where the right channel's values end, before they are dequantised.
void FindIntensityStart(S_Mp3Decoder* d, int gr) {
  const int32_t* r = d->spectrum->line[1];
  const S_Mp3GranuleChannel& gR = d->sideInfo->gc[gr][1];
  const S_Mp3HeaderBlock* hb = d->header;
  S_Mp3StereoBlock* st = d->stereo;
  if (!(gR.windowSwitching && gR.blockType == 2)) {
    st->rightEnd = LastNonZero(r, 0, d->spectrum->nonZero[1]);
    return;
  }
  const uint16_t* se = hb->shortEdges;
  int firstShort = 0;
  st->rightLongEnd = 0;
  if (gR.mixedBlock) {
    const S_MixedLayout ml = MixedLayout(d->version);
    st->rightLongEnd = LastNonZero(r, 0, hb->longEdges[ml.longBands]);
    firstShort = ml.shortStart;
  }
  // Per window: the first short band above the last nonzero line.
  st->rightShortNonZero = false;
  for (int w = 0; w < 3; ++w) {
    st->rightShortStart[w] = firstShort;
    for (int b = 12; b >= firstShort; --b) {
      const int width = se[b + 1] - se[b];
      const int begin = 3 * se[b] + w * width;
      if (LastNonZero(r, begin, begin + width) != begin) {
        st->rightShortStart[w] = b + 1;
        st->rightShortNonZero = true;
        break;
      }
    }
  }
}

void ProcessStereo(S_Mp3Decoder* d, int gr, bool ms, bool intensity) {
  S_Mp3SpectrumBlock* sp = d->spectrum;
  const S_Mp3HeaderBlock* hb = d->header;
  const S_Mp3GranuleChannel& gR = d->sideInfo->gc[gr][1];
  int32_t* l = sp->line[0];
  int32_t* r = sp->line[1];
  int nz = sp->nonZero[0] > sp->nonZero[1] ? sp->nonZero[0] : sp->nonZero[1];
  if (sp->headroom[0] <= 0 || sp->headroom[1] <= 0) {
    const int32_t lim = (1 << 30) - 1;
    for (int i = 0; i < nz; ++i) {
      if (l[i] > lim) l[i] = lim;
      if (l[i] < -lim) l[i] = -lim;
      if (r[i] > lim) r[i] = lim;
      if (r[i] < -lim) r[i] = -lim;
    }
  }
  S_StereoJob j{l, r, ms, d->version == 0, d->scaleFactors, 0, 0};
  if (!intensity) {
    MidSideRange(j, 0, nz);
  } else {
    const uint8_t* lsfR = d->version == 0 ? d->scaleFactors->longSf[gr][1] : d->scaleFactors->longSf[0][1];
    const uint8_t (*ssfR)[3] = d->scaleFactors->shortSf[1];
    const int illegalMpeg1 = 7;
    const uint16_t* le = hb->longEdges;
    const uint16_t* se = hb->shortEdges;
    const bool shortBlock = gR.windowSwitching && gR.blockType == 2;
    if (!shortBlock) {
      // Intensity starts at the band above the last nonzero line of the right channel.
      const int last = d->stereo->rightEnd;
      int startBand = 0;
      if (last > 0) {
        int b = 0;
        while (b < 21 && le[b + 1] < last) ++b;
        startBand = b + 1;
      }
      const int lowEnd = startBand < 22 ? le[startBand] : 576;
      if (ms) MidSideRange(j, 0, lowEnd);
      for (int band = startBand; band < 22; ++band) {
        const int sfb = band < 21 ? band : 20;
        const int illegal = j.mpeg1 ? illegalMpeg1 : d->scaleFactors->longIllegal[sfb];
        IntensityRange(j, le[band], le[band + 1], lsfR[sfb], illegal);
      }
    } else {
      int longLines = 0;
      int firstShort = 0;
      if (gR.mixedBlock) {
        const S_MixedLayout ml = MixedLayout(d->version);
        longLines = le[ml.longBands];
        firstShort = ml.shortStart;
      }
      const int* startBand = d->stereo->rightShortStart;
      // Long part of a mixed block: intensity only when the whole short part is zero.
      if (longLines > 0) {
        if (!d->stereo->rightShortNonZero) {
          const int last = d->stereo->rightLongEnd;
          int sb = 0;
          if (last > 0) {
            while (le[sb + 1] < last) ++sb;
            ++sb;
          }
          const int low = le[sb] < longLines ? le[sb] : longLines;
          if (ms) MidSideRange(j, 0, low);
          for (int band = sb; le[band] < longLines; ++band) {
            const int illegal = j.mpeg1 ? illegalMpeg1 : d->scaleFactors->longIllegal[band];
            IntensityRange(j, le[band], le[band + 1], lsfR[band], illegal);
          }
        } else if (ms) {
          MidSideRange(j, 0, longLines);
        }
      }
      for (int b = firstShort; b < 13; ++b) {
        const int width = se[b + 1] - se[b];
        for (int w = 0; w < 3; ++w) {
          const int begin = 3 * se[b] + w * width;
          if (b < startBand[w]) {
            if (ms) MidSideRange(j, begin, begin + width);
          } else {
            const int sfb = b < 12 ? b : 11;
            const int illegal = j.mpeg1 ? illegalMpeg1 : d->scaleFactors->shortIllegal[sfb];
            IntensityRange(j, begin, begin + width, ssfR[sfb][w], illegal);
          }
        }
      }
    }
    nz = 576;
    if (!ms) {
      // Lines outside the intensity region kept their values; account for them.
      for (int i = 0; i < 576; ++i) {
        j.orL |= Magnitude(l[i]);
        j.orR |= Magnitude(r[i]);
      }
    }
  }
  if (!intensity && !ms) return;
  sp->nonZero[0] = sp->nonZero[1] = nz;
  sp->headroom[0] = HeadroomOf(j.orL);
  sp->headroom[1] = HeadroomOf(j.orR);
}

// ---------------------------------------------------------------------------
// DCT-IV of N points through a complex FFT of N/2 points with unit-magnitude
// twiddles (pre: pi (4n+1) / 4N, post: pi k / N), so no coefficient exceeds 1.
// A complex FFT of M points may grow its input by M.

// (a + ib)(c - is) with one rounding per part.
inline void Rotate(int32_t a, int32_t b, int32_t c, int32_t s, int32_t* re, int32_t* im) {
  *re = static_cast<int32_t>((static_cast<int64_t>(a) * c + static_cast<int64_t>(b) * s) >> 31);
  *im = static_cast<int32_t>((static_cast<int64_t>(b) * c - static_cast<int64_t>(a) * s) >> 31);
}

// Y = DFT3 of (a, b, c), forward direction.
inline void Dft3(int32_t ar, int32_t ai, int32_t br, int32_t bi, int32_t cr, int32_t ci, int32_t* y0r, int32_t* y0i,
                 int32_t* y1r, int32_t* y1i, int32_t* y2r, int32_t* y2i) {
  // A 3-point transform with one real multiplication per part: the other factor, one half, is a
  // shift. The inputs are passed by value, so the outputs may go to the same array elements.
  const int32_t sr = br + cr, si = bi + ci;
  const int32_t tr = ar - (sr >> 1), ti = ai - (si >> 1);
  const int32_t ur = MulQ31(br - cr, kMp3HalfSqrt3), ui = MulQ31(bi - ci, kMp3HalfSqrt3);
  *y0r = ar + sr;
  *y0i = ai + si;
  *y1r = tr + ui;
  *y1i = ti - ur;
  *y2r = tr - ui;
  *y2i = ti + ur;
}

// Splits nine points into three transforms of three, multiplies by twiddles and combines with
// three more. The result is in natural order and replaces the input.
void Fft9(int32_t* re, int32_t* im) {
  int32_t ar[3][3], ai[3][3];  // [n2][k1]
  for (int n2 = 0; n2 < 3; ++n2)
    Dft3(re[n2], im[n2], re[3 + n2], im[3 + n2], re[6 + n2], im[6 + n2], &ar[n2][0], &ai[n2][0], &ar[n2][1],
         &ai[n2][1], &ar[n2][2], &ai[n2][2]);
  // Twiddles w9^(n2 k1): (1,1) -> w^1, (1,2) and (2,1) -> w^2, (2,2) -> w^4.
  static const int kTw[3][3] = {{-1, -1, -1}, {-1, 0, 1}, {-1, 1, 2}};
  // Row 0 and column 0 have a twiddle of 1 and are left out, which is why their table indices are
  // -1.
  for (int n2 = 1; n2 < 3; ++n2)
    for (int k1 = 1; k1 < 3; ++k1) {
      const int32_t* w = kMp3Fft9Twiddle[kTw[n2][k1]];
      Rotate(ar[n2][k1], ai[n2][k1], w[0], w[1], &ar[n2][k1], &ai[n2][k1]);
    }
  for (int k1 = 0; k1 < 3; ++k1)
    Dft3(ar[0][k1], ai[0][k1], ar[1][k1], ai[1][k1], ar[2][k1], ai[2][k1], &re[k1], &im[k1], &re[k1 + 3], &im[k1 + 3],
         &re[k1 + 6], &im[k1 + 6]);
}

inline void Fft2(int32_t* re, int32_t* im) {
  const int32_t r0 = re[0], i0 = im[0];
  re[0] = r0 + re[1];
  im[0] = i0 + im[1];
  re[1] = r0 - re[1];
  im[1] = i0 - im[1];
}

// Two rounds of sums and differences without a multiplication; the factor -i swaps the parts of s3
// and changes one sign. Values can grow by 4.
inline void Fft4(int32_t* re, int32_t* im, int stride = 1) {
  int32_t* r = re;
  int32_t* i = im;
  const int32_t s0r = r[0] + r[2 * stride], s0i = i[0] + i[2 * stride];
  const int32_t s1r = r[0] - r[2 * stride], s1i = i[0] - i[2 * stride];
  const int32_t s2r = r[stride] + r[3 * stride], s2i = i[stride] + i[3 * stride];
  const int32_t s3r = r[stride] - r[3 * stride], s3i = i[stride] - i[3 * stride];
  r[0] = s0r + s2r;
  i[0] = s0i + s2i;
  r[2 * stride] = s0r - s2r;
  i[2 * stride] = s0i - s2i;
  r[stride] = s1r + s3i;  // s1 - i s3
  i[stride] = s1i - s3r;
  r[3 * stride] = s1r - s3i;  // s1 + i s3
  i[3 * stride] = s1i + s3r;
}

// Transforms the even and odd points separately and joins them with the twiddles written out as
// sums times cos(pi / 4).
void Fft8(int32_t* re, int32_t* im) {
  int32_t er[4] = {re[0], re[2], re[4], re[6]}, ei[4] = {im[0], im[2], im[4], im[6]};
  int32_t orr[4] = {re[1], re[3], re[5], re[7]}, oi[4] = {im[1], im[3], im[5], im[7]};
  Fft4(er, ei);
  Fft4(orr, oi);
  // w8^k O[k]: k = 1: (1 - i) / sqrt2, k = 2: -i, k = 3: (-1 - i) / sqrt2.
  int32_t tr[4], ti[4];
  tr[0] = orr[0];
  ti[0] = oi[0];
  tr[1] = MulQ31(orr[1] + oi[1], kMp3CosQuarterPi);
  ti[1] = MulQ31(oi[1] - orr[1], kMp3CosQuarterPi);
  tr[2] = oi[2];
  ti[2] = -orr[2];
  tr[3] = MulQ31(oi[3] - orr[3], kMp3CosQuarterPi);
  ti[3] = MulQ31(-orr[3] - oi[3], kMp3CosQuarterPi);
  for (int k = 0; k < 4; ++k) {
    re[k] = er[k] + tr[k];
    im[k] = ei[k] + ti[k];
    re[k + 4] = er[k] - tr[k];
    im[k + 4] = ei[k] - ti[k];
  }
}

// Folds N real inputs into N / 2 complex ones, one from the front and one from the back, and
// unfolds the result the same way. Example: for N = 18 the first complex input is made of x[0] and
// x[17], and the first output gives X[0] and X[17].
template <int N, void (*Fft)(int32_t*, int32_t*)>
inline void Dct4Fft(const int32_t* x, int32_t* X, const int32_t (*pre)[2], const int32_t (*post)[2]) {
  constexpr int M = N / 2;
  int32_t re[M], im[M];
  for (int n = 0; n < M; ++n) Rotate(x[2 * n], x[N - 1 - 2 * n], pre[n][0], pre[n][1], &re[n], &im[n]);
  Fft(re, im);
  for (int k = 0; k < M; ++k) {
    int32_t zr, zi;
    Rotate(re[k], im[k], post[k][0], post[k][1], &zr, &zi);
    X[2 * k] = zr;
    X[N - 1 - 2 * k] = -zi;
  }
}

// A default argument is not part of a function's type, so Fft4 with its stride cannot be a
// template argument above; this wrapper has the two-parameter form.
inline void Fft4Plain(int32_t* re, int32_t* im) { Fft4(re, im); }

// ---------------------------------------------------------------------------
// Reordering, alias reduction, IMDCT

void ReorderShort(int32_t* x, int32_t* tmp, const uint16_t* se, int firstBand, int* nonZero) {
  const int begin = 3 * se[firstBand];
  int nz = *nonZero;
  if (nz <= begin) return;
  int newNz = begin;
  for (int b = firstBand; b < 13; ++b) {
    const int width = se[b + 1] - se[b];
    const int start = 3 * se[b];
    if (start >= nz) break;
    for (int w = 0; w < 3; ++w)
      for (int i = 0; i < width; ++i) tmp[3 * (se[b] + i) + w] = x[start + w * width + i];
    // Interleaving spreads a window's lines over the whole band, so the bound grows to the band's
    // end.
    newNz = 3 * se[b + 1];
  }
  // A separate buffer is needed because the permutation would overwrite lines that are still to be
  // read.
  std::memcpy(x + begin, tmp + begin, sizeof(int32_t) * static_cast<size_t>(newNz - begin));
  *nonZero = newNz;
}

#ifdef TN_MP3_AVX2

// The same butterflies, four at a time, with the same roundings.
__attribute__((target("avx2"))) void AliasReduceAvx2(int32_t* x, int subbands, int nonZero) {
  // Collects the low halves of the four 64-bit lanes in the lower 128 bits; what the shifts leave
  // in the high halves is dropped here.
  const __m256i pack = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  __m256i cs[2], ca[2];
  for (int h = 0; h < 2; ++h) {
    cs[h] = _mm256_setr_epi32(kMp3AliasCs[4 * h], 0, kMp3AliasCs[4 * h + 1], 0, kMp3AliasCs[4 * h + 2], 0,
                              kMp3AliasCs[4 * h + 3], 0);
    ca[h] = _mm256_setr_epi32(kMp3AliasCa[4 * h], 0, kMp3AliasCa[4 * h + 1], 0, kMp3AliasCa[4 * h + 2], 0,
                              kMp3AliasCa[4 * h + 3], 0);
  }
  for (int sb = 1; sb < subbands; ++sb) {
    if (18 * sb - 8 >= nonZero) break;
    int32_t* lo = x + 18 * sb - 1;
    int32_t* hi = x + 18 * sb;
    for (int h = 0; h < 2; ++h) {
      const int i = 4 * h;
      // lo[-i], lo[-i - 1], lo[-i - 2], lo[-i - 3] from one load.
      const __m256i bu = _mm256_cvtepi32_epi64(
          _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo - i - 3)), 0x1B));
      const __m256i bd = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + i)));
      // The products are signed 64-bit, but a logical shift is enough: the low half after it is
      // the same as with an arithmetic one.
      const __m256i nl = _mm256_sub_epi32(_mm256_srli_epi64(_mm256_mul_epi32(bu, cs[h]), 31),
                                          _mm256_srli_epi64(_mm256_mul_epi32(bd, ca[h]), 31));
      const __m256i nh = _mm256_add_epi32(_mm256_srli_epi64(_mm256_mul_epi32(bd, cs[h]), 31),
                                          _mm256_srli_epi64(_mm256_mul_epi32(bu, ca[h]), 31));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + i),
                       _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(nh, pack)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lo - i - 3),
                       _mm_shuffle_epi32(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(nl, pack)), 0x1B));
    }
  }
}
#endif

// Mixes the eight lines on each side of a subband border. Lines below the border are read
// backwards, so lo[-i] and hi[i] lie equally far from it.
void AliasReduce(int32_t* x, int subbands, int nonZero) {
#ifdef TN_MP3_AVX2
  if (HaveAvx2()) return AliasReduceAvx2(x, subbands, nonZero);
#endif
  for (int sb = 1; sb < subbands; ++sb) {
    // The pair of subbands touches lines from 18 * sb - 8 upwards; when those are zero, so are the
    // ones at higher borders.
    if (18 * sb - 8 >= nonZero) break;
    int32_t* lo = x + 18 * sb - 1;
    int32_t* hi = x + 18 * sb;
    for (int i = 0; i < 8; ++i) {
      // Both old values are fetched first, because each new one depends on the pair.
      const int32_t bu = lo[-i];
      const int32_t bd = hi[i];
      lo[-i] = MulQ31(bu, kMp3AliasCs[i]) - MulQ31(bd, kMp3AliasCa[i]);
      hi[i] = MulQ31(bd, kMp3AliasCs[i]) + MulQ31(bu, kMp3AliasCa[i]);
    }
  }
}

// 36-point IMDCT of one subband with window type bt, overlap-add, and the
// frequency inversion of odd subbands. Returns the OR of the output magnitudes.
uint32_t ImdctLong(const int32_t* in, int32_t* overlap, int bt, int32_t* out, int es, bool odd, bool big) {
  int32_t c[18];
  Dct4Fft<18, Fft9>(in, c, kMp3Dct4Pre18, kMp3Dct4Post18);
  const int32_t* win = kMp3ImdctWindow[bt];
  // y[n] = c[n+9] (n < 9), -c[26-n] (9 <= n < 27), -c[n-27] (n >= 27).
  int32_t lo[18], hi[18];
  for (int n = 0; n < 9; ++n) {
    lo[n] = MulQ31(c[n + 9], win[n]);
    lo[n + 9] = MulQ31(-c[17 - n], win[n + 9]);
    hi[n] = MulQ31(-c[8 - n], win[n + 18]);
    hi[n + 9] = MulQ31(-c[n], win[n + 27]);
  }
  uint32_t acc = 0;
  const int32_t flip = odd ? -1 : 0;
  if (es == 0 && !big) {
    // Both halves below 2^30: the overlap-add cannot overflow.
    for (int n = 0; n < 18; n += 2) {
      // The overlap is read for the sum before the new one is stored in the same place.
      const int32_t v0 = lo[n] + overlap[32 * n];
      const int32_t v1 = ((lo[n + 1] + overlap[32 * n + 32]) ^ flip) - flip;
      overlap[32 * n] = hi[n];
      overlap[32 * n + 32] = hi[n + 1];
      out[32 * n] = v0;
      out[32 * n + 32] = v1;
      acc |= Magnitude(v0) | Magnitude(v1);
    }
    return acc;
  }
  // The input was shifted down by es, so both halves are scaled back with saturation. The new
  // overlap is stored at full scale, so the next granule does not need this one's es.
  for (int n = 0; n < 18; ++n) {
    int32_t v = SatAdd(SatShl(lo[n], es), overlap[32 * n]);
    overlap[32 * n] = SatShl(hi[n], es);
    if (odd && (n & 1)) v = -v;
    out[32 * n] = v;
    acc |= Magnitude(v);
  }
  return acc;
}

#ifdef TN_MP3_AVX2
// The same for four neighbouring subbands at once (sb0 even), no scaling:
// each value sits in the low half of a 64-bit lane, so products are exact
// 64-bit and a logical shift by 31 leaves the rounded-down Q31 product in
// the low half.
__attribute__((target("avx2"))) inline __m256i MulK(__m256i a, int32_t k) {
  return _mm256_srli_epi64(_mm256_mul_epi32(a, _mm256_set1_epi64x(k)), 31);
}

__attribute__((target("avx2"))) inline void RotateV(__m256i a, __m256i b, int32_t c, int32_t s, __m256i* re,
                                                     __m256i* im) {
  const __m256i C = _mm256_set1_epi64x(c), S = _mm256_set1_epi64x(s);
  *re = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(a, C), _mm256_mul_epi32(b, S)), 31);
  *im = _mm256_srli_epi64(_mm256_sub_epi64(_mm256_mul_epi32(b, C), _mm256_mul_epi32(a, S)), 31);
}

__attribute__((target("avx2"))) inline void Dft3V(__m256i ar, __m256i ai, __m256i br, __m256i bi, __m256i cr,
                                                   __m256i ci, __m256i* y0r, __m256i* y0i, __m256i* y1r, __m256i* y1i,
                                                   __m256i* y2r, __m256i* y2i) {
  const __m256i sr = _mm256_add_epi32(br, cr), si = _mm256_add_epi32(bi, ci);
  const __m256i tr = _mm256_sub_epi32(ar, _mm256_srai_epi32(sr, 1));
  const __m256i ti = _mm256_sub_epi32(ai, _mm256_srai_epi32(si, 1));
  const __m256i ur = MulK(_mm256_sub_epi32(br, cr), kMp3HalfSqrt3);
  const __m256i ui = MulK(_mm256_sub_epi32(bi, ci), kMp3HalfSqrt3);
  *y0r = _mm256_add_epi32(ar, sr);
  *y0i = _mm256_add_epi32(ai, si);
  *y1r = _mm256_add_epi32(tr, ui);
  *y1i = _mm256_sub_epi32(ti, ur);
  *y2r = _mm256_sub_epi32(tr, ui);
  *y2i = _mm256_add_epi32(ti, ur);
}

// Saturating SatShl and SatAdd of four values.
__attribute__((target("avx2"))) inline __m128i SatShl4(__m128i v, int k) {
  // Overflow is found by shifting back and comparing with the input. INT32_MIN passes that test
  // but is replaced as well, since SatShl stops at -INT32_MAX.
  if (k <= 0) return v;
  const __m128i count = _mm_cvtsi32_si128(k);
  const __m128i s = _mm_sll_epi32(v, count);
  const __m128i kept = _mm_cmpeq_epi32(_mm_sra_epi32(s, count), v);
  const __m128i low = _mm_cmpeq_epi32(s, _mm_set1_epi32(INT32_MIN));
  const __m128i sign = _mm_srai_epi32(v, 31);
  const __m128i sat = _mm_sub_epi32(_mm_xor_si128(_mm_set1_epi32(INT32_MAX), sign), sign);
  return _mm_blendv_epi8(sat, s, _mm_andnot_si128(low, kept));
}

__attribute__((target("avx2"))) inline __m128i SatAdd4(__m128i a, __m128i b) {
  const __m128i s = _mm_add_epi32(a, b);
  // The sum overflowed when its sign differs from that of both inputs; the arithmetic shift
  // spreads the result over the lane as a blend mask.
  const __m128i over = _mm_srai_epi32(_mm_and_si128(_mm_xor_si128(s, a), _mm_xor_si128(s, b)), 31);
  const __m128i sign = _mm_srai_epi32(a, 31);
  const __m128i sat = _mm_sub_epi32(_mm_xor_si128(_mm_set1_epi32(INT32_MAX), sign), sign);
  // The maximum lifts an exact INT32_MIN to -INT32_MAX, to agree with SatAdd bit for bit.
  return _mm_max_epi32(_mm_blendv_epi8(s, sat, over), _mm_set1_epi32(-INT32_MAX));
}

// Columns k..k+7 of four rows, column i as one value per 64-bit lane.
__attribute__((target("avx2"))) inline void Columns4x8(const int32_t* const rows[4], int k, __m128i count,
                                                      __m256i* col) {
  // Transposes a block of four rows and eight columns in registers. The shift count is applied on
  // the way, so a caller that needs scaled input does not have to write it back first.
  __m256i r[4];
  for (int s = 0; s < 4; ++s)
    r[s] = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[s] + k)), count);
  const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i c[4] = {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2), _mm256_unpacklo_epi64(t1, t3),
                        _mm256_unpackhi_epi64(t1, t3)};
  for (int i = 0; i < 4; ++i) {
    col[i] = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(c[i]));
    col[4 + i] = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(c[i], 1));
  }
}

// Sat: the scaled form of ImdctLong (es, saturation), else the plain one.
// Returns the OR of the output magnitudes in four lanes.
template <bool Sat>
__attribute__((target("avx2"))) __m128i ImdctLongX4(const int32_t* x, int32_t* overlap, int bt, int32_t* out, int es) {
  __m256i in[18];
  const int32_t* const rows[4] = {x, x + 18, x + 36, x + 54};
  Columns4x8(rows, 0, _mm_setzero_si128(), in);
  Columns4x8(rows, 8, _mm_setzero_si128(), in + 8);
  // Columns 16 and 17 are loaded singly: eight values from column 16 would reach into the next
  // subband and, for subband 31, past the end of the array.
  for (int k = 16; k < 18; ++k)
    in[k] = _mm256_setr_epi32(x[k], 0, x[18 + k], 0, x[36 + k], 0, x[54 + k], 0);
  // DCT-IV of 18 through the 9-point FFT.
  __m256i re[9], im[9];
  for (int n = 0; n < 9; ++n) RotateV(in[2 * n], in[17 - 2 * n], kMp3Dct4Pre18[n][0], kMp3Dct4Pre18[n][1], &re[n], &im[n]);
  __m256i ar[3][3], ai[3][3];
  for (int n2 = 0; n2 < 3; ++n2)
    Dft3V(re[n2], im[n2], re[3 + n2], im[3 + n2], re[6 + n2], im[6 + n2], &ar[n2][0], &ai[n2][0], &ar[n2][1],
          &ai[n2][1], &ar[n2][2], &ai[n2][2]);
  static const int kTw[3][3] = {{-1, -1, -1}, {-1, 0, 1}, {-1, 1, 2}};
  for (int n2 = 1; n2 < 3; ++n2)
    for (int k1 = 1; k1 < 3; ++k1) {
      const int32_t* w = kMp3Fft9Twiddle[kTw[n2][k1]];
      RotateV(ar[n2][k1], ai[n2][k1], w[0], w[1], &ar[n2][k1], &ai[n2][k1]);
    }
  for (int k1 = 0; k1 < 3; ++k1)
    Dft3V(ar[0][k1], ai[0][k1], ar[1][k1], ai[1][k1], ar[2][k1], ai[2][k1], &re[k1], &im[k1], &re[k1 + 3],
          &im[k1 + 3], &re[k1 + 6], &im[k1 + 6]);
  __m256i c[18];
  for (int k = 0; k < 9; ++k) {
    __m256i zr, zi;
    RotateV(re[k], im[k], kMp3Dct4Post18[k][0], kMp3Dct4Post18[k][1], &zr, &zi);
    c[2 * k] = zr;
    c[17 - 2 * k] = _mm256_sub_epi32(_mm256_setzero_si256(), zi);
  }
  const int32_t* win = kMp3ImdctWindow[bt];
  const __m256i pack = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  // Lane 0 is an even subband because the callers start at multiples of 4, so the negated lanes 1
  // and 3 are the odd ones.
  const __m128i sign = _mm_setr_epi32(1, -1, 1, -1);  // odd subbands, odd slots
  __m128i acc = _mm_setzero_si128();
  for (int n = 0; n < 18; ++n) {
    // lo[n] and hi[n] as in ImdctLong.
    __m256i lo, hi;
    if (n < 9) {
      lo = MulK(c[n + 9], win[n]);
      hi = MulK(_mm256_sub_epi32(_mm256_setzero_si256(), c[8 - n]), win[n + 18]);
    } else {
      lo = MulK(_mm256_sub_epi32(_mm256_setzero_si256(), c[26 - n]), win[n]);
      hi = MulK(_mm256_sub_epi32(_mm256_setzero_si256(), c[n - 9]), win[n + 18]);
    }
    const __m128i lo4 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lo, pack));
    const __m128i hi4 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(hi, pack));
    const __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(overlap + 32 * n));
    // The plain form relies on both terms being below 2^30, which HybridSynthesis establishes
    // before it picks Sat = false.
    __m128i v = Sat ? SatAdd4(SatShl4(lo4, es), ov) : _mm_add_epi32(lo4, ov);
    if (n & 1) v = _mm_sign_epi32(v, sign);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(overlap + 32 * n), Sat ? SatShl4(hi4, es) : hi4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * n), v);
    acc = _mm_or_si128(acc, _mm_abs_epi32(v));
  }
  return acc;
}

#endif

// Three 12-point IMDCTs of one subband (input ordered frequency-major,
// window-minor), overlap-add, frequency inversion; returns the OR of magnitudes.
uint32_t ImdctShort(const int32_t* in, int32_t* overlap, int32_t* out, int es, bool odd) {
  // Collects the three windows before the overlap-add. Window w covers positions 6 + 6 * w to 17 +
  // 6 * w, so neighbours overlap by six and the first and last six places stay 0.
  int32_t buf[36] = {0};
  const int32_t* win = kMp3ImdctWindow[2];
  for (int w = 0; w < 3; ++w) {
    int32_t c[6];
    for (int m = 0; m < 6; ++m) {
      // Six products are summed in 64 bits and rounded once, so no partial sum can overflow.
      int64_t sum = 0;
      for (int k = 0; k < 6; ++k) sum += static_cast<int64_t>(in[3 * k + w]) * kMp3Dct4_6[m][k];
      c[m] = static_cast<int32_t>(sum >> 31);
    }
    int32_t y[12];
    for (int n = 0; n < 3; ++n) y[n] = c[n + 3];
    for (int n = 3; n < 9; ++n) y[n] = -c[8 - n];
    for (int n = 9; n < 12; ++n) y[n] = -c[n - 9];
    for (int n = 0; n < 12; ++n) buf[6 + 6 * w + n] += MulQ31(y[n], win[n]);
  }
  uint32_t acc = 0;
  for (int n = 0; n < 18; ++n) {
    // Uses the saturating form in each case, since overlapping windows and an older scaled overlap
    // may add up to large values.
    int32_t v = SatAdd(SatShl(buf[n], es), overlap[32 * n]);
    overlap[32 * n] = SatShl(buf[n + 18], es);
    if (odd && (n & 1)) v = -v;
    out[32 * n] = v;
    acc |= Magnitude(v);
  }
  return acc;
}

#ifdef TN_MP3_AVX2
// ImdctShort of four neighbouring subbands (the first even) at once, with
// the same roundings; returns the OR of the output magnitudes in four lanes.
__attribute__((target("avx2"))) __m128i ImdctShortX4(const int32_t* x, int32_t* overlap, int32_t* out, int es) {
  __m256i in[18];
  for (int k = 0; k < 18; ++k) in[k] = _mm256_setr_epi32(x[k], 0, x[18 + k], 0, x[36 + k], 0, x[54 + k], 0);
  const int32_t* win = kMp3ImdctWindow[2];
  const __m256i zero = _mm256_setzero_si256();
  __m256i buf[36];
  for (int n = 0; n < 36; ++n) buf[n] = zero;
  for (int w = 0; w < 3; ++w) {
    __m256i c[6];
    for (int m = 0; m < 6; ++m) {
      // The first product starts the sum; the other five follow in 64-bit lanes, so the rounding
      // equals that of the scalar code.
      __m256i sum = _mm256_mul_epi32(in[w], _mm256_set1_epi64x(kMp3Dct4_6[m][0]));
      for (int k = 1; k < 6; ++k)
        sum = _mm256_add_epi64(sum, _mm256_mul_epi32(in[3 * k + w], _mm256_set1_epi64x(kMp3Dct4_6[m][k])));
      c[m] = _mm256_srli_epi64(sum, 31);
    }
    __m256i y[12];
    for (int n = 0; n < 3; ++n) y[n] = c[n + 3];
    for (int n = 3; n < 9; ++n) y[n] = _mm256_sub_epi32(zero, c[8 - n]);
    for (int n = 9; n < 12; ++n) y[n] = _mm256_sub_epi32(zero, c[n - 9]);
    for (int n = 0; n < 12; ++n) buf[6 + 6 * w + n] = _mm256_add_epi32(buf[6 + 6 * w + n], MulK(y[n], win[n]));
  }
  const __m256i pack = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m128i sign = _mm_setr_epi32(1, -1, 1, -1);
  __m128i acc = _mm_setzero_si128();
  for (int n = 0; n < 18; ++n) {
    const __m128i lo = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(buf[n], pack));
    const __m128i hi = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(buf[n + 18], pack));
    __m128i* ov = reinterpret_cast<__m128i*>(overlap + 32 * n);
    __m128i v = SatAdd4(SatShl4(lo, es), _mm_loadu_si128(ov));
    _mm_storeu_si128(ov, SatShl4(hi, es));
    if (n & 1) v = _mm_sign_epi32(v, sign);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * n), v);
    acc = _mm_or_si128(acc, _mm_abs_epi32(v));
  }
  return acc;
}

// Subbands sb0 (a multiple of 4) to 31 with no input: the output is the
// overlap, sign-flipped in odd subbands at odd slots; the overlap is cleared.
// Returns the OR of the output magnitudes.
__attribute__((target("avx2"))) uint32_t OverlapOnlyAvx2(int32_t* overlap, int32_t* out, int sb0) {
  // The same sign pattern as in the IMDCT: sb0 is a multiple of 4, so lanes 1 and 3 are odd
  // subbands.
  const __m128i sign = _mm_setr_epi32(1, -1, 1, -1);
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (int n = 0; n < 18; ++n) {
    for (int sb = sb0; sb < 32; sb += 4) {
      __m128i* ov = reinterpret_cast<__m128i*>(overlap + 32 * n + sb);
      __m128i v = _mm_loadu_si128(ov);
      if (n & 1) v = _mm_sign_epi32(v, sign);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * n + sb), v);
      _mm_storeu_si128(ov, zero);
      acc = _mm_or_si128(acc, _mm_abs_epi32(v));
    }
  }
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  return lanes[0] | lanes[1] | lanes[2] | lanes[3];
}
#endif

// Takes one channel from spectral lines to 32 subbands of 18 time slots: reorders short blocks,
// makes room for growth, reduces aliasing and runs the IMDCTs. Subbands without input just release
// their overlap. The order matters, as the alias step and the transforms expect reordered and
// scaled lines.
void HybridSynthesis(S_Mp3Decoder* d, int gr, int ch) {
  S_Mp3SpectrumBlock* sp = d->spectrum;
  S_Mp3ImdctBlock* im = d->imdct;
  const S_Mp3GranuleChannel& g = d->sideInfo->gc[gr][ch];
  const S_Mp3HeaderBlock* hb = d->header;
  int32_t* x = sp->line[ch];
  int nz = sp->nonZero[ch];

  const bool shortBlock = g.windowSwitching && g.blockType == 2;
  int longSubbands = 32;
  if (shortBlock) {
    if (g.mixedBlock) {
      const S_MixedLayout ml = MixedLayout(d->version);
      ReorderShort(x, d->stereo->reorder, hb->shortEdges, ml.shortStart, &nz);
      // Example: a long part of 36 lines makes two long subbands; the others use the short
      // transform.
      longSubbands = hb->longEdges[ml.longBands] / 18;
    } else {
      ReorderShort(x, d->stereo->reorder, hb->shortEdges, 0, &nz);
      longSubbands = 0;
    }
  }
  // Guard the transforms: 1.4 from alias reduction, sqrt 2 x 9 inside the
  // FFT of the DCT-IV.
  int es = 0;
  // The growth of about 1.4 * 1.414 * 9 = 17.8 is below 2^5, so lines below 2^25 (headroom 6) stay
  // below 2^30. Example: headroom 4 gives es = 2.
  if (sp->headroom[ch] < 6) {
    es = 6 - sp->headroom[ch];
    for (int i = 0; i < nz; ++i) x[i] >>= es;
  }
  // Runs between long subbands alone, so a pure short block skips it and a mixed one treats just
  // the borders of its long part.
  if (longSubbands > 1) AliasReduce(x, longSubbands, nz);
  // Alias reduction can carry energy up to eight lines above the last nonzero one.
  if (longSubbands > 0 && nz > 0) nz += 8;
  // Rounds up to whole subbands. Example: 40 nonzero lines become 48 and make 3 active subbands.
  int active = (nz + 17) / 18;
  if (active > 32) active = 32;

  int32_t* out = &im->out[ch][0][0];
  uint32_t acc = 0;
  // The overlap of a granule that was scaled back may be anywhere below 2^31.
  const bool big = im->overlapScaled[ch] != 0;
  // Set for the next granule, after the old value was read above. Short blocks count as scaled
  // because their overlap is a sum of windows.
  im->overlapScaled[ch] = es != 0 || shortBlock;
  // The long part of a mixed block uses the normal window, not the short one its block type names.
  const int bt = shortBlock ? 0 : g.blockType;
  int sb = 0;
#ifdef TN_MP3_AVX2
  if (!shortBlock && HaveAvx2()) {
    // Four subbands at a time. Unscaled, the zero lines above the active
    // ones give what the overlap-only path would; scaled, only whole groups
    // of active subbands go this way.
    __m128i acc4 = _mm_setzero_si128();
    if (es == 0 && !big) {
      for (; sb + 4 <= 32 && sb < active; sb += 4)
        acc4 = _mm_or_si128(acc4, ImdctLongX4<false>(x + 18 * sb, &im->overlap[ch][0][sb], bt, out + sb, 0));
    } else {
      // Stops at the last full group of active subbands; the remaining ones go through the loop
      // below one by one.
      for (; sb + 4 <= active; sb += 4)
        acc4 = _mm_or_si128(acc4, ImdctLongX4<true>(x + 18 * sb, &im->overlap[ch][0][sb], bt, out + sb, es));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc4);
    acc |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
  }
#endif
  for (; sb < 32; ++sb) {
    int32_t* ov = &im->overlap[ch][0][sb];
    int32_t* o = out + sb;
    const bool odd = sb & 1;
    if (sb < active) {
#ifdef TN_MP3_AVX2
      // Needs a group that starts at a multiple of 4 and lies wholly in the active short part.
      if (sb >= longSubbands && !(sb & 3) && sb + 4 <= active && HaveAvx2()) {
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), ImdctShortX4(x + 18 * sb, ov, o, es));
        acc |= lanes[0] | lanes[1] | lanes[2] | lanes[3];
        // Together with the loop's own increment this moves on by four subbands.
        sb += 3;
        continue;
      }
#endif
      acc |= sb < longSubbands ? ImdctLong(x + 18 * sb, ov, bt, o, es, odd, big) : ImdctShort(x + 18 * sb, ov, o, es, odd);
      continue;
    }
#ifdef TN_MP3_AVX2
    // This helper handles the rest of the subbands in one go but needs a start at a multiple of 4;
    // until then single subbands take the plain way below.
    if (!(sb & 3) && HaveAvx2()) {
      acc |= OverlapOnlyAvx2(&im->overlap[ch][0][0], out, sb);
      break;
    }
#endif
    // Nothing above: the output is what the previous granule left.
    for (int n = 0; n < 18; ++n) {
      const int32_t v = (odd && (n & 1)) ? -ov[32 * n] : ov[32 * n];
      o[32 * n] = v;
      acc |= Magnitude(v);
      // Cleared because this granule has no second half to leave behind for a subband without
      // input.
      ov[32 * n] = 0;
    }
  }
  im->prevBlockType[ch] = g.blockType;
  // Counts what was written to the output, not to the overlap; Synthesise picks its own shift from
  // it.
  im->headroom[ch] = HeadroomOf(acc);
}

// ---------------------------------------------------------------------------
// Polyphase synthesis

// DCT-IV of 2 points, Q31 kernel.
template <int N>
inline void Dct4(const int32_t* in, int32_t* out, const int32_t (*k)[N]) {
  // Direct matrix product, used for the last step where the size is 2 and a fast transform would
  // save nothing.
  for (int i = 0; i < N; ++i) {
    int64_t sum = 0;
    for (int j = 0; j < N; ++j) sum += static_cast<int64_t>(in[j]) * k[i][j];
    out[i] = static_cast<int32_t>(sum >> 31);
  }
}

// X[i] = sum_k x[k] cos(i (2k+1) pi / 64), i = 0..31, by even/odd splits.
void Dct32(const int32_t* x, int32_t* X) {
  // The differences of mirrored inputs give the odd outputs through a DCT-IV, and the sums give
  // the even ones through a transform of half the size. Repeating this fills X[2i+1], X[4i+2],
  // X[8i+4], then 8 and 24, and last 0 and 16.
  int32_t a16[16], b16[16], t16[16];
  for (int k = 0; k < 16; ++k) {
    a16[k] = x[k] + x[31 - k];
    b16[k] = x[k] - x[31 - k];
  }
  Dct4Fft<16, Fft8>(b16, t16, kMp3Dct4Pre16, kMp3Dct4Post16);
  for (int i = 0; i < 16; ++i) X[2 * i + 1] = t16[i];
  int32_t a8[8], b8[8], t8[8];
  for (int k = 0; k < 8; ++k) {
    a8[k] = a16[k] + a16[15 - k];
    b8[k] = a16[k] - a16[15 - k];
  }
  Dct4Fft<8, Fft4Plain>(b8, t8, kMp3Dct4Pre8, kMp3Dct4Post8);
  for (int i = 0; i < 8; ++i) X[4 * i + 2] = t8[i];
  int32_t a4[4], b4[4], t4[4];
  for (int k = 0; k < 4; ++k) {
    a4[k] = a8[k] + a8[7 - k];
    b4[k] = a8[k] - a8[7 - k];
  }
  Dct4Fft<4, Fft2>(b4, t4, kMp3Dct4Pre4, kMp3Dct4Post4);
  for (int i = 0; i < 4; ++i) X[8 * i + 4] = t4[i];
  int32_t a2[2], b2[2], t2[2];
  for (int k = 0; k < 2; ++k) {
    a2[k] = a4[k] + a4[3 - k];
    b2[k] = a4[k] - a4[3 - k];
  }
  Dct4<2>(b2, t2, kMp3Dct4_2);
  X[8] = t2[0];
  X[24] = t2[1];
  // The final pair is a plain sum for index 0 and a difference times cos(pi / 4) for index 16.
  X[0] = a2[0] + a2[1];
  X[16] = MulQ31(a2[0] - a2[1], kMp3CosQuarterPi);
}

inline int16_t ClipPcm(int64_t sum) {
  // Adds half a unit before the shift, so values round to the nearest. Q25 times the window's Q16
  // makes Q41, and dropping 26 bits leaves the 15 fraction bits of a 16-bit sample. Example: 1.5
  // units give 2.
  const int64_t v = (sum + (int64_t{1} << 25)) >> 26;
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// The windowing of one time slot: 32 outputs of 16 products each, with the
// history vectors of age 2m (first halves) and 2m + 1 (second halves).
inline void RingPointers(const int32_t* hist, int pos, const int32_t** ve, const int32_t** vo) {
  // The index wraps within the first copy of the ring, so the plain path does not depend on the
  // second one. Odd ages point at the second half of their vector.
  for (int m = 0; m < 8; ++m) {
    ve[m] = hist + 64 * ((pos + 2 * m) & 15);
    vo[m] = hist + 64 * ((pos + 2 * m + 1) & 15) + 32;
  }
}

// Works on blocks of eight outputs so that the inner loop is simple for the compiler to vectorise.
// Sums stay in 64 bits and are rounded once at the end by ClipPcm.
void WindowSlotPlain(const int32_t* hist, int pos, int16_t* o, int channels) {
  const int32_t* ve[8];
  const int32_t* vo[8];
  RingPointers(hist, pos, ve, vo);
  for (int j0 = 0; j0 < 32; j0 += 8) {
    int64_t acc[8] = {0};
    for (int m = 0; m < 8; ++m) {
      const int32_t* d0 = kMp3SynthWindow + 64 * m + j0;
      const int32_t* d1 = d0 + 32;
      const int32_t* e = ve[m] + j0;
      const int32_t* f = vo[m] + j0;
      for (int j = 0; j < 8; ++j)
        acc[j] += static_cast<int64_t>(d0[j]) * e[j] + static_cast<int64_t>(d1[j]) * f[j];
    }
    // Writes at a stride of the channel count, leaving the other channel's samples in between
    // untouched.
    for (int j = 0; j < 8; ++j) o[(j0 + j) * channels] = ClipPcm(acc[j]);
  }
}


#ifdef TN_MP3_AVX2
// The window in the layout the vector windowing reads: per row of 8 outputs
// the coefficients as they are (even outputs use lanes 0, 2, 4, 6) and moved
// down by one (odd outputs).
struct S_SynthWindowV {
  // Coefficients for outputs 0, 2, 4 and 6 of a row sit in the lanes the multiply reads.
  alignas(32) int32_t even[512];
  alignas(32) int32_t odd[512];
};

const S_SynthWindowV& SynthWindowV() {
  static const S_SynthWindowV w = [] {
    S_SynthWindowV r{};
    for (int i = 0; i < 512; ++i) {
      r.even[i] = kMp3SynthWindow[i];
      // The 0 at the end of a row lands in lane 7, which the multiply does not read; it keeps the
      // last index inside the window table.
      r.odd[i] = (i & 7) < 7 ? kMp3SynthWindow[i + 1] : 0;
    }
    return r;
  }();
  return w;
}

// 32 outputs of one time slot into o (contiguous); v points at the newest
// vector, older ones follow. Products are exact 64-bit sums as in
// WindowSlotPlain; packing saturates to 16 bits.
__attribute__((target("avx2"))) void WindowSlotAvx2(const int32_t* v, int16_t* o, const S_SynthWindowV& wv) {
  // The rounding half is the start value of both sums, so no separate addition is needed at the
  // end.
  const __m256i round = _mm256_set1_epi64x(int64_t{1} << 25);
  __m256i res[4];
  for (int g = 0; g < 4; ++g) {
    const int j0 = 8 * g;
    __m256i ae = round, ao = round;
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
      const int i0 = 64 * m + j0;
      // Age 2m, first half, and age 2m + 1, second half.
      const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 128 * m + j0));
      // 128 * m + 96 is vector 2m + 1 at offset 32. This addressing needs the 16 newest vectors in
      // one piece, which the doubled ring provides.
      const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 128 * m + 96 + j0));
      ae = _mm256_add_epi64(ae, _mm256_mul_epi32(e, _mm256_load_si256(reinterpret_cast<const __m256i*>(wv.even + i0))));
      ao = _mm256_add_epi64(ao, _mm256_mul_epi32(_mm256_srli_epi64(e, 32),
                                                 _mm256_load_si256(reinterpret_cast<const __m256i*>(wv.odd + i0))));
      ae = _mm256_add_epi64(ae,
                            _mm256_mul_epi32(f, _mm256_load_si256(reinterpret_cast<const __m256i*>(wv.even + i0 + 32))));
      ao = _mm256_add_epi64(ao, _mm256_mul_epi32(_mm256_srli_epi64(f, 32),
                                                 _mm256_load_si256(reinterpret_cast<const __m256i*>(wv.odd + i0 + 32))));
      // Keeps the sums as two running chains: regrouped into trees they
      // spill to the stack.
      __asm__("" : "+x"(ae), "+x"(ao));
    }
    // The sums stay below 2^52: bits 26..57 are the whole shifted value.
    res[g] = _mm256_blend_epi32(_mm256_srli_epi64(ae, 26), _mm256_slli_epi64(ao, 6), 0xAA);
  }
  // The pack works within 128-bit halves and leaves the quarters in the order 0, 2, 1, 3; the
  // permute puts the samples in sequence again.
  const __m256i p0 = _mm256_permute4x64_epi64(_mm256_packs_epi32(res[0], res[1]), 0xD8);
  const __m256i p1 = _mm256_permute4x64_epi64(_mm256_packs_epi32(res[2], res[3]), 0xD8);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), p0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 16), p1);
}

#endif

#ifdef TN_MP3_AVX2
// The synthesis DCT of four time slots at once, one per 64-bit lane (the
// value in its low half), exactly as Dct32 computes it.
__attribute__((target("avx2"))) inline __m256i AddV(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
__attribute__((target("avx2"))) inline __m256i SubV(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }

__attribute__((target("avx2"))) inline void Fft2V(__m256i* re, __m256i* im) {
  const __m256i r0 = re[0], i0 = im[0];
  re[0] = AddV(r0, re[1]);
  im[0] = AddV(i0, im[1]);
  re[1] = SubV(r0, re[1]);
  im[1] = SubV(i0, im[1]);
}

// The counterpart of Fft4 without a stride; sums use 32-bit lanes, so the high half of each 64-bit
// lane may hold leftovers, which later multiplications ignore.
__attribute__((target("avx2"))) inline void Fft4V(__m256i* r, __m256i* i) {
  const __m256i s0r = AddV(r[0], r[2]), s0i = AddV(i[0], i[2]);
  const __m256i s1r = SubV(r[0], r[2]), s1i = SubV(i[0], i[2]);
  const __m256i s2r = AddV(r[1], r[3]), s2i = AddV(i[1], i[3]);
  const __m256i s3r = SubV(r[1], r[3]), s3i = SubV(i[1], i[3]);
  r[0] = AddV(s0r, s2r);
  i[0] = AddV(s0i, s2i);
  r[2] = SubV(s0r, s2r);
  i[2] = SubV(s0i, s2i);
  r[1] = AddV(s1r, s3i);
  i[1] = SubV(s1i, s3r);
  r[3] = SubV(s1r, s3i);
  i[3] = AddV(s1i, s3r);
}

// Mirrors Fft8 step by step. A change to either has to be made in both, or the two paths stop
// giving equal samples.
__attribute__((target("avx2"))) inline void Fft8V(__m256i* re, __m256i* im) {
  __m256i er[4] = {re[0], re[2], re[4], re[6]}, ei[4] = {im[0], im[2], im[4], im[6]};
  __m256i orr[4] = {re[1], re[3], re[5], re[7]}, oi[4] = {im[1], im[3], im[5], im[7]};
  Fft4V(er, ei);
  Fft4V(orr, oi);
  const __m256i zero = _mm256_setzero_si256();
  __m256i tr[4], ti[4];
  tr[0] = orr[0];
  ti[0] = oi[0];
  tr[1] = MulK(AddV(orr[1], oi[1]), kMp3CosQuarterPi);
  ti[1] = MulK(SubV(oi[1], orr[1]), kMp3CosQuarterPi);
  tr[2] = oi[2];
  ti[2] = SubV(zero, orr[2]);
  tr[3] = MulK(SubV(oi[3], orr[3]), kMp3CosQuarterPi);
  ti[3] = MulK(SubV(SubV(zero, orr[3]), oi[3]), kMp3CosQuarterPi);
  for (int k = 0; k < 4; ++k) {
    re[k] = AddV(er[k], tr[k]);
    im[k] = AddV(ei[k], ti[k]);
    re[k + 4] = SubV(er[k], tr[k]);
    im[k + 4] = SubV(ei[k], ti[k]);
  }
}

template <int N>
__attribute__((target("avx2"))) inline void Dct4FftV(const __m256i* x, __m256i* X, const int32_t (*pre)[2],
                                                     const int32_t (*post)[2]) {
  constexpr int M = N / 2;
  __m256i re[M], im[M];
  for (int n = 0; n < M; ++n) RotateV(x[2 * n], x[N - 1 - 2 * n], pre[n][0], pre[n][1], &re[n], &im[n]);
  // The size is known at compile time, so exactly one of the three transforms remains in each
  // instance.
  if constexpr (M == 8) Fft8V(re, im);
  if constexpr (M == 4) Fft4V(re, im);
  if constexpr (M == 2) Fft2V(re, im);
  for (int k = 0; k < M; ++k) {
    __m256i zr, zi;
    RotateV(re[k], im[k], post[k][0], post[k][1], &zr, &zi);
    X[2 * k] = zr;
    X[N - 1 - 2 * k] = SubV(_mm256_setzero_si256(), zi);
  }
}

// Follows the same splits as Dct32 in the same order, so each product is rounded at the same
// place.
__attribute__((target("avx2"))) void Dct32X4(const __m256i* x, __m256i* X) {
  __m256i a16[16], b16[16], t16[16];
  for (int k = 0; k < 16; ++k) {
    a16[k] = AddV(x[k], x[31 - k]);
    b16[k] = SubV(x[k], x[31 - k]);
  }
  Dct4FftV<16>(b16, t16, kMp3Dct4Pre16, kMp3Dct4Post16);
  for (int i = 0; i < 16; ++i) X[2 * i + 1] = t16[i];
  __m256i a8[8], b8[8], t8[8];
  for (int k = 0; k < 8; ++k) {
    a8[k] = AddV(a16[k], a16[15 - k]);
    b8[k] = SubV(a16[k], a16[15 - k]);
  }
  Dct4FftV<8>(b8, t8, kMp3Dct4Pre8, kMp3Dct4Post8);
  for (int i = 0; i < 8; ++i) X[4 * i + 2] = t8[i];
  __m256i a4[4], b4[4], t4[4];
  for (int k = 0; k < 4; ++k) {
    a4[k] = AddV(a8[k], a8[7 - k]);
    b4[k] = SubV(a8[k], a8[7 - k]);
  }
  Dct4FftV<4>(b4, t4, kMp3Dct4Pre4, kMp3Dct4Post4);
  for (int i = 0; i < 4; ++i) X[8 * i + 4] = t4[i];
  // The last two levels are written out: sums for outputs 0 and 16, differences for 8 and 24.
  const __m256i a20 = AddV(a4[0], a4[3]), a21 = AddV(a4[1], a4[2]);
  const __m256i b20 = SubV(a4[0], a4[3]), b21 = SubV(a4[1], a4[2]);
  for (int i = 0; i < 2; ++i) {
    const __m256i sum = _mm256_add_epi64(_mm256_mul_epi32(b20, _mm256_set1_epi64x(kMp3Dct4_2[i][0])),
                                         _mm256_mul_epi32(b21, _mm256_set1_epi64x(kMp3Dct4_2[i][1])));
    X[8 + 16 * i] = _mm256_srli_epi64(sum, 31);
  }
  X[0] = AddV(a20, a21);
  X[16] = MulK(SubV(a20, a21), kMp3CosQuarterPi);
}

// Saturating left shift of eight values by count (1..31), as SatShl.
__attribute__((target("avx2"))) inline __m256i SatShlV(__m256i v, __m128i count) {
  // Same overflow test as SatShl4, on eight values; the caller skips it when the count is 0.
  const __m256i s = _mm256_sll_epi32(v, count);
  const __m256i kept = _mm256_cmpeq_epi32(_mm256_sra_epi32(s, count), v);
  const __m256i low = _mm256_cmpeq_epi32(s, _mm256_set1_epi32(INT32_MIN));
  const __m256i sign = _mm256_srai_epi32(v, 31);
  const __m256i sat = _mm256_sub_epi32(_mm256_xor_si256(_mm256_set1_epi32(INT32_MAX), sign), sign);
  return _mm256_blendv_epi8(sat, s, _mm256_andnot_si256(low, kept));
}

// DCT outputs of four time slots (rows[0..3], each shifted down by es) as
// X[slot][32], scaled back by es with saturation.
__attribute__((target("avx2"))) void Dct32Slots4(const int32_t* const rows[4], int es, int32_t (*X)[32]) {
  __m256i x[32], y[32];
  const __m128i count = _mm_cvtsi32_si128(es);
  // The rows are shifted down by es while they are transposed, so the subband samples themselves
  // stay unchanged.
  for (int k = 0; k < 32; k += 8) Columns4x8(rows, k, count, x + k);
  Dct32X4(x, y);
  for (int k = 0; k < 32; k += 4) {
    // Lane pairs (k, k+1) and (k+2, k+3) of each slot, then rows of four.
    const __m256i w = _mm256_blend_epi32(y[k], _mm256_slli_epi64(y[k + 1], 32), 0xAA);
    const __m256i z = _mm256_blend_epi32(y[k + 2], _mm256_slli_epi64(y[k + 3], 32), 0xAA);
    const __m256i a = _mm256_unpacklo_epi64(w, z);  // slots 0 | 2
    const __m256i b = _mm256_unpackhi_epi64(w, z);  // slots 1 | 3
    // These are aligned stores, so X must start at a 32-byte boundary; SynthesiseAvx2 declares it
    // that way.
    _mm_store_si128(reinterpret_cast<__m128i*>(X[0] + k), _mm256_castsi256_si128(a));
    _mm_store_si128(reinterpret_cast<__m128i*>(X[1] + k), _mm256_castsi256_si128(b));
    _mm_store_si128(reinterpret_cast<__m128i*>(X[2] + k), _mm256_extracti128_si256(a, 1));
    _mm_store_si128(reinterpret_cast<__m128i*>(X[3] + k), _mm256_extracti128_si256(b, 1));
  }
  // Saturating back to full scale lets the history mix vectors of granules that had different
  // shifts.
  if (es)
    for (int s = 0; s < 4; ++s)
      for (int k = 0; k < 32; k += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(X[s] + k);
        _mm256_store_si256(p, SatShlV(_mm256_load_si256(p), count));
      }
}

// The 64-value vector of one slot from its DCT outputs, as Synthesise builds
// it, in whole rows of 8 (so that the windowing's loads of them forward from
// these stores).
__attribute__((target("avx2"))) inline void StoreVectorAvx2(const int32_t* X, int32_t* v) {
  // Builds the vector from four loads. Reversing a row and rotating it by one leaves its first
  // element in front, where it belongs to the neighbouring row; the single-lane blends below
  // exchange those elements.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i x0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(X));
  const __m256i x1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(X + 8));
  const __m256i x2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(X + 16));
  const __m256i x3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(X + 24));
  // Reversed and rotated by one: r(x) = {x[0], x[7], x[6], ..., x[1]}, negated.
  const __m256i rot = _mm256_setr_epi32(0, 7, 6, 5, 4, 3, 2, 1);
  const __m256i r3 = _mm256_sub_epi32(zero, _mm256_permutevar8x32_epi32(x3, rot));  // -X24, -X31 .. -X25
  const __m256i r2 = _mm256_sub_epi32(zero, _mm256_permutevar8x32_epi32(x2, rot));  // -X16, -X23 .. -X17
  const __m256i r1 = _mm256_sub_epi32(zero, _mm256_permutevar8x32_epi32(x1, rot));  // -X8, -X15 .. -X9
  const __m256i r0 = _mm256_sub_epi32(zero, _mm256_permutevar8x32_epi32(x0, rot));  // -X0, -X7 .. -X1
  __m256i* p = reinterpret_cast<__m256i*>(v);
  _mm256_storeu_si256(p, x2);                                   // v[0..7] = X[16..23]
  _mm256_storeu_si256(p + 1, x3);                               // v[8..15] = X[24..31]
  _mm256_storeu_si256(p + 2, _mm256_blend_epi32(r3, zero, 1));  // v[16] = 0, v[17..23] = -X[31..25]
  _mm256_storeu_si256(p + 3, _mm256_blend_epi32(r2, r3, 1));    // v[24] = -X[24], v[25..31] = -X[23..17]
  _mm256_storeu_si256(p + 4, _mm256_blend_epi32(r1, r2, 1));    // v[32] = -X[16], v[33..39] = -X[15..9]
  _mm256_storeu_si256(p + 5, _mm256_blend_epi32(r0, r1, 1));    // v[40] = -X[8], v[41..47] = -X[7..1]
  _mm256_storeu_si256(p + 6, _mm256_sub_epi32(zero, x0));       // v[48..55] = -X[0..7]
  _mm256_storeu_si256(p + 7, _mm256_sub_epi32(zero, x1));       // v[56..63] = -X[8..15]
}

// The vector synthesis of one channel into 576 contiguous samples.
__attribute__((target("avx2"))) void SynthesiseAvx2(S_Mp3Decoder* d, int ch, int es, int16_t* pcm) {
  S_Mp3SynthBlock* sy = d->synth;
  int32_t* hist = sy->history[ch];
  const int32_t (*slots)[32] = d->imdct->out[ch];
  const S_SynthWindowV& wv = SynthWindowV();
  alignas(32) static const int32_t kZeroRow[32] = {0};
  alignas(32) int32_t X[4][32];
  // 18 slots make four groups of 4 and one of 2; the last group is filled up with zero rows so
  // that the transform has four inputs.
  for (int t0 = 0; t0 < 18; t0 += 4) {
    const int n = 18 - t0 < 4 ? 18 - t0 : 4;
    const int32_t* rows[4];
    for (int s = 0; s < 4; ++s) rows[s] = s < n ? slots[t0 + s] : kZeroRow;
    Dct32Slots4(rows, es, X);
    // Counts real slots only: a vector for a padding row would push valid history out of the ring.
    for (int s = 0; s < n; ++s) {
      // The new vector goes in front of the previous one. It has to be in both copies before the
      // windowing, which reads 16 vectors upwards from pos; the last is at most number 30 of 32.
      const int pos = (sy->ringPos[ch] - 1) & 15;
      sy->ringPos[ch] = pos;
      StoreVectorAvx2(X[s], hist + 64 * pos);
      StoreVectorAvx2(X[s], hist + 64 * (pos + 16));
      WindowSlotAvx2(hist + 64 * pos, pcm + 32 * (t0 + s), wv);
    }
  }
}

// One channel of 576 samples into stereo pcm: the left channel is written
// first (with zero right halves), the right one is blended in.
__attribute__((target("avx2"))) void InterleaveAvx2(const int16_t* mono, int16_t* pcm, int ch) {
  // Samples are widened to 32 bits without sign, so the left one fills the low half and leaves 0
  // in the high half. The right one is shifted up and blended in, which is why channel 0 must be
  // written before channel 1.
  for (int i = 0; i < 576; i += 8) {
    const __m256i v = _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(mono + i)));
    __m256i* p = reinterpret_cast<__m256i*>(pcm + 2 * i);
    if (ch == 0)
      _mm256_storeu_si256(p, v);
    else
      _mm256_storeu_si256(p, _mm256_blend_epi16(_mm256_loadu_si256(p), _mm256_slli_epi32(v, 16), 0xAA));
  }
}
#endif

// One channel into pcm, every channels-th value.
void Synthesise(S_Mp3Decoder* d, int ch, int channels, int16_t* pcm) {
  S_Mp3SynthBlock* sy = d->synth;
  // The 32-point transform can add up 32 values, a growth of 2^5. With input below 2^25 the sums
  // stay within 2^30. Example: headroom 4 gives a shift of 2.
  const int gb = d->imdct->headroom[ch];
  const int es = gb <= 5 ? 6 - gb : 0;
#ifdef TN_MP3_AVX2
  if (HaveAvx2()) {
    if (channels == 1) return SynthesiseAvx2(d, ch, es, pcm);
    alignas(32) int16_t mono[576];
    // The vector windowing writes contiguous samples, so stereo goes through a buffer and is
    // interleaved afterwards.
    SynthesiseAvx2(d, ch, es, mono);
    InterleaveAvx2(mono, pcm, ch);
    return;
  }
#endif
  int32_t* hist = sy->history[ch];
  const int32_t (*slots)[32] = d->imdct->out[ch];
  for (int t = 0; t < 18; ++t) {
    int32_t X[32];
    int32_t s[32];
    for (int k = 0; k < 32; ++k) s[k] = slots[t][k] >> es;
    Dct32(s, X);
    if (es)
      for (int k = 0; k < 32; ++k) X[k] = SatShl(X[k], es);
    const int pos = (sy->ringPos[ch] - 1) & 15;
    sy->ringPos[ch] = pos;
    int32_t* v = hist + 64 * pos;
    // The 32 outputs are unfolded into 64 values by the cosine's symmetry. Example: v[0] is X[16],
    // v[17] is -X[31], v[32] is -X[16] and v[48] is -X[0]. StoreVectorAvx2 writes the same layout.
    for (int j = 0; j < 16; ++j) v[j] = X[16 + j];
    v[16] = 0;
    for (int j = 17; j < 32; ++j) v[j] = -X[48 - j];
    for (int j = 0; j < 16; ++j) v[32 + j] = -X[16 - j];
    v[48] = -X[0];
    for (int j = 17; j < 32; ++j) v[32 + j] = -X[j - 16];
    // Second copy of the vector, 16 places on, so that both paths leave the ring in the same
    // state.
    std::memcpy(v + 16 * 64, v, 64 * sizeof(int32_t));
    WindowSlotPlain(hist, pos, pcm + static_cast<size_t>(t) * 32 * channels + ch, channels);
  }
}

// ---------------------------------------------------------------------------
// Granules

int DecodeGranule(S_Mp3Decoder* d, const uint8_t* mainData, size_t mainBits, size_t* bitPos, int gr, int16_t* pcm) {
  const S_Mp3HeaderBlock* hb = d->header;
  S_Mp3SideInfoBlock* si = d->sideInfo;
  S_Mp3SpectrumBlock* sp = d->spectrum;
  const int channels = d->channels;
  const bool ms = hb->mode == 1 && (hb->modeExtension & 2);
  const bool intensity = hb->mode == 1 && (hb->modeExtension & 1);

  for (int ch = 0; ch < channels; ++ch) {
    S_Mp3GranuleChannel& g = si->gc[gr][ch];
    const size_t start = *bitPos;
    const size_t end = start + static_cast<size_t>(g.part23Length);
    if (end > mainBits) return kMp3ErrScaleFactors;
    *bitPos = end;
    BitReader br{mainData, start};
    uint32_t* lines = reinterpret_cast<uint32_t*>(sp->line[ch]);
    if (g.windowSwitching && g.blockType == 0) {
      // Forbidden combination: taken as an empty granule.
      std::memset(lines, 0, sizeof(sp->line[ch]));
      std::memset(d->scaleFactors->longSf[d->version == 0 ? gr : 0][ch], 0, 22);
      std::memset(d->scaleFactors->shortSf[ch], 0, sizeof(d->scaleFactors->shortSf[ch]));
      sp->nonZero[ch] = 0;
      sp->headroom[ch] = 31;
      if (ch == 1 && intensity) FindIntensityStart(d, gr);
      continue;
    }
    if (d->version == 0) {
      if (static_cast<size_t>(ScaleFactorBitsMpeg1(g, gr, si->scfsi[ch])) > static_cast<size_t>(g.part23Length))
        return kMp3ErrScaleFactors;
      ReadScaleFactorsMpeg1(br, g, gr, ch, si->scfsi[ch], d->scaleFactors);
    } else {
      ReadScaleFactorsLsf(br, g, ch, intensity && ch == 1, d->scaleFactors);
      if (br.pos > end) return kMp3ErrScaleFactors;
    }
    const int nz = DecodeSpectrum(br, end, g, hb, lines);
    if (nz < 0) return nz;
    sp->nonZero[ch] = nz;
    if (ch == 1 && intensity) FindIntensityStart(d, gr);
    const uint8_t* lsf = d->scaleFactors->longSf[d->version == 0 ? gr : 0][ch];
    const uint32_t acc =
        Dequantise(sp->line[ch], nz, g, lsf, d->scaleFactors->shortSf[ch], hb, d->version, ms ? 2 : 0);
    sp->headroom[ch] = HeadroomOf(acc);
  }
  if (channels == 2 && (ms || intensity)) ProcessStereo(d, gr, ms, intensity);
  for (int ch = 0; ch < channels; ++ch) {
    HybridSynthesis(d, gr, ch);
    Synthesise(d, ch, channels, pcm);
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface

S_Mp3Decoder* CreateMp3Decoder() {
  // Zeroed memory is the right start state: empty reservoir, silent overlap and history, ring
  // position 0 and no frame seen yet.
  auto* d = static_cast<S_Mp3Decoder*>(std::calloc(1, sizeof(S_Mp3Decoder)));
  if (!d) return nullptr;
  d->header = static_cast<S_Mp3HeaderBlock*>(std::calloc(1, sizeof(S_Mp3HeaderBlock)));
  d->sideInfo = static_cast<S_Mp3SideInfoBlock*>(std::calloc(1, sizeof(S_Mp3SideInfoBlock)));
  d->scaleFactors = static_cast<S_Mp3ScaleFactorBlock*>(std::calloc(1, sizeof(S_Mp3ScaleFactorBlock)));
  d->spectrum = static_cast<S_Mp3SpectrumBlock*>(std::calloc(1, sizeof(S_Mp3SpectrumBlock)));
  d->stereo = static_cast<S_Mp3StereoBlock*>(std::calloc(1, sizeof(S_Mp3StereoBlock)));
  d->imdct = static_cast<S_Mp3ImdctBlock*>(std::calloc(1, sizeof(S_Mp3ImdctBlock)));
  d->synth = static_cast<S_Mp3SynthBlock*>(std::calloc(1, sizeof(S_Mp3SynthBlock)));
  // A partly built decoder can go to FreeMp3Decoder, since free accepts the null pointers of
  // blocks that were not allocated.
  if (!d->header || !d->sideInfo || !d->scaleFactors || !d->spectrum || !d->stereo || !d->imdct || !d->synth) {
    FreeMp3Decoder(d);
    return nullptr;
  }
  return d;
}

void FreeMp3Decoder(S_Mp3Decoder* d) {
  if (!d) return;
  std::free(d->header);
  std::free(d->sideInfo);
  std::free(d->scaleFactors);
  std::free(d->spectrum);
  std::free(d->stereo);
  std::free(d->imdct);
  std::free(d->synth);
  std::free(d);
}

// Returns the offset of the first 0xFF followed by a byte with its top three bits set, or -1. This
// is just the sync pattern; the remaining header fields are not checked, so a caller may have to
// search on from the next byte.
int FindMp3FrameSync(const uint8_t* bytes, int length) {
  if (!bytes) return -1;
  for (int i = 0; i + 1 < length; ++i) {
    // The search leaves out the last byte, so p[1] lies inside the buffer.
    const uint8_t* p = static_cast<const uint8_t*>(std::memchr(bytes + i, 0xFF, static_cast<size_t>(length - 1 - i)));
    if (!p) return -1;
    i = static_cast<int>(p - bytes);
    if ((p[1] & 0xE0) == 0xE0) return i;
  }
  return -1;
}

// Gives the whole frame size including header and padding, or 0 for something that is not layer
// III and for free format, whose size the header does not tell. Example: 128 kbit/s at 44100 Hz
// gives 417, or 418 with padding.
int GetMp3FrameBytes(const uint8_t* bytes, int length) {
  S_ParsedHeader h;
  if (!bytes || length < 4 || !ParseHeader(bytes, &h) || h.layer != 3 || h.bitrateIndex == 0) return 0;
  const int kbps = kMp3BitrateKbps[h.version == 0 ? 0 : 1][h.bitrateIndex];
  return FrameBytes(h.version, static_cast<int>(kMp3SampleRates[h.version][h.rateIndex]), kbps) + h.padding;
}

int MeasureMp3FreeFormat(const uint8_t* bytes, int length) {
  S_ParsedHeader h;
  if (!bytes || length < 4 || !ParseHeader(bytes, &h) || h.layer != 3 || h.bitrateIndex != 0) return 0;
  const int size = FindFreeFormatNext(bytes, length, h) - h.padding;
  return size > FrameStartBytes(h) ? size : 0;
}

void GetMp3FrameInfo(const S_Mp3Decoder* d, S_Mp3FrameInfo* info) {
  if (!info) return;
  // Cleared first, so before the first accepted header the caller gets zeros and not leftovers.
  std::memset(info, 0, sizeof(*info));
  if (!d || !d->haveFrame || d->layer != 3) return;
  info->bitRate = d->bitRate;
  info->channels = d->channels;
  info->sampleRate = d->sampleRate;
  info->bitsPerSample = 16;
  // Counts values over both channels. Example: MPEG-1 stereo gives 2 * 576 * 2 = 2304.
  info->outputValues = d->granules * d->samplesPerGranule * d->channels;
  info->layer = d->layer;
  info->version = d->version;
}

int DecodeMp3Frame(S_Mp3Decoder* d, const uint8_t** input, int* bytesLeft, int16_t* output, int useSize) {
  if (!d) return kMp3ErrNoContext;
  if (!input || !*input || !bytesLeft || !output) return kMp3ErrNoContext;
  const uint8_t* p = *input;
  const int left = *bytesLeft;
  if (left < 4) return kMp3ErrInputShort;

  S_ParsedHeader h;
  if (!ParseHeader(p, &h) || h.layer != 3) return kMp3ErrHeader;
  const int channels = h.mode == 3 ? 1 : 2;
  const int sampleRate = static_cast<int>(kMp3SampleRates[h.version][h.rateIndex]);
  const int granules = h.version == 0 ? 2 : 1;
  const int headBytes = 4 + (h.crcPresent ? 2 : 0);
  const int need = FrameStartBytes(h);
  const int sideBytes = need - headBytes;
  const size_t outValues = static_cast<size_t>(granules) * 576 * static_cast<size_t>(channels);
  if (left < need) {
    std::memset(output, 0, outValues * sizeof(int16_t));
    return kMp3ErrInputShort;
  }

  int mainBytes;
  int bitRate;
  if (h.bitrateIndex != 0) {
    const int kbps = kMp3BitrateKbps[h.version == 0 ? 0 : 1][h.bitrateIndex];
    // With useSize the caller's byte count, not the header, bounds the frame.
    mainBytes = useSize ? left - need : FrameBytes(h.version, sampleRate, kbps) + h.padding - need;
    bitRate = kbps * 1000;
  } else if (useSize) {
    mainBytes = left - need;
    bitRate = static_cast<int>(static_cast<int64_t>(left) * 8 * sampleRate / (granules * 576));
  } else {
    if (!d->freeFormat) {
      // Measure against the next header.
      const int found = FindFreeFormatNext(p, left, h);
      if (found < 0) {
        if (left - 3 >= LargestFreeFormatFrame(h)) return kMp3ErrHeader;
        std::memset(output, 0, outValues * sizeof(int16_t));
        return kMp3ErrFreeFormat;
      }
      const int size = found - need - h.padding;
      if (size <= 0) return kMp3ErrHeader;
      d->freeFormat = 1;
      d->freeFormatSize = size;
    }
    mainBytes = d->freeFormatSize + h.padding;
    bitRate = static_cast<int>(static_cast<int64_t>(need + d->freeFormatSize) * 8 * sampleRate / (granules * 576));
  }
  if (mainBytes <= 0) return kMp3ErrHeader;

  // Header accepted: it becomes the context's last header.
  S_Mp3HeaderBlock* hb = d->header;
  if (!hb) return kMp3ErrSideInfo;
  hb->version = h.version;
  hb->layer = h.layer;
  hb->crcPresent = h.crcPresent;
  hb->bitrateIndex = h.bitrateIndex;
  hb->rateIndex = h.rateIndex;
  hb->padding = h.padding;
  hb->privateBit = h.privateBit;
  hb->mode = h.mode;
  hb->modeExtension = h.modeExtension;
  hb->copyright = h.copyright;
  hb->original = h.original;
  hb->emphasis = h.emphasis;
  hb->crcWord = h.crcPresent ? (p[4] << 8) | p[5] : 0;
  hb->longEdges = kMp3LongBandEdges[h.version * 3 + h.rateIndex];
  hb->shortEdges = kMp3ShortBandEdges[h.version * 3 + h.rateIndex];
  d->version = h.version;
  d->layer = h.layer;
  d->channels = channels;
  d->sampleRate = sampleRate;
  d->granules = granules;
  d->samplesPerGranule = 576;
  d->bitRate = bitRate;
  d->haveFrame = 1;

  if (!useSize && left - need < mainBytes) {
    std::memset(output, 0, outValues * sizeof(int16_t));
    return kMp3ErrInputShort;
  }
  if (!d->sideInfo) {
    std::memset(output, 0, outValues * sizeof(int16_t));
    *input = p + need;
    *bytesLeft = left - need;
    return kMp3ErrSideInfo;
  }
  uint8_t sideBuf[32 + 8] = {0};
  std::memcpy(sideBuf, p + headBytes, static_cast<size_t>(sideBytes));
  BitReader sbr{sideBuf, 0};
  ReadSideInfo(sbr, h.version, channels, d->sideInfo);
  d->mainDataBegin = d->sideInfo->mainDataBegin;

  const uint8_t* mainPtr = p + need;
  if (useSize) {
    if (d->mainDataBegin != 0 || mainBytes <= 0) return kMp3ErrHeader;
    // Only the granules' bits matter; the rest is ancillary data.
    const int copy = mainBytes < kMp3ReservoirBytes ? mainBytes : kMp3ReservoirBytes;
    std::memcpy(d->reservoir, mainPtr, static_cast<size_t>(copy));
    d->reservoirFill = copy;
    *input = p + left;
    *bytesLeft = 0;
  } else {
    *input = p + need + mainBytes;
    *bytesLeft = left - need - mainBytes;
    // Keep only what a later frame can reach back to.
    if (d->reservoirFill > kMp3MaxMainDataBegin) {
      std::memmove(d->reservoir, d->reservoir + d->reservoirFill - kMp3MaxMainDataBegin, kMp3MaxMainDataBegin);
      d->reservoirFill = kMp3MaxMainDataBegin;
    }
    if (mainBytes > kMp3ReservoirBytes - kMp3MaxMainDataBegin) {
      // Larger than any legal frame (cannot happen with a bounded free-format size).
      d->reservoirFill = 0;
      std::memset(output, 0, outValues * sizeof(int16_t));
      return kMp3ErrReservoir;
    }
    if (d->reservoirFill < d->mainDataBegin) {
      std::memcpy(d->reservoir + d->reservoirFill, mainPtr, static_cast<size_t>(mainBytes));
      d->reservoirFill += mainBytes;
      std::memset(output, 0, outValues * sizeof(int16_t));
      return kMp3ErrReservoir;
    }
    const int begin = d->mainDataBegin;
    std::memmove(d->reservoir, d->reservoir + d->reservoirFill - begin, static_cast<size_t>(begin));
    std::memcpy(d->reservoir + begin, mainPtr, static_cast<size_t>(mainBytes));
    d->reservoirFill = begin + mainBytes;
  }
  d->mainDataBytes = mainBytes;

  if (!d->scaleFactors || !d->spectrum || !d->stereo) {
    std::memset(output, 0, outValues * sizeof(int16_t));
    return kMp3ErrDequant;
  }
  if (!d->imdct) {
    std::memset(output, 0, outValues * sizeof(int16_t));
    return kMp3ErrImdct;
  }
  if (!d->synth) {
    std::memset(output, 0, outValues * sizeof(int16_t));
    return kMp3ErrSynth;
  }
  const size_t mainBits = static_cast<size_t>(d->reservoirFill) * 8;
  size_t bitPos = 0;
  for (int gr = 0; gr < granules; ++gr) {
    const int err = DecodeGranule(d, d->reservoir, mainBits, &bitPos, gr, output + static_cast<size_t>(gr) * 576 * channels);
    if (err) {
      std::memset(output, 0, outValues * sizeof(int16_t));
      return err;
    }
  }
  return kMp3Ok;
}
