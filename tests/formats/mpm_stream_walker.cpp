/*
 * Decodes an encoded sample stream in one of several layouts and collects the samples, the events
 * and, for the record-based layouts, one entry per record. Walk builds one walker per stream and
 * picks the decoding method by layout. The walker keeps a single read position at the start of the
 * current record, and all lookups are relative to it. Decoders confirm that a record fits, read
 * it, emit samples, and only then advance. A malformed stream ends in a false result with a
 * message naming the byte position, while output gathered up to that point stays in place.
 */
#include "tests/formats/mpm_stream_walker.h"

#include <algorithm>
#include <cstdlib>

#include "codecs/enhanced_mdpcm_codec.h"

namespace mpm_test {

namespace {

const uint8_t kQ720CodeWords[36] = {0x00, 0x01, 0x10, 0x02, 0x11, 0x20, 0x03, 0x12, 0x21, 0x30, 0x04, 0x13,
                                    0x22, 0x31, 0x40, 0x05, 0x14, 0x23, 0x32, 0x41, 0x50, 0x06, 0x15, 0x24,
                                    0x33, 0x42, 0x51, 0x60, 0x07, 0x16, 0x25, 0x34, 0x43, 0x52, 0x61, 0x70};

// Returns the table position for a plain code word, and counts down from 253 when 0x0200 is also
// set: 0x0010 gives 2 and 0x0210 gives 251. The two words tested first have fixed results; -1
// means no match, which callers treat as an error.
int Q720Type(uint16_t code) {
  if (code == 0x0300) return 254;
  if (code == 0x0100) return 255;
  for (int t = 0; t < 36; ++t) {
    if (code == kQ720CodeWords[t]) return t;
    if (code == (0x0200 | kQ720CodeWords[t])) return 253 - t;
  }
  return -1;
}

class C_Walker {
 public:
  C_Walker(const std::vector<uint8_t>& data, S_Played* out) : m_data(data), m_out(out) {}

  // At and U16 do no bounds checking, so this has to succeed for the full extent first.
  bool Has(size_t n) const { return m_pos + n <= m_data.size(); }
  uint8_t At(size_t k) const { return m_data[m_pos + k]; }
  // Low byte first: bytes 34 12 (hex) read as 0x1234.
  uint16_t U16(size_t k) const { return static_cast<uint16_t>(m_data[m_pos + k] | m_data[m_pos + k + 1] << 8); }
  bool Fail(const std::string& why) {
    m_out->error = why + " at byte " + std::to_string(m_pos);
    return false;
  }
  // Must come last in a record, because it moves m_pos and so shifts what At and U16 refer to. The
  // caller has to sample Frames() before the first Put, or the stored frame count would be too
  // small.
  void Record(int code, uint32_t bytes, uint64_t framesBefore) {
    m_out->records.push_back({code, bytes, static_cast<uint32_t>(Frames() - framesBefore)});
    m_pos += bytes;
  }
  uint64_t Frames() const { return m_out->samples.size() / m_channels; }
  // Keeps samples in the 12-bit range 0 to 4095, with 2048 as the middle.
  void Put(int v) { m_out->samples.push_back(static_cast<uint16_t>(std::clamp(v, 0, 4095))); }
  // The high byte is stored unchanged, while the low byte is rotated right by two bits, so 0x05
  // becomes 0x41.
  void Event(uint16_t word, uint64_t at) {
    const uint8_t rotated = static_cast<uint8_t>(word);
    m_out->events.push_back({at, word >> 8, static_cast<uint8_t>(rotated >> 2 | rotated << 6)});
  }
  // Eight codes of a group: sign bits, then magnitudes low nibble first.
  static void Codes(const uint8_t* g, int codes[8]) {
    for (int k = 0; k < 8; ++k) {
      // Even codes take the low nibble and odd codes the high one. With g[0] = 0x02 and g[1] =
      // 0x53, code 0 is 3 and code 1 is -5.
      const int magnitude = (k & 1) ? g[1 + k / 2] >> 4 : g[1 + k / 2] & 0x0F;
      codes[k] = (g[0] >> k & 1) ? -magnitude : magnitude;
    }
  }

  bool Mpm();
  bool Mdm(E_Layout layout);
  bool Smm();
  bool Q720Mpm();
  bool Q720Pcm();
  bool Pcm(E_Layout layout);
  bool P10();

