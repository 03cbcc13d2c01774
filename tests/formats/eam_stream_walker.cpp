/*
 * Decodes a byte stream record by record until its end mark or the first failed check, collecting
 * samples, events and records in one result. One loop serves the three layouts that tell records
 * apart by two low bits; a second serves PAM. Both check the bytes left before reading, take start
 * values from the record header and pass 4-bit codes through a shared step decoder. Decoding works
 * on signed values around zero, and the midpoint is added back for the unsigned samples.
 */
#include "tests/formats/eam_stream_walker.h"

#include <algorithm>

namespace eam_test {
namespace {

// Codes with low bits 0 to 3 lower the step index and 4 to 7 raise it, so the step follows the
// size of the signal's changes.
const int kIndexTables[4][8] = {
    {-1, -1, -1, -1, 2, 4, 6, 8},
    {-2, -2, -2, -2, 5, 7, 9, 11},
    {-1, -1, -1, -1, 4, 6, 8, 10},
    {-2, -2, -2, -2, 2, 4, 8, 10},
};

// The step of index i for samples of `bits` bits: 2^k (8 + j) at 12 bits.
int Step(int index, int bits) {
  // Index 19 gives k = 2 and j = 3: 4 * 11 = 44 at 12 bits, or 44 << 4 = 704 at 16.
  const int k = index / 8, j = index % 8;
  const int step = (1 << k) * (8 + j);
  return bits > 12 ? step << (bits - 12) : step;
}

// Step state of one channel. The index carries over from code to code, so codes must come in
// stream order; the caller keeps the prediction.
struct S_Decoder {
  int bits = 12;
  int steps = 64;
  int table = 0;
  // Applied after each code, so a header's start index above it still sets the step of the first
  // code.
  int limit = 63;
  int index = 0;
  // Returns the new signed value from the prediction.
  int Reconstruct(int prediction, int code) {
    int s = Step(index, bits);
    int v = 0;
    // Bits 2, 1 and 0 add the step, its half and its quarter; the eighth left in s is added
    // regardless, so code 0 moves the value too. At index 0 and 12 bits, code 5 gives 8 + 2 + 1 =
    // 11 and code 13 gives -11.
    for (int bit = 2; bit >= 0; --bit) {
      if (code & (1 << bit)) v += s;
      s >>= 1;
    }
    v += s;
    if (code & 8) v = -v;
    index = std::clamp(index + kIndexTables[table][code & 7], 0, steps - 1);
    if (index > limit) index = limit;
    const int top = (1 << (bits - 1)) - 1;
    return std::clamp(prediction + v, -top - 1, top);
  }
};

// The two-tap prediction: a1 in sixteenths 8..22, a2 -8..6 by twos.
int Predict(int c1, int c2, int s1, int s2) {
  const int a1 = 8 + 2 * c1;
  const int a2 = 2 * c2 - 8;
  int a = 0;
  // Each set bit of a1 adds its own shifted s1, and each shift rounds separately: a1 = 14 with s1
  // = 15 gives 7 + 3 + 1 = 11, where one multiplication and division would give 13.
  if (a1 & 16) a = s1;
  for (int k = 1; k <= 4; ++k)
    if (a1 & (16 >> k)) a += s1 >> k;
  const int m = a2 < 0 ? -a2 : a2;
  int e = 0;
  for (int k = 1; k <= 4; ++k)
    if (m & (16 >> k)) e += s2 >> k;
  return std::clamp(a2 < 0 ? a - e : a + e, -32768, 32767);
}

// The reading methods do not check bounds, so callers must ask Has() for the full size first. The
// vector is held by reference and must outlive the reader.
class C_Reader {
 public:
  explicit C_Reader(const std::vector<uint8_t>& d) : m_d(d) {}
  bool Has(size_t n) const { return m_pos + n <= m_d.size(); }
  uint8_t U8() { return m_d[m_pos++]; }
  uint16_t U16() {
    const uint16_t v = static_cast<uint16_t>(m_d[m_pos] | m_d[m_pos + 1] << 8);
    m_pos += 2;
    return v;
  }
  size_t Pos() const { return m_pos; }
  // n codes from (n + 1) / 2 bytes, the first in the high nibble.
  std::vector<int> Codes(size_t n) {
    std::vector<int> c;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = m_d[m_pos + i / 2];
      c.push_back(i % 2 == 0 ? b >> 4 : b & 15);
    }
    m_pos += (n + 1) / 2;
    return c;
  }

