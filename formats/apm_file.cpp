/*
 * Reads and writes speech resources that hold one recording in several forms: ADPCM codes, their
 * decoded preview, one step index per code and the source words, with optional silence and event
 * records behind them. Open recognises a file by its tag and, when data is wanted, checks the
 * section table; only then will LoadSamples fill m_data, either from the source words or by
 * decoding the codes. Save encodes, decodes its own output for the preview, and writes all
 * sections in the order of their offsets. Derived formats can vary the tag, code width, codec and
 * byte count.
 */
#include "formats/apm_file.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "audio/byte_reader.h"
#include "codecs/adpcm_enc_dec.h"
#include "formats/speech_file_reader.h"
#include "formats/speech_file_writer.h"
#include "formats/speech_samples.h"

C_ApmFile::C_ApmFile() : C_ApmFile("KAPM", 5, 4) {}

// The tag must have four characters: Open refuses any other length and Save copies four bytes of
// it. Save writes the code width to the header, and it must match there when a file is opened for
// data.
C_ApmFile::C_ApmFile(const char* tag, int classType, uint16_t bitsPerCode)
    : m_tag(tag), m_classType(classType), m_bitsPerCode(bitsPerCode) {}

C_ApmFile::~C_ApmFile() = default;

// Null when memory runs out; otherwise the caller owns the codec. An override must agree with
// GetEncodedByteCount on how codes are packed.
C_ADPCMEncDec* C_ApmFile::CreateCodec() { return new (std::nothrow) C_ADPCMEncDec(12, 64); }

// Two codes to a byte; an odd count still needs the byte of its last code.
uint32_t C_ApmFile::GetEncodedByteCount(uint32_t codes) { return codes / 2 + (codes & 1); }

I_WavData* C_ApmFile::ConvertToCodecFormat(I_WavData* data) { return MakeSpeechData(data, true, false); }

uint16_t C_ApmFile::HeaderU16(uint32_t offset) const {
  return offset + 2 <= kHeaderSize ? GetU16(m_header + offset) : 0;
}

uint32_t C_ApmFile::HeaderU32(uint32_t offset) const {
  return offset + 4 <= kHeaderSize ? GetU32(m_header + offset) : 0;
}

// The fixed fields are those of this class, and every section the header
// names lies inside the file.
bool C_ApmFile::SectionsFit(const C_SpeechFileReader& in, const uint8_t* header) {
  if (GetU16(header + kOffHeaderSize) != kHeaderSize || GetU16(header + kOffChannels) != 1 ||
      header[kOffCodeBits] != m_bitsPerCode || GetU16(header + kOffCodeSectionBits) != m_bitsPerCode ||
      GetU16(header + kOffRate) == 0) {
    return false;
  }
  const uint32_t codes = GetU32(header + kOffCodeCount);
  const uint32_t frames = GetU32(header + kOffSourceCount);
  // Preview words and step indexes exist once per code, so all three counts must agree.
  if (GetU32(header + kOffPreviewCount) != codes || GetU32(header + kOffStepCount) != codes) return false;
  const uint64_t codeOffset = GetU32(header + kOffCodeOffset);
  const uint64_t previewOffset = GetU32(header + kOffPreviewOffset);
  const uint64_t stepOffset = GetU32(header + kOffStepOffset);
  const uint64_t sourceOffset = GetU32(header + kOffSourceOffset);
  const uint64_t commandOffset = GetU32(header + kOffCommandOffset);
  if (codeOffset < kHeaderSize || previewOffset < kHeaderSize || stepOffset < kHeaderSize ||
      sourceOffset < kHeaderSize || commandOffset < kHeaderSize) {
    return false;
  }
  // Preview and source entries take two bytes, step indexes one: 1001 codes at 4 bits need 501
  // bytes of codes, 2002 of preview and 1001 of steps. The doubled counts must also fit 32 bits,
  // because Open passes the source size as a 32-bit product.
  if (!in.Holds(codeOffset, GetEncodedByteCount(codes)) || !in.Holds(previewOffset, uint64_t{codes} * 2) ||
      !in.Holds(stepOffset, codes) || !in.Holds(sourceOffset, uint64_t{frames} * 2) ||
      uint64_t{codes} * 2 > 0xFFFFFFFFu || uint64_t{frames} * 2 > 0xFFFFFFFFu) {
    return false;
  }
  // Only the directory is checked here, and only if the flag is set; the parts it points to are
  // checked as ReadCommandSection reads them.
  return GetU16(header + kOffCommandFlag) == 0 || in.Holds(commandOffset, kDirectorySize);
}

