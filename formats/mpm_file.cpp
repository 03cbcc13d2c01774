/*
 * Turns a sound into the coded record stream of a speech container and writes the file. Save
 * converts the samples, cuts the sound into speech and silence segments, sorts the commands, and
 * has EncodeAndWrite code the segments before WriteContainer stores the result. A record may play
 * more samples than its segment has, so m_emitted, the samples the stream has played so far,
 * decides where the next record starts. m_state carries the last level from record to record, and
 * the preview collects what the records play. Derived classes change record layouts, codec and
 * command placing through the virtual methods.
 */
#include "formats/mpm_file.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "codecs/mdpcm_enc_dec.h"
#include "formats/speech_file_writer.h"
#include "formats/speech_samples.h"

namespace {

constexpr uint16_t kMidLevel = 2047;

}  // namespace

C_MpmFile::C_MpmFile(const char* mainTag, const char* resourceTag, int codecValue)
    : C_MpmFile(mainTag, resourceTag, codecValue, 6) {}

C_MpmFile::C_MpmFile(const char* mainTag, const char* resourceTag, int codecValue, int typeId)
    : T_MpmFormatBase<C_SrcFile>(mainTag, resourceTag, typeId, 1), m_codecValue(codecValue) {}

C_MpmFile::~C_MpmFile() = default;

C_MDPCMEncDec* C_MpmFile::CreateCodec() { return new (std::nothrow) C_MDPCMEncDec(m_codecValue, 16); }

void C_MpmFile::WritePreviewHeader(uint8_t* header, uint32_t rate, uint32_t count) {
  PutSpeechHeader(header, "KPCM", kPreviewVersion, kHeaderSize, 1, kFlagPlain, rate, count);
}

I_WavData* C_MpmFile::ConvertToCodecFormat(I_WavData* data) {
  return data ? data->CreateConverted(12, 16, 0, nullptr) : nullptr;
}

int C_MpmFile::ConvertChannels(I_WavData* work) {
  if (work->GetWavInfo()->GetChannels() != 1) work->MixToMono();
  return work->GetWavInfo()->GetChannels() == 1 ? 1 : 0;
}

bool C_MpmFile::MeansFirstRawSample() { return TN_RESCONV_BUILD != 0; }

uint8_t C_MpmFile::MapCode(int kind) { return static_cast<uint8_t>(kind); }

// EncodeFrames takes this as the bytes of codes after the control byte, not as samples, so an
// override may return more than the frame's sample count. Other kinds give 0.
uint32_t C_MpmFile::GetFrameLength(int kind) {
  switch (kind) {
    case kKindShortFrame:
    case kKindShortFrameCommand:
      return m_shortLength;
    case kKindLongFrame:
    case kKindLongFrameCommand:
      return m_longLength;
    default:
      return 0;
  }
}

// The index is the frame's start minus one, so the level is the last decoded sample before the
// frame. For the first frame of a stretch it is -1, and the fallback, the level left by the record
// before, stands in.
uint16_t C_MpmFile::GetSampleOrDefault(const uint16_t* decoded, int64_t index, uint16_t fallback) {
  return index < 0 ? fallback : decoded[index];
}

// Counts the samples that fit into whole frames, long ones first. With lengths 65 and 17, 100
// samples give one long and two short frames, 99 samples; fewer than 17 give 0.
uint32_t C_MpmFile::WholeFrames(uint64_t count) const {
  const uint64_t longs = count / m_longLength;
  const uint64_t shorts = (count % m_longLength) / m_shortLength;
  return static_cast<uint32_t>(longs * m_longLength + shorts * m_shortLength);
}

bool C_MpmFile::GetCommandRecord(const std::vector<const S_Command*>& commands, size_t index, uint64_t,
                                 uint64_t* outPosition, const S_Command** outCommand) {
  if (index >= commands.size()) return false;
  *outPosition = commands[index]->position;
  *outCommand = commands[index];
  return true;
}

