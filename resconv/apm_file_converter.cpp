/*
 * Turns an ADPCM sound file into a chip's playback stream, as a binary image or as assembler text
 * made from that image. The source is loaded whole, its command section becomes a segment list,
 * and WriteBinary walks that list, filling the gaps between segments with sample blocks. Blocks
 * can end past or short of the requested sample, so an adjustment is handed back to keep later
 * segments in step. ReadLayout must succeed first, because block writing indexes the code section
 * without further checks. The stream is complete in memory before the output file is created.
 */
#include "resconv/apm_file_converter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/action_event_mgr.h"
#include "formats/apm_file.h"
#include "formats/wav_file_format.h"
#include "foundation/cu_path.h"
#include "platform/file.h"
#include "platform/temp_work_folder.h"
#include "resconv/asm_dump_writer.h"
#include "resconv/convert_message.h"
#include "tonalis/project.h"

namespace {

// The command section's parts, as the APM file class lays them out.
constexpr uint32_t kDirectorySize = C_ApmFile::kDirectorySize;
constexpr uint32_t kSilenceHeaderSize = C_ApmFile::kSilenceHeaderSize;
constexpr uint32_t kEventHeaderSize = C_ApmFile::kEventHeaderSize;
constexpr uint32_t kRecordSize = C_ApmFile::kRecordSize;
// Bytes WriteAsm reads at a time. The dump writer counts bytes across calls, so the piece size has
// no effect on where the lines break.
constexpr uint32_t kAsmPiece = 32768;

// The braces accept no narrowing from int, which is why callers cast each computed byte to
// uint8_t.
void Put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

// The stream ends in one zero byte for these sources, else in two.
bool EndsWithOneZero(const char* sourcePath) {
  // The extension is compared with its dot and without regard to case, so "a.PC8" also ends in one
  // zero.
  const C_CUString ext = C_CUPath(sourcePath).GetExt();
  return EqualsNoCase(ext.c_str(), ".mpm") || EqualsNoCase(ext.c_str(), ".pc8");
}

}  // namespace

// fileTag must match the start of the source, while imageTag is what the output starts with. The
// invalid text takes the source path for its %s.
const C_ApmFileConverter::S_Flavour C_ApmFileConverter::kApmFlavour = {
    kResApm, "KAPM", "KADM", "Invalid APM file format (%s)!!", "APM File Converter"};

// ---- the source ----

bool C_ApmSource::Load(const char* path) {
  // Clearing first means a failed load leaves the object empty, not holding the previous file.
  m_bytes.clear();
  if (!path) return false;
  const tn::FileHandle h = tn::OpenFile(path, tn::FileAccess::kRead, tn::kShareRead, tn::FileCreation::kOpenExisting,
                                        false);
  if (h == tn::kInvalidFileHandle) return false;
  const int64_t size = tn::GetFileSize(h);
  // Every offset of the format is 32 bits wide.
  bool ok = size >= 0 && size <= 0xFFFFFFFFll;
  if (ok) {
    // Reads go in pieces of at most 1 MiB. A piece that comes back shorter than asked counts as a
    // failure, so a file that shrinks meanwhile is refused; an empty file loads as zero bytes.
    m_bytes.resize(static_cast<size_t>(size));
    uint64_t done = 0;
    while (ok && done < m_bytes.size()) {
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(m_bytes.size() - done, 1u << 20));
      uint32_t got = 0;
      ok = tn::ReadFile(h, m_bytes.data() + done, want, &got) && got == want;
      done += got;
    }
  }
  tn::CloseFile(h);
  if (!ok) m_bytes.clear();
  return ok;
}

// Little-endian read, whatever the host's byte order. When the bytes are not all there, *value
// stays untouched, so callers that ignore the result rely on the value they initialised.
bool C_ApmSource::U16(uint64_t offset, uint16_t* value) const {
  if (!Has(offset, 2)) return false;
  *value = static_cast<uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8));
  return true;
}

