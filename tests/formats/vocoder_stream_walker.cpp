/*
 * Reads a coded stream record by record, moving a byte position and a count of played samples, and
 * collects silences, events and runs of frames. Walk picks the record loop for the layout. In that
 * loop Group places events without moving the played count, while Silence and Frame move it on, so
 * every position depends on records being handled in stream order. DecodeStretch goes the other
 * way: it takes the frames of one stretch, puts in front the header that the codec's file needs,
 * and has the codec turn them back into samples. Both halves use the same frame sizes.
 */
#include "tests/formats/vocoder_stream_walker.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "codecs/clp_vocoder.h"
#include "codecs/codec_library_procs.h"
#include "tests/support/test_support.h"

namespace vocoder_test {
namespace {

// The low byte comes first: the bytes 34 12 read as 0x1234. The caller must make sure that two
// bytes are there.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so together with Put16 the four bytes come out in little-endian order.
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The stand-ins' frame layouts (stand-ins/*/).
struct S_Framing {
  uint32_t samples;
  uint32_t bytes;  // a plain frame
};
S_Framing TrxFraming(int mode) { return mode == 0 ? S_Framing{160, 82} : S_Framing{160, 62}; }
S_Framing ZukFraming(int mode) { return mode == 0 ? S_Framing{256, 98} : S_Framing{256, 66}; }
constexpr uint32_t kKlpSamples = 200, kKlpShort = 55;
// A long frame is 5 bytes plus mode + 1 bits for each of the 200 samples: mode 0 gives 30 bytes,
// mode 2 gives 80. The product is formed before the division, so no bits are lost.
uint32_t KlpLong(int mode) { return 5 + 200 * static_cast<uint32_t>(mode + 1) / 8; }

// Samples per step of an event's position byte, so that one byte can reach across a whole frame:
// 160, 200 or 256 samples give 1, and 1024 samples give 4.
uint32_t Divisor(uint32_t frameSamples) { return ((frameSamples - 1) >> 8) + 1; }

// One walker serves one Run: the position, the played count and the results are not reset
// afterwards.
class C_Walker {
 public:
  C_Walker(E_Layout layout, int mode, const uint8_t* data, size_t size) : m_layout(layout), m_mode(mode) {
    if (layout == E_Layout::kOrn) {
      // Every unit is stored with its bytes swapped.
      m_bytes.assign(data, data + size);
      // Swapping back here lets the ORN stream share the SBD loop. An odd last byte stays where it
      // is, and the test i + 1 < size also holds for an empty stream, where size - 1 would wrap
      // round.
      for (size_t i = 0; i + 1 < size; i += 2) std::swap(m_bytes[i], m_bytes[i + 1]);
    } else {
      m_bytes.assign(data, data + size);
    }
  }

  S_Played Run() {
    m_out.ok = Walk();
    // A stretch is only stored when something closes it, so the last one needs this call. It also
    // keeps the frames read before a failure.
    CloseStretch();
    m_out.samples = m_played;
    return m_out;
  }

 private:
  // Returns false so that a loop can report and leave in one statement. The byte named is m_pos,
  // usually the start of the record that failed, as most records move it only once they have been
  // checked.
  bool Fail(const std::string& why) {
    m_out.error = why + " at byte " + std::to_string(m_pos);
    return false;
  }
  size_t Left() const { return m_bytes.size() - m_pos; }
  const uint8_t* At() const { return m_bytes.data() + m_pos; }

  // Silence is what splits speech into stretches. The start is noted before the count moves on, so
  // the pair holds the first silent sample and the length.
  void Silence(uint64_t run) {
    CloseStretch();
    m_out.silences.emplace_back(m_played, run);
    m_played += run;
  }
  // The first frame after a silence opens a stretch at the current position and later frames join
  // it. A mark group between two frames does not close it, so the codec gets the frames without a
  // break.
  void Frame(const uint8_t* bytes, size_t size, uint64_t samples) {
    if (!m_open) {
      m_stretch = S_Stretch{m_played, 0, {}};
      m_open = true;
    }
    m_stretch.frames.insert(m_stretch.frames.end(), bytes, bytes + size);
    m_stretch.samples += samples;
    m_played += samples;
  }
  void CloseStretch() {
    if (m_open) m_out.stretches.push_back(m_stretch);
    m_open = false;
  }
  // A mark group: n events of position byte, type and value.
  bool Group(size_t n, size_t headerBytes, bool padEven, uint32_t frameSamples) {
    // Three events after a one-byte header take 10 bytes, and so do two when each record must be
    // even: 1 + 6 = 7, padded to 8, is the case where padding counts.
    size_t size = headerBytes + 3 * n;
    if (padEven && (size & 1)) ++size;
    if (Left() < size) return Fail("short mark group");
    for (size_t k = 0; k < n; ++k) {
      const uint8_t* e = At() + headerBytes + 3 * k;
      // The played count stays as it is, so the offset is measured from the start of whatever
      // record comes next. With 1024-sample frames a position byte of 10 means 40 samples in.
      m_out.events.push_back({m_played + uint64_t{e[0]} * Divisor(frameSamples), e[1], e[2]});
    }
    m_pos += size;
    return true;
  }