// Hands out the commands up to and including the sample last and moves m_nextCommand past them, so
// a command is taken once in a save. It needs m_streamCommands sorted by position; the results
// point into that vector, which must not change while they are in use.
std::vector<const C_MpmFile::S_Command*> C_MpmFile::TakeCommands(uint64_t last) {
  std::vector<const S_Command*> taken;
  while (m_nextCommand < m_streamCommands.size() && m_streamCommands[m_nextCommand].position <= last) {
    taken.push_back(&m_streamCommands[m_nextCommand++]);
  }
  return taken;
}

std::vector<uint16_t> C_MpmFile::FrameValues(uint64_t first, uint32_t count, uint64_t limit) {
  std::vector<uint16_t> v(size_t{count} * m_workChannels, kMidLevel);
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t frame = first + k;
    if (frame > limit || frame >= m_frames) continue;
    for (uint16_t c = 0; c < m_workChannels; ++c) v[size_t{k} * m_workChannels + c] = SamplesAt(frame)[c];
  }
  return v;
}

// Packs eight codes into five bytes: a sign byte with bit k for code k, then the magnitudes two to
// a byte, the earlier one in the low half. Codes 3 and -2 at the front set sign bit 1 and give the
// byte 0x23. Magnitudes keep four bits.
void C_MpmFile::PutGroup(const int8_t* codes) {
  uint8_t signs = 0;
  for (int k = 0; k < 8; ++k) {
    if (codes[k] < 0) signs = static_cast<uint8_t>(signs | 1 << k);
  }
  PutU8(signs);
  for (int j = 0; j < 4; ++j) {
    const int low = std::abs(codes[2 * j]) & 0x0F;
    const int high = std::abs(codes[2 * j + 1]) & 0x0F;
    PutU8(static_cast<uint8_t>(low | high << 4));
  }
}

// ---- records ----

void C_MpmFile::WriteFrame(const uint8_t* codes, int parameter, int kind, uint16_t before, const S_Command* command) {
  PutU8(static_cast<uint8_t>((parameter & 0x0F) << 4 | MapCode(kind)));
  PutU8(static_cast<uint8_t>(before >> 4));
  // Only whole groups are written, so the frame length has to be a multiple of eight for the last
  // codes to be kept.
  const int groups = GetFrameLength(kind) / 8;
  for (int g = 0; g < groups; ++g) PutGroup(reinterpret_cast<const int8_t*>(codes) + 8 * g);
  if (command) PutU16(command->Word());
}

void C_MpmFile::WriteCommandFrame(int kind, const uint16_t* values, uint32_t count, const S_Command* command) {
  PutU8(MapCode(kind));
  PutU8(static_cast<uint8_t>(values[0] >> 4));
  PutU16(static_cast<uint16_t>(count - 1));
  for (uint32_t k = 1; k < count; ++k) PutU8(static_cast<uint8_t>(values[k] >> 4));
  if (command) PutU16(command->Word());
}

// The return value is the number of samples the record plays. WriteSilenceRuns moves the preview
// and m_emitted on by it, so an override that rounds the length has to return the rounded one.
uint32_t C_MpmFile::WriteFrameMarker(int kind, uint32_t length, const S_Command* command) {
  PutU8(MapCode(kind));
  PutU16(static_cast<uint16_t>(length));
  if (command) PutU16(command->Word());
  return length;
}

void C_MpmFile::WriteEndMark() { PutU8(MapCode(kKindEnd)); }

// ---- coding ----