bool C_ApmSource::U32(uint64_t offset, uint32_t* value) const {
  if (!Has(offset, 4)) return false;
  *value = static_cast<uint32_t>(m_bytes[offset]) | (static_cast<uint32_t>(m_bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(m_bytes[offset + 2]) << 16) | (static_cast<uint32_t>(m_bytes[offset + 3]) << 24);
  return true;
}

bool C_ApmSource::TagIs(uint64_t offset, const char* tag) const {
  // Compares exactly four bytes without looking for a terminator, so tag must point to at least
  // four characters.
  return tag && Has(offset, 4) && std::memcmp(At(offset), tag, 4) == 0;
}

// ---- reading ----

bool C_ApmFileConverter::ReadLayout(const C_ApmSource& source, S_ApmStreamLayout* layout) const {
  // Filled locally and copied out at the end, so a refused file leaves the caller's layout
  // unchanged.
  S_ApmStreamLayout l;
  uint16_t previewBits = 0, stepBits = 0;
  // One check for the whole header stands in for checking each of the field reads below.
  if (!source.Has(0, kHeaderSize)) return false;
  source.U16(C_ApmFile::kOffRate, &l.rate);
  source.U32(C_ApmFile::kOffCodeOffset, &l.codeOffset);
  source.U32(C_ApmFile::kOffCodeCount, &l.codeCount);
  source.U16(C_ApmFile::kOffPreviewBits, &previewBits);
  source.U32(C_ApmFile::kOffPreviewOffset, &l.previewOffset);
  source.U16(C_ApmFile::kOffStepBits, &stepBits);
  source.U32(C_ApmFile::kOffStepOffset, &l.stepOffset);
  // Bits are rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2 bytes, 4 bits give 1.
  l.previewBytes = (previewBits + 7u) / 8u;
  l.stepBytes = (stepBits + 7u) / 8u;
  // A zero rate cannot time the events, and every section must lie inside
  // the file: the stream reads all three at any sample of the sound.
  if (l.rate == 0) return false;
  if (l.previewBytes == 0 || l.previewBytes > 4 || l.stepBytes == 0 || l.stepBytes > 4) return false;
  // Held in 64 bits so that the products below cannot wrap: a 32-bit count times at most 4 bytes
  // still fits.
  const uint64_t h = l.codeCount;
  // CodeBytes is virtual so that a derived format can state the size of its own packing. For
  // nibbles, 5 codes need (5 + 1) / 2 = 3 bytes.
  if (!source.Has(l.codeOffset, CodeBytes(h))) return false;
  if (!source.Has(l.previewOffset, h * l.previewBytes)) return false;
  if (!source.Has(l.stepOffset, h * l.stepBytes)) return false;
  *layout = l;
  return true;
}

int C_ApmFileConverter::ReadSegments(const char* path, I_PrjStatResInfo* record, C_ApmCmdSegmentList& list,
                                     const char* tag) {
  C_ApmSource source;
  if (!source.Load(path)) return 0;
  return ReadSegments(source, record, list, tag);
}

// Collects silences first, then commands, and sets the record's events as its last act. The list
// is not cleared here and is filled as reading goes on, so after a result of 0 it may hold part of
// the segments and should not be used.
int C_ApmFileConverter::ReadSegments(const C_ApmSource& source, I_PrjStatResInfo* record, C_ApmCmdSegmentList& list,
                                     const char* tag) {
  if (!source.Has(0, kHeaderSize) || !source.TagIs(0, tag)) return 0;
  uint16_t rate = 0, commandFlag = 0;
  uint32_t codeCount = 0, commandOffset = 0;
  source.U16(C_ApmFile::kOffRate, &rate);
  source.U32(C_ApmFile::kOffCodeCount, &codeCount);
  source.U16(C_ApmFile::kOffCommandFlag, &commandFlag);
  source.U32(C_ApmFile::kOffCommandOffset, &commandOffset);
  // The rate divides the sample position when event times are computed below.
  if (rate == 0) return 0;

  I_ActionEventMgr* events = record ? record->GetActionEventMgr() : nullptr;
  // The record gets the file's events, not those of an earlier call as well;
  // a file that cannot be read to its end leaves the record as it was.
  struct S_Pending {
    uint16_t type;
    uint32_t ms;
    uint16_t value;
  };
  std::vector<S_Pending> pending;
  // Called at the two successful ends of the reading. Without an event manager there is nothing to
  // store, and that counts as success.
  auto commit = [events, &pending]() {
    if (!events) return 1;
    events->Clear();
    for (const S_Pending& e : pending) {
      if (!events->AddEventAtTime(e.type, e.ms, nullptr, e.value)) return 0;
    }
    return 1;
  };
  // A file without a command section is valid. With nothing pending, the commit still clears the
  // record's old events.
  if (commandFlag == 0) return commit();

  const uint64_t dir = commandOffset;
  if (!source.Has(dir, kDirectorySize) || !source.TagIs(dir, C_ApmFile::kDirectoryTag)) return 0;
  uint32_t silenceOffset = 0, eventOffset = 0;
  uint16_t silenceFlag = 0, eventParts = 0;
  source.U32(dir + 12, &silenceOffset);
  source.U16(dir + 16, &silenceFlag);
  source.U32(dir + 18, &eventOffset);
  source.U16(dir + 22, &eventParts);

  if (silenceFlag != 0) {
    const uint64_t at = silenceOffset;
    uint32_t count = 0;
    if (!source.Has(at, kSilenceHeaderSize) || !source.TagIs(at, C_ApmFile::kSilenceTag)) return 0;
    source.U32(at + 12, &count);
    const uint64_t first = at + kSilenceHeaderSize;
    // Checked before the loop, so a huge count is refused before any segment is made. The 64-bit
    // product keeps it from wrapping to a small size.
    if (!source.Has(first, static_cast<uint64_t>(count) * kRecordSize)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t start = 0, end = 0;
      source.U32(first + i * uint64_t{kRecordSize}, &start);
      source.U32(first + i * uint64_t{kRecordSize} + 4, &end);
      // Both ends are inclusive: with 1000 codes the last valid end is 999, and start == end is a
      // silence of one sample.
      if (end < start || end >= codeCount) return 0;
      list.InsertByStart(C_ApmCmdSegment::NewSilence(start, end));
    }
  }

  // The parts lie back to back: at moves over each header and then over its records, so after one
  // part it points at the header of the next.
  uint64_t at = eventOffset;
  for (uint16_t part = 0; part < eventParts; ++part) {
    uint32_t count = 0;
    if (!source.Has(at, kEventHeaderSize)) return 0;
    source.U32(at + 24, &count);
    at += kEventHeaderSize;
    if (!source.Has(at, static_cast<uint64_t>(count) * kRecordSize)) return 0;
    for (uint32_t i = 0; i < count; ++i, at += kRecordSize) {
      uint32_t position = 0;
      uint16_t type = 0, value = 0;
      source.U32(at, &position);
      source.U16(at + 4, &type);
      source.U16(at + 6, &value);
      if (position >= codeCount) return 0;
      if (events) {
        // Sample position to milliseconds, cut to a whole number: position 100 at rate 8000 is
        // 12.5 and is stored as 12. The list keeps the exact position, so the stream loses nothing
        // by this.
        const double ms = static_cast<double>(position) / rate * 1000.0;
        pending.push_back({type, static_cast<uint32_t>(ms), value});
      }
      list.InsertByStart(C_ApmCmdSegment::NewPlayCommand(position, type, value));
    }
  }

  // Silences that overlap would describe some samples twice.
  int64_t lastEnd = -1;
  // Comparing each silence with just the one before relies on the list being ordered by start.
  // Starting from -1 lets a silence begin at sample 0; after 10..20 the next may start at 21 but
  // not at 20.
  for (int i = 0; i < list.GetCount(); ++i) {
    const C_ApmCmdSegment* s = list.ItemAt(i);
    if (s->kind != C_ApmCmdSegment::kSilence) continue;
    if (static_cast<int64_t>(s->start) <= lastEnd) return 0;
    lastEnd = s->end;
  }
  return commit();
}

// ---- the stream ----

bool C_ApmFileConverter::ReadPreview(int64_t position, const S_ApmStreamLayout& layout, const C_ApmSource& source,
                                     uint16_t* sample) const {
  // The position is signed so that a negative one is refused here before it is cast to an unsigned
  // offset.
  if (position < 0 || position >= static_cast<int64_t>(layout.codeCount)) return false;
  const uint64_t at = layout.previewOffset + static_cast<uint64_t>(position) * layout.previewBytes;
  if (!source.Has(at, layout.previewBytes)) return false;
  const uint8_t* p = source.At(at);
  uint32_t v = 0;
  // Takes the low two bytes, lowest first. One-byte entries leave the high half zero, and bytes
  // beyond the second are ignored.
  for (uint32_t i = 0; i < layout.previewBytes && i < 2; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  *sample = static_cast<uint16_t>(v);
  return true;
}

bool C_ApmFileConverter::ReadStep(int64_t position, const S_ApmStreamLayout& layout, const C_ApmSource& source,
                                  uint8_t* step) const {
  if (position < 0 || position >= static_cast<int64_t>(layout.codeCount)) return false;
  const uint64_t at = layout.stepOffset + static_cast<uint64_t>(position) * layout.stepBytes;
  // Entries are stepBytes apart, but just the first byte of an entry is used.
  if (!source.Has(at, 1)) return false;
  *step = *source.At(at);
  return true;
}

// Writes one block for samples first to first + samples - 1: kind and step, a size byte for short
// blocks, the start sample, then the packed codes. It returns 0 before writing anything if the
// block cannot be formed.
int C_ApmFileConverter::WriteBlock(E_CodePacking packing, int64_t first, int64_t samples,
                                   const S_ApmStreamLayout& layout, const C_ApmSource& source,
                                   std::vector<uint8_t>& out) {
  const bool sixBit = packing == E_CodePacking::kSixBit;
  const int64_t unit = sixBit ? 4 : 2;
  const bool isLong = samples == kLongBlock;
  // Whole units of codes (pairs, or groups of four), none from beyond the sound.
  if (samples < unit + 1 || (samples - 1) % unit != 0 || samples > kLongBlock ||
      first + samples > static_cast<int64_t>(layout.codeCount))
    return 0;
  uint16_t s = 0;
  uint8_t step = 0;
  if (!ReadPreview(first, layout, source, &s) || !ReadStep(first, layout, source, &step)) return 0;
  // The start sample is stored as 12 bits: 0x0ABC gives lo = 0xC0 and hi = 0xAB. That leaves the
  // low bits of lo free, and six-bit blocks put there the two top bits of step, which the shift in
  // the first byte pushes out.
  const uint8_t lo = static_cast<uint8_t>(((s & 0x0F) << 4) | (sixBit ? step >> 6 : 0));
  const uint8_t hi = static_cast<uint8_t>((s >> 4) & 0xFF);
  if (isLong) {
    Put(out, {static_cast<uint8_t>((step << 2) | 3), lo, hi});
  } else {
    // The size counts units, not samples: 175 samples of nibbles give (175 - 1) / 2 = 87. The
    // longest short block, 511 samples, gives 255 and just fills the byte.
    Put(out, {static_cast<uint8_t>((step << 2) | 1), static_cast<uint8_t>((samples - 1) / unit), lo, hi});
  }
  // The block carries the codes of the samples after its start.
  const uint8_t* codes = source.At(layout.codeOffset);
  if (sixBit) {
    // One stored byte per code; the fourth code of a group is spread over
    // the low two bits of the three bytes.
    for (int64_t j = first + 1; j < first + samples; j += 4) {
      // Reading up to j + 3 cannot pass the block's end, as samples - 1 is a multiple of four.
      const uint8_t c0 = codes[j] & 0x3F, c1 = codes[j + 1] & 0x3F, c2 = codes[j + 2] & 0x3F,
                    c3 = codes[j + 3] & 0x3F;
      Put(out, {static_cast<uint8_t>((c0 << 2) | ((c3 >> 4) & 3)), static_cast<uint8_t>((c1 << 2) | ((c3 >> 2) & 3)),
                static_cast<uint8_t>((c2 << 2) | (c3 & 3))});
    }
    return 1;
  }
  // Code j is the high nibble of byte j / 2 for even j, else the low one;
  // two a byte.
  auto code = [codes](int64_t j) -> uint8_t {
    const uint8_t b = codes[j / 2];
    return (j % 2 == 0) ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
  };
  // Nibbles are paired anew because a block's codes may start in the middle of a byte. For first =
  // 0 and bytes 0x12 0x34, codes 1 and 2 are 2 and 3 and go out as 0x23.
  for (int64_t j = first + 1; j < first + samples; j += 2) {
    out.push_back(static_cast<uint8_t>((code(j) << 4) | code(j + 1)));
  }
  return 1;
}

int C_ApmFileConverter::WriteData(int64_t first, int64_t last, const S_ApmStreamLayout& layout,
                                  const C_ApmSource& source, std::vector<uint8_t>& out, int* adjustment) {
  return WriteBlocks(E_CodePacking::kNibbles, first, last, layout, source, out, adjustment);
}

// Cuts the range into long blocks and one rest. For 1200 samples of nibbles, two long blocks take
// 1026 and leave 174; as 173 is odd, the rest becomes 175 samples with an adjustment of 1, or 173
// with -1 if the sound ends there.
int C_ApmFileConverter::WriteBlocks(E_CodePacking packing, int64_t first, int64_t last,
                                    const S_ApmStreamLayout& layout, const C_ApmSource& source,
                                    std::vector<uint8_t>& out, int* adjustment) {
  *adjustment = 0;
  const int64_t unit = packing == E_CodePacking::kSixBit ? 4 : 2;
  const int64_t lastOfSound = static_cast<int64_t>(layout.codeCount) - 1;
  int64_t f = first;
  int64_t n = last - first + 1;
  while (n >= kLongBlock) {
    if (!WriteBlock(packing, f, kLongBlock, layout, source, out)) return 0;
    f += kLongBlock;
    n -= kLongBlock;
  }
  // Covers both an empty range and one that long blocks filled exactly; the adjustment is 0 then.
  if (n <= 0) return 1;
  int64_t m = n;
  const int64_t o = (n - 1) % unit;
  if (o != 0) {
    // Blocks hold a start sample and whole units of codes: lengthen the rest
    // with the samples that follow; where the sound ends first, shorten it
    // instead, so that no code comes from past its end.
    if (last + (unit - o) <= lastOfSound) {
      m = n + (unit - o);
      *adjustment = static_cast<int>(unit - o);
    } else {
      m = n - o;
      *adjustment = static_cast<int>(-o);
    }
  }
  // m = 513 (a 512-sample rest lengthened) is a whole long block: a short
  // block's size byte could not hold it.
  if (m > 1 && !WriteBlock(packing, f, m, layout, source, out)) return 0;
  return 1;
}

// Writes whole units of 16 samples and drops the remainder, which the caller must account for. A
// range with last before first writes nothing, so callers may pass zero units.
int C_ApmFileConverter::WriteSilence(int64_t first, int64_t last, std::vector<uint8_t>& out) {
  int64_t units = last >= first ? (last - first + 1) / 16 : 0;
  while (units > 0) {
    const uint32_t c = static_cast<uint32_t>(std::min<int64_t>(units, kMaxSilenceUnits));
    // The count's low six bits go in the first byte and its high six in the second, each shifted
    // left by two: c = 100 gives 0x90, 0x04. The cap of 4095 is the largest count these twelve
    // bits hold.
    Put(out, {static_cast<uint8_t>((c << 2) & 0xFF), static_cast<uint8_t>((c >> 4) & 0xFC)});
    units -= c;
  }
  return 1;
}

int C_ApmFileConverter::WritePlayCommand(int64_t position, uint32_t type, uint32_t value,
                                         const S_ApmStreamLayout& layout, const C_ApmSource& source,
                                         std::vector<uint8_t>& out) {
  // Type and value each have eight bits in the stream, so larger ones are refused, not cut. The
  // test for a zero count keeps the clamp below from giving -1.
  if (type >= 256 || value >= 256 || layout.codeCount == 0) return 0;
  // A command at the last sample may have been moved one on by the block
  // before it; it then takes the last sample's value.
  const int64_t at = std::min<int64_t>(position, static_cast<int64_t>(layout.codeCount) - 1);
  uint16_t s = 0;
  if (!ReadPreview(at, layout, source, &s)) return 0;
  // The value is split over two bytes and the start sample fills the rest: value 200 with sample
  // 0x0ABC gives 0x22, type, 0xC3, 0xAB.
  Put(out, {static_cast<uint8_t>(((value << 2) | 2) & 0xFF), static_cast<uint8_t>(type),
            static_cast<uint8_t>((value >> 6) | ((s & 0x0F) << 4)), static_cast<uint8_t>((s >> 4) & 0xFF)});
  return 1;
}

// Appends header, segments, closing data and end mark to out. On failure out may hold part of a
// stream, so the caller must discard it. A sound of no codes gives just the header and the end
// mark.
int C_ApmFileConverter::WriteBinary(const C_ApmSource& source, C_ApmCmdSegmentList& list, std::vector<uint8_t>& out,
                                    const char* sourcePath, const char* tag) {
  S_ApmStreamLayout layout;
  if (!tag || std::strlen(tag) != 4 || !ReadLayout(source, &layout)) return 0;
  out.insert(out.end(), tag, tag + 4);
  Put(out, {static_cast<uint8_t>(layout.rate & 0xFF), static_cast<uint8_t>(layout.rate >> 8)});

  const int64_t h = layout.codeCount;
  // The first sample the stream does not cover yet. It must not move backwards, or samples would
  // be written twice.
  int64_t p = 0;
  int index = 0;
  const int count = list.GetCount();
  while (index < count) {
    const C_ApmCmdSegment* segment = list.ItemAt(index++);
    int64_t start = segment->start;
    if (p < start) {
      int adjustment = 0;
      if (!WriteData(p, start - 1, layout, source, out, &adjustment)) return 0;
      // If the data ran one sample into this segment, the segment starts one later; if it stopped
      // short, one earlier.
      start += adjustment;
    }
    // For a silence 100..199 with p = 0, the data covers 0..100, so i = 101. Six units then cover
    // 101..196, and p = 197 leaves the last three samples to the data that follows.
    if (segment->kind == C_ApmCmdSegment::kSilence) {
      const int64_t end = segment->end;
      int64_t i = std::max(start, p);
      // Commands inside the silence cut it: whole units up to the command,
      // then the command; the samples between are not written.
      while (index < count && list.ItemAt(index)->kind == C_ApmCmdSegment::kPlayCommand &&
             static_cast<int64_t>(list.ItemAt(index)->start) < end) {
        const C_ApmCmdSegment* command = list.ItemAt(index++);
        const int64_t at = command->start;
        const int64_t units = at + 1 > i ? (at - i + 1) / 16 : 0;
        if (!WriteSilence(i, i + 16 * units - 1, out)) return 0;
        if (!WritePlayCommand(at, command->type, command->value, layout, source, out)) return 0;
        // A command takes up one sample, as it carries a start sample of its own. The maximum
        // keeps i in place when the command lies before samples already covered.
        i = std::max(i, at + 1);
      }
      const int64_t units = end + 1 > i ? (end - i + 1) / 16 : 0;
      const int64_t q = i + 16 * units - 1;
      // True when there is at least one whole unit. With none, q is i - 1 and p simply becomes i.
      if (q >= i + 15 && !WriteSilence(i, q, out)) return 0;
      // A part unit at the end goes out as data with what follows.
      p = q + 1;
    } else {
      if (!WritePlayCommand(start, segment->type, segment->value, layout, source, out)) return 0;
      // Several commands at one position each get written, while p moves past that sample just
      // once.
      p = std::max(p, start + 1);
    }
  }
  if (p < h) {
    int adjustment = 0;
    if (!WriteData(p, h - 1, layout, source, out, &adjustment)) return 0;
  }
  if (EndsWithOneZero(sourcePath)) Put(out, {0});
  else Put(out, {0, 0});
  return 1;
}

int C_ApmFileConverter::WriteBinaryFile(const char* sourcePath, C_ApmCmdSegmentList& list, const char* output,
                                        const char* tag, int* outputError) {
  // Reset before anything can fail, so that a failure in reading the source is not taken for one
  // of the output.
  if (outputError) *outputError = 0;
  C_ApmSource source;
  if (!source.Load(sourcePath)) return 0;
  std::vector<uint8_t> stream;
  if (!WriteBinary(source, list, stream, sourcePath, tag)) return 0;
  C_ResOutputFile out;
  // Commit is called even when Create fails, since it is what gives the result and the error
  // number.
  if (out.Create(output)) out.Write(stream.data(), stream.size());
  return out.Commit(outputError) ? 1 : 0;
}

// ---- assembler form ----

int C_ApmFileConverter::WriteAsm(C_ResOutputFile& asmFile, const char* binaryPath, const char* labelSource) {
  // One writer serves the whole dump because it holds the running byte index that decides where a
  // new "DB" line starts.
  C_AsmDumpWriter writer(asmFile);
  if (!writer.WriteHeader(labelSource)) return 0;
  const tn::FileHandle h = tn::OpenFile(binaryPath, tn::FileAccess::kRead, tn::kShareRead,
                                        tn::FileCreation::kOpenExisting, false);
  if (h == tn::kInvalidFileHandle) return 0;
  std::vector<uint8_t> piece(kAsmPiece);
  bool ok = true;
  for (;;) {
    uint32_t got = 0;
    if (!tn::ReadFile(h, piece.data(), kAsmPiece, &got)) {
      ok = false;
      break;
    }
    // A successful read of zero bytes marks the end of the file; a failed read has left the loop
    // above.
    if (got == 0) break;
    if (!writer.WriteBytes(piece.data(), got)) {
      ok = false;
      break;
    }
  }
  tn::CloseFile(h);
  return ok && writer.EndBytes() ? 1 : 0;
}

int C_ApmFileConverter::BinaryToAsm(const char* labelSource, const char* asmPath, const char* binaryPath) {
  C_ResOutputFile out;
  if (!out.Create(asmPath)) return 0;
  if (!WriteAsm(out, binaryPath, labelSource)) return 0;
  // Reached just when the whole dump has been written, so a partial one is not committed.
  return out.Commit() ? 1 : 0;
}

// ---- the steps ----

bool C_ApmFileConverter::ReadSource(const S_Flavour& flavour, const char* source, const char* output,
                                    I_PrjStatResInfo* record, C_ApmCmdSegmentList& list) {
  C_WavFileFormat format;
  // The order matters: null paths stop the chain first, and the type is probed before the segments
  // are read. Once this returns true, the record's events have been replaced, although no output
  // exists yet.
  return source && output && format.ProbeFileType(flavour.resType, source) &&
         ReadSegments(source, record, list, flavour.fileTag);
}

bool C_ApmFileConverter::RunConvertToBinary(const S_Flavour& flavour, C_CUMsgHandler& handler, S_HostWindow* window,
                                            const char* source, const char* output, int kind,
                                            I_PrjStatResInfo* record) {
  handler.SetWindow(window);
  C_CUString invalid;
  invalid.Format(flavour.invalidText, source ? source : "");
  C_ApmCmdSegmentList list;
  int outputError = 0;
  if (ReadSource(flavour, source, output, record, list) &&
      WriteBinaryFile(source, list, output, flavour.imageTag, &outputError)) {
    return true;
  }
  // A binary that cannot be written is no fault of the resource.
  if (outputError) {
    handler.ShowMessage(kind, flavour.caption, "%s", kMsgError, OutputFailureText(output, outputError).c_str());
  } else {
    handler.ShowMessage(kind, flavour.caption, "%s", 0, invalid.c_str());
  }
  return false;
}

bool C_ApmFileConverter::RunConvertToAsm(const S_Flavour& flavour, C_CUMsgHandler& handler, S_HostWindow* window,
                                         const char* source, const char* output, const char* labelSource, int kind,
                                         I_PrjStatResInfo* record) {
  handler.SetWindow(window);
  C_CUString invalid;
  invalid.Format(flavour.invalidText, source ? source : "");
  C_ApmCmdSegmentList list;
  if (!ReadSource(flavour, source, output, record, list)) {
    handler.ShowMessage(kind, flavour.caption, "%s", 0, invalid.c_str());
    return false;
  }
  // The binary form goes to a working file first; it is deleted however the
  // step ends. It lives in a folder of its own that only this user can
  // enter, not beside the source, since it is read back by name and
  // nothing beside the user's files may outlast an interrupted step.
  tn::C_TempWorkFolder work;
  // An empty name stands for a failure of either the folder or the name, so one test covers both.
  const std::string binary = work.Create() ? work.UniqueName("tmp") : std::string();
  if (binary.empty()) {
    handler.ShowMessage(kind, flavour.caption, "%s", 0, "Generate ASM file failed!!");
    return false;
  }
  if (!WriteBinaryFile(source, list, binary.c_str(), flavour.imageTag)) {
    handler.ShowMessage(kind, flavour.caption, "%s", 0, invalid.c_str());
    return false;
  }
  // Must run while work is still in scope, as the binary it reads lives in that folder.
  if (!BinaryToAsm(labelSource, output, binary.c_str())) {
    handler.ShowMessage(kind, flavour.caption, "%s", 0, "Generate ASM file failed!!");
    return false;
  }
  return true;
}

bool C_ApmFileConverter::ConvertToBinary(S_HostWindow* window, const char* source, const char* output, int kind,
                                         I_PrjStatResInfo* record) {
  return RunConvertToBinary(kApmFlavour, m_msgHandler, window, source, output, kind, record);
}

bool C_ApmFileConverter::ConvertToAsm(S_HostWindow* window, const char* source, const char* output,
                                      const char* labelSource, int kind, I_PrjStatResInfo* record) {
  return RunConvertToAsm(kApmFlavour, m_msgHandler, window, source, output, labelSource, kind, record);
}