  bool Walk() {
    switch (m_layout) {
      case E_Layout::kClp:
        return WalkClp();
      case E_Layout::kTrx:
      case E_Layout::kZuk:
        return WalkTrx(m_layout == E_Layout::kTrx ? TrxFraming(m_mode) : ZukFraming(m_mode));
      case E_Layout::kKlp:
        return WalkKlp();
      case E_Layout::kSbd:
      case E_Layout::kOrn:
        return WalkSbd(m_layout == E_Layout::kSbd ? 1024 : 128);
    }
    return false;
  }

  bool WalkClp() {
    // The frame length in 16-bit words, without its marks: 7, 10 or 13 for modes 1 to 3.
    const size_t frameWords = 4 + 3 * static_cast<size_t>(m_mode);
    while (true) {
      // The stream is whole only if exactly one zero byte is left. This test must come before the
      // two-byte read below.
      if (Left() == 1 && *At() == 0) return true;
      if (Left() < 2) return Fail("no end byte");
      const uint16_t w = U16(At());
      if (w & 0x8000) {
        uint64_t run = w & 0x3FF;
        // Ten bits cannot hold 1024, so a stored 0 stands for it.
        if (run == 0) run = 1024;
        m_pos += 2;
        if (w & 0x0400) {
          if (Left() < 2) return Fail("short silence command");
          const uint16_t c = U16(At());
          // The command takes effect at the end of its silence, so run is added here, before
          // Silence moves the count on.
          m_out.events.push_back({m_played + run, c & 0xFF, (c >> 8) & 0x3F});
          m_pos += 2;
        }
        Silence(run);
        continue;
      }
      if (((w >> 13) & 3) != m_mode) return Fail("packed frame of another mode");
      const size_t marks = (w >> 10) & 7;
      const size_t size = 2 * (frameWords + marks);
      if (Left() < size) return Fail("short packed frame");
      const uint8_t* f = At();
      const uint16_t h1 = U16(f + 2), h2 = U16(f + 4), h3 = U16(f + 6);
      std::vector<uint8_t> raw;
      // The container spreads the first codec words over w, h2 and h3 to make room for the flag,
      // mode and mark count in w. These four words put the ten payload bits of w and the split
      // halves back in place, and set bit 0, which the container does not carry. The rest is
      // copied as it is, so the result is again 2 * frameWords bytes.
      Put16(&raw, 1u | ((h2 >> 8) & 0xFFu) << 1 | (h3 & 1u) << 9 | ((w >> 5) & 0x1Fu) << 10);
      Put16(&raw, h1);
      Put16(&raw, (h2 & 0xFFu) | (w & 0x1Fu) << 8);
      Put16(&raw, h3 >> 1);
      raw.insert(raw.end(), f + 8, f + 2 * frameWords);
      for (size_t k = 0; k < marks; ++k) {
        const uint16_t m = U16(f + 2 * (frameWords + k));
        // Past sample 32 the two 32s cancel: at 256 a mark with top bits 2 lands on 256 + 128 =
        // 384. At the very start there is nothing to step back into, so the same mark at 0 lands
        // on 160.
        const uint64_t windowStart = m_played <= 32 ? m_played : m_played - 32;
        m_out.events.push_back({windowStart + 64u * (m >> 14) + 32, m & 0xFF, (m >> 8) & 0x3F});
      }
      Frame(raw.data(), raw.size(), kClpFrameSamples);
      m_pos += size;
    }
  }