int C_MpmFile::EncodeFrames(uint32_t, const uint16_t* values, uint32_t count, const S_Command* command, int mode) {
  if (count == 0) return 1;
  if (m_workChannels != 1) return 0;
  std::unique_ptr<C_MDPCMEncDec> codec(CreateCodec());
  if (!codec) return 0;
  const int L = m_longLength, S = m_shortLength;
  const uint32_t size = codec->GetEncodedSize(L, S, count);
  if (size == 0) return 0;
  const uint32_t frames = codec->GetLongFrameCount() + codec->GetShortFrameCount();
  const uint64_t decodedCapacity =
      uint64_t{codec->GetLongFrameCount()} * L + uint64_t{codec->GetShortFrameCount()} * S;
  std::vector<uint8_t> stream(size);
  std::vector<uint16_t> decoded(static_cast<size_t>(decodedCapacity));
  const uint32_t bytes = codec->Encode(L, S, count, values, stream.data(), size, mode, m_state[0], nullptr);
  if (bytes == 0 || bytes > size) return 0;
  // Decoding the fresh stream from the same start level gives the preview samples, the start
  // levels of the frames and the level handed to the next record.
  const uint32_t got = codec->Decode(L, S, stream.data(), bytes, decoded.data(),
                                     static_cast<uint32_t>(decodedCapacity), m_state[0], nullptr);

  uint32_t pos = 0, at = 0, index = 0;
  while (pos < bytes) {
    const uint8_t control = stream[pos];
    if (control == codec->GetEndCode()) break;
    const bool isLong = control & 1;
    const uint32_t length = isLong ? L : S;
    int kind = isLong ? kKindLongFrame : kKindShortFrame;
    const uint32_t codeBytes = GetFrameLength(kind);
    // The codec's own stream: a frame it did not finish is a failed save.
    if (uint64_t{pos} + 1 + codeBytes > bytes || uint64_t{at} + length > got || index >= frames) return 0;
    const bool attach = command && (m_commandOnLastFrame ? index + 1 == frames : index == 0);
    // Relies on the command kind being numbered one above its plain kind.
    if (attach) ++kind;  // the kind that carries a command
    const uint16_t before = GetSampleOrDefault(decoded.data(), static_cast<int64_t>(at) - 1, m_state[0]);
    WriteFrame(stream.data() + pos + 1, control >> 1, kind, before, attach ? command : nullptr);
    for (uint32_t k = 0; k < length; ++k) PutPreview(decoded[at + k]);
    m_emitted += length;
    pos += 1 + codeBytes;
    at += length;
    ++index;
  }
  if (index != frames || at == 0) return 0;
  // The next record starts from the level the decoder reached, not from the source sample, so
  // coder and player stay in step.
  m_state[0] = decoded[at - 1];
  return m_failed ? 0 : 1;
}

// Writes the values as raw runs of at most GetMaxRunLength samples. The run that ends at
// commandOffset carries the command, and endsSound adds two closing samples; with it the range may
// be empty and values null.
int C_MpmFile::EncodeRange(uint32_t first, const uint16_t* values, uint32_t count, const S_Command* command,
                           uint32_t commandOffset, bool endsSound) {
  const uint16_t ch = m_workChannels;
  std::vector<uint16_t> v;
  if (count) v.assign(values, values + size_t{count} * ch);
  if (endsSound) {
    // Two more samples lead to the mid level: their mean, then the level.
    for (uint16_t c = 0; c < ch; ++c) {
      const uint16_t last = count ? values[size_t{count - 1} * ch + c] : m_state[c];
      v.push_back(static_cast<uint16_t>((last + kMidLevel) / 2));
    }
    for (uint16_t c = 0; c < ch; ++c) v.push_back(kMidLevel);
  }
  const uint64_t total = v.size() / ch;
  if (total == 0) return 1;
  if (MeansFirstRawSample()) {
    // Smooths the first raw value towards the level before it: 2100 after 2000 becomes 2050. At
    // the very start of the sound the start level replaces it.
    for (uint16_t c = 0; c < ch; ++c) v[c] = first == 0 ? m_state[c] : static_cast<uint16_t>((v[c] + m_state[c]) / 2);
  }
  const uint64_t R = GetMaxRunLength();
  uint64_t index = 0;
  std::vector<uint16_t> run;
  auto emit = [&](int kind, uint64_t n, const S_Command* c) {
    // A run stretched past the values takes the sound's next frames.
    run.assign(static_cast<size_t>(n) * ch, kMidLevel);
    for (uint64_t k = 0; k < n; ++k) {
      const uint64_t at = index + k;
      for (uint16_t j = 0; j < ch; ++j) {
        if (at < total) {
          run[k * ch + j] = v[at * ch + j];
        } else if (first + at < m_frames) {
          run[k * ch + j] = SamplesAt(first + at)[j];
        }
      }
    }
    WriteCommandFrame(kind, run.data(), static_cast<uint32_t>(n), c);
    for (uint16_t value : run) PutPreview(value);
    m_emitted += n;
    index += n;
  };
  if (command) {
    // With runs of at most 256 and a command at offset 599 of 1000 values, this gives plain runs
    // of 256 and 256, then 88 values with the command; the loop below adds 256 and 144. The offset
    // is cut to the values there are.
    const uint64_t upto = std::min<uint64_t>(uint64_t{commandOffset} + 1, total);
    while (upto - index > R) emit(kKindRaw, R, nullptr);
    const uint64_t n = upto - index;
    emit(kKindRawCommand, n < 2 ? 2 : n, command);
  }
  while (index < total) {
    const uint64_t n = std::min(R, total - index);
    // A lone last value is lengthened to a run of two.
    emit(kKindRaw, n < 2 ? 2 : n, nullptr);
  }
  if (count) {
    // The level kept is the last source value; closing samples and borrowed frames do not count,
    // and an empty range leaves it alone.
    for (uint16_t c = 0; c < ch; ++c) m_state[c] = values[size_t{count - 1} * ch + c];
  }
  return m_failed ? 0 : 1;
}

