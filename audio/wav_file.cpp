/*
 * Loads RIFF WAVE files into a sound object and writes such an object back, with a deciphering
 * step in front for container files. Open reads the chunk list and keeps the format, the data
 * offset and the path to read from in members; LoadSamples opens that path again and fills the
 * sample block from them, so it needs an Open that created data first. The sound is either owned,
 * made on demand by EnsureWavData, or borrowed through AttachWavData, and m_data points at it in
 * both cases. Save uses none of what Open recorded: it builds fresh chunks from m_data and writes
 * PCM.
 */
#include "audio/wav_file.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/cipher_container_file.h"
#include "audio/dvi_adpcm_codec.h"
#include "audio/ms_adpcm_enc_dec.h"
#include "audio/riff_file.h"
#include "audio/wav_file_codec_info.h"
#include "foundation/attrion_loader.h"
#include "platform/input_file.h"
#include "platform/setting.h"

C_CUString GetWavContainerPhraseSetting() { return tn::GetSetting("TONALIS_WAV_CONTAINER_PHRASE", "QZR27403"); }

namespace {

// The sub-format GUID tail shared by the WAVE_FORMAT_EXTENSIBLE codings.
const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The cast from void* is unchecked, so T has to match the type behind the kind. Null stands both
// for a missing sound and for a kind the sound refuses.
template <class T>
T* ChunkInfo(I_WavData* data, int kind) {
  void* info = nullptr;
  if (!data || !data->GetChunkInfo(kind, &info)) return nullptr;
  return static_cast<T*>(info);
}

// "(type,value)" anywhere in a label: "(" then "," then ")", each after the
// previous one; the numbers are read from at most 31 characters.
bool ParseEventLabel(const char* text, int* type, int* value) {
  if (!text) return false;
  const char* open = std::strchr(text, '(');
  if (!open) return false;
  const char* comma = std::strchr(open + 1, ',');
  if (!comma) return false;
  const char* close = std::strchr(comma + 1, ')');
  if (!close) return false;
  char number[32];
  auto take = [&number](const char* from, const char* to) {
    size_t n = static_cast<size_t>(to - from);
    if (n > 31) n = 31;
    std::memcpy(number, from, n);
    number[n] = 0;
    // atoi gives 0 for text without digits, so "(3,17)" yields type 3 and value 17, while "(a,5)"
    // still counts as an event label with type 0 and value 5.
    return std::atoi(number);
  };
  *type = take(open + 1, comma);
  *value = take(comma + 1, close);
  return true;
}

// One nonzero field is enough for Save to write a "smpl" chunk; a sampler information with nothing
// set produces none.
bool SamplerHasContent(I_WavDataSamplerInfo* s) {
  return s && (s->HasLoops() || s->GetManufacturer() || s->GetProduct() || s->GetSamplePeriod() ||
               s->GetMIDIUnityNote() || s->GetMIDIPitchFraction() || s->GetSMPTEFormat() || s->GetSMPTEOffset() ||
               s->GetSamplerDataSize());
}

// The chunks the writer makes itself; an extra chunk never takes their place.
bool IsWriterChunk(const char* id) {
  static const char* const kIds[] = {"fmt ", "data", "cue ", "smpl", "LIST"};
  // The id is 4 raw bytes without a terminator, so it is copied into a zeroed 5-byte buffer before
  // the string comparison, which ignores case.
  char text[5] = {0};
  std::memcpy(text, id, 4);
  for (const char* k : kIds) {
    if (EqualsNoCase(text, k)) return true;
  }
  return false;
}

// A sample stored left-justified in `stored` bytes with `valid` bits, as a
// signed value (8-bit and narrower containers are offset-binary).
inline int32_t ReadStoredSample(const uint8_t* p, unsigned stored, unsigned valid) {
  // Expects stored from 1 to 4 and valid from 1 to 8 * stored, as ParseFmtChunk ensures; other
  // values would make the shifts below invalid. The bytes are joined low byte first.
  uint32_t raw = 0;
  for (unsigned i = 0; i < stored; ++i) raw |= static_cast<uint32_t>(p[i]) << (8 * i);
  const unsigned bits = 8 * stored;
  // With 8 valid bits the byte 0x80 gives 128 - 128 = 0, the silent middle.
  if (stored == 1) return static_cast<int32_t>(raw >> (8 - valid)) - (1 << (valid - 1));
  const int32_t full = static_cast<int32_t>(raw << (32 - bits));  // sign in bit 31
  // The right shift copies the sign and drops the padding bits below the value: 0x7FF0 with 12
  // valid bits becomes 0x7FF00000, then 0x7FF, which is 2047.
  return full >> (32 - valid);
}

}  // namespace

C_WavFile::C_WavFile() = default;

C_WavFile::~C_WavFile() {
  ReleaseData();
  DeleteTempCopy();
}