  bool WalkTrx(S_Framing framing) {
    while (true) {
      if (Left() < 2) return Fail("no end mark");
      const uint16_t w = U16(At());
      // Tested before the low four bits, because 0xFFFF would otherwise pass for a frame. Nothing
      // may follow the mark.
      if (w == 0xFFFF) return Left() == 2 || Fail("bytes after the end mark");
      switch (*At() & 0x0F) {
        case 1:
          m_pos += 2;
          Silence(w >> 4);
          break;
        case 3:
          // A count of 0 is accepted here and still takes two bytes, so the loop moves on.
          if (!Group(*At() >> 4, 1, true, framing.samples)) return false;
          break;
        default: {
          // Frames whose low four bits are 5 carry two more bytes: 84 instead of 82 in TRX mode 0.
          const size_t size = framing.bytes + ((*At() & 0x0F) == 5 ? 2 : 0);
          if (Left() < size) return Fail("short frame");
          Frame(At(), size, framing.samples);
          m_pos += size;
        }
      }
    }
  }

  bool WalkKlp() {
    while (true) {
      if (Left() < 2) return Fail("no end mark");
      const uint16_t w = U16(At());
      if (w == 0xFFFF) return Left() == 2 || Fail("bytes after the end mark");
      switch (*At() & 0x0F) {
        case 1:
          m_pos += 2;
          Silence(static_cast<uint64_t>(w >> 4) * 4);
          break;
        case 3:
          // The count is stored less one and there is no padding: a first byte of 0x23 means 3
          // events in 10 bytes, so the next record may start at an odd byte.
          if (!Group((*At() >> 4) + 1u, 1, false, kKlpSamples)) return false;
          break;
        default: {
          if (Left() < kKlpShort) return Fail("short frame");
          // Bit 3 of the fifth byte tells the two sizes apart, which is why a length check has to
          // come before this read.
          const size_t size = At()[4] & 0x08 ? kKlpShort : KlpLong(m_mode);
          if (Left() < size) return Fail("short long frame");
          Frame(At(), size, kKlpSamples);
          m_pos += size;
        }
      }
    }
  }

  bool WalkSbd(uint32_t frameSamples) {
    if (m_layout == E_Layout::kSbd) {
      if (Left() < 6 || U16(At()) != 13) return Fail("no codec parameters");
      m_out.sbdBitRate = U16(At() + 2);
      m_out.sbdFlag = U16(At() + 4);
      m_pos += 6;
    }
    while (true) {
      if (Left() < 2) return Fail("no end mark");
      const uint8_t b = *At();
      if (U16(At()) == 0xFFFF) return Left() == 2 || Fail("bytes after the end mark");
      // Mark groups also have the top bit set, so they must be picked out before the silence test
      // below. The end mark comes earlier still for the same reason.
      if (b >= 0x90 && b <= 0x92) {
        if (!Group((b & 0x0F) + 1u, 1, true, frameSamples)) return false;
      } else if (b & 0x80) {
        // Here the high byte comes first, unlike U16: the bytes 81 00 give 256 units, or 1024
        // samples.
        const uint64_t units = uint64_t{b & 0x3Fu} << 8 | At()[1];
        m_pos += 2;
        Silence(units * 4);
      } else {
        if (b < 2 || b > 5) return Fail("frame of an unknown code width");
        // The first byte is the bits per sample, after 4 bytes of header: width 4 gives 516 bytes
        // for 1024 samples and 68 for 128.
        const size_t size = 4 + frameSamples * b / 8;
        if (Left() < size) return Fail("short frame");
        Frame(At(), size, frameSamples);
        m_pos += size;
      }
    }
  }