// Codes a speech segment as stretches that end where the command records close, then the rest. The
// steps start at m_emitted, so samples that a stretch leaves short of a whole frame go to the next
// step, and samples it ran into are not written twice.
int C_MpmFile::EncodeWithCommands(uint32_t first, uint32_t count) {
  if (count == 0) return 1;
  const uint64_t e = uint64_t{first} + count - 1;
  const bool atEnd = e + 1 >= m_frames;
  const std::vector<const S_Command*> commands = TakeCommands(e);
  const uint64_t anyFrame = UINT64_MAX;
#if TN_RESCONV_BUILD
  // This build takes a short command stretch from the samples as they are.
  const uint64_t commandLimit = anyFrame;
#else
  // Here a command stretch too short for a frame is filled with the mid level past the segment's
  // end, not with the samples that follow.
  const uint64_t commandLimit = e;
#endif

  // One stretch up to the command position q, carrying the command.
  auto stretch = [&](uint64_t q, const S_Command* command) -> int {
    const uint64_t p = m_emitted;
    if (p > e) {
      // The segment is written already: the command still gets a place,
      // on a raw run of two samples at the stream's position.
      if (!command) return 1;
      const std::vector<uint16_t> v = FrameValues(p, 2, anyFrame);
      return EncodeRange(static_cast<uint32_t>(p), v.data(), 2, command, 1, false);
    }
    // A command the stream has already passed moves up to the current position, which gives a
    // stretch of one sample.
    if (q < p) q = p;
    const uint64_t n = q - p + 1;
    const uint32_t whole = WholeFrames(n);
    // Whole frames may stop short of q: with lengths 65 and 17, a stretch of 100 samples writes 99
    // and leaves one for the next step.
    if (whole > 0) return EncodeFrames(static_cast<uint32_t>(p), SamplesAt(p), whole, command, kTailInside);
    const uint32_t runLength = static_cast<uint32_t>(n < 2 ? 2 : n);
    const std::vector<uint16_t> v = FrameValues(p, runLength, commandLimit);
    return EncodeRange(static_cast<uint32_t>(p), v.data(), runLength, command, runLength - 1, false);
  };

  // The stretches the command records close. One that carries no event is
  // written only up to an event ahead of the stream; what is left of the
  // segment follows below.
  uint64_t q = 0;
  const S_Command* command = nullptr;
  for (size_t k = 0; GetCommandRecord(commands, k, e, &q, &command); ++k) {
    if (command || (k < commands.size() && q >= m_emitted)) {
      if (!stretch(q, command)) return 0;
    }
  }

  // The rest of the segment.
  const uint64_t p = m_emitted;
  const uint32_t S = m_shortLength;
  if (p > e) {
    if (!atEnd) return 1;
    // The sound still closes on a short frame of the mid level.
    const std::vector<uint16_t> v = FrameValues(m_frames, S, 0);
    return EncodeFrames(static_cast<uint32_t>(p), v.data(), S, nullptr, kTailInside);
  }
  const uint64_t rest = e - p + 1;
  const uint32_t whole = WholeFrames(rest);
  if (whole == 0) {
    if (atEnd) {
      const std::vector<uint16_t> v = FrameValues(p, S, e);
      return EncodeFrames(static_cast<uint32_t>(p), v.data(), S, nullptr, kTailInside);
    }
    const uint32_t runLength = static_cast<uint32_t>(rest < 2 ? 2 : rest);
    const std::vector<uint16_t> v = FrameValues(p, runLength, anyFrame);
    return EncodeRange(static_cast<uint32_t>(p), v.data(), runLength, nullptr, 0, false);
  }
  // The whole rest is passed, not just its whole frames, so the tail beyond them is left to the
  // codec under kTailAtEnd.
  if (atEnd) return EncodeFrames(static_cast<uint32_t>(p), SamplesAt(p), static_cast<uint32_t>(rest), nullptr, kTailAtEnd);
  if (!EncodeFrames(static_cast<uint32_t>(p), SamplesAt(p), whole, nullptr, kTailInside)) return 0;
  const uint64_t at = m_emitted;
  if (at > e) return 1;
  const uint64_t remainder = e - at + 1;
  // Inside the sound the samples left over become a raw run. A single one takes a sample of the
  // next segment with it, and EncodeAndWrite then starts that segment one later.
  const uint32_t runLength = static_cast<uint32_t>(remainder < 2 ? 2 : remainder);
  const std::vector<uint16_t> v = FrameValues(at, runLength, anyFrame);
  return EncodeRange(static_cast<uint32_t>(at), v.data(), runLength, nullptr, 0, false);
}

