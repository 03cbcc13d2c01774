/*
 * Turns a sound into a stream of ADPCM, raw-sample and silence records plus a preview, then writes
 * both into the speech container. Save converts the samples, splits the sound into speech and
 * silence segments, and sorts out the commands; the segment coders then cut each segment at its
 * commands and append records. All of them share the output buffers, the held level in m_state and
 * the command cursor, so segments have to be coded in playing order. The file is written only
 * after the whole stream exists, because the header and layout need its final size.
 */
#include "formats/eam_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/byte_reader.h"
#include "codecs/enhanced_adpcm_codec.h"
#include "formats/speech_file_writer.h"
#include "formats/speech_samples.h"

C_EamFile::C_EamFile() : C_EamFile("KEAM", 18, 1) {}

C_EamFile::C_EamFile(const char* tag, int typeId, uint16_t channels)
    : T_MpmFormatBase<C_ApmFile>(tag, tag, typeId, kSubFormat, tag, typeId, static_cast<uint16_t>(4)),
      m_channels(channels) {}

C_EamFile::~C_EamFile() = default;

C_ADPCMEncDec* C_EamFile::CreateCodec() { return new (std::nothrow) C_EnhancedADPCMCodec(12, 1, 1); }

void C_EamFile::BeforeEncode(C_ADPCMEncDec*) {}

void C_EamFile::BeforeDecode(C_ADPCMEncDec*) {}

int C_EamFile::Open(const char* path, int createData, int* flag) {
  if (!T_MpmFormatBase<C_ApmFile>::Open(path, createData, flag)) return 0;
  // The tag alone says little: a header of another channel count or sample
  // width would be read as samples of the wrong shape.
  return GetU16(m_header + C_MpmContainer::kOffChannels) == m_channels &&
                 GetU16(m_header + C_MpmContainer::kOffSourceBits) == m_sampleBits &&
                 GetU16(m_header + C_MpmContainer::kOffPreviewBits) == m_sampleBits
             ? 1
             : 0;
}

// ---- commands ----

bool C_EamFile::GetCommandRecord(size_t index, uint32_t* position, uint16_t* word) {
  if (index >= m_streamCommands.size()) return false;
  if (position) *position = m_streamCommands[index].position;
  if (word) *word = m_streamCommands[index].Word();
  return true;
}

const C_EamFile::S_Command* C_EamFile::NextCommand(uint64_t last) const {
  // There is no lower bound: a command whose sample was already written is still returned, and the
  // callers move it up to their own position. This relies on m_streamCommands being sorted by
  // position.
  if (m_nextCommand >= m_streamCommands.size()) return nullptr;
  const S_Command& c = m_streamCommands[m_nextCommand];
  return c.position <= last ? &c : nullptr;
}

// ---- records ----

void C_EamFile::PutCodePairs(const uint8_t* codes, int count) {
  // An odd count leaves the last low nibble 0: codes 5, 9, 3 become 0x59, 0x30.
  for (int i = 0; i < count; i += 2) {
    const uint8_t high = static_cast<uint8_t>((codes[i] & 0x0F) << 4);
    const uint8_t low = i + 1 < count ? static_cast<uint8_t>(codes[i + 1] & 0x0F) : 0;
    PutU8(static_cast<uint8_t>(high | low));
  }
}

int C_EamFile::WriteLongBlock(const uint8_t* blocks, int groups, const uint16_t* samples, uint8_t firstStep,
                              uint8_t) {
  if (groups < 1 || groups > 64) return 0;
  const uint16_t first = samples[0];
  // The 12-bit first sample is spread over two bytes, bits 3-2 beside the group count and bits
  // 11-4 alone; bits 1-0 are dropped. Step 5, 2 groups and sample 0x7FF give 0x17, 0xC1, 0x7F.
  PutU8(static_cast<uint8_t>((firstStep & 0x3F) << 2 | 3));
  PutU8(static_cast<uint8_t>(((first >> 2) & 3) << 6 | (groups - 1)));
  PutU8(static_cast<uint8_t>(first >> 4));
  const size_t blockBytes = size_t{m_codecHeaderBytes} + m_groupSamples;
  for (int g = 0; g < groups; ++g) {
    const uint8_t* block = blocks + g * blockBytes;
    PutU8(block[0]);
    PutCodePairs(block + m_codecHeaderBytes, m_groupSamples);
  }
  // One sample more than there are codes, as the header's first sample has no code: 2 groups play
  // 129 samples.
  const size_t count = size_t{m_groupSamples} * groups + 1;
  for (size_t k = 0; k < count; ++k) PutPreview(samples[k]);
  m_state[0] = samples[count - 1];
  return 1;
}