// Gives up the creator's reference of an owned sound; a borrowed one is only forgotten, since no
// reference was taken on it. A second call finds nothing left to do.
void C_WavFile::ReleaseData() {
  if (m_ownedData) m_ownedData->Release();
  m_ownedData = nullptr;
  m_data = nullptr;
  m_borrowed = 0;
}

void C_WavFile::DeleteTempCopy() {
  // The file goes first, because the folder can only be removed once it is empty.
  if (!m_tempPath.empty()) unlink(m_tempPath.c_str());
  m_tempPath.clear();
  // The copy's own folder goes with it.
  m_tempFolder.RemoveIfEmpty();
}

int C_WavFile::AddRef() { return ++m_refCount; }

int C_WavFile::Release() {
  // The object is deleted when the count is already 0, so the call that lowers it from 1 to 0 also
  // returns 0 but leaves the object alive. A result of 0 therefore does not tell the caller that
  // the object is gone.
  if (m_refCount <= 0) {
    delete this;
    return 0;
  }
  return --m_refCount;
}

I_WavInfo* C_WavFile::GetWavInfo() { return m_data ? m_data->GetWavInfo() : nullptr; }

void C_WavFile::AttachWavData(I_WavData* data) {
  // Attaching the sound already held must not reach ReleaseData: if it is owned, that would drop
  // its reference and leave m_data pointing at a destroyed object. Whether it is owned or borrowed
  // stays as it was.
  if (data && data == m_data) {
    data->GetActionEventMgr()->SetSampleRate(data->GetWavInfo()->GetSampleRate());
    return;
  }
  // The former sound is dropped before the null check, so attaching null simply empties this
  // object.
  ReleaseData();
  if (!data) return;
  // No reference is added; the caller has to keep the sound alive until DetachWavData or until
  // another sound is attached.
  m_data = data;
  m_borrowed = 1;
  data->GetActionEventMgr()->SetSampleRate(data->GetWavInfo()->GetSampleRate());
}

I_WavData* C_WavFile::DetachWavData() {
  // Only a borrowed sound is handed back. An owned one stays here and the result is null, so the
  // caller never receives a pointer that ReleaseData would later release.
  if (!m_data || !m_borrowed) return nullptr;
  I_WavData* data = m_data;
  m_data = nullptr;
  m_borrowed = 0;
  return data;
}

int C_WavFile::EnsureWavData() {
  if (m_data) return 1;
  // A new sound carries one reference for its creator, which is the one ReleaseData gives back.
  // The result is 1 on every path; running out of memory shows as an exception instead.
  auto* data = new C_WavData;
  data->SetOwnerTag(m_ownerTag);
  m_ownedData = data;
  m_data = data;
  m_borrowed = 0;
  return 1;
}

// Creates an empty sound when there is none, unlike GetWavInfo and GetData, which answer null in
// that case.
I_WavData* C_WavFile::GetWavData() {
  EnsureWavData();
  return m_data;
}

uint8_t* C_WavFile::GetData() { return m_data ? m_data->GetData() : nullptr; }

int C_WavFile::CopyWavData(I_WavData* other) {
  EnsureWavData();
  return m_data->CopyFrom(other);
}

void C_WavFile::SetWavInfo(I_WavInfo* format) {
  EnsureWavData();
  m_data->SetWavInfo(format);
}

int C_WavFile::SetFormat(uint32_t rate, uint16_t channels, uint16_t validBits, uint16_t containerBits,
                         int isSigned) {
  EnsureWavData();
  // The current byte length is passed along unchanged, so the call alters how the samples are
  // described and not how many bytes are claimed.
  m_data->SetFormat(rate, m_data->GetDataLength(), channels, validBits, containerBits, isSigned);
  return 1;
}

uint8_t* C_WavFile::SetData(const void* source, uint32_t length) {
  EnsureWavData();
  return m_data->SetData(source, length);
}

I_WriteWavParam* C_WavFile::GetWriteWavParam() { return m_data ? m_data->GetWriteWavParam() : nullptr; }

int C_WavFile::SaveAs(int resType, const char* path) {
  // Refused while a deciphered temporary copy exists, as well as when there is no sound.
  if (HasTempCopy() || !m_data) return 0;
  return m_data->SaveAs(resType, path);
}

int C_WavFile::GetChunkInfo(int kind, void** info) {
  // Cleared before the first return, so the caller finds null there even when no sound is held.
  if (info) *info = nullptr;
  if (!m_data) return 0;
  return m_data->GetChunkInfo(kind, info);
}

void C_WavFile::RecordFileInfo(const char* path) {
  // LoadSamples opens m_displayPath, so with a temporary copy it has to stay on that copy; the
  // path given here would lead back to the enciphered source. The time and length below still come
  // from the argument.
  m_displayPath = HasTempCopy() ? m_tempPath : C_CUString(path ? path : "");
  uint64_t creation = 0, access = 0, write = 0;
  // A null path or a failed query leaves a write time of 0.
  if (!path || !QueryFileTimes(path, &creation, &access, &write)) write = 0;
  m_fileTime.SetFromFileTime(write);
  m_fileLength = path ? static_cast<uint32_t>(QueryFileLength(path)) : 0;
}