int C_MpmFile::EncodeRawWithCommands(uint32_t first, uint32_t count) {
  if (count == 0) return 1;
  const uint64_t e = uint64_t{first} + count - 1;
  const bool atEnd = e + 1 >= m_frames;
  const std::vector<const S_Command*> commands = TakeCommands(e);
  // The sound's last sample alone is left out.
  if (count == 1 && atEnd && commands.empty()) return 1;
  if (m_commandOnLastFrame) {
    // The run that ends with the command's sample carries it.
    for (const S_Command* command : commands) {
      const uint64_t p = m_emitted;
      const uint64_t q = std::max<uint64_t>(command->position, p);
      const uint32_t n = static_cast<uint32_t>(p > e ? 2 : q - p + 1);
      const std::vector<uint16_t> v = FrameValues(p, n, UINT64_MAX);
      if (!EncodeRange(static_cast<uint32_t>(p), v.data(), n, command, n - 1, false)) return 0;
    }
    const uint64_t p = m_emitted;
    if (p > e) return atEnd ? EncodeRange(static_cast<uint32_t>(p), nullptr, 0, nullptr, 0, true) : 1;
    return EncodeRange(static_cast<uint32_t>(p), SamplesAt(p), static_cast<uint32_t>(e - p + 1), nullptr, 0, atEnd);
  }
  // As on frames: the run that starts at the command's sample carries it.
  const uint32_t firstRun = GetMaxRunLength();
  const S_Command* pending = nullptr;
  // One pass more than there are commands, because a command is written with the stretch after it.
  // Commands at 100 and 300 in a segment 0 to 999 give 0 to 99 plain, 100 to 299 with the first
  // and 300 to 999 with the second.
  for (size_t j = 0; j <= commands.size(); ++j) {
    const bool last = j == commands.size();
    const uint64_t p = m_emitted;
    // Keeps end within the segment. When the stream is already past the segment, end may fall
    // below p, and the test p > e makes n 0 before the subtraction can wrap.
    const uint64_t end = std::min(std::max<uint64_t>(last ? e + 1 : commands[j]->position, p), e + 1);
    const uint64_t n = p > e ? 0 : end - p;
    const bool closes = last && atEnd;
    if (n > 0 || closes) {
      // Places the command on the first run: a stretch of 700 with runs of 256 gives offset 255, a
      // stretch of 200 gives 199. With no samples left, the two closing samples carry it.
      const uint32_t offset = pending ? static_cast<uint32_t>(std::min<uint64_t>(n ? n : 2, firstRun) - 1) : 0;
      if (!EncodeRange(static_cast<uint32_t>(p), n ? SamplesAt(p) : nullptr, static_cast<uint32_t>(n), pending,
                       offset, closes)) {
        return 0;
      }
    } else if (pending) {
      // Two commands on the same sample leave nothing between them, so the earlier one gets a run
      // of two samples of its own.
      const std::vector<uint16_t> v = FrameValues(p, 2, UINT64_MAX);
      if (!EncodeRange(static_cast<uint32_t>(p), v.data(), 2, pending, 1, false)) return 0;
    }
    pending = last ? nullptr : commands[j];
  }
  return 1;
}