int C_EamFile::WriteShortBlock(const uint8_t* tableBytes, const uint8_t* codes, int codeCount,
                               const uint16_t* samples, uint8_t firstStep, uint8_t) {
  // The count shares its byte with two sample bits, so it has six bits; 0 is valid and means a
  // block of the header's sample alone.
  if (codeCount < 0 || codeCount > 63) return 0;
  const uint16_t first = samples[0];
  PutU8(static_cast<uint8_t>((firstStep & 0x3F) << 2 | 1));
  PutU8(static_cast<uint8_t>(((first >> 2) & 3) << 6 | codeCount));
  PutU8(static_cast<uint8_t>(first >> 4));
  PutU8(tableBytes[0]);
  PutCodePairs(codes, codeCount);
  for (int k = 0; k <= codeCount; ++k) PutPreview(samples[k]);
  m_state[0] = samples[codeCount];
  return 1;
}

int C_EamFile::WriteCommandSample(uint16_t word, const uint16_t* sample) {
  // Word() leaves bits 1-0 clear, so 2 sets the record kind. The low byte goes out first, which
  // puts the kind in the record's first byte: type 1 with value 5 is 0x0114, written as 0x16,
  // 0x01.
  PutU16(static_cast<uint16_t>((word & 0xFFFE) | 2));
  // The sample as 16 bits: 12-bit samples move up by four.
  PutU16(static_cast<uint16_t>(sample[0] << (16 - m_sampleBits)));
  PutPreview(sample[0]);
  // The raw sample becomes the held level, so silence after it continues from this value.
  m_state[0] = sample[0];
  return 1;
}

void C_EamFile::PutSilenceRecord(uint32_t length) {
  // Six bits go in each byte, above the two clear kind bits: a length of 100 is written as 0x90,
  // 0x04.
  PutU8(static_cast<uint8_t>((length & 0x3F) << 2));
  PutU8(static_cast<uint8_t>(((length >> 6) & 0x3F) << 2));
}

int C_EamFile::WriteSilenceRun(uint32_t length) {
  // A run of 0 would read as the end mark.
  if (length == 0 || length > kMaxSilenceRun) return 0;
  PutSilenceRecord(length);
  // The preview repeats the last level instead of the source samples, and m_state stays unchanged
  // for the next record.
  for (uint32_t k = 0; k < length; ++k) PutPreview(m_state[0]);
  return 1;
}

void C_EamFile::WriteEndMark() { PutU16(0); }

// ---- coding ----