  size_t m_pos = 0;
  // Divisor for Frames(); a stereo decoder must set it before taking any frame count.
  int m_channels = 1;

 private:
  // Held by reference, so the vector must outlive the walker.
  const std::vector<uint8_t>& m_data;
  S_Played* m_out;
};

// In this layout the event word closes its record, so each event is stamped with the frame count
// after the record's samples.
bool C_Walker::Mpm() {
  while (Has(1)) {
    const uint8_t b = At(0);
    const uint64_t before = Frames();
    if (b == 0) {
      Record(0, 1, before);
      return m_pos == m_data.size() ? true : Fail("data after the end byte");
    }
    if (b == 1 || b == 2) {
      const size_t size = b == 1 ? 3 : 5;
      if (!Has(size)) return Fail("cut silence");
      for (uint32_t k = 0; k < U16(1); ++k) Put(2048);
      if (b == 2) Event(U16(3), Frames());
      Record(b, static_cast<uint32_t>(size), before);
      continue;
    }
    if (b == 3 || b == 4) {
      if (!Has(4)) return Fail("cut raw run");
      // The field holds the count minus one. The first sample sits at byte 1, ahead of the field,
      // so a field of 9 means 10 samples and a 13-byte record without an event.
      const uint32_t count = U16(2) + 1u;
      const size_t size = 4 + (count - 1) + (b == 4 ? 2 : 0);
      if (!Has(size)) return Fail("cut raw run");
      Put(At(1) << 4);
      for (uint32_t k = 1; k < count; ++k) Put(At(3 + k) << 4);
      if (b == 4) Event(U16(4 + count - 1), Frames());
      Record(b, static_cast<uint32_t>(size), before);
      continue;
    }
    // The low nibble selects the frame form and the high nibble the step. For example, 0x25 is a
    // short frame without event: step 24, 12 bytes, 16 samples.
    const int kind = b & 0x0F;
    if (kind < 5 || kind > 8) return Fail("unknown record");
    const bool isLong = kind >= 7;
    const bool command = kind == 6 || kind == 8;
    const int groups = isLong ? 8 : 2;
    const size_t size = 2 + 5 * groups + (command ? 2 : 0);
    if (!Has(size)) return Fail("cut frame");
    const int parameter = b >> 4;
    // Code 14 stands for the first entry of the table.
    const int step = parameter == 14 ? 8 : 8 * (parameter + 1);
    // The starting level is not emitted itself; the first sample already includes the first code.
    int level = At(1) << 4;
    for (int g = 0; g < groups; ++g) {
      int codes[8];
      Codes(&m_data[m_pos + 2 + 5 * g], codes);
      for (int code : codes) {
        level = std::clamp(level + code * step, 0, 4095);
        Put(level);
      }
    }
    if (command) Event(U16(2 + 5 * groups), Frames());
    Record(b, static_cast<uint32_t>(size), before);
  }
  return Fail("no end byte");
}

// Unlike Mpm, frames and raw runs carry the event word ahead of the samples, so the event is
// stamped with the frame count before them.
bool C_Walker::Mdm(E_Layout layout) {
  while (Has(1)) {
    const uint8_t b = At(0);
    const uint64_t before = Frames();
    if (b == 0xFF) {
      Record(0xFF, 1, before);
      return m_pos == m_data.size() ? true : Fail("data after the end byte");
    }
    const int kind = b & 7;
    if (kind == 4 || kind == 5) {
      const size_t size = kind == 4 ? 3 : 5;
      // Silence and raw records need the upper five bits clear, hence the comparison with the
      // whole byte.
      if (b != kind || !Has(size)) return Fail("bad silence");
      // The silence writer ends the run at the command.
      for (uint32_t k = 0; k < U16(kind == 4 ? 1 : 3); ++k) Put(2048);
      if (kind == 5) Event(U16(1), Frames());
      Record(kind, static_cast<uint32_t>(size), before);
      continue;
    }
    if (kind == 6 || kind == 7) {
      const size_t countAt = kind == 6 ? 2 : 4;
      if (b != kind || !Has(countAt + 1)) return Fail("bad raw run");
      // Counts the samples after the first, so zero still yields one sample.
      const uint32_t more = At(countAt);
      const size_t size = countAt + 1 + more;
      if (!Has(size)) return Fail("cut raw run");
      if (kind == 7) Event(U16(2), before);
      Put(At(1) << 4);
      for (uint32_t k = 0; k < more; ++k) Put(At(countAt + 1 + k) << 4);
      Record(kind, static_cast<uint32_t>(size), before);
      continue;
    }
    // Kinds 0 and 1 are long, 2 and 3 short; the odd ones hold an event word between head and
    // body.
    const bool isLong = kind < 2;
    const bool command = kind & 1;
    const size_t head = layout == E_Layout::kMd6 ? 3 : 2;
    const size_t word = command ? 2 : 0;
    const size_t body = layout == E_Layout::kMd6 ? (isLong ? 48 : 12) : (isLong ? 40 : 10);
    const size_t size = head + word + body;
    if (!Has(size)) return Fail("cut frame");
    if (command) Event(U16(head), before);
    int level = 0, step = 0;
    if (layout == E_Layout::kMdm) {
      // Bit 7 of the first byte supplies bit 3 of the level. With b = 0x9A and a second byte of
      // 0x80, the level is 2056 and the step 32.
      level = ((b >> 4) & 8) | At(1) << 4;
      step = 8 * (((b >> 3) & 0x0F) + 1);
    } else if (layout == E_Layout::kEmm) {
      level = At(1) << 4;
      // The step comes from the codec's own table, indexed by the upper five bits (0 to 31).
      step = C_EnhancedMDPCMCodec::kTable[b >> 3].step;
    } else {
      level = At(1) << 4 | (At(2) >> 6) << 2;
      step = 2 * ((b >> 3) + 1);
    }
    // The starting level is a sample here, giving 17 or 65 per frame, or 18 or 66 for kMd6, whose
    // head also holds one code.
    Put(level);
    const uint8_t* p = &m_data[m_pos + head + word];
    if (layout == E_Layout::kMd6) {
      auto sm = [](int v) { return (v & 0x20) ? -(v & 0x1F) : (v & 0x1F); };
      level = std::clamp(level + sm(At(2) & 0x3F) * step, 0, 4095);
      Put(level);
      for (int g = 0; g < (isLong ? 16 : 4); ++g) {
        const uint8_t* q = p + 3 * g;
        // Three bytes pack four 6-bit sign-and-magnitude codes. The fourth is built from the low
        // bit pairs: pairs 2, 1, 3 give 0x27, which is -7.
        const int d = (q[0] & 3) << 4 | (q[1] & 3) << 2 | (q[2] & 3);
        for (int v : {q[0] >> 2, q[1] >> 2, q[2] >> 2, d}) {
          level = std::clamp(level + sm(v) * step, 0, 4095);
          Put(level);
        }
      }
    } else {
      for (int g = 0; g < (isLong ? 8 : 2); ++g) {
        int codes[8];
        Codes(p + 5 * g, codes);
        for (int code : codes) {
          level = std::clamp(level + code * step, 0, 4095);
          Put(level);
        }
      }
    }
    Record(kind, static_cast<uint32_t>(size), before);
  }
  return Fail("no end byte");
}

bool C_Walker::Smm() {
  // Set before any Frames() call so that counts and event positions are in left-right pairs.
  m_channels = 2;
  while (Has(1)) {
    const uint8_t b = At(0);
    const uint64_t before = Frames();
    if (b == 0xFF) {
      Record(0xFF, 1, before);
      return m_pos == m_data.size() ? true : Fail("data after the end byte");
    }
    const int kind = b & 7;
    if (kind == 4 || kind == 5) {
      const size_t size = kind == 4 ? 3 : 5;
      if (b != kind || !Has(size)) return Fail("bad silence");
      for (uint32_t k = 0; k < U16(kind == 4 ? 1 : 3); ++k) {
        Put(2048);
        Put(2048);
      }
      if (kind == 5) Event(U16(1), Frames());
      Record(kind, static_cast<uint32_t>(size), before);
      continue;
    }
    if (kind == 6 || kind == 7) {
      const size_t countAt = kind == 6 ? 3 : 5;
      if (b != kind || !Has(countAt + 1)) return Fail("bad raw run");
      // Counts pairs after the first, so the bytes that follow number twice this.
      const uint32_t more = At(countAt);
      const size_t size = countAt + 1 + 2 * more;
      if (!Has(size)) return Fail("cut raw run");
      if (kind == 7) Event(U16(3), before);
      Put(At(1) << 4);
      Put(At(2) << 4);
      for (uint32_t k = 0; k < 2 * more; ++k) Put(At(countAt + 1 + k) << 4);
      Record(kind, static_cast<uint32_t>(size), before);
      continue;
    }
    const bool isLong = kind < 2;
    const bool command = kind & 1;
    const size_t word = command ? 2 : 0;
    const size_t size = 4 + word + (isLong ? 80 : 20);
    if (!Has(size)) return Fail("cut frame");
    if (command) Event(U16(4), before);
    // The second byte shares out extra level bits, bit 7 for left and bit 6 for right, and its low
    // nibble sets the right step.
    int left = At(2) << 4 | ((At(1) >> 7) & 1) << 3;
    int right = At(3) << 4 | ((At(1) >> 6) & 1) << 3;
    const int stepLeft = 8 * (((b >> 3) & 0x0F) + 1);
    const int stepRight = 8 * ((At(1) & 0x0F) + 1);
    Put(left);
    Put(right);
    const uint8_t* p = &m_data[m_pos + 4 + word];
    for (int g = 0; g < (isLong ? 8 : 2); ++g) {
      const uint8_t* q = p + 10 * g;
      for (int k = 0; k < 8; ++k) {
        // A group is two sign bytes, left then right, followed by eight bytes with the left
        // magnitude in the high nibble.
        const int ml = q[2 + k] >> 4, mr = q[2 + k] & 0x0F;
        left = std::clamp(left + ((q[0] >> k & 1) ? -ml : ml) * stepLeft, 0, 4095);
        right = std::clamp(right + ((q[1] >> k & 1) ? -mr : mr) * stepRight, 0, 4095);
        Put(left);
        Put(right);
      }
    }
    Record(kind, static_cast<uint32_t>(size), before);
  }
  return Fail("no end byte");
}

bool C_Walker::Q720Mpm() {
  static const int kScale[16] = {16, 32, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Both values carry over between records. Until a step word arrives the step is 0, so code words
  // just repeat 2048.
  int level = 2048, step = 0;
  while (Has(2)) {
    const uint16_t w = U16(0);
    const uint64_t before = Frames();
    if (w == 0x0208) {
      Record(w, 2, before);
      return m_pos == m_data.size() ? true : Fail("data after the end word");
    }
    if (w == 0x0201) {
      if (!Has(4)) return Fail("cut silence");
      // Silence holds the last level, and its count is in pairs of samples.
      for (uint32_t k = 0; k < 2u * U16(2); ++k) Put(level);
      Record(w, 4, before);
    } else if (w == 0x0202) {
      if (!Has(6)) return Fail("cut event");
      const int type = Q720Type(U16(4));
      if (type < 0) return Fail("unknown code word");
      m_out->events.push_back({before, type, U16(2)});
      Record(w, 6, before);
    } else if ((w & 0xFFF0) == 0x0210) {
      step = kScale[w & 0x0F] * 8;
      Record(w, 2, before);
    } else if ((w & 0xFFE0) == 0x0200 || w > 0x03FF) {
      return Fail("unknown word");
    } else {
      for (int v : {w & 0x1F, (w >> 5) & 0x1F}) {
        // Codes are 5-bit two's complement, low one first, and the level wraps instead of
        // clamping: from 0 with step 16, code 31 (-1) gives 4080.
        level = (level + (v >= 16 ? v - 32 : v) * step) & 0xFFF;
        Put(level);
      }
      Record(0, 2, before);
    }
  }
  return Fail("no end word");
}

bool C_Walker::Q720Pcm() {
  int last = 2048;
  while (Has(2)) {
    const uint16_t w = U16(0);
    const uint64_t before = Frames();
    if (w == 0x0208) {
      Record(w, 2, before);
      return m_pos == m_data.size() ? true : Fail("data after the end word");
    }
    if (w == 0x0201) {
      if (!Has(4)) return Fail("cut silence");
      // Here the count is in single samples, unlike in Q720Mpm.
      for (uint32_t k = 0; k < U16(2); ++k) Put(last);
      Record(w, 4, before);
    } else if (w == 0x0202) {
      if (!Has(6)) return Fail("cut event");
      const int type = Q720Type(U16(4));
      if (type < 0) return Fail("unknown code word");
      m_out->events.push_back({before, type, U16(2)});
      Record(w, 6, before);
    } else if (w <= 511) {
      // Widens 9 bits to 12, so 511 becomes 4088.
      last = w << 3;
      Put(last);
      Record(1, 2, before);
    } else {
      return Fail("unknown word");
    }
  }
  return Fail("no end word");
}

// Piecewise-linear expansion with slopes 1, 2, 4 and 8, mirrored for negative codes: 47 gives 62
// and 48 gives 65 before the factor of 64. Code -128 would overflow int16_t, so Pcm rejects 0x80
// before calling.
int16_t ExpandLp8(int8_t code) {
  const int u = std::abs(static_cast<int>(code));
  const int t = u >= 96 ? 8 * u - 509 : u >= 48 ? 4 * u - 127 : u >= 32 ? 2 * u - 32 : u;
  return static_cast<int16_t>(code < 0 ? -t * 64 : t * 64);
}

bool C_Walker::Pcm(E_Layout layout) {
  // Bypasses Put, since these are signed 16-bit values stored as their bit pattern and a 12-bit
  // clamp would destroy them.
  auto put16 = [this](int v) { m_out->samples.push_back(static_cast<uint16_t>(static_cast<int16_t>(v))); };
  if (layout == E_Layout::kP16) {
    if (m_data.size() % 2) return Fail("odd length");
    for (; Has(2); m_pos += 2) put16(static_cast<int16_t>(U16(0)));
    return true;
  }
  const size_t n = m_data.size();
  size_t end = n;
  if (layout != E_Layout::kS08) {
    if (n < 3 || m_data[n - 3] != 0x80 || m_data[n - 2] != 0 || m_data[n - 1] != 0) return Fail("no terminator");
    end = n - 3;
  }
  for (; m_pos < end; ++m_pos) {
    const int8_t b = static_cast<int8_t>(m_data[m_pos]);
    // 0x80 is reserved for the terminator, so it cannot appear as a sample.
    if (m_data[m_pos] == 0x80) return Fail("0x80 inside the data");
    put16(layout == E_Layout::kLp8 ? ExpandLp8(b) : b * 256);
  }
  m_pos = n;
  return true;
}

bool C_Walker::P10() {
  while (Has(3)) {
    // A leading 0x80 always marks an event or the terminator; the top bit of the next byte tells
    // them apart.
    if (At(0) == 0x80) {
      if (At(1) & 0x80) {
        m_out->events.push_back({m_out->samples.size(), At(2) & 0x7F, At(1) & 0x3F});
        m_pos += 3;
        continue;
      }
      if (At(1) != 0 || At(2) != 0) return Fail("bad terminator");
      m_pos += 3;
      return m_pos == m_data.size() ? true : Fail("data after the terminator");
    }
    if (!Has(5)) return Fail("cut group");
    for (int k = 0; k < 4; ++k) {
      // The first byte holds the low two bits of four samples, highest pair first. With 0x40 and
      // 0xFF the first value is -4 | 1 = -3, stored as -192.
      const int value = static_cast<int8_t>(At(1 + k)) * 4 | ((At(0) >> (6 - 2 * k)) & 3);
      m_out->samples.push_back(static_cast<uint16_t>(static_cast<int16_t>(value * 64)));
    }
    m_pos += 5;
  }
  return Fail("no terminator");
}

}  // namespace

S_Played Walk(E_Layout layout, const std::vector<uint8_t>& data) {
  S_Played out;
  C_Walker walker(data, &out);
  switch (layout) {
    case E_Layout::kMpm: out.ok = walker.Mpm(); break;
    case E_Layout::kMdm:
    case E_Layout::kEmm:
    case E_Layout::kMd6: out.ok = walker.Mdm(layout); break;
    case E_Layout::kSmm: out.ok = walker.Smm(); break;
    case E_Layout::kQ720Mpm: out.ok = walker.Q720Mpm(); break;
    case E_Layout::kQ720Pcm: out.ok = walker.Q720Pcm(); break;
    case E_Layout::kP10: out.ok = walker.P10(); break;
    // The remaining layouts share Pcm, which tells them apart itself and adds no record entries.
    default: out.ok = walker.Pcm(layout); break;
  }
  return out;
}

}  // namespace mpm_test