int C_ApmFile::Open(const char* path, int createData, int*) {
  // Cleared first, so a failed or tag-only Open cannot leave an earlier file's check standing and
  // let LoadSamples run.
  m_sectionsChecked = false;
  uint8_t header[kHeaderSize];
  C_SpeechFileReader in;
  if (!in.Open(path) || !in.ReadAt(0, header, kHeaderSize)) return 0;
  if (m_tag.size() != 4 || std::memcmp(header, m_tag.c_str(), 4) != 0) return 0;
  // Detection goes by the tag, so that a damaged file is still known as
  // this format and refused as one when its samples or sections are read.
  if (createData && !SectionsFit(in, header)) return 0;

  std::memcpy(m_header, header, kHeaderSize);
  m_subFormat = 2;
  m_displayPath = path;
  if (createData) {
    m_dataOffset = GetU32(header + kOffSourceOffset);
    EnsureWavData();
    m_data->SetFormat(GetU16(header + kOffRate), GetU32(header + kOffSourceCount) * 2, 1, 12, 16, 0);
    m_typeID = m_classType;
    m_sectionsChecked = true;
  }
  return 1;
}

int C_ApmFile::LoadStoredSamples() {
  if (!m_data) return 0;
  const uint32_t rate = m_data->GetWavInfo()->GetSampleRate();
  const uint32_t codes = HeaderU32(kOffCodeCount);
  C_SpeechFileReader in;
  std::vector<uint8_t> bytes;
  if (!in.Open(m_displayPath.c_str()) || !in.ReadAt(HeaderU32(kOffCodeOffset), GetEncodedByteCount(codes), &bytes))
    return 0;
  // Decode takes its sizes as int, so the output may not pass 0x7FFFFFFF bytes.
  if (uint64_t{codes} * 2 > 0x7FFFFFFFu) return 0;
  std::unique_ptr<C_ADPCMEncDec> codec(CreateCodec());
  if (!codec) return 0;
  const uint32_t length = codes * 2;
  uint8_t* block = m_data->AllocData(length);
  if (!block && length) return 0;
  int decoded = 0;
  if (length) {
    decoded = codec->Decode(bytes.data(), static_cast<int>(bytes.size()), reinterpret_cast<uint16_t*>(block),
                            static_cast<int>(length), nullptr);
  }
  // Decode reports bytes, and that count, which may be below the allocated length, becomes the
  // data size.
  m_data->SetFormat(rate, static_cast<uint32_t>(decoded), 1, 12, 16, 0);
  return 1;
}