int C_MpmFile::WriteSilenceRuns(uint64_t length, const S_Command* command) {
  const uint64_t limit = m_longestSilenceRun;
  auto emit = [&](int kind, uint64_t n, const S_Command* c) {
    const uint32_t played = WriteFrameMarker(kind, static_cast<uint32_t>(n), c);
    for (uint32_t k = 0; k < played; ++k) {
      for (uint16_t j = 0; j < m_workChannels; ++j) PutPreview(m_state[j]);
    }
    m_emitted += played;
  };
  // Full runs, then the rest; a command rides on the last run, also when
  // the length is a whole number of full runs.
  while (length > limit) {
    emit(kKindSilence, limit, nullptr);
    length -= limit;
  }
  if (length) emit(command ? kKindSilenceCommand : kKindSilence, length, command);
  return m_failed ? 0 : 1;
}

// Splits the silence at its commands; the run that a command closes carries it. count must not be
// 0, since end - 1 could then wrap; EncodeAndWrite skips segments with nothing left to play.
int C_MpmFile::WriteSilence(uint32_t first, uint32_t count) {
  const uint64_t end = uint64_t{first} + count;
  const std::vector<const S_Command*> commands = TakeCommands(end - 1);
  for (const S_Command* command : commands) {
    const uint64_t p = m_emitted;
#if TN_RESCONV_BUILD
    // This build runs up to and including the command's sample, odd or even.
    const uint64_t run = command->position >= p ? command->position - p + 1 : 1;
#else
    // Runs are even; a command needs a run of its own before it.
    uint64_t run = command->position > p ? command->position - p : 0;
    // A command at 1101 with the stream at 1000 gives 101, rounded to 102; a command at or behind
    // the stream gives 0 and so a run of 2.
    if (run & 1) ++run;
    if (run == 0) run = 2;
#endif
    if (!WriteSilenceRuns(run, command)) return 0;
  }
  const uint64_t p = m_emitted;
  if (p >= end) return 1;
  uint64_t rest = end - p;
#if !TN_RESCONV_BUILD
  if (rest & 1) ++rest;
#endif
  return WriteSilenceRuns(rest, nullptr);
}

// Segments that EncodeAndWrite skips do not call TakeCommands, so their commands can still be
// waiting here if no later segment picked them up.
int C_MpmFile::WriteLeftoverCommands() {
  // Events inside the sound that no record reached (their records were
  // played by the records before them) ride on a short silence at the end.
  while (m_nextCommand < m_streamCommands.size()) {
    const S_Command& command = m_streamCommands[m_nextCommand++];
    if (command.position >= m_frames) continue;  // past the sound: kept in the "MCMD" chunk only
    if (!WriteSilenceRuns(2, &command)) return 0;
  }
  return 1;
}