int C_EamFile::EncodeRun(uint32_t first, uint32_t last, bool withCommand, uint16_t word, int mode) {
  // Codes the run, decodes it again, and rewrites the codec's blocks as file records. The decoded
  // values, not the source, supply the preview and the first sample in each block header. Only
  // single-channel data is accepted here. A failure can leave records already appended to
  // m_stream, so the caller has to give up the save.
  if (last < first || last >= m_frames || m_channels != 1) return 0;
  // Samples 100..149 with a command give a count of 49, with sample 149 kept for the raw record.
  // When first equals last the count is 0 and only the raw record is written.
  const uint32_t end = withCommand ? last : last + 1;  // past the coded samples
  const int count = static_cast<int>(end - first);
  if (count > 0) {
    auto* codec = dynamic_cast<C_EnhancedADPCMCodec*>(m_codec.get());
    if (!codec) return 0;
    const int size = codec->GetEncodedSize(count, mode);
    if (size <= 0) return 0;
    std::vector<uint8_t> stream(static_cast<size_t>(size), 0);
    BeforeEncode(codec);
    if (codec->EncodeBlock(SamplesAt(first), 0, 0, count, stream.data(), size, mode, nullptr) <= 0) return 0;
    const std::vector<uint8_t> steps = codec->GetStepIndexRecord();
    const int decodedSize = codec->GetDecodedSize(count, mode);
    if (decodedSize <= 0) return 0;
    std::vector<uint16_t> decoded(static_cast<size_t>(decodedSize) / 2, 0);
    // Called again because the encode may have moved the codec's state; a subclass that carries
    // history puts it back here so that the decode starts where the encode did.
    BeforeDecode(codec);
    // The whole buffer: a one-code tail keeps its header past the last code byte.
    const int got = codec->Decode(stream.data(), size, decoded.data(), decodedSize, nullptr) / 2;
    if (got != count || steps.size() < static_cast<size_t>(count)) return 0;

    // The codec's groups and its tail, in order. Its own stream: a block it
    // did not finish is a failed save.
    const size_t H = static_cast<size_t>(codec->GetHeaderBytes());
    const size_t blockBytes = H + m_groupSamples;
    size_t pos = 0;
    int at = 0;
    // pos walks the codec's bytes and at walks the samples. With one header byte per block,
    // control byte 7 means 2 groups: 2 + 2 * 65 = 132 codec bytes, 129 samples, and a file record
    // of 3 + 66 = 69 bytes.
    while (at < got) {
      if (pos + 2 > stream.size()) return 0;
      const uint8_t control = stream[pos];
      size_t bytes = 0;
      int samples = 0;
      // Stays 0 for a control byte of another kind, which then fails the save instead of looping
      // without progress.
      int ok = 0;
      size_t record = 0;  // the bytes the file's record of the block takes
      const size_t written = m_stream.size();
      if ((control & 3) == 3) {
        const int groups = (control >> 2) + 1;
        bytes = 2 + groups * blockBytes;
        samples = groups * m_groupSamples + 1;
        if (pos + bytes > stream.size() || at + samples > got) return 0;
        ok = WriteLongBlock(stream.data() + pos + 2, groups, decoded.data() + at, steps[at], steps[at + samples - 1]);
        record = m_blockHeaderBytes + size_t{m_groupFileBytes} * groups;
      } else if ((control & 3) == 1) {
        const int codes = control >> 2;
        bytes = 2 + H + codes;
        samples = codes + 1;
        // Both limits are checked before the block is used, because the writer reads codes + 1
        // decoded samples and the step record is indexed up to the last of them.
        if (pos + bytes > stream.size() || at + samples > got) return 0;
        ok = WriteShortBlock(stream.data() + pos + 2, stream.data() + pos + 2 + H, codes, decoded.data() + at,
                             steps[at], steps[at + samples - 1]);
        record = m_blockHeaderBytes + m_shortExtraBytes + (codes + 1) / 2;
      }
      // A record of another size would put the chip out of step with the stream.
      if (!ok || m_stream.size() - written != record) return 0;
      pos += bytes;
      at += samples;
    }
  }
  // The command's sample comes from the working samples and not from the decoded ones, and it
  // follows the blocks because it is the last sample of the run.
  if (withCommand) return WriteCommandSample(word, SamplesAt(last));
  return 1;
}

int C_EamFile::EncodeSpeechSegment(uint32_t first, uint32_t last) {
  // Each speech segment gets a fresh codec, which all its runs share; state that must outlast a
  // segment has to be loaded through BeforeEncode and BeforeDecode.
  m_codec.reset(CreateCodec());
  if (!m_codec) return 0;
  // 64 bits keep last + 1 from wrapping to 0. For segment 0..99 with two commands at 40, the first
  // run is 0..40, the second command moves to 41 as a lone raw sample, and 42..99 is coded after
  // the loop.
  uint64_t p = first;
  while (p <= last) {
    const S_Command* command = NextCommand(last);
    if (!command) break;
    // On a sample already written, the command rides on the next one.
    const uint32_t q = static_cast<uint32_t>(std::max<uint64_t>(command->position, p));
    const uint16_t word = command->Word();
    TakeCommand();
    if (!EncodeRun(static_cast<uint32_t>(p), q, true, word, kModeInside)) return 0;
    p = uint64_t{q} + 1;
  }
  // A command on the last sample leaves nothing to code, and EncodeRun would reject the empty
  // range.
  if (p > last) return 1;
  // Only a run that reaches the last frame of the whole sound gets the end mode. Runs closed by a
  // command use the inside mode even there, as a raw sample still follows them.
  const int mode = uint64_t{last} + 1 == m_frames ? kModeAtEnd : kModeInside;
  return EncodeRun(static_cast<uint32_t>(p), last, false, 0, mode);
}