// Follows the directory to the silence header and its records, then to the event header and its
// records. Each jump is a checked read, so an offset or count that leaves the file ends in 0,
// which also fails LoadSamples.
int C_ApmFile::ReadCommandSection() {
  if (!m_data || !m_data->GetWavInfo()) return 0;
  C_SpeechFileReader in;
  if (!in.Open(m_displayPath.c_str())) return 0;
  uint8_t directory[kDirectorySize];
  uint8_t silence[kSilenceHeaderSize];
  uint8_t events[kEventHeaderSize];
  if (!in.ReadAt(HeaderU32(kOffCommandOffset), directory, kDirectorySize)) return 0;

  // Silence records; their count is checked against the file first.
  if (!in.ReadAt(GetU32(directory + kDirOffSilenceOffset), silence, kSilenceHeaderSize)) return 0;
  const uint32_t silenceFirst = GetU32(silence + kSilOffFirst);
  const uint32_t silenceCount = GetU32(silence + kSilOffCount);
  std::vector<uint8_t> records;
  if (!in.ReadAt(silenceFirst, size_t{silenceCount} * kRecordSize, &records)) return 0;
  {
    C_SilenceList list;
    try {
      for (uint32_t i = 0; i < silenceCount; ++i) {
        const uint8_t* r = records.data() + size_t{i} * kRecordSize;
        // The unique_ptr keeps the segment until Add returns, so a throw inside Add does not leak
        // it; after that the list owns it.
        auto segment = std::make_unique<C_SilenceSegment>(GetU32(r), GetU32(r + 4));
        list.Add(segment.get());
        segment.release();
      }
    } catch (const std::bad_alloc&) {
      return 0;
    }
    m_data->SetSilenceList(&list);
    // A different count means that not every record was accepted, and the load fails rather than
    // dropping silence marks.
    if (m_data->GetSilenceList()->GetCount() != static_cast<int>(silenceCount)) return 0;
  }

  if (!in.ReadAt(GetU32(directory + kDirOffEventOffset), events, kEventHeaderSize)) return 0;
  const uint32_t eventFirst = GetU32(events + kEventOffFirst);
  const uint32_t eventCount = GetU32(events + kEventOffCount);
  if (!in.ReadAt(eventFirst, size_t{eventCount} * kRecordSize, &records)) return 0;
  I_ActionEventMgr* manager = m_data->GetActionEventMgr();
  manager->SetSampleRate(m_data->GetWavInfo()->GetSampleRate());
  for (uint32_t i = 0; i < eventCount; ++i) {
    const uint8_t* r = records.data() + size_t{i} * kRecordSize;
    if (!manager->AddEventAtSample(GetU16(r + 4), GetU32(r), nullptr, GetU16(r + 6))) return 0;
  }
  return 1;
}

int C_ApmFile::LoadSamples(int argument) {
  // m_sectionsChecked is set only by an Open that wanted data, so the section offsets used below
  // have been compared with the file.
  if (!m_data || !m_sectionsChecked) return 0;
  const int loaded = argument ? ReadSourceWords(0) : LoadStoredSamples();
  if (!loaded) return 0;
  if (HeaderU16(kOffCommandFlag) != 0) return ReadCommandSection();
  return 1;
}