// Codes the segments in order, then the leftover commands, then the end mark. A segment whose
// start has been played begins at m_emitted: with 502 samples played, a segment 500 to 599 covers
// 502 to 599.
int C_MpmFile::EncodeAndWrite() {
  for (const S_Segment& segment : m_segments) {
    const uint64_t end = uint64_t{segment.first} + segment.length;
    if (m_emitted >= end) continue;  // played by the records before it
    const uint32_t first = static_cast<uint32_t>(std::max<uint64_t>(segment.first, m_emitted));
    uint32_t length = static_cast<uint32_t>(end - first);
    int ok = 0;
    switch (segment.kind) {
      case kSegmentSpeech:
        if (length % m_speechAlignment) {
          length += m_speechAlignment - length % m_speechAlignment;
          length = std::min(length, m_frames - first);
        }
        ok = EncodeWithCommands(first, length);
        break;
      case kSegmentRawSpeech:
        ok = EncodeRawWithCommands(first, length);
        break;
      default:
        // An odd silence inside the sound takes one sample of the record after it.
        if ((length & 1) && uint64_t{first} + length < m_frames) ++length;
        ok = WriteSilence(first, length);
        break;
    }
    if (!ok || m_failed) return 0;
  }
  if (!WriteLeftoverCommands()) return 0;
  WriteEndMark();
  return m_failed ? 0 : 1;
}

// ---- the file ----

void C_MpmFile::FillFileHeader(uint8_t* header, uint32_t frameEnd, uint32_t previewCount, uint32_t commandCount) {
  // A fixed field of 0 or more wins; otherwise header variant 1, the raw speech form, is stored as
  // 5 and any other as 4.
  const int variant = m_fixedVariantField >= 0 ? m_fixedVariantField : (m_headerVariant == 1 ? 5 : 4);
  const C_MpmContainer::S_HeaderFields fields{m_mainTag.c_str(), m_channels,  m_bitsPerCode,
                                              m_rate,            BandwidthOf(m_rate), m_sampleBits,
                                              m_frames,          static_cast<uint16_t>(variant)};
  C_MpmContainer::FillHeader(header, fields, frameEnd, previewCount, commandCount, m_data->GetWriteWavParam());
}

// Stretches include both their ends, so the cursor moves on to b + 1. Silence at 100 to 199 in a
// sound of 500 samples gives speech 0 to 99, silence 100 to 199 and speech 200 to 499.
bool C_MpmFile::BuildSegments() {
  m_segments.clear();
  const uint8_t speech = m_headerVariant == 1 ? kSegmentRawSpeech : kSegmentSpeech;
  C_MpmContainer::Stretches stretches;
  if (!C_MpmContainer::SilentStretches(m_data, m_frames, &stretches)) return false;
  uint32_t cursor = 0;
  for (const auto& [start, b] : stretches) {
    // A single sample between two stretches gets no record of its own: the
    // silence after it plays it, as the stream keeps time (see the header).
    if (start >= cursor + 2) m_segments.push_back({speech, cursor, start - cursor});
    m_segments.push_back({kSegmentSilence, start, b - start + 1});
    cursor = b + 1;
  }
  if (cursor < m_frames) m_segments.push_back({speech, cursor, m_frames - cursor});
  return true;
}

bool C_MpmFile::BuildCommands() {
  return C_MpmContainer::CollectCommands(m_data, &m_commands, &m_streamCommands);
}