  E_Layout m_layout;
  int m_mode;
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
  uint64_t m_played = 0;
  bool m_open = false;
  S_Stretch m_stretch;
  S_Played m_out;
};

std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  // readlink does not end the text with a zero, so one byte of the buffer was kept back for it.
  buffer[n] = 0;
  return std::filesystem::path(buffer).parent_path().string();
}

// One codec library of this program's folder, for one decode.
class C_Library {
 public:
  explicit C_Library(const char* name)
      : m_handle(dlopen((ProgramFolder() + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~C_Library() {
    if (m_handle) dlclose(m_handle);
  }
  // Gives null if either the library or the procedure is missing, so callers need one test. The
  // pointer is good only while this object lives, since the destructor closes the library.
  template <class T>
  T Proc(const char* name) {
    return m_handle ? reinterpret_cast<T>(dlsym(m_handle, name)) : nullptr;
  }

 private:
  void* m_handle;
};

std::vector<int16_t> DecodeWithWav(const char* library, const char* proc, const std::vector<uint8_t>& file,
                                   size_t samples) {
  C_Library lib(library);
  auto decode = lib.Proc<HalDecodeProc>(proc);
  tn_test::TempDir dir;
  std::vector<int16_t> out;
  if (!decode || !tn_test::WriteFileBytes(dir.file("coded"), file) ||
      decode(dir.file("coded").c_str(), dir.file("out.wav").c_str(), 0) < 0) {
    return out;
  }
  const std::vector<uint8_t> wav = tn_test::ReadFileBytes(dir.file("out.wav"));
  // The samples are taken from byte 44 on, after the WAV header. A longer file is accepted and cut
  // to the stretch; a shorter one counts as a failure.
  if (wav.size() < 44 + 2 * samples) return out;
  for (size_t i = 0; i < samples; ++i) out.push_back(static_cast<int16_t>(U16(&wav[44 + 2 * i])));
  return out;
}

}  // namespace

S_Played Walk(E_Layout layout, int mode, const uint8_t* data, size_t size) {
  return C_Walker(layout, mode, data, size).Run();
}

std::vector<int16_t> DecodeStretch(E_Layout layout, int mode, const S_Stretch& stretch, uint32_t rate) {
  std::vector<int16_t> out(stretch.samples, 0);
  const int capacity = static_cast<int>(out.size());
  std::vector<uint8_t> file;
  switch (layout) {
    case E_Layout::kClp: {
      size_t decoded = 0;
      // Success alone is not enough: the frames must fill the stretch exactly, as in the library
      // cases below.
      if (!ClpDecodeFrames(stretch.frames.data(), stretch.frames.size(), mode, out.data(), out.size(), &decoded) ||
          decoded != out.size())
        return {};
      return out;
    }
    case E_Layout::kTrx:
    case E_Layout::kZuk: {
      const bool trx = layout == E_Layout::kTrx;
      const S_Framing f = trx ? TrxFraming(mode) : ZukFraming(mode);
      // The codec's file starts with the frame size in bytes and then in samples, 82 and 160 for
      // TRX mode 0.
      Put16(&file, f.bytes);
      Put16(&file, f.samples);
      file.insert(file.end(), stretch.frames.begin(), stretch.frames.end());
      tn_test::TempDir dir;
      C_Library lib(trx ? "libTRXCodec.so" : "libZUKCodec.so");
      auto decode = lib.Proc<TrxDecodeProc>(trx ? "TRX_Decode" : "ZUK_Decode");
      if (!decode || !tn_test::WriteFileBytes(dir.file("coded"), file) ||
          decode(dir.file("coded").c_str(), mode, out.data(), capacity) != capacity)
        return {};
      return out;
    }
    case E_Layout::kKlp: {
      file.push_back('L');
      Put16(&file, KlpLong(mode));
      Put16(&file, kKlpShort);
      Put16(&file, kKlpSamples);
      file.insert(file.end(), stretch.frames.begin(), stretch.frames.end());
      tn_test::TempDir dir;
      C_Library lib("libLintcodec.so");
      auto decode = lib.Proc<LintDecodeProc>("Decode");
      if (!decode || !tn_test::WriteFileBytes(dir.file("coded"), file) ||
          decode(dir.file("coded").c_str(), mode, out.data(), capacity) != capacity)
        return {};
      return out;
    }
    case E_Layout::kSbd:
      file = {'H', 'A', 'L', 'C'};
      Put16(&file, 13);
      Put16(&file, 0);
      Put32(&file, rate);
      Put32(&file, static_cast<uint32_t>(stretch.samples));
      Put32(&file, 0);
      file.insert(file.end(), stretch.frames.begin(), stretch.frames.end());
      return DecodeWithWav("libHalcodec.so", "Decode", file, stretch.samples);
    case E_Layout::kOrn:
      file = {'O', 'R', 'N', 'C'};
      Put16(&file, 1);
      Put16(&file, 128);
      Put32(&file, rate);
      Put32(&file, static_cast<uint32_t>(stretch.samples));
      // The fields above take 16 bytes; zeros fill the header up to 44, where the frames begin.
      // The walker has already swapped these frames back.
      file.resize(44, 0);
      file.insert(file.end(), stretch.frames.begin(), stretch.frames.end());
      return DecodeWithWav("libORNCodec.so", "ORN_Decode", file, stretch.samples);
  }
  return {};
}

}  // namespace vocoder_test