int C_WavFile::OpenHeader(const char* path, int* flag) {
  if (!Open(path, 0, flag)) return 0;
  // A copy is needed because RecordFileInfo assigns m_displayPath and goes on using its argument
  // afterwards, which would otherwise point into the replaced string. For a container this is the
  // temporary path, so the time and length recorded are those of the deciphered copy.
  const C_CUString display = m_displayPath;
  RecordFileInfo(display.c_str());
  return 1;
}

int C_WavFile::OpenAndLoad(const char* path, int loadArgument) {
  if (!Open(path, 1, nullptr)) return 0;
  // Comes before LoadSamples because it sets the path that LoadSamples opens.
  RecordFileInfo(path);
  const int loaded = LoadSamples(loadArgument);
  if (!loaded) return 0;
  // Done after loading, since reading the samples may set the format again, as ADPCM decoding does
  // with the rate from its codec record.
  if (m_data) m_data->GetActionEventMgr()->SetSampleRate(m_data->GetWavInfo()->GetSampleRate());
  return loaded;
}

int C_WavFile::ReadFileHeader(const char* path, void* buffer, uint32_t count, uint32_t* fileLength,
                              uint32_t* position) {
  if (!path || (count && !buffer)) return 0;
  FILE* f = tn::OpenInputStream(path);
  if (!f) return 0;
  // A file shorter than count is a failure, not a partial success, and the output values are then
  // left untouched. A count of 0 may come with a null buffer.
  const bool ok = fread(buffer, 1, count, f) == count;
  const int64_t length = TnFileLength(f);
  fclose(f);
  if (!ok) return 0;
  if (position) *position = count;
  if (fileLength) *fileLength = length < 0 ? 0 : static_cast<uint32_t>(length);
  return 1;
}

// ---- RIFF WAVE ----

int C_WavFile::ParseFmtChunk(C_RiffChunk* chunk) {
  const uint32_t size = chunk->GetSize();
  // 16 bytes are the fields common to all codings: tag, channels, rate, byte rate, block align and
  // bits.
  if (size < 16) return 0;
  const uint8_t* payload = chunk->Payload();
  if (!payload) return 0;
  C_ByteReader in(payload, size);
  uint16_t tag = in.U16();
  const uint16_t channels = in.U16();
  const uint32_t rate = in.U32();
  // The average byte rate is read past; nothing here depends on it.
  in.U32();
  const uint16_t blockAlign = in.U16();
  const uint16_t bits = in.U16();
  uint16_t valid = bits;
  if (tag == kTagExtensible) {
    // Only integer PCM inside the extensible record is taken.
    const uint16_t extra = in.U16();
    // 22 bytes are the valid bits (2), the channel mask (4) and the sub-format GUID (16).
    if (extra < 22 || in.Left() < 22) return 0;
    const uint16_t samples = in.U16();
    in.U32();  // channel mask
    const uint8_t* guid = in.View(16);
    // The first two GUID bytes hold the coding, 1 for PCM; the other 14 must equal the shared
    // tail.
    if (!guid || guid[0] != 1 || guid[1] != 0 || std::memcmp(guid + 2, kGuidTail, 14) != 0) return 0;
    tag = kTagPcm;
    // A valid-bit count of 0 or above the container size is ignored, and the container size is
    // used instead.
    if (samples != 0 && samples <= bits) valid = samples;
  }
  if (tag != kTagPcm && tag != kTagMsAdpcm && tag != kTagImaAdpcm) return 0;
  if (channels == 0 || rate == 0 || blockAlign == 0) return 0;
  if (tag == kTagPcm) {
    if (blockAlign % channels != 0) return 0;
    // The real storage width comes from the block align, not from the bit count: 12-bit stereo
    // with a block align of 4 is stored in 2 bytes per sample. A block align of 6 gives 3 bytes,
    // which memory holds in a 32-bit container.
    const unsigned stored = blockAlign / channels;
    if (stored < 1 || stored > 4 || bits == 0 || bits > 8 * stored) return 0;
    if (valid == 0 || valid > bits) valid = bits;
    m_storedBits = static_cast<uint16_t>(8 * stored);
    m_validBits = valid;
    m_containerBits = static_cast<uint16_t>(stored == 3 ? 32 : 8 * stored);
  } else {
    C_WavFileCodecInfo codec;
    if (!codec.ReadFromBytes(tag, payload, size)) return 0;
    // For ADPCM these widths only repeat the header; DecodeAdpcmData sets 16-bit samples once the
    // data is decoded.
    m_storedBits = bits;
    m_validBits = bits;
    m_containerBits = bits;
  }
  m_formatTag = tag;
  // The place and size of the record are kept because DecodeAdpcmData reads the codec parameters
  // from the file again, after this chunk is gone.
  m_fmtOffset = chunk->GetPayloadOffset();
  m_fmtSize = size;
  m_channels = channels;
  m_sampleRate = rate;
  m_blockAlign = blockAlign;
  return 1;
}