int C_EamFile::EncodeSilenceSegment(uint32_t first, uint32_t last) {
  // Splits a length into records of at most 4095: 10000 becomes 4095, 4095 and 1810. A length of 0
  // writes nothing and succeeds, which happens when a command sits on the first sample.
  auto runs = [this](uint64_t length) {
    while (length > 0) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, kMaxSilenceRun));
      if (!WriteSilenceRun(n)) return false;
      length -= n;
    }
    return true;
  };
  uint64_t p = first;
  while (p <= last) {
    const S_Command* command = NextCommand(last);
    if (!command) break;
    const uint64_t q = std::max<uint64_t>(command->position, p);
    const uint16_t word = command->Word();
    TakeCommand();
    // The run stops before the command, whose raw sample takes the place of sample q. Silence
    // 1000..1999 with a command at 1200 becomes a run of 200, one raw sample and a run of 799.
    if (!runs(q - p)) return 0;
    uint16_t held[2] = {HeldLevel(0), HeldLevel(m_channels > 1 ? 1 : 0)};
    if (!WriteCommandSample(word, held)) return 0;
    p = q + 1;
  }
  return p > last || runs(uint64_t{last} - p + 1) ? 1 : 0;
}

int C_EamFile::WriteLeftoverCommands() {
  // Commands inside the sound whose samples were all taken by the commands
  // before them ride on raw samples of the held level after the sound.
  while (const S_Command* command = NextCommand(UINT64_MAX)) {
    const uint32_t position = command->position;
    const uint16_t word = command->Word();
    TakeCommand();
    if (position >= m_frames) continue;  // past the sound: kept in the "MCMD" chunk only
    uint16_t held[2] = {HeldLevel(0), HeldLevel(m_channels > 1 ? 1 : 0)};
    // Each of these adds a preview sample beyond the sound's own frames, so the preview can be
    // longer than m_frames.
    if (!WriteCommandSample(word, held)) return 0;
  }
  return 1;
}

int C_EamFile::EncodeSegments() {
  for (const S_Segment& segment : m_segments) {
    if (segment.length == 0) continue;
    const uint32_t last = segment.first + segment.length - 1;
    const int ok = segment.silence ? EncodeSilenceSegment(segment.first, last) : EncodeSpeechSegment(segment.first, last);
    if (!ok) return 0;
  }
  // Has to come after the last segment, when the cursor has passed the commands the segments took,
  // and before the end mark that closes the stream.
  if (!WriteLeftoverCommands()) return 0;
  WriteEndMark();
  return 1;
}

// ---- the file ----

bool C_EamFile::BuildSegments() {
  m_segments.clear();
  C_MpmContainer::Stretches stretches;
  if (!C_MpmContainer::SilentStretches(m_data, m_frames, &stretches)) return false;
  uint32_t cursor = 0;
  // Stretches are inclusive and have to come in ascending order without overlap; the gaps between
  // them become speech. With 1000 frames and a stretch of 200..299, the segments are speech 0 for
  // 200, silence 200 for 100 and speech 300 for 700.
  for (const auto& [a, b] : stretches) {
    if (cursor < a) m_segments.push_back({false, cursor, a - cursor});
    m_segments.push_back({true, a, b - a + 1});
    cursor = b + 1;
  }
  if (cursor < m_frames) m_segments.push_back({false, cursor, m_frames - cursor});
  return true;
}

bool C_EamFile::BuildCommands() {
  if (!C_MpmContainer::CollectCommands(m_data, &m_commands, &m_streamCommands)) return false;
  // The cursor is still where the previous save left it, so without this a second save would skip
  // commands.
  m_nextCommand = 0;
  return true;
}

void C_EamFile::FillFileHeader(uint8_t* header, uint32_t frameEnd, uint32_t previewCount, uint32_t commandCount) {
  using C = C_MpmContainer;
  const C::S_HeaderFields fields{m_mainTag.c_str(), m_channels, kHeaderCodeBits, m_rate, BandwidthOf(m_rate),
                                 m_sampleBits, m_frames, 3};
  C::FillHeader(header, fields, frameEnd, previewCount, commandCount, m_data->GetWriteWavParam());
  // The "MFRM" chunk header.
  std::memcpy(header + C::kHeaderSize, "MFRM", 4);
  ::PutU16(header + C::kHeaderSize + 4, C::kFrameChunkHeaderSize);
  ::PutU32(header + C::kHeaderSize + 6, C::kFrameDataOffset);
  ::PutU32(header + C::kHeaderSize + 10, frameEnd - C::kFrameDataOffset);
}