bool C_MpmFile::WriteContainer(const char* path) {
  C_MpmContainer::Stretches stretches;
  if (!C_MpmContainer::CollectStretches(m_data, &stretches)) return false;
  const C_MpmContainer::S_Layout layout = C_MpmContainer::LayoutFor(
      m_stream.size(), m_preview.size(), m_samples.size(), m_commands.size(), stretches.size());
  // Every offset is stored in 32 bits.
  if (layout.end > 0xFFFFFFFFu || m_samples.size() != size_t{m_frames} * m_channels) return false;

  // The preview header counts what the stream put into the preview.
  const uint32_t previewCount = GetU32(m_previewHeader + kPreviewCountOffset);
  // This and the checks above come before the file is created, so they fail without touching the
  // path.
  if (previewCount != m_preview.size()) return false;
  uint8_t header[C_MpmContainer::kHeaderSize];
  FillFileHeader(header, static_cast<uint32_t>(layout.frameEnd), previewCount,
                 static_cast<uint32_t>(m_commands.size()));
  C_SpeechFileWriter out;
  if (!out.Create(path)) return false;
  out.Bytes(header, sizeof header);
  out.Bytes("MFRM", 4);
  out.U16(C_MpmContainer::kFrameChunkHeaderSize);
  out.U32(C_MpmContainer::kFrameDataOffset);
  out.U32(static_cast<uint32_t>(m_stream.size()));
  out.Bytes(m_stream.data(), m_stream.size());
  C_MpmContainer::WriteSections(out, layout, m_preview, m_samples, m_commands, stretches);
  return out.Commit();
}

int C_MpmFile::Save(const char* path) {
  if (!m_data || !path || !*path) return 0;
  I_WavData* work = ConvertToCodecFormat(m_data);
  if (!work) return 0;
  S_ReleaseOnExit release{work};
  if (!ConvertChannels(work)) return 0;
  I_WavInfo* info = work->GetWavInfo();
  m_rate = info->GetSampleRate();
  m_workChannels = info->GetChannels();
  // The header holds the rate in 16 bits; another rate would come back wrong.
  if (m_rate == 0 || m_rate > 0xFFFF || m_workChannels != m_channels || info->GetContainerBits() != 16) return 0;
  const uint32_t frames = HeldFrames(work);
  if (frames > C_MDPCMEncDec::kMaxCount) return 0;

  I_WriteWavParam* param = m_data->GetWriteWavParam();
  m_headerVariant = param ? param->GetHeaderVariant() : 0;
  m_outputPath = path;
  int result = 0;
  // Running out of memory below ends as a failed save, and the clean-up after the block still
  // runs.
  try {
    m_frames = frames;
    m_samples.assign(size_t{frames} * m_workChannels, 0);
    const uint8_t* block = work->GetData();
    // Coded formats take 12-bit values only.
    const bool cap = !info->IsSigned() && info->GetValidBits() == 12;
    for (size_t i = 0; i < m_samples.size(); ++i) {
      uint16_t v = static_cast<uint16_t>(block[2 * i] | block[2 * i + 1] << 8);
      if (cap && v > 4095) v = 4095;
      m_samples[i] = v;
    }
    m_stream.clear();
    m_preview.clear();
    m_nextCommand = 0;
    m_emitted = 0;
    m_state[0] = m_state[1] = m_startLevel;
    m_failed = false;
    WritePreviewHeader(m_previewHeader, m_rate, 0);
    if (BuildSegments() && BuildCommands() && EncodeAndWrite() && !m_failed) {
      // The count is known only now. WriteContainer compares it with the preview, so the preview
      // header must be put again first.
      WritePreviewHeader(m_previewHeader, m_rate, static_cast<uint32_t>(m_preview.size()));
      if (WriteContainer(path)) result = 1;
    }
  } catch (const std::bad_alloc&) {
    result = 0;
  }
  // The working buffers live for one save.
  std::vector<uint16_t>().swap(m_samples);
  // Swapping with an empty vector gives the memory back, which clear() alone need not do.
  std::vector<uint16_t>().swap(m_preview);
  std::vector<uint8_t>().swap(m_stream);
  m_segments.clear();
  m_commands.clear();
  m_streamCommands.clear();
  return result;
}