int C_WavFile::Open(const char* path, int createData, int* flag) {
  if (!path) return 0;
  m_displayPath = path;
  // Must run before a new temporary path is stored, or the old copy could no longer be found and
  // removed.
  DeleteTempCopy();
  // Cleared up front so that a failed open does not leave the previous file's format and data
  // position for LoadSamples to use.
  m_formatTag = 0;
  m_hasData = false;
  m_dataOffset = 0;
  m_dataLength = 0;

  C_CipherContainerFile container;
  if (container.IsContainer(path)) {
    // Deciphered into a temporary file of our own, never beside the source,
    // in a folder that only this user can enter: the file is written and
    // read again by name.
    if (!m_tempFolder.Create("xxx")) return 0;
    const std::string temp = m_tempFolder.UniqueName("xxx");
    if (temp.empty()) {
      m_tempFolder.RemoveIfEmpty();
      return 0;
    }
    // Stored before deciphering starts, so that a half-written copy left by a failure is still
    // removed by the next Open or the destructor.
    m_tempPath = temp;
    const C_CUString phrase = GetWavContainerPhraseSetting();
    // Success is 0 here, the opposite of this class's own methods.
    if (container.DecryptFileTo(path, temp.c_str(), phrase.c_str(), nullptr) != 0) return 0;
    m_displayPath = m_tempPath;
  }

  // Closed when Open returns; only offsets and sizes outlive it, and LoadSamples opens the file
  // anew.
  C_RiffFile riff;
  if (!riff.Open(m_displayPath.c_str(), "WAVE")) return 0;
  if (createData) EnsureWavData();

  C_RiffChunkList& chunks = riff.Chunks();
  bool haveFmt = false;
  // A first pass finds format and data, so that the format is set before the other chunks are
  // read, whatever their order in the file.
  for (int i = 0; i < chunks.GetCount(); ++i) {
    C_RiffChunk* chunk = chunks.ItemAt(i);
    if (chunk->HasID("fmt ")) {
      if (!ParseFmtChunk(chunk)) return 0;
      haveFmt = true;
    } else if (chunk->HasID("data")) {
      // Only the position is noted, and the samples are left unread. With several "data" chunks
      // the last one counts.
      m_dataOffset = chunk->GetPayloadOffset();
      m_dataLength = chunk->GetSize();
      m_hasData = true;
    }
  }
  // Without a format nothing about the samples can be known.
  if (!haveFmt) return 0;

  if (createData) {
    uint32_t length = m_dataLength;
    if (m_formatTag == kTagPcm && m_storedBits != m_containerBits) {
      // Widened on loading (24-bit samples to 32-bit containers).
      const uint64_t frames = m_dataLength / m_blockAlign;
      // For 24-bit stereo, 6000 bytes at a block align of 6 are 1000 frames, which take 1000 * 2 *
      // 4 = 8000 bytes. A size above 32 bits is capped here, and ReadPcmData later refuses it.
      const uint64_t widened = frames * m_channels * (m_containerBits / 8);
      length = widened > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(widened);
    }
    // WAVE stores samples of up to 8 bits as offset-binary and wider ones as signed, hence the
    // test on 8.
    m_data->SetFormat(m_sampleRate, length, m_channels, m_validBits, m_containerBits, m_validBits > 8 ? 1 : 0);
    m_typeID = 2;
    auto* cues = ChunkInfo<I_WavDataCueInfo>(m_data, C_WavData::kChunkCue);
    auto* sampler = ChunkInfo<I_WavDataSamplerInfo>(m_data, C_WavData::kChunkSampler);
    auto* labels = ChunkInfo<I_WavDataListInfo>(m_data, C_WavData::kChunkList);
    auto* extras = ChunkInfo<C_WavDataExtraChunkInfo>(m_data, C_WavData::kChunkExtra);
    if (!cues || !sampler || !labels || !extras) return 0;
    // The sound may be attached or already used, so the informations of an earlier file are
    // removed before this file's chunks are added.
    cues->RemoveAll();
    sampler->Reset();
    labels->RemoveAll();
    extras->RemoveAll();
    for (int i = 0; i < chunks.GetCount(); ++i) {
      C_RiffChunk* chunk = chunks.ItemAt(i);
      int ok = 1;
      if (chunk->HasID("cue ")) {
        ok = cues->ReadChunk(chunk);
      } else if (chunk->HasID("smpl")) {
        ok = sampler->ReadChunk(chunk);
      } else if (chunk->HasID("LIST")) {
        ok = labels->ReadChunk(chunk);
      } else if (chunk->HasID("KIOD")) {
        ok = extras->AddChunkFromRiff("KIOD", chunk);
      } else if (chunk->HasID("TSOW")) {
        ok = extras->AddChunkFromRiff("TSOW", chunk);
      }
      // A recognised chunk that cannot be read fails the whole open; unknown chunks keep ok at 1
      // and are passed over.
      if (!ok) return 0;
    }
  }
  m_subFormat = m_formatTag == kTagMsAdpcm ? kSubMsAdpcm : m_formatTag == kTagImaAdpcm ? kSubImaAdpcm : kSubPcm;
  return 1;
}