 private:
  const std::vector<uint8_t>& m_d;
  size_t m_pos = 0;
};

// Keeps what was decoded before the failure, which can include samples or an event of a record
// that never reached the record list.
S_Played Fail(S_Played p, const std::string& why, size_t at) {
  p.ok = false;
  p.error = why + " at byte " + std::to_string(at);
  return p;
}

S_Played WalkBlocks(E_Layout layout, const std::vector<uint8_t>& data, uint16_t startLevel) {
  S_Played p;
  C_Reader r(data);
  const bool e2a = layout == E_Layout::kE2a;
  const bool sam = layout == E_Layout::kSam;
  const int bits = e2a ? 16 : 12;
  const int mid = 1 << (bits - 1);
  // The last level played per channel, repeated by silence records.
  uint16_t held[2] = {startLevel, startLevel};
  int s1 = 0, s2 = 0;  // AD4 history
  auto frames = [&] { return static_cast<uint64_t>(p.samples.size() / (sam ? 2 : 1)); };
  for (;;) {
    const size_t at = r.Pos();
    const uint64_t before = frames();
    if (!r.Has(1)) return Fail(p, "stream without its end mark", at);
    // Peeked without advancing, so each branch reads this byte again as part of its record.
    const uint8_t b0 = data[at];
    const int kind = b0 & 3;
    if (kind == 0) {
      if (!r.Has(2)) return Fail(p, "short silence record", at);
      r.U8();
      const uint8_t b1 = r.U8();
      if ((b0 | b1) & 3) return Fail(p, "silence record with low bits set", at);
      // Six low bits from b0, six high bits from b1: 0x10 and 0x04 give 4 + 64 = 68 frames. Zero
      // is the end mark and must close the data.
      const uint32_t length = (b0 >> 2) | (b1 >> 2) << 6;
      if (length == 0) {
        p.records.push_back({-1, at, 2, 0});
        p.ok = r.Pos() == data.size();
        if (!p.ok) p.error = "bytes after the end mark";
        return p;
      }
      for (uint32_t k = 0; k < length; ++k) {
        p.samples.push_back(held[0]);
        if (sam) p.samples.push_back(held[1]);
      }
      // The history returns to zero whatever level was held, so an E2A block straight after
      // silence predicts with s2 = 0.
      s1 = s2 = 0;
      p.records.push_back({0, at, 2, length});
      continue;
    }
    if (kind == 2) {
      if (!r.Has(sam ? 5 : 4)) return Fail(p, "short raw sample", at);
      const uint16_t word = r.U16();
      // Bytes 0x06 0x03 form 0x0306: type 3, value 1, with the low two bits being the record kind.
      p.events.push_back({before, word >> 8, (word >> 2) & 0x3F});
      if (sam) {
        const uint8_t n = r.U8(), l = r.U8(), rr = r.U8();
        held[0] = static_cast<uint16_t>(l << 4 | n >> 4);
        held[1] = static_cast<uint16_t>(rr << 4 | (n & 15));
        p.samples.push_back(held[0]);
        p.samples.push_back(held[1]);
      } else {
        const uint16_t v = r.U16();
        held[0] = e2a ? v : static_cast<uint16_t>(v >> 4);
        if (!e2a && (v & 15)) return Fail(p, "12-bit raw sample with low bits", at);
        p.samples.push_back(held[0]);
        s2 = s1;
        s1 = held[0] - mid;
      }
      p.records.push_back({2, at, r.Pos() - at, 1});
      continue;
    }
    const bool isLong = kind == 3;
    if (sam) {
      const size_t header = isLong ? 5 : 6;
      if (!r.Has(header)) return Fail(p, "short block header", at);
      const uint8_t h0 = r.U8(), h1 = r.U8();
      uint32_t n = 1024;
      // The count includes the frame in the header: h1 & 3 = 1 and a next byte of 43 give 256 + 43
      // + 1 = 300 frames, so 299 code bytes follow, each holding one code per channel.
      if (!isLong) n = ((h1 & 3) << 8 | r.U8()) + 1u;
      else if (h1 & 3) return Fail(p, "long block with a count", at);
      const uint8_t nib = r.U8(), hl = r.U8(), hr = r.U8();
      if (!r.Has(n - 1)) return Fail(p, "short block codes", at);
      S_Decoder dec[2];
      dec[0].index = h0 >> 2;
      dec[1].index = h1 >> 2;
      int value[2] = {(hl << 4 | nib >> 4) - 2048, (hr << 4 | (nib & 15)) - 2048};
      p.samples.push_back(static_cast<uint16_t>(value[0] + 2048));
      p.samples.push_back(static_cast<uint16_t>(value[1] + 2048));
      for (uint32_t k = 1; k < n; ++k) {
        const uint8_t b = r.U8();
        value[0] = dec[0].Reconstruct(value[0], b >> 4);
        value[1] = dec[1].Reconstruct(value[1], b & 15);
        p.samples.push_back(static_cast<uint16_t>(value[0] + 2048));
        p.samples.push_back(static_cast<uint16_t>(value[1] + 2048));
      }
      held[0] = p.samples[p.samples.size() - 2];
      held[1] = p.samples.back();
      p.records.push_back({kind, at, r.Pos() - at, n});
      continue;
    }
    if (!r.Has(3)) return Fail(p, "short block header", at);
    const uint8_t h0 = r.U8(), h1 = r.U8(), h2 = r.U8();
    int groups = 0, codes = 0, index = 0, first = 0;
    if (e2a) {
      index = h1 & 0x3F;
      first = h2 << 8 | (h1 & 0xC0);
      if (isLong) groups = (h0 >> 2) + 1;
      else codes = h0 >> 2;
    } else {
      index = h0 >> 2;
      // The header holds only the top bits of the first sample: h2 = 0x80 and h1 = 0xC0 give 0x80C
      // here and 0x80C0 for E2A.
      first = h2 << 4 | ((h1 >> 6) << 2);
      if (isLong) groups = (h1 & 0x3F) + 1;
      else codes = h1 & 0x3F;
    }
    const int tableBytes = e2a ? 2 : 1;
    S_Decoder dec;
    dec.bits = bits;
    dec.index = index;
    // The previous record's last value becomes the second tap, so this must precede the overwrite
    // of s1.
    s2 = s1;
    s1 = first - mid;
    p.samples.push_back(static_cast<uint16_t>(first));
    // Reads one run of codes with its own table, limit and, for E2A, predictor. The index and
    // history continue across runs, and a run of zero codes still has its table bytes.
    auto part = [&](int count) -> bool {
      if (!r.Has(static_cast<size_t>(tableBytes + (count + 1) / 2))) return false;
      const uint8_t t0 = r.U8();
      const uint8_t t1 = e2a ? r.U8() : 0;
      dec.table = t0 & 3;
      dec.limit = std::min(t0 >> 2, 63);
      for (int c : r.Codes(static_cast<size_t>(count))) {
        const int prediction = e2a ? Predict(t1 & 7, (t1 >> 3) & 7, s1, s2) : s1;
        const int v = dec.Reconstruct(prediction, c);
        s2 = s1;
        s1 = v;
        p.samples.push_back(static_cast<uint16_t>(v + mid));
      }
      return true;
    };
    if (isLong) {
      for (int g = 0; g < groups; ++g)
        if (!part(64)) return Fail(p, "short group", at);
    } else if (!part(codes)) {
      return Fail(p, "short block codes", at);
    }
    held[0] = p.samples.back();
    p.records.push_back({kind, at, r.Pos() - at, static_cast<uint32_t>(frames() - before)});
  }
}

S_Played WalkPam(const std::vector<uint8_t>& data) {
  S_Played p;
  C_Reader r(data);
  for (;;) {
    const size_t at = r.Pos();
    const uint64_t before = p.samples.size();
    if (!r.Has(1)) return Fail(p, "stream without its end mark", at);
    const uint8_t b0 = r.U8();
    if (b0 == 0) {
      p.records.push_back({-1, at, 1, 0});
      p.ok = r.Pos() == data.size();
      if (!p.ok) p.error = "bytes after the end mark";
      return p;
    }
    const bool command = b0 & 1;
    // A new decoder per record: nothing carries over, and with 63 steps the index stops at 62.
    S_Decoder dec;
    dec.steps = 63;
    int first = 0;
    bool silent = false;
    if (b0 & 2) {
      if (!r.Has(3)) return Fail(p, "short period header", at);
      const uint8_t f0 = r.U8(), f1 = r.U8(), f2 = r.U8();
      S_Period period{before, 0, false, {}};
      for (int k = 0; k < 4; ++k) period.flags[k] = (f0 >> (2 * k)) & 3;
      for (int k = 0; k < 4; ++k) period.flags[4 + k] = (f1 >> (2 * k)) & 3;
      period.flags[8] = f2 & 3;
      period.flags[9] = (f2 >> 2) & 3;
      // Index 63 is out of range for a step, so it marks a silent period, which has no
      // first-sample byte.
      silent = (b0 >> 2) == 63;
      if (silent) {
        first = 2048;
        if (f2 >> 4) return Fail(p, "silent period with a sample", at);
      } else {
        if (!r.Has(1)) return Fail(p, "short period header", at);
        first = r.U8() << 4 | f2 >> 4;
        dec.index = b0 >> 2;
      }
      period.silent = silent;
      p.periods.push_back(period);
    } else if (b0 & 4) {
      if (!r.Has(2)) return Fail(p, "short plain header", at);
      first = r.U8() << 4 | b0 >> 4;
      dec.index = r.U8();
      if (dec.index > 62) return Fail(p, "plain block step index", at);
    } else {
      return Fail(p, "unknown record", at);
    }
    if (command) {
      if (!r.Has(2)) return Fail(p, "short command", at);
      // Here the value byte comes before the type byte.
      const int value = r.U8();
      const int type = r.U8();
      p.events.push_back({before, type, value});
    }
    if (!r.Has(1)) return Fail(p, "no count", at);
    const uint32_t n = r.U8() + 1u;
    if (silent) {
      p.samples.insert(p.samples.end(), n, 2048);
    } else {
      // The first sample came from the header, so n - 1 codes remain: n = 256 needs 128 bytes, n =
      // 1 none.
      if (!r.Has((n - 1 + 1) / 2 + 0)) return Fail(p, "short codes", at);
      int value = first - 2048;
      p.samples.push_back(static_cast<uint16_t>(first));
      for (int c : r.Codes(n - 1)) {
        value = dec.Reconstruct(value, c);
        p.samples.push_back(static_cast<uint16_t>(value + 2048));
      }
    }
    // The period was stored before its count was read, so its length is filled in here.
    if (b0 & 2) p.periods.back().length = n;
    p.records.push_back({(b0 & 2) ? 2 : 1, at, r.Pos() - at, n});
  }
}

}  // namespace

// PAM ignores startLevel, as its silence plays at the midpoint 2048.
S_Played Walk(E_Layout layout, const std::vector<uint8_t>& data, uint16_t startLevel) {
  return layout == E_Layout::kPam ? WalkPam(data) : WalkBlocks(layout, data, startLevel);
}

}  // namespace eam_test
