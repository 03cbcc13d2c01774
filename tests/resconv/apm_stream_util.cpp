/*
 * Builds small APM and AP6 files in memory whose codes, preview samples and step indices come from
 * fixed formulas, and reads back the chip streams and assembler dumps made from such files.
 * ParseStream splits a stream into elements and gives each a sample position; CheckBlocks then
 * recomputes the formulas at those positions, so a lost or shifted sample shows up as a mismatch.
 * DumpedBytes turns an assembler dump into plain bytes that can be compared with a binary image.
 * Multi-byte header numbers are little-endian.
 */
#include "tests/resconv/apm_stream_util.h"

#include <cstring>

namespace resconv_test {
namespace {

// Overwrites bytes that must already exist: unlike Append16 it does not grow the vector, so at + 1
// has to be below the size.
void U16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void U32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Append16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Append32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> MakeApm(const ApmContent& content) {
  const uint32_t h = content.samples;
  // The header is reserved in full first; the sections are appended behind it and their offsets
  // patched in as they become known.
  std::vector<uint8_t> f(76, 0);
  std::memcpy(f.data(), content.sixBit ? "KAP6" : "KAPM", 4);
  U16(f, 4, 0x0110);
  U16(f, 6, 76);
  U16(f, 8, 1);
  f[10] = content.sixBit ? 6 : 4;
  U16(f, 12, content.rate);
  U16(f, 22, 2048);
  U16(f, 24, content.sixBit ? 6 : 4);
  // codes: 4-bit two a byte (earlier in the high nibble), 6-bit one a byte
  const uint32_t g = content.sixBit ? h : (h + 1) / 2;
  for (uint32_t i = 0; i < g; ++i) {
    if (content.sixBit) {
      f.push_back(CodeOf(i, true));
    } else {
      // With an odd sample count the last low nibble is zero: the codes 1, 6, 11 of three samples
      // become 0x16, 0xB0.
      const uint8_t hi = CodeOf(2 * i, false), lo = 2 * i + 1 < h ? CodeOf(2 * i + 1, false) : 0;
      f.push_back(static_cast<uint8_t>((hi << 4) | lo));
    }
  }
  // From offset 24 the header holds ten-byte entries: a 16-bit number, a 32-bit section offset, a
  // 32-bit count. Each later offset is the file size just before its section is appended, so it
  // must be stored before the append loop.
  U32(f, 26, 76);
  U32(f, 30, h);
  U16(f, 34, 12);
  U32(f, 36, static_cast<uint32_t>(f.size()));
  U32(f, 40, h);
  for (uint32_t j = 0; j < h; ++j) Append16(f, PreviewOf(j));
  U16(f, 44, 6);
  U32(f, 46, static_cast<uint32_t>(f.size()));
  U32(f, 50, h);
  for (uint32_t j = 0; j < h; ++j) f.push_back(StepOf(j, content.sixBit));
  U16(f, 54, 12);
  U32(f, 56, static_cast<uint32_t>(f.size()));
  U32(f, 60, h);
  for (uint32_t j = 0; j < h; ++j) Append16(f, 2048);
  const bool commands = content.commandSection && (!content.silences.empty() || !content.events.empty());
  U16(f, 64, commands ? 1 : 0);
  const uint32_t cmd = static_cast<uint32_t>(f.size());
  // Written even without commands; the offset is then simply the end of the file and the flag at
  // 62..65 stays out of it only through its zero at 64.
  U32(f, 66, cmd);
  U16(f, 70, 1);
  U16(f, 72, 64);
  U16(f, 74, 3);
  if (commands) {
    // These sums must match the bytes appended below: a 24-byte directory, a 16-byte silence
    // header and 8 bytes a silence. With one silence, ev is cmd + 48.
    const uint32_t sil = cmd + 24;
    const uint32_t ev = sil + 16 + 8 * static_cast<uint32_t>(content.silences.size());
    f.insert(f.end(), {'K', 'C', 'M', 'D'});
    Append16(f, 256);
    Append16(f, 24);
    Append32(f, 2070);
    Append32(f, sil);
    Append16(f, 1);
    Append32(f, ev);
    Append16(f, 1);
    f.insert(f.end(), {'K', 'S', 'I', 'L'});
    Append16(f, 16);
    Append16(f, 8);
    Append32(f, sil + 16);
    Append32(f, static_cast<uint32_t>(content.silences.size()));
    for (const Silence& s : content.silences) {
      Append32(f, s.first);
      Append32(f, s.last);
    }
    // The event header takes 28 bytes, these 16 zeros and 12 bytes of fields, hence the records at
    // ev + 28.
    f.insert(f.end(), 16, 0);
    Append16(f, 28);
    Append16(f, 8);
    Append32(f, ev + 28);
    Append32(f, static_cast<uint32_t>(content.events.size()));
    for (const Event& e : content.events) {
      Append32(f, e.position);
      Append16(f, e.type);
      Append16(f, e.value);
    }
  }
  // Stored last, because the total size includes the command section.
  U32(f, 16, static_cast<uint32_t>(f.size()));
  return f;
}

// The low two bits of an element's first byte choose its kind. On a malformed element the parse
// stops and returns the elements read so far with the error set.
Stream ParseStream(const std::vector<uint8_t>& b, bool sixBit, const std::vector<uint32_t>& places) {
  Stream s;
  if (b.size() < 6) {
    s.error = "no image header";
    return s;
  }
  s.tag.assign(reinterpret_cast<const char*>(b.data()), 4);
  s.rate = static_cast<uint16_t>(b[4] | (b[5] << 8));
  size_t at = 6;
  uint64_t pos = 0;
  size_t nextEvent = 0;
  auto need = [&](size_t n) {
    if (at + n > b.size()) {
      s.error = "element runs past the end at byte " + std::to_string(at);
      return false;
    }
    return true;
  };
  while (at < b.size()) {
    Element e{};
    e.position = pos;
    const uint8_t b0 = b[at];
    const int kind = b0 & 3;
    if (kind == 0) {
      // Tested before need(2), which would report a lone final zero as running past the end.
      if (at + 1 == b.size() && b0 == 0) {  // a single end byte
        s.endZeros = 1;
        ++at;
        e.kind = Element::kEnd;
        s.elements.push_back(e);
        break;
      }
      if (!need(2)) return s;
      // Twelve bits, six from each byte: 0x04 0x04 gives 1 + 64 = 65 units, or 1040 samples.
      const uint32_t c = (b0 >> 2) | (static_cast<uint32_t>(b[at + 1] >> 2) << 6);
      if ((b[at + 1] & 3) != 0) {
        s.error = "silence word with low bits set";
        return s;
      }
      at += 2;
      if (c == 0) {
        s.endZeros = 2;
        e.kind = Element::kEnd;
        s.elements.push_back(e);
        break;
      }
      e.kind = Element::kSilence;
      e.units = c;
      e.samples = 16 * c;
    } else if (kind == 2) {
      if (!need(4)) return s;
      e.kind = Element::kCommand;
      e.type = b[at + 1];
      e.value = static_cast<uint16_t>((b0 >> 2) | ((b[at + 2] & 3) << 6));
      e.start = static_cast<uint16_t>((b[at + 2] >> 4) | (b[at + 3] << 4));
      e.samples = 1;
      if (nextEvent < places.size()) {
        // Moves the running position too: a command placed at 100 makes the next element start at
        // 101.
        if (places[nextEvent] != kNoPlace) e.position = places[nextEvent];
        ++nextEvent;
      }
      at += 4;
    } else {
      const bool isLong = kind == 3;
      const size_t head = isLong ? 3 : 4;
      if (!need(head)) return s;
      e.kind = isLong ? Element::kLong : Element::kShort;
      // The start value sits in the last two bytes of the head; a short block has its size byte
      // before them.
      const uint8_t s0 = b[at + head - 2], s1 = b[at + head - 1];
      e.start = static_cast<uint16_t>((s0 >> 4) | (s1 << 4));
      e.step = b0 >> 2;
      if (sixBit) e.step = static_cast<uint16_t>(e.step | ((s0 & 3) << 6));
      else if ((s0 & 0x0F) != 0) {
        s.error = "APM start byte with low bits set";
        return s;
      }
      uint32_t codes = 0;
      if (isLong) codes = 512;
      else {
        e.size = b[at + 1];
        codes = sixBit ? 4u * e.size : 2u * e.size;
      }
      // Six-bit codes pack four into three bytes, four-bit codes two into one. A size byte of 10
      // means 40 codes in 30 bytes or 20 codes in 10; a long block takes 384 or 256 bytes.
      const size_t bytes = sixBit ? codes / 4 * 3 : codes / 2;
      at += head;
      if (!need(bytes)) return s;
      if (sixBit) {
        for (size_t g = 0; g < bytes; g += 3) {
          const uint8_t x = b[at + g], y = b[at + g + 1], z = b[at + g + 2];
          e.codes.push_back(x >> 2);
          e.codes.push_back(y >> 2);
          e.codes.push_back(z >> 2);
          // The fourth code is spread over the low bit pairs, first byte highest: pairs 1, 2, 3
          // give 27.
          e.codes.push_back(static_cast<uint8_t>(((x & 3) << 4) | ((y & 3) << 2) | (z & 3)));
        }
      } else {
        for (size_t i = 0; i < bytes; ++i) {
          e.codes.push_back(b[at + i] >> 4);
          e.codes.push_back(b[at + i] & 0x0F);
        }
      }
      at += bytes;
      // The start value is a sample of its own, so a long block stands for 513 samples.
      e.samples = codes + 1;
    }
    pos = e.position + e.samples;
    s.elements.push_back(e);
  }
  if (s.elements.empty() || s.elements.back().kind != Element::kEnd) s.error = "no end mark";
  else if (at != b.size()) s.error = "bytes after the end mark";
  return s;
}

std::string CheckBlocks(const Stream& stream, bool sixBit) {
  for (const Element& e : stream.elements) {
    if (e.kind == Element::kCommand && e.start != PreviewOf(static_cast<uint32_t>(e.position)) % 4096)
      return "command at " + std::to_string(e.position) + " carries the wrong sample";
    if (e.kind != Element::kShort && e.kind != Element::kLong) continue;
    const uint32_t p = static_cast<uint32_t>(e.position);
    if (e.start != PreviewOf(p)) return "block at " + std::to_string(p) + " has the wrong start sample";
    if (e.step != StepOf(p, sixBit)) return "block at " + std::to_string(p) + " has the wrong step index";
    // Code k belongs to sample p + 1 + k, since sample p is the start value itself.
    for (size_t k = 0; k < e.codes.size(); ++k) {
      if (e.codes[k] != CodeOf(static_cast<uint32_t>(p + 1 + k), sixBit))
        return "block at " + std::to_string(p) + " has the wrong code " + std::to_string(k);
    }
  }
  return "";
}

std::vector<uint8_t> DumpedBytes(const std::string& text, bool hasTerminator, std::string* terminator,
                                 std::vector<size_t>* perLine) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  // The terminator has to go before the DB scan, or a "DB 00h" terminator would count as data.
  if (hasTerminator && !lines.empty()) {
    if (terminator) *terminator = lines.back();
    lines.pop_back();
  }
  std::vector<uint8_t> bytes;
  for (const std::string& line : lines) {
    if (line.rfind("\tDB\t", 0) != 0) continue;
    size_t n = 0;
    // Expects two hex digits a byte: in "0Fh, 10h" after the four-character prefix, p goes 4, 9,
    // 12.
    for (size_t p = 4; p < line.size();) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(line.substr(p, 2), nullptr, 16)));
      ++n;
      p += 3;                        // "xxh"
      if (p < line.size()) p += 2;  // ", "
    }
    if (perLine) perLine->push_back(n);
  }
  return bytes;
}

}  // namespace resconv_test