int C_WavFile::ReadPcmData(FILE* stream) {
  if (!TnSeek(stream, m_dataOffset)) return 0;
  // When file and memory agree on width and no padding bits exist, the bytes go straight into the
  // block without a second buffer.
  if (m_storedBits == m_containerBits && m_validBits == m_storedBits) {
    // Whole frames only: a cut file's last half sample is not a sample.
    const uint32_t length = m_dataLength - m_dataLength % m_blockAlign;
    uint8_t* block = m_data->AllocData(length);
    // A length of 0 also gives null, so null is an error only when bytes were asked for.
    if (!block && length) return 0;
    size_t got = length ? fread(block, 1, length, stream) : 0;
    got -= got % m_blockAlign;
    // A short read (the file changed under us) keeps only what was read.
    if (got < length) std::memset(block + got, 0, length - got);
    // The block keeps its allocated size; the format is shortened so that the zeroed tail does not
    // count as sound.
    if (got != length)
      m_data->SetFormat(m_sampleRate, static_cast<uint32_t>(got), m_channels, m_validBits, m_containerBits,
                        m_validBits > 8 ? 1 : 0);
    return 1;
  }
  // Samples that are not right where memory wants them: left-justified
  // narrower values (12 bits in 16) move down, 3-byte samples widen to 4.
  const unsigned stored = m_storedBits / 8;
  const unsigned out = m_containerBits / 8;
  const uint64_t frames = m_dataLength / m_blockAlign;
  const uint64_t samples = frames * m_channels;
  const uint64_t length = samples * out;
  if (length > 0xFFFFFFFFu) return 0;
  std::vector<uint8_t> raw;
  try {
    raw.resize(static_cast<size_t>(frames) * m_blockAlign);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const size_t got = raw.empty() ? 0 : fread(raw.data(), 1, raw.size(), stream);
  // The division comes first so that only whole frames count: 13 bytes at a block align of 6 with
  // 2 channels are 2 frames, thus 4 samples.
  const uint64_t gotSamples = got / m_blockAlign * m_channels;
  uint8_t* block = m_data->AllocData(static_cast<uint32_t>(gotSamples * out));
  if (!block && gotSamples) return 0;
  // Shifting a 32-bit value by 32 is undefined, so full width gets its mask directly.
  const uint32_t mask = m_validBits >= 32 ? 0xFFFFFFFFu : (1u << m_validBits) - 1;
  for (uint64_t i = 0; i < gotSamples; ++i) {
    const int32_t v = ReadStoredSample(raw.data() + i * stored, stored, m_validBits);
    // In memory the value sits at the low end with zeros above it: -1 at 12 bits becomes 0x0FFF in
    // a 16-bit container. At 8 bits and fewer the offset is added back, so 0 at 8 bits becomes
    // 128.
    const uint32_t encoded = m_validBits > 8 ? static_cast<uint32_t>(v) & mask
                                              : static_cast<uint32_t>(v + (1 << (m_validBits - 1)));
    uint8_t* p = block + i * out;
    for (unsigned b = 0; b < out; ++b) p[b] = static_cast<uint8_t>(encoded >> (8 * b));
  }
  m_data->SetFormat(m_sampleRate, static_cast<uint32_t>(gotSamples * out), m_channels, m_validBits,
                    m_containerBits, m_validBits > 8 ? 1 : 0);
  return 1;
}

int C_WavFile::DecodeAdpcmData(FILE* stream) {
  C_WavFileCodecInfo codec;
  if (!codec.Read(m_formatTag, stream, m_fmtOffset, m_fmtSize)) return 0;
  // Reading the codec record moved the stream, so it has to be placed on the data again.
  if (!TnSeek(stream, m_dataOffset)) return 0;
  std::vector<uint8_t> input;
  try {
    input.resize(m_dataLength);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The count really read drives everything below, so a file cut short yields fewer samples
  // instead of invented ones.
  const size_t n = m_dataLength ? fread(input.data(), 1, m_dataLength, stream) : 0;

  std::unique_ptr<C_MSADPCMEncDec> decoder;
  if (m_formatTag == kTagMsAdpcm)
    decoder.reset(new C_MSADPCMEncDec);
  else if (m_formatTag == kTagImaAdpcm)
    decoder.reset(new C_DVIADPCMCodec);
  else
    return 0;

  const uint32_t blockAlign = codec.GetBlockAlign();
  const uint32_t perBlock = codec.GetSamplesPerBlock();
  const uint32_t channels = codec.GetChannels();
  // With 1024-byte blocks, 2500 bytes make 2 whole blocks and a rest of 452 bytes.
  const uint64_t whole = n / blockAlign;
  const uint32_t rest = static_cast<uint32_t>(n % blockAlign);
  // The samples the data really holds: every whole block, and of a trailing
  // partial block its header sample(s) and its whole units of codes.
  const uint64_t samples = (whole * perBlock + codec.SamplesInBlock(rest)) * channels;
  const uint64_t bytes = samples * 2;
  if (bytes > 0xFFFFFFFFu) return 0;
  uint8_t* out = m_data->AllocData(static_cast<uint32_t>(bytes));
  if (!out && bytes) return 0;
  if (bytes) std::memset(out, 0, static_cast<size_t>(bytes));
  const uint64_t blockOut = uint64_t{perBlock} * channels * 2;
  for (uint64_t b = 0; b < whole; ++b) {
    decoder->Decode(codec, input.data() + b * blockAlign, out + b * blockOut, blockAlign,
                    static_cast<uint32_t>(blockOut));
  }
  if (rest) {
    const uint64_t at = whole * blockOut;
    // The output limit is the room left in the block, not a full block's worth, because the
    // allocation counted only the samples the partial block holds.
    decoder->Decode(codec, input.data() + whole * blockAlign, out + at, rest, static_cast<uint32_t>(bytes - at));
  }
  m_data->SetFormat(codec.GetSampleRate(), static_cast<uint32_t>(bytes), static_cast<uint16_t>(channels), 16, 16, 1);
  return 1;
}

int C_WavFile::LoadSamples(int argument) {
  // A file without a "data" chunk can be opened but not loaded. The argument has no influence on
  // the result.
  if (!m_data || !m_hasData) return 0;
  if (m_formatTag != kTagPcm && m_formatTag != kTagMsAdpcm && m_formatTag != kTagImaAdpcm) return 0;
  FILE* stream = tn::OpenInputStream(m_displayPath.c_str());
  if (!stream) return 0;
  int ok = 0;
  try {
    // Allocations on this path may throw; catching that here lets the stream be closed on failure
    // as well.
    ok = m_formatTag == kTagPcm ? ReadPcmData(stream) : DecodeAdpcmData(stream);
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  fclose(stream);
  if (!ok) return 0;

  auto* labels = ChunkInfo<I_WavDataListInfo>(m_data, C_WavData::kChunkList);
  auto* cues = ChunkInfo<I_WavDataCueInfo>(m_data, C_WavData::kChunkCue);
  if (labels && cues) {
    I_ActionEventMgr* events = m_data->GetActionEventMgr();
    // A label "(3,17)" whose cue point lies at 4410 becomes an event of type 3 with value 17 at
    // sample 4410. The label and cue point stay in the sound too, which is why Save has to
    // recognise labels that echo an event.
    for (int i = 0; i < labels->GetCount(); ++i) {
      uint32_t cueID = 0;
      int type = 0, value = 0;
      if (!ParseEventLabel(labels->GetLabel(i, &cueID), &type, &value)) continue;
      // A label whose cue id names no cue point is passed over.
      I_WavDataCuePoint* cue = cues->FindByCueID(cueID);
      if (cue) events->AddEventAtSample(type, cue->GetPosition(), nullptr, value);
    }
  }
  return 1;
}

int C_WavFile::Save(const char* path) {
  if (!m_data || !path) return 0;
  I_WavData* data = m_data;

  // The data to write: a converted copy when the write parameters ask for
  // another sample format.
  I_WavData* converted = nullptr;
  I_WriteWavParam* param = data->GetWriteWavParam();
  I_WavInfo* info = data->GetWavInfo();
  if (param && param->HasOutputFormat()) {
    uint16_t valid = 0, container = 0;
    uint32_t isSigned = 0;
    param->GetOutputFormat(&valid, &container, &isSigned);
    // A conversion costs a full copy, so it is made only when width, container or sign really
    // differ.
    if (valid != info->GetValidBits() || container != info->GetContainerBits() ||
        (isSigned != 0) != (info->IsSigned() != 0)) {
      converted = data->CreateConverted(valid, container, isSigned ? 1 : 0, nullptr);
      if (!converted) return 0;
    }
  }
  // Gives back the converted copy's single reference on each return below; without a conversion it
  // holds null and does nothing.
  struct S_Releaser {
    I_WavData* data;
    ~S_Releaser() {
      if (data) data->Release();
    }
  } releaser{converted};
  // Layout is offered by C_WavData and not by the interface, so another implementation of
  // I_WavData cannot be saved here.
  auto* chosen = dynamic_cast<C_WavData*>(converted ? converted : data);
  if (!chosen) return 0;
  const S_PcmLayout layout = chosen->Layout();
  // An unusable layout is accepted only for a sound without data, which is written as an empty
  // "data" chunk.
  if (!layout.Usable() && chosen->GetDataLength() > 0) return 0;

  // Samples in the form RIFF WAVE stores: 8 bits and fewer offset-binary,
  // more than 8 signed and left-justified in whole bytes; 12-bit chip data
  // goes out as 16-bit with its values multiplied by 16.
  unsigned valid = layout.validBits;
  unsigned outBits = valid == 12 ? 16 : valid;
  const unsigned outBytes = (outBits + 7) / 8;
  // The shift moves values to the top of their bytes: 20 bits in 3 bytes move up by 24 - 20 = 4,
  // and 6 bits in one byte by 2. For 12 bits the first part is 16 - 16 = 0 and the added 4
  // multiplies by 16.
  const unsigned shift = 8 * outBytes - outBits + (valid == 12 ? 4 : 0);
  const unsigned channels = layout.channels ? layout.channels : info->GetChannels();
  // Channel count and block align are 16-bit fields in the format record, so larger values are
  // refused rather than cut.
  if (channels == 0 || channels > 0xFFFF || outBytes * channels > 0xFFFF) return 0;
  const uint64_t dataBytes = uint64_t{layout.frames} * channels * outBytes;
  if (dataBytes > 0xFFFFFFF0u) return 0;
  // The block can be written without a copy only when width, position and sign convention all
  // match the file's.
  const bool asStored = outBytes == layout.bytes && shift == 0 && (outBits > 8) == layout.isSigned;
  std::vector<uint8_t> samples;
  if (!asStored) {
    try {
      samples.resize(static_cast<size_t>(dataBytes));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    const size_t count = layout.SampleCount();
    for (size_t i = 0; i < count; ++i) {
      const int32_t v = layout.Decode(layout.ReadRaw(i));
      // Shifted as unsigned to keep negative values well defined: -1 at 12 bits ends up as the
      // bytes of 0xFFF0.
      uint32_t stored = static_cast<uint32_t>(v) << shift;
      // Offset-binary is made before shifting: 0 at 6 bits becomes 32, then 32 << 2 = 128, the
      // middle of a byte.
      if (outBits <= 8) stored = static_cast<uint32_t>(v + (1 << (valid - 1))) << shift;
      uint8_t* p = samples.data() + i * outBytes;
      for (unsigned b = 0; b < outBytes; ++b) p[b] = static_cast<uint8_t>(stored >> (8 * b));
    }
  }

  // Cue points and labels are built in copies: the caller's own stay as
  // they are, and each event becomes one cue point with a "(type,value)"
  // label. A label that only repeats an event is left to that event.
  auto* srcCues = ChunkInfo<I_WavDataCueInfo>(data, C_WavData::kChunkCue);
  auto* srcLabels = ChunkInfo<I_WavDataListInfo>(data, C_WavData::kChunkList);
  auto* sampler = ChunkInfo<I_WavDataSamplerInfo>(data, C_WavData::kChunkSampler);
  auto* extras = ChunkInfo<I_WavDataExtraChunkInfo>(data, C_WavData::kChunkExtra);
  // Events, cue points and labels come from the sound itself, not from the converted copy, which
  // supplies only samples and format.
  I_ActionEventMgr* events = data->GetActionEventMgr();
  I_ActionEventList* list = events->GetEventList();
  // Looked up through sets built once: a file with many labels must not
  // cost a scan of the events or labels per label.
  std::set<std::tuple<uint32_t, int, int>> eventKeys;
  for (int e = 0; e < list->GetCount(); ++e) {
    I_ActionEvent* ev = list->GetAt(e);
    eventKeys.emplace(ev->GetSamplePos(), ev->GetType(), ev->GetValue());
  }
  const int labelCount = srcLabels ? srcLabels->GetCount() : 0;
  std::vector<char> echo(static_cast<size_t>(labelCount), 0);
  std::unordered_set<uint32_t> echoed;         // cue ids that an echo label names
  std::unordered_set<uint32_t> stillNamed;     // cue ids that a kept label or a loop names
  for (int l = 0; l < labelCount; ++l) {
    uint32_t cueID = 0;
    int type = 0, value = 0;
    // GetLabel is called for each label, parsed or not, because the cue id it delivers is needed
    // in both branches below.
    const bool parsed = ParseEventLabel(srcLabels->GetLabel(l, &cueID), &type, &value);
    I_WavDataCuePoint* cue = parsed && srcCues ? srcCues->FindByCueID(cueID) : nullptr;
    // Position, type and value must all match. Without this check, loading a file and saving it
    // again would write each event's label and cue point twice.
    if (cue && eventKeys.count({cue->GetPosition(), type, value})) {
      echo[static_cast<size_t>(l)] = 1;
      echoed.insert(cueID);
    } else {
      stillNamed.insert(cueID);
    }
  }
  // Sampler loops refer to cue points by id, so a point used by a loop must stay even if its label
  // was an echo.
  for (int l = 0; sampler && l < sampler->GetLoopCount(); ++l) stillNamed.insert(sampler->GetLoop(l)->GetCuePointID());
  C_WavDataCueInfo cues(chosen->GetWavInfo());
  C_WavDataListInfo labels;
  for (int i = 0; srcCues && i < srcCues->GetCount(); ++i) {
    I_WavDataCuePoint* p = srcCues->GetAt(i);
    // A cue point that only an echo label named goes with that label.
    if (echoed.count(p->GetID()) && !stillNamed.count(p->GetID())) continue;
    // The ids are carried over unchanged, since kept labels and sampler loops refer to them.
    if (!cues.AddCuePoint(p->GetID(), p->GetPosition(), p->GetChunkID(), p->GetChunkStart(), p->GetBlockStart(),
                          p->GetSampleOffset()))
      return 0;
  }
  for (int l = 0; l < labelCount; ++l) {
    if (echo[static_cast<size_t>(l)]) continue;
    uint32_t cueID = 0;
    const char* text = srcLabels->GetLabel(l, &cueID);
    if (text && !labels.AddLabel(cueID, text)) return 0;
  }
  // New ids fill the gaps between those in use: with 1, 2 and 5 taken, three events get 3, 4 and
  // 6. The counter never goes back, as each id it passed is taken.
  uint32_t nextID = 1;
  for (int e = 0; e < list->GetCount(); ++e) {
    I_ActionEvent* ev = list->GetAt(e);
    while (cues.FindByCueID(nextID)) ++nextID;
    const uint32_t position = ev->GetSamplePos();
    C_CUString text;
    text.Format("(%d,%d)", ev->GetType(), ev->GetValue());
    if (!cues.AddCuePoint(nextID, position, "data", 0, 0, position) || !labels.AddLabel(nextID, text.c_str()))
      return 0;
  }

  C_RiffFile riff;
  C_RiffChunkList& chunks = riff.Chunks();
  uint8_t fmt[16];
  const uint32_t rate = chosen->GetWavInfo()->GetSampleRate();
  const uint16_t blockAlign = static_cast<uint16_t>(outBytes * channels);
  PutU16(fmt, kTagPcm);
  PutU16(fmt + 2, static_cast<uint16_t>(channels));
  PutU32(fmt + 4, rate);
  // Multiplied in 64 bits and then cut to the field's 32; 44100 Hz in 16-bit stereo gives 44100 *
  // 4 = 176400.
  PutU32(fmt + 8, static_cast<uint32_t>(uint64_t{rate} * blockAlign));
  PutU16(fmt + 12, blockAlign);
  // A 20-bit sound states 20 here beside a 3-byte width in the block align, the pair from which
  // ParseFmtChunk recovers both. A 12-bit sound states 16 and is loaded as 16-bit.
  PutU16(fmt + 14, static_cast<uint16_t>(outBits));
  chunks.AddChunk("fmt ", 16)->SetData(fmt);
  C_RiffChunk* dataChunk = chunks.AddChunk("data", static_cast<uint32_t>(dataBytes));
  if (dataBytes) {
    dataChunk->SetData(asStored ? layout.block : samples.data());
    // A missing payload after SetData is how a failure to store the samples shows.
    if (!dataChunk->Payload()) return 0;
  }
  // Frees the converted samples before the remaining chunks are built. This relies on the chunk
  // holding its own bytes, since riff.Write comes later.
  samples.clear();
  samples.shrink_to_fit();
  // The size is asked for only now, after the last cue point was added, because the chunk is
  // created with it before WriteChunk fills it. The same holds for the labels below.
  if (cues.HasCuePoints() && !cues.WriteChunk(chunks.AddChunk("cue ", cues.GetChunkSize()))) return 0;
  if (SamplerHasContent(sampler) && !sampler->WriteChunk(chunks.AddChunk("smpl", sampler->GetChunkSize()))) return 0;
  if (labels.GetCount() > 0 && !labels.WriteChunk(chunks.AddChunk("LIST", labels.GetChunkSize()))) return 0;
  for (int i = 0; extras && i < extras->GetCount(); ++i) {
    I_WavDataExtraChunk* extra = extras->GetAt(i);
    const uint8_t* payload = nullptr;
    const uint32_t size = extra->GetData(&payload);
    // Empty extra chunks are left out, as are those whose id the writer uses itself, so the file
    // does not get a second "fmt " or "data".
    if (size == 0 || !payload || IsWriterChunk(extra->GetChunkID())) continue;
    C_RiffChunk* chunk = chunks.AddChunk(extra->GetChunkID(), size);
    chunk->SetData(payload);
    if (!chunk->Payload()) return 0;
  }
  // This is the first step that touches the path, so each earlier return of 0 leaves an existing
  // file there as it was.
  return riff.Write(path, "WAVE");
}