bool C_EamFile::WriteContainer(const char* path) {
  using C = C_MpmContainer;
  C::Stretches stretches;
  if (!C::CollectStretches(m_data, &stretches)) return false;
  // All offsets follow from the finished buffer sizes, so nothing may be added to the stream or
  // the preview after this.
  const C::S_Layout layout =
      C::LayoutFor(m_stream.size(), m_preview.size(), m_samples.size(), m_commands.size(), stretches.size());
  // Every offset is stored in 32 bits.
  if (layout.end > 0xFFFFFFFFu || m_samples.size() != size_t{m_frames} * m_channels) return false;

  uint8_t header[C::kFrameDataOffset];
  FillFileHeader(header, static_cast<uint32_t>(layout.frameEnd), static_cast<uint32_t>(m_preview.size()),
                 static_cast<uint32_t>(m_commands.size()));
  C_SpeechFileWriter out;
  if (!out.Create(path)) return false;
  // The writes go out in layout order: both headers up to the frame data offset, the stream, then
  // the remaining sections. The result counts only once Commit succeeds.
  out.Bytes(header, sizeof header);
  out.Bytes(m_stream.data(), m_stream.size());
  C::WriteSections(out, layout, m_preview, m_samples, m_commands, stretches);
  return out.Commit();
}

int C_EamFile::Save(const char* path) {
  if (!m_data || !path || !*path) return 0;
  // Coding works on this copy, while commands, silence stretches and write parameters are still
  // taken from m_data.
  I_WavData* work = ConvertToCodecFormat(m_data);
  if (!work) return 0;
  S_ReleaseOnExit release{work};
  I_WavInfo* info = work->GetWavInfo();
  m_rate = info->GetSampleRate();
  // The header holds the rate in 16 bits; another rate would come back wrong.
  if (m_rate == 0 || m_rate > 0xFFFF || info->GetChannels() != m_channels || info->GetContainerBits() != 16 ||
      info->GetValidBits() != m_sampleBits || info->IsSigned()) {
    return 0;
  }
  const uint32_t frames = HeldFrames(work);
  // Frame counts are later passed to the codec as int, so the sound has to stay within the codec's
  // own limit.
  if (frames > static_cast<uint32_t>(C_ADPCMEncDec::kMaxCount)) return 0;

  I_WriteWavParam* param = m_data->GetWriteWavParam();
  uint32_t threshold = kDefaultSilenceThreshold;
  uint32_t minLength = kDefaultSilenceMinLength;
  // This call takes the minimum length first, while DetectSilence below takes the threshold first.
  if (param && param->HasSilenceParams()) param->GetSilenceParams(&minLength, &threshold);
  // Detection runs only when the list is empty, so existing entries are kept. Its results stay in
  // m_data after the save, and it has to run before BuildSegments asks for the silent stretches.
  if (m_data->GetSilenceList()->GetCount() == 0) m_data->DetectSilence(threshold, minLength, 0);

  int result = 0;
  try {
    m_frames = frames;
    m_samples.assign(size_t{frames} * m_channels, 0);
    const uint8_t* block = work->GetData();
    // The codecs take values of their own width only.
    const uint32_t top = (1u << m_sampleBits) - 1;
    // Samples are read as little-endian pairs and clamped: at 12 bits top is 4095, so 5000 is
    // stored as 4095.
    for (size_t i = 0; i < m_samples.size(); ++i) {
      const uint32_t v = static_cast<uint32_t>(block[2 * i] | block[2 * i + 1] << 8);
      m_samples[i] = static_cast<uint16_t>(std::min(v, top));
    }
    m_stream.clear();
    m_preview.clear();
    // Silence at the very start of the sound has no earlier sample to hold, so it plays at this
    // level.
    m_state[0] = m_state[1] = m_startLevel;
    // The order matters: segments and commands feed the coding, and the container needs the
    // finished stream and preview. The first failure skips the rest.
    if (BuildSegments() && BuildCommands() && EncodeSegments() && WriteContainer(path)) result = 1;
  } catch (const std::bad_alloc&) {
    result = 0;
  }
  // The working buffers live for one save.
  m_codec.reset();
  // Swapping with an empty vector gives the memory back, which clear() alone need not do.
  std::vector<uint16_t>().swap(m_samples);
  std::vector<uint16_t>().swap(m_preview);
  std::vector<uint8_t>().swap(m_stream);
  m_segments.clear();
  m_commands.clear();
  m_streamCommands.clear();
  return result;
}