int C_ApmFile::Save(const char* path) {
  if (!m_data || !path) return 0;
  I_WriteWavParam* param = m_data->GetWriteWavParam();
  const int variant = param ? static_cast<int>(param->GetHeaderVariant()) : 0;
  // The codec works on the converted data, while silence and events further down are taken from
  // m_data itself.
  I_WavData* work = ConvertToCodecFormat(m_data);
  if (!work) return 0;
  S_ReleaseOnExit release{work};

  const uint32_t rate = work->GetWavInfo()->GetSampleRate();
  if (rate == 0 || rate > 0xFFFF) return 0;
  std::vector<uint16_t> samples;
  if (!CopySpeechWords(work, true, &samples)) return 0;
  if (samples.size() > static_cast<size_t>(C_ADPCMEncDec::kMaxCount)) return 0;
  const int n = static_cast<int>(samples.size());

  std::unique_ptr<C_ADPCMEncDec> codec(CreateCodec());
  if (!codec) return 0;
  const int encodedSize = codec->GetEncodedSize(n, variant);
  if (encodedSize <= 0) return 0;
  std::vector<uint8_t> encoded;
  std::vector<uint16_t> preview;
  std::vector<uint8_t> steps;
  int g = 0;
  uint32_t h = 0;
  try {
    encoded.assign(static_cast<size_t>(encodedSize), 0);
    g = codec->Encode(n, samples.data(), encoded.data(), encodedSize, variant, nullptr);
    if (g <= 0 || g > encodedSize) return 0;
    const int decodedSize = codec->GetDecodedSize(n, variant);
    if (decodedSize <= 0) return 0;
    preview.assign(static_cast<size_t>(decodedSize) / 2, 0);
    // Halving bytes gives words. h serves as the count of codes, preview words and step indexes
    // alike, which SectionsFit demands. If 1001 codes fill 501 bytes and the padding code is
    // decoded too, h is 1002, and GetEncodedByteCount(1002) is still 501.
    h = static_cast<uint32_t>(codec->Decode(encoded.data(), g, preview.data(), decodedSize, nullptr)) / 2;
    // One step index per code. The record covers the codes the encoder
    // wrote; a code count that ends inside a byte decodes one padding code
    // more, whose step-index byte is left at zero.
    steps.assign(h, 0);
    const std::vector<uint8_t>& record = codec->GetStepIndexRecord();
    std::memcpy(steps.data(), record.data(), h < record.size() ? h : record.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  codec.reset();

  C_SpeechFileWriter out;
  if (!out.Create(path)) return 0;

  uint32_t threshold = kDefaultSilenceThreshold;
  uint32_t minLength = kDefaultSilenceMinLength;
  // GetSilenceParams fills the length first, while DetectSilence takes the threshold first.
  if (param && param->HasSilenceParams()) param->GetSilenceParams(&minLength, &threshold);
  // Detection runs only when no segment exists, so marks loaded or set earlier survive. It stores
  // its result in m_data, so saving can change the object; the counts are taken afterwards.
  if (m_data->GetSilenceList()->GetCount() == 0) m_data->DetectSilence(threshold, minLength, 0);
  I_SilenceList* silence = m_data->GetSilenceList();
  I_ActionEventList* events = m_data->GetActionEventMgr()->GetEventList();
  const uint32_t segmentCount = static_cast<uint32_t>(silence->GetCount());
  const uint32_t eventCount = static_cast<uint32_t>(events->GetCount());
  const bool hasCommands = segmentCount != 0 || eventCount != 0;

  // Sections follow one another without gaps, summed in 64 bits so that the limit test below sees
  // the true end. With g = 501, h = 1002 and n = 1001, the preview starts 501 bytes behind the
  // header, the steps 2505, the source words 3507 and the command directory 5509.
  const uint64_t previewOffset = kHeaderSize + uint64_t{static_cast<uint32_t>(g)};
  const uint64_t stepOffset = previewOffset + 2 * uint64_t{h};
  const uint64_t sourceOffset = stepOffset + h;
  const uint64_t commandOffset = sourceOffset + 2 * uint64_t{static_cast<uint32_t>(n)};
  const uint64_t silenceOffset = commandOffset + kDirectorySize;
  const uint64_t eventOffset = silenceOffset + kSilenceHeaderSize + uint64_t{segmentCount} * kRecordSize;
  const uint64_t endOffset = eventOffset + kEventHeaderSize + uint64_t{eventCount} * kRecordSize;
  // Without commands the file ends where the directory would begin; that offset is still stored,
  // and SectionsFit then checks only that it is not inside the header.
  const uint64_t total = hasCommands ? endOffset : commandOffset;
  // Every offset is stored in 32 bits.
  if (endOffset > 0xFFFFFFFFu) return 0;

  uint8_t header[kHeaderSize] = {};
  std::memcpy(header, m_tag.c_str(), 4);
  PutU16(header + kOffVersion, kVersion);
  PutU16(header + kOffHeaderSize, kHeaderSize);
  PutU16(header + kOffChannels, 1);
  header[kOffCodeBits] = static_cast<uint8_t>(m_bitsPerCode);
  PutU16(header + kOffRate, static_cast<uint16_t>(rate));
  PutU16(header + kOffBandwidth, BandwidthOf(rate));
  PutU32(header + kOffFileSize, static_cast<uint32_t>(total));
  PutU16(header + kOffMidLevel, (variant == 1 || variant == 3) ? 0 : 2048);
  PutU16(header + kOffCodeSectionBits, m_bitsPerCode);
  PutU32(header + kOffCodeOffset, kHeaderSize);
  PutU32(header + kOffCodeCount, h);
  PutU16(header + kOffPreviewBits, 12);
  PutU32(header + kOffPreviewOffset, static_cast<uint32_t>(previewOffset));
  PutU32(header + kOffPreviewCount, h);
  PutU16(header + kOffStepBits, 6);
  PutU32(header + kOffStepOffset, static_cast<uint32_t>(stepOffset));
  PutU32(header + kOffStepCount, h);
  PutU16(header + kOffSourceBits, m_sampleBits);
  PutU32(header + kOffSourceOffset, static_cast<uint32_t>(sourceOffset));
  PutU32(header + kOffSourceCount, static_cast<uint32_t>(n));
  PutU16(header + kOffCommandFlag, hasCommands ? 1 : 0);
  PutU32(header + kOffCommandOffset, static_cast<uint32_t>(commandOffset));
  PutU16(header + kOffSilenceThreshold, static_cast<uint16_t>(threshold));
  PutU16(header + kOffSilenceMinLength, static_cast<uint16_t>(minLength));
  PutU16(header + kOffTrailer, 3);

  // Nothing seeks from here on: the parts must be written in the order in which their offsets were
  // summed.
  out.Bytes(header, kHeaderSize);
  out.Bytes(encoded.data(), static_cast<size_t>(g));
  encoded = {};
  // Writes 16-bit words through a 4096-byte chunk, 2048 at a time. The chunk length is even, so
  // used meets it exactly, and the call after the loop writes the remainder.
  auto words = [&out](const uint16_t* values, size_t count) {
    uint8_t chunk[4096];
    size_t used = 0;
    for (size_t i = 0; i < count && out.Ok(); ++i) {
      PutU16(chunk + used, values[i]);
      used += 2;
      if (used == sizeof(chunk)) {
        out.Bytes(chunk, used);
        used = 0;
      }
    }
    out.Bytes(chunk, used);
  };
  words(preview.data(), h);
  out.Bytes(steps.data(), steps.size());
  words(samples.data(), samples.size());

  if (hasCommands) {
    // One buffer serves all three headers, so neither the directory nor the silence header may
    // outgrow kEventHeaderSize, and it is cleared before each reuse.
    uint8_t part[kEventHeaderSize] = {};
    std::memcpy(part, kDirectoryTag, 4);
    PutU16(part + kDirOffVersion, kDirectoryVersion);
    PutU16(part + kDirOffSize, kDirectorySize);
    PutU32(part + kDirOffFixedWord, kDirectoryFixedWord);
    PutU32(part + kDirOffSilenceOffset, static_cast<uint32_t>(silenceOffset));
    // Both parts are marked present and written even if one has no records, because
    // ReadCommandSection reads both headers.
    PutU16(part + kDirOffSilenceFlag, kPartPresent);
    PutU32(part + kDirOffEventOffset, static_cast<uint32_t>(eventOffset));
    PutU16(part + kDirOffEventParts, kPartPresent);
    out.Bytes(part, kDirectorySize);

    std::memset(part, 0, sizeof(part));
    std::memcpy(part, kSilenceTag, 4);
    PutU16(part + kSilOffHeaderSize, kSilenceHeaderSize);
    PutU16(part + kSilOffRecordSize, kRecordSize);
    PutU32(part + kSilOffFirst, static_cast<uint32_t>(silenceOffset + kSilenceHeaderSize));
    PutU32(part + kSilOffCount, segmentCount);
    out.Bytes(part, kSilenceHeaderSize);
    for (uint32_t i = 0; i < segmentCount; ++i) {
      I_SilenceSegment* segment = silence->GetAt(static_cast<int>(i));
      uint8_t record[kRecordSize];
      // A missing segment is stored as zeros instead of being skipped, since the count and the
      // event offset are already fixed.
      PutU32(record, segment ? segment->GetStart() : 0);
      PutU32(record + 4, segment ? segment->GetEnd() : 0);
      out.Bytes(record, kRecordSize);
    }

    // The event part has no tag: its header starts with 16 zero bytes.
    std::memset(part, 0, sizeof(part));
    PutU16(part + kEventOffHeaderSize, kEventHeaderSize);
    PutU16(part + kEventOffRecordSize, kRecordSize);
    PutU32(part + kEventOffFirst, static_cast<uint32_t>(eventOffset + kEventHeaderSize));
    PutU32(part + kEventOffCount, eventCount);
    out.Bytes(part, kEventHeaderSize);
    for (uint32_t i = 0; i < eventCount; ++i) {
      I_ActionEvent* event = events->GetAt(static_cast<int>(i));
      uint8_t record[kRecordSize];
      PutU32(record, event ? event->GetSamplePos() : 0);
      PutU16(record + 4, static_cast<uint16_t>(event ? event->GetType() : 0));
      PutU16(record + 6, static_cast<uint16_t>(event ? event->GetValue() : 0));
      out.Bytes(record, kRecordSize);
    }
  }
  return out.Commit() ? 1 : 0;
}
