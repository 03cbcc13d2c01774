#include "decoders/wma/asf_parser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "decoders/wma/wma_tables.h"

namespace tn_wma {

const uint8_t kAsfCodecBlockObject[16] = {0x7B, 0x85, 0xA7, 0x8F, 0xC0, 0xDD, 0xD3, 0x11,
                                          0xB6, 0xBD, 0x00, 0xC0, 0x4F, 0x61, 0x0D, 0x62};
const uint8_t kAsfStreamPropertiesAlt[16] = {0x47, 0x0D, 0x8D, 0x81, 0x43, 0x00, 0x51, 0x44,
                                             0x92, 0x37, 0xDA, 0xEF, 0xBC, 0x48, 0x4F, 0x50};
const uint8_t kAsfErrorCorrectionAlt[16] = {0x40, 0xA4, 0xF1, 0x49, 0xCE, 0x4E, 0xD0, 0x11,
                                            0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};

namespace {

constexpr uint32_t kPiece = 128;
// Longest part of a string that is stored, in bytes: 256 UTF-16 units. AsfReadString steps over
// the rest.
constexpr uint32_t kStringKeep = 512;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// ASF fields are little-endian and may lie at any alignment, so they are put together byte by
// byte. The casts come before the shifts so that a top byte of 0x80 or more does not shift into
// the sign of an int.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }
bool SameGuid(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

// Copies n bytes at pos into out, in pieces of at most 128; 0 or 3.
int ReadBytes(S_WmaDecoderContext* ctx, uint64_t pos, uint32_t n, uint8_t* out) {
  // A length of 0 succeeds without a fetch. A short fetch fails the whole read, and out may then
  // be partly filled.
  while (n) {
    uint32_t want = std::min(n, kPiece);
    const uint8_t* p = nullptr;
    if (FetchWmaInput(ctx, pos, want, &p) != want) return kWmaBadHeader;
    std::memcpy(out, p, want);
    out += want;
    pos += want;
    n -= want;
  }
  return kWmaOk;
}

// Reads n bytes into a fresh vector; 0, 3 or 5.
int ReadBlock(S_WmaDecoderContext* ctx, uint64_t pos, uint32_t n, std::vector<uint8_t>* out) {
  // The full length is allocated before a byte is read, so callers first check n against the
  // object that holds the data.
  try {
    out->assign(n, 0);
  } catch (const std::bad_alloc&) {
    return kWmaNoMemory;
  }
  return ReadBytes(ctx, pos, n, out->data());
}

// One ASF object: a 16-byte GUID, a 64-bit size and the data. The size counts the 24 bytes of the
// head as well, so an empty object has size 24, and data_size() would wrap below that. PeekObject
// refuses such sizes, which also guarantees that a walk from object to object moves on.
struct S_Object {
  uint8_t guid[16];
  uint64_t start;
  uint64_t size;
  uint64_t end() const { return start + size; }
  uint64_t data() const { return start + 24; }
  uint64_t data_size() const { return size - 24; }
};

// Reads the head only and does not look at where the object ends: the caller has to compare the
// size with what is left of its container.
int PeekObject(S_WmaDecoderContext* ctx, uint64_t pos, S_Object* obj) {
  uint8_t head[24];
  if (ReadBytes(ctx, pos, 24, head) != kWmaOk) return kWmaBadHeader;
  std::memcpy(obj->guid, head, 16);
  obj->size = Get64(head + 16);
  obj->start = pos;
  if (obj->size < 24) return kWmaBadObject;
  return kWmaOk;
}

int ParseFileProperties(S_WmaDecoderContext* ctx, const S_Object& o) {
  if (o.data_size() < 80) return kWmaBadHeader;
  uint8_t d[80];
  if (ReadBytes(ctx, o.data(), 80, d) != kWmaOk) return kWmaBadHeader;
  uint64_t packets = Get64(d + 32);
  uint64_t send_duration = Get64(d + 48);
  uint64_t preroll = Get64(d + 56);
  uint32_t flags = Get32(d + 64);
  // Equal minimum and maximum mean that all packets have one size, and packet_size can stand for
  // each of them.
  uint32_t min_size = Get32(d + 68);
  uint32_t max_size = Get32(d + 72);
  // A packet size of 0 would never move the packet walk on.
  if (min_size != max_size || packets == 0 || max_size == 0) return kWmaFailed;
  ctx->packet_size = max_size;
  ctx->packet_count = static_cast<uint32_t>(packets);
  // The send duration counts units of 100 nanoseconds, while preroll is in milliseconds already:
  // 50,000,000 units give 5000 ms. The minimum pins an overlong duration at the 32-bit limit
  // instead of letting the cast wrap.
  uint64_t ms = send_duration / 10000;
  ctx->duration_ms = static_cast<uint32_t>(std::min<uint64_t>(ms, 0xFFFFFFFFu));
  ctx->preroll_ms = static_cast<uint32_t>(preroll);
  ctx->file_flags = flags;
  return kWmaOk;
}

// A stream format the parser refuses, with the reason kept for the caller.
int RefuseFormat(S_WmaDecoderContext* ctx, const std::string& reason) {
  ctx->refusal = reason;
  return kWmaFailed;
}

std::string Hex4(uint16_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) s += kDigits[(v >> shift) & 15];
  return s;
}

int ParseStreamFormat(S_WmaDecoderContext* ctx, const uint8_t* w, uint32_t n) {
  if (n < 18) return RefuseFormat(ctx, "the audio format record has only " + std::to_string(n) + " bytes");
  uint16_t tag = Get16(w);
  uint16_t channels = Get16(w + 2);
  uint16_t bits = Get16(w + 14);
  uint32_t mask = 0;
  int version;
  uint16_t options;
  uint32_t samples_per_block;
  const std::string short_record = "the format record of format tag " + Hex4(tag) + " has only " +
                                   std::to_string(n) + " bytes";
  const std::string channel_count = "WMA streams with " + std::to_string(channels) + " channels are not decoded";
  // A compressed format may leave its bits per sample at 0 (Windows Media
  // encoders do): version 1 and 2 streams are 16-bit.
  if ((tag == 0x0160 || tag == 0x0161) && bits == 0) bits = 16;
  uint16_t valid = bits;
  switch (tag) {
    case 0x0160:
      if (n < 22) return RefuseFormat(ctx, short_record);
      version = 1;
      samples_per_block = Get16(w + 18);
      options = Get16(w + 20);
      if (channels == 1) mask = 4;
      else if (channels == 2) mask = 3;
      else return RefuseFormat(ctx, channel_count);
      break;
    case 0x0161:
      if (n < 28) return RefuseFormat(ctx, short_record);
      version = 2;
      samples_per_block = Get32(w + 18);
      options = Get16(w + 22);
      if (channels == 1) mask = 4;
      else if (channels == 2) mask = 3;
      else if (channels == 6) mask = 63;
      else return RefuseFormat(ctx, channel_count);
      break;
    case 0x0162:
    case 0x0163:
      if (n < 36) return RefuseFormat(ctx, short_record);
      version = 3;
      valid = Get16(w + 18);
      samples_per_block = 0;
      mask = Get32(w + 20);
      options = Get16(w + 32);
      break;
    default:
      return RefuseFormat(ctx, "the audio stream's format tag " + Hex4(tag) + " is not WMA version 1 or 2");
  }
  ctx->codec_version = static_cast<uint16_t>(version);
  ctx->format_tag = tag;
  ctx->sample_rate = Get32(w + 4);
  ctx->bytes_per_second = Get32(w + 8);
  ctx->block_align = Get16(w + 12);
  ctx->channels = channels;
  ctx->samples_per_block = samples_per_block;
  ctx->encode_options = options;
  ctx->channel_mask = mask;
  if (version == 3) {
    ctx->valid_bits = valid;
    ctx->container_bits = static_cast<uint16_t>((valid + 7) / 8 * 8);
    ctx->bits_per_sample = ctx->container_bits;
    ctx->valid_bits_marker = -2;
    static const uint8_t kPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(ctx->sub_format, kPcm, 16);
  } else {
    ctx->container_bits = ctx->valid_bits = ctx->bits_per_sample = bits;
    ctx->valid_bits_marker = 1;
  }
  return kWmaOk;
}

// Serves top-level objects and those nested in extended stream properties; both count in
// stream_properties_seen. Audio streams are numbered from 1 in the order met, and only the one
// equal to wanted_stream is taken. Other streams return kWmaOk so that the header walk carries on.
int ParseStreamProperties(S_WmaDecoderContext* ctx, const S_Object& o) {
  if (o.data_size() < 54) return kWmaBadHeader;
  uint8_t d[54];
  if (ReadBytes(ctx, o.data(), 54, d) != kWmaOk) return kWmaBadHeader;
  ++ctx->stream_properties_seen;
  const uint8_t* stream_type = d;
  const uint8_t* ec_type = d + 16;
  uint32_t ts_length = Get32(d + 40);
  uint32_t ec_length = Get32(d + 44);
  uint16_t flags = Get16(d + 48);
  if (!SameGuid(stream_type, kAsfAudioMedia)) return kWmaOk;
  ++ctx->audio_streams;
  if (ctx->stream_found || ctx->audio_streams != ctx->wanted_stream) return kWmaOk;
  // The low 7 bits are the stream number; a payload header carries it in the low 7 bits of its
  // first byte.
  ctx->stream_number = flags & 0x7F;
  uint64_t room = o.data_size() - 54;
  if (ts_length) {
    if (ts_length > room) return kWmaFailed;
    uint8_t w[64] = {};
    uint32_t take = std::min<uint32_t>(ts_length, sizeof w);
    if (ReadBytes(ctx, o.data() + 54, take, w) != kWmaOk) return kWmaBadHeader;
    int rc = ParseStreamFormat(ctx, w, ts_length);
    if (rc != kWmaOk) return rc;
  }
  if (ec_length) {
    // The error correction type dictates the exact length its data must have; an unknown type is
    // refused because its layout is not known here.
    uint32_t need;
    if (SameGuid(ec_type, kAsfAudioSpreadErrorCorrection)) need = 8;
    else if (SameGuid(ec_type, kAsfErrorCorrectionAlt)) need = 9;
    else return kWmaFailed;
    if (ec_length != need) return kWmaFailed;
    // Added in 64 bits, since two large 32-bit lengths could wrap to a small sum and pass.
    if (static_cast<uint64_t>(ts_length) + ec_length > room) return kWmaBadHeader;
    uint8_t e[9];
    if (ReadBytes(ctx, o.data() + 54 + ts_length, need, e) != kWmaOk) return kWmaBadHeader;
    // A span above 1 would need the scrambled chunks put back in order.
    if (need == 8 && e[0] > 1) return kWmaFailed;
  }
  // Set last, so a stream refused for its format or error correction is not marked as found.
  ctx->stream_found = true;
  return kWmaOk;
}

int ParseContentEncryption(S_WmaDecoderContext* ctx, const S_Object& o) {
  uint64_t pos = o.data();
  uint64_t end = o.end();
  if (o.data_size() < 4) return kWmaBadHeader;
  uint8_t v[4];
  // Each field is stored as a 32-bit length and that many bytes, in this order. max limits the
  // copy into dst, and stored is null where the length is not kept, as for key_id.
  struct Field {
    uint8_t* dst;
    uint32_t max;
    uint32_t* stored;
  } fields[3] = {{ctx->secret_data, 32, &ctx->secret_length},
                 {ctx->protection_type, 16, &ctx->protection_length},
                 {ctx->key_id, 32, nullptr}};
  for (auto& f : fields) {
    if (end - pos < 4 || ReadBytes(ctx, pos, 4, v) != kWmaOk) return kWmaBadHeader;
    pos += 4;
    uint32_t len = Get32(v);
    // Both tests must come before the read: the first bounds the write into dst, the second keeps
    // pos from passing end. The unsigned end - pos would otherwise wrap to a huge value and
    // disable the later checks.
    if (len > f.max || len > end - pos) return kWmaBadHeader;
    if (ReadBytes(ctx, pos, len, f.dst) != kWmaOk) return kWmaBadHeader;
    if (f.stored) *f.stored = len;
    pos += len;
  }
  if (end - pos < 4 || ReadBytes(ctx, pos, 4, v) != kWmaOk) return kWmaBadHeader;
  pos += 4;
  uint32_t url = Get32(v);
  if (url > end - pos) return kWmaBadHeader;
  // The license URL is stepped over, but must be there.
  const uint8_t* p;
  for (uint64_t left = url; left;) {
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, kPiece));
    if (FetchWmaInput(ctx, pos, want, &p) != want) return kWmaBadHeader;
    pos += want;
    left -= want;
  }
  return kWmaOk;
}

// Five 16-bit lengths come first, then the five strings in the same order. The record is filled
// locally and handed to the context only when complete, so an error halfway leaves none behind.
// The first complete description wins; later ones are ignored.
int ParseContentDescription(S_WmaDecoderContext* ctx, const S_Object& o) {
  if (ctx->content_description) return kWmaOk;
  if (o.data_size() < 10) return kWmaEnd;
  uint8_t d[10];
  if (ReadBytes(ctx, o.data(), 10, d) != kWmaOk) return kWmaBadHeader;
  std::unique_ptr<S_WmaContentDescription> cd(new (std::nothrow) S_WmaContentDescription);
  if (!cd) return kWmaNoMemory;
  uint64_t pos = o.data() + 10;
  for (int i = 0; i < 5; ++i) {
    uint32_t len = Get16(d + 2 * i);
    int rc = AsfReadString(ctx, &pos, o.end(), &len, &cd->strings[i]);
    if (rc != kWmaOk) return rc;
    // len now holds the kept length, at most 512, rather than the one in the file.
    cd->lengths[i] = static_cast<uint16_t>(len);
  }
  ctx->content_description = std::move(cd);
  return kWmaOk;
}

// Reads a 16-bit field inside [pos, end); 0, 3 or 6.
int Read16(S_WmaDecoderContext* ctx, uint64_t* pos, uint64_t end, uint16_t* out) {
  if (end < *pos || end - *pos < 2) return kWmaEnd;
  uint8_t v[2];
  if (ReadBytes(ctx, *pos, 2, v) != kWmaOk) return kWmaBadHeader;
  *pos += 2;
  *out = Get16(v);
  return kWmaOk;
}

// Unlike AsfReadString this keeps the full length and adds no terminator. The position moves only
// on success.
int ReadWhole(S_WmaDecoderContext* ctx, uint64_t* pos, uint64_t end, uint32_t len, std::vector<uint8_t>* out) {
  if (end < *pos || len > end - *pos) return kWmaEnd;
  int rc = ReadBlock(ctx, *pos, len, out);
  if (rc != kWmaOk) return rc;
  *pos += len;
  return kWmaOk;
}

int ParseExtendedContentDescription(S_WmaDecoderContext* ctx, const S_Object& o) {
  if (ctx->extended_description) return kWmaOk;
  uint64_t pos = o.data();
  uint64_t end = o.end();
  std::unique_ptr<S_WmaExtendedContentDescription> ecd(new (std::nothrow) S_WmaExtendedContentDescription);
  if (!ecd) return kWmaNoMemory;
  int rc = Read16(ctx, &pos, end, &ecd->count);
  if (rc != kWmaOk) return rc;
  try {
    // The count is 16 bits wide, so at most 65535 entries are made before one is read. A count
    // larger than the object can hold ends in kWmaEnd when the fields run out.
    ecd->descriptors.resize(ecd->count);
  } catch (const std::bad_alloc&) {
    return kWmaNoMemory;
  }
  for (auto& d : ecd->descriptors) {
    if ((rc = Read16(ctx, &pos, end, &d.name_length)) != kWmaOk) return rc;
    uint32_t len = d.name_length;
    if ((rc = AsfReadString(ctx, &pos, end, &len, &d.name)) != kWmaOk) return rc;
    d.name_length = static_cast<uint16_t>(len);
    if ((rc = Read16(ctx, &pos, end, &d.value_type)) != kWmaOk) return rc;
    if ((rc = Read16(ctx, &pos, end, &d.value_length)) != kWmaOk) return rc;
    // Type 0 is text: it is cut to 512 bytes and value_length follows, so 2000 becomes 512. Values
    // of other types are kept whole as raw bytes.
    if (d.value_type == 0) {
      len = d.value_length;
      if ((rc = AsfReadString(ctx, &pos, end, &len, &d.value)) != kWmaOk) return rc;
      d.value_length = static_cast<uint16_t>(len);
    } else if ((rc = ReadWhole(ctx, &pos, end, d.value_length, &d.value)) != kWmaOk) {
      return rc;
    }
  }
  ctx->extended_description = std::move(ecd);
  return kWmaOk;
}

// The block's length is the 32-bit field at 4; the four bytes before it are not used. In contrast
// to the descriptions, a later block replaces an earlier one, but only after it has been read in
// full.
int ParseCodecBlock(S_WmaDecoderContext* ctx, const S_Object& o) {
  if (o.data_size() < 8) return kWmaBadHeader;
  uint8_t d[8];
  if (ReadBytes(ctx, o.data(), 8, d) != kWmaOk) return kWmaBadHeader;
  uint32_t len = Get32(d + 4);
  if (static_cast<uint64_t>(len) + 8 > o.data_size()) return kWmaObjectTooShort;
  std::vector<uint8_t> block;
  int rc = ReadBlock(ctx, o.data() + 8, len, &block);
  if (rc != kWmaOk) return rc;
  ctx->codec_block = std::move(block);
  return kWmaOk;
}

int ParseMetadata(S_WmaDecoderContext* ctx, const S_Object& o) {
  if (ctx->metadata) return kWmaOk;
  uint64_t pos = o.data();
  uint64_t end = o.end();
  std::unique_ptr<S_WmaMetadataList> list(new (std::nothrow) S_WmaMetadataList);
  if (!list) return kWmaNoMemory;
  int rc = Read16(ctx, &pos, end, &list->count);
  if (rc != kWmaOk) return rc;
  try {
    list->records.resize(list->count);
  } catch (const std::bad_alloc&) {
    return kWmaNoMemory;
  }
  for (auto& r : list->records) {
    // A record has a 12-byte head, then its name, then its data. The reads below keep pos at or
    // before end, so this subtraction cannot wrap.
    if (end - pos < 12) return kWmaEnd;
    uint8_t d[12];
    if (ReadBytes(ctx, pos, 12, d) != kWmaOk) return kWmaBadHeader;
    pos += 12;
    r.reserved = Get16(d);
    r.stream_number = Get16(d + 2);
    r.name_length = Get16(d + 4);
    r.data_type = Get16(d + 6);
    r.data_length = Get32(d + 8);
    uint32_t len = r.name_length;
    if ((rc = AsfReadString(ctx, &pos, end, &len, &r.name)) != kWmaOk) return rc;
    r.name_length = static_cast<uint16_t>(len);
    if (r.data_type == 0) {
      uint32_t full = r.data_length;
      if (full > end - pos) return kWmaEnd;
      len = std::min<uint32_t>(full, 65535);
      // The text is read through a copy of the position, because pos has to move by the full
      // length even where the read was capped. For 70000 bytes, len is 65535, 512 bytes are stored
      // and pos moves by 70000.
      uint64_t at = pos;
      if ((rc = AsfReadString(ctx, &at, end, &len, &r.data)) != kWmaOk) return rc;
      r.data_length = len;
      pos += full;
    } else if ((rc = ReadWhole(ctx, &pos, end, r.data_length, &r.data)) != kWmaOk) {
      return rc;
    }
  }
  ctx->metadata = std::move(list);
  return kWmaOk;
}

// The fixed fields and the two lists are walked only to reach a stream properties object that may
// follow them. Its result is returned as is, so a failure there fails the whole header.
int ParseExtendedStreamProperties(S_WmaDecoderContext* ctx, const S_Object& o) {
  if (o.data_size() < 64) return kWmaBadHeader;
  uint8_t d[64];
  if (ReadBytes(ctx, o.data(), 64, d) != kWmaOk) return kWmaBadHeader;
  uint16_t names = Get16(d + 60);
  uint16_t systems = Get16(d + 62);
  uint64_t pos = o.data() + 64;
  uint64_t end = o.end();
  uint8_t v[4];
  // A name entry is a 2-byte language index, a 2-byte length and the name, so the length sits at
  // pos + 2. A 10-byte name makes a step of 14.
  for (uint16_t i = 0; i < names; ++i) {
    if (end - pos < 4 || ReadBytes(ctx, pos + 2, 2, v) != kWmaOk) return kWmaBadHeader;
    uint64_t step = 4 + Get16(v);
    if (step > end - pos) return kWmaBadHeader;
    pos += step;
  }
  // An extension system entry is a 16-byte GUID, a 2-byte data size, a 4-byte info length at 18
  // and the info itself. With 8 bytes of info the step is 30.
  for (uint16_t i = 0; i < systems; ++i) {
    if (end - pos < 22 || ReadBytes(ctx, pos + 18, 4, v) != kWmaOk) return kWmaBadHeader;
    uint64_t step = 22 + static_cast<uint64_t>(Get32(v));
    if (step > end - pos) return kWmaBadHeader;
    pos += step;
  }
  if (end - pos > 24) {
    S_Object inner;
    int rc = PeekObject(ctx, pos, &inner);
    if (rc != kWmaOk) return rc;
    if (SameGuid(inner.guid, kAsfStreamPropertiesObject) || SameGuid(inner.guid, kAsfStreamPropertiesAlt)) {
      if (inner.end() > ctx->data_start || inner.end() > end) return kWmaFailed;
      return ParseStreamProperties(ctx, inner);
    }
  }
  return kWmaOk;
}

int ParseHeaderExtension(S_WmaDecoderContext* ctx, const S_Object& o) {
  // The reserved fields and the data size take 22 bytes.
  if (o.data_size() < 22) return kWmaBadHeader;
  uint8_t d[22];
  if (ReadBytes(ctx, o.data(), 22, d) != kWmaOk) return kWmaBadHeader;
  if (!SameGuid(d, kAsfHeaderExtensionReserved1) || Get16(d + 16) != 6) return kWmaBadHeader;
  uint32_t size = Get32(d + 18);
  if (size > o.data_size() - 22) return kWmaBadHeader;
  if (size <= 23) return kWmaOk;
  uint64_t pos = o.data() + 22;
  uint64_t end = pos + size;
  bool have_metadata = false;
  // Up to 23 bytes may be left over at the end, too few for another object head. The top-level
  // walk is stricter and has to end exactly at the header size.
  while (end - pos >= 24) {
    S_Object inner;
    int rc = PeekObject(ctx, pos, &inner);
    if (rc != kWmaOk) return rc;
    // Keeps pos from passing end, on which the unsigned loop condition depends.
    if (inner.size > end - pos) return kWmaBadHeader;
    if (SameGuid(inner.guid, kAsfMetadataObject)) {
      // A second metadata object fails the header, even though a single unreadable one does not.
      if (have_metadata) return kWmaBadHeader;
      have_metadata = true;
      ParseMetadata(ctx, inner);  // a broken list is dropped, the walk goes on
    } else if (SameGuid(inner.guid, kAsfExtendedStreamPropertiesObject)) {
      rc = ParseExtendedStreamProperties(ctx, inner);
      if (rc != kWmaOk) return rc;
    }
    // The walk moves by the stated size, however much of the object its parser read, so unknown
    // objects are skipped the same way.
    pos = inner.end();
  }
  return kWmaOk;
}

}  // namespace

// On entry *length is the size in the file, on return the number of bytes kept, while *position
// moves by the full size: a string of 700 bytes yields 512 and a move of 700. Text, length and
// position are changed only on success, so a caller can give up without undoing anything.
int AsfReadString(S_WmaDecoderContext* ctx, uint64_t* position, uint64_t end, uint32_t* length,
                  std::vector<uint8_t>* text) {
  uint64_t full = *length;
  if (end < *position || full > end - *position) return kWmaEnd;
  uint32_t keep = static_cast<uint32_t>(std::min<uint64_t>(full, kStringKeep));
  std::vector<uint8_t> s;
  try {
    // The two extra zero bytes end the text as UTF-16 and are not counted in *length.
    s.assign(keep + 2, 0);
  } catch (const std::bad_alloc&) {
    return kWmaNoMemory;
  }
  if (ReadBytes(ctx, *position, keep, s.data()) != kWmaOk) return kWmaBadHeader;
  *text = std::move(s);
  *length = keep;
  *position += full;
  return kWmaOk;
}

// with_ext chooses whether the extended content description is loaded; without it that object is
// stepped over.
int AsfReadHeader(S_WmaDecoderContext* ctx, bool with_ext) {
  if (!ctx) return kWmaBadArgument;
  // A walk starts from a clean slate: records of an earlier walk go.
  ctx->file_properties_seen = 0;
  ctx->stream_properties_seen = 0;
  ctx->audio_streams = 0;
  ctx->stream_found = false;
  ctx->secret_length = 0;
  ctx->protection_length = 0;
  // The parsers of these three leave an existing record alone, so one left over from before would
  // hide the one in this header.
  ctx->content_description.reset();
  ctx->extended_description.reset();
  ctx->metadata.reset();
  ctx->codec_block.clear();

  uint8_t h[30];
  if (ReadBytes(ctx, 0, 30, h) != kWmaOk) return kWmaBadHeader;
  // The last two bytes of the 30-byte head are reserved and must be 1 and 2. The object count at
  // 24 is not used: the size alone governs the walk.
  if (!SameGuid(h, kAsfHeaderObject) || h[28] != 1 || h[29] != 2) return kWmaBadObject;
  uint64_t header_size = Get64(h + 16);
  if (header_size < 30) return kWmaBadObject;
  // Every object must end within the header, so nothing we allocate for can
  // lie beyond the file's end.
  if (ctx->input && header_size > ctx->input->size) return kWmaBadHeader;
  // The packets start behind the 50-byte head of the data object: 24 bytes of object head, a
  // 16-byte file ID, an 8-byte packet count and 2 reserved bytes. A header of 5000 bytes gives
  // 5050.
  ctx->data_start = header_size + 50;
  uint64_t pos = 30;
  while (pos < header_size) {
    S_Object o;
    int rc = PeekObject(ctx, pos, &o);
    if (rc != kWmaOk) return rc;
    // The limit is data_start, so an object that ends between header_size and data_start passes
    // here and is caught by the pos test after the loop.
    if (o.size > ctx->data_start - pos) return kWmaFailed;
    if (SameGuid(o.guid, kAsfFilePropertiesObject)) {
      ++ctx->file_properties_seen;
      rc = ParseFileProperties(ctx, o);
    } else if (SameGuid(o.guid, kAsfStreamPropertiesObject) || SameGuid(o.guid, kAsfStreamPropertiesAlt)) {
      rc = ParseStreamProperties(ctx, o);
    } else if (SameGuid(o.guid, kAsfContentEncryptionObject)) {
      rc = ParseContentEncryption(ctx, o);
    } else if (SameGuid(o.guid, kAsfContentDescriptionObject)) {
      // Decoding does not need the tags, so the result is dropped and a broken description does
      // not stop the walk. The extended description is treated alike.
      ParseContentDescription(ctx, o);
      rc = kWmaOk;
    } else if (SameGuid(o.guid, kAsfExtendedContentDescriptionObject)) {
      if (with_ext) ParseExtendedContentDescription(ctx, o);
      rc = kWmaOk;
    } else if (SameGuid(o.guid, kAsfCodecBlockObject)) {
      rc = ParseCodecBlock(ctx, o);
    } else if (SameGuid(o.guid, kAsfHeaderExtensionObject)) {
      rc = ParseHeaderExtension(ctx, o);
    }
    // For an unknown GUID rc still holds the kWmaOk of PeekObject, so the object is skipped by its
    // size.
    if (rc != kWmaOk) return rc;
    pos = o.end();
  }
  // Nested stream properties count here too. Success does not say that the wanted stream exists;
  // stream_found tells that.
  if (ctx->file_properties_seen != 1 || ctx->stream_properties_seen < 1 || pos != header_size) return kWmaFailed;
  return kWmaOk;
}

namespace {

// ASF length types are 2-bit codes: 0 absent, 1 a byte, 2 a 16-bit word, 3 a 32-bit word. Only 3
// differs from its width in bytes.
uint32_t FieldWidth(uint32_t type) { return type == 3 ? 4 : type; }

// Width 0 gives 0, so an absent field reads as zero.
uint32_t GetField(const uint8_t* p, uint32_t width) {
  switch (width) {
    case 1: return p[0];
    case 2: return Get16(p);
    case 4: return Get32(p);
    default: return 0;
  }
}

}  // namespace

int AsfReadPacketHeader(S_WmaDecoderContext* ctx) {
  if (!ctx) return kWmaBadArgument;
  const uint8_t* p = nullptr;
  // The longest header accepted takes 3 + 2 + 2 + 4 + 2 + 6 + 1 = 20 bytes, so 32 are enough. A
  // shorter fetch is no error in itself: need() checks each field against the bytes that came.
  uint32_t have = FetchWmaInput(ctx, ctx->position, 32, &p);
  uint8_t b[32] = {};
  if (have) std::memcpy(b, p, have);
  uint32_t at = 0;
  auto need = [&](uint32_t n) { return at + n <= have; };

  ctx->skip_packet = false;
  if (!need(1)) return kWmaBadHeader;
  uint8_t first = b[at];
  ctx->ec_present = first >> 7;
  if (first & 0x80) {
    // This bit marks opaque data. The call succeeds with the remaining fields still those of an
    // earlier packet, so skip_packet has to be tested before they are used.
    if (first & 0x10) {
      ctx->skip_packet = true;
      return kWmaOk;
    }
    // That leaves 0x82 as the one accepted flag byte: two bytes of error correction data follow
    // it, hence the jump to 3.
    if ((first & 0x60) != 0 || (first & 0x0F) != 2) return kWmaFailed;
    at = 3;
  }
  if (!need(2)) return kWmaBadHeader;
  uint8_t ltf = b[at++];
  uint8_t prop = b[at++];
  // Example: 0x11 means multiple payloads, no sequence field, a 16-bit padding length and no
  // packet length.
  ctx->multiple_payloads = ltf & 1;
  ctx->sequence_type = (ltf >> 1) & 3;
  ctx->padding_length_type = (ltf >> 3) & 3;
  ctx->packet_length_type = (ltf >> 5) & 3;
  if (ctx->padding_length_type == 3 || (ctx->packet_length_type != 0 && ctx->packet_length_type != 2))
    return kWmaFailed;
  // 0x5D stands for one-byte stream number, object number and replicated length around a 32-bit
  // offset. Other values may differ only in the width of the offset, which must be present.
  // AsfReadPayloadHeader depends on this, as it reads the other three as single bytes.
  if (prop != 0x5D) {
    if ((prop >> 6) != 1 || ((prop >> 4) & 3) != 1 || (prop & 3) != 1 || ((prop >> 2) & 3) == 0) return kWmaFailed;
  }
  ctx->offset_length_type = (prop >> 2) & 3;
  ctx->offset_width = static_cast<uint8_t>(FieldWidth(ctx->offset_length_type));

  uint32_t w = FieldWidth(ctx->packet_length_type);
  if (!need(w)) return kWmaBadHeader;
  ctx->packet_length = GetField(b + at, w);
  at += w;
  w = FieldWidth(ctx->sequence_type);
  if (!need(w)) return kWmaBadHeader;
  ctx->sequence = GetField(b + at, w);
  at += w;
  w = FieldWidth(ctx->padding_length_type);
  if (!need(w)) return kWmaBadHeader;
  ctx->padding_length = GetField(b + at, w);
  at += w;
  if (!need(6)) return kWmaBadHeader;
  ctx->send_time = Get32(b + at);
  ctx->packet_duration = Get16(b + at + 4);
  at += 6;
  if (ctx->multiple_payloads) {
    if (!need(1)) return kWmaBadHeader;
    uint8_t pf = b[at++];
    // Example: 0x83 announces 3 payloads, each with a 16-bit length. A single payload has neither
    // this byte nor a length field of its own.
    ctx->payload_count = pf & 0x3F;
    ctx->payload_length_type = pf >> 6;
    if (ctx->payload_count == 0 || (ctx->payload_length_type != 1 && ctx->payload_length_type != 2))
      return kWmaFailed;
  } else {
    ctx->payload_count = 1;
    ctx->payload_length_type = 0;
  }
  // Lengths that claim more than a packet cannot be right.
  if (ctx->packet_length > ctx->packet_size || ctx->padding_length > ctx->packet_size) return kWmaFailed;
  // Counted from the start of the packet; the first payload header begins here.
  ctx->packet_offset = at;
  return kWmaOk;
}

// Call once per payload after AsfReadPacketHeader, with payload_index naming the current one: it
// is read here but not advanced. Afterwards packet_offset already points behind this payload, so
// its bytes are found through payload_data_offset and payload_length.
int AsfReadPayloadHeader(S_WmaDecoderContext* ctx) {
  if (!ctx) return kWmaBadArgument;
  uint64_t base = ctx->position + ctx->packet_offset;
  uint8_t b[8];
  uint32_t w = ctx->offset_width;
  // With an offset of 4 bytes this reads 7, which fits b.
  if (ReadBytes(ctx, base, 3 + w, b) != kWmaOk) return kWmaBadHeader;
  ctx->payload_stream = b[0] & 0x7F;
  ctx->media_object = b[1];
  ctx->offset_into_object = GetField(b + 2, w);
  ctx->replicated_length = b[2 + w];
  ctx->has_presentation_time = false;
  ctx->presentation_time = 0xFFFFFFFFu;
  ctx->media_object_size = 0;
  ctx->compressed = false;
  ctx->time_delta = 0;
  uint32_t rep = ctx->replicated_length;
  uint64_t after = base + 3 + w;  // first byte of the replicated data
  // In ASF a replicated length of 1 marks a compressed payload: the offset field then holds the
  // presentation time, and the single replicated byte is the time step between the parts inside.
  if (rep == 1) {
    ctx->compressed = true;
    ctx->presentation_time = ctx->offset_into_object;
    ctx->has_presentation_time = true;
    uint8_t delta;
    if (ReadBytes(ctx, after, 1, &delta) != kWmaOk) return kWmaBadHeader;
    ctx->time_delta = delta;
  } else if (rep > 7) {
    // From 8 bytes on, the replicated data opens with the object size and the presentation time.
    // Lengths of 0 and 2 to 7 leave has_presentation_time false.
    if (ReadBytes(ctx, after, 8, b) != kWmaOk) return kWmaBadHeader;
    ctx->media_object_size = Get32(b);
    ctx->presentation_time = Get32(b + 4);
    ctx->has_presentation_time = true;
  }
  uint32_t header = rep + w + 3;
  uint32_t length_width = 0;
  uint64_t data_length;
  if (ctx->multiple_payloads) {
    length_width = ctx->payload_length_type;
    if (ReadBytes(ctx, base + header, length_width, b) != kWmaOk) return kWmaBadHeader;
    data_length = GetField(b, length_width);
  } else {
    // A lone payload takes what the packet has left. With 3200 in total, 10 of padding, a payload
    // header of 15 and packet_offset 12, used is 37 and the data 3163 bytes long. A packet length
    // of 0 means that the fixed size applies.
    uint64_t total = ctx->packet_length ? ctx->packet_length : ctx->packet_size;
    uint64_t used = static_cast<uint64_t>(ctx->padding_length) + header + ctx->packet_offset;
    if (used > total) return kWmaEnd;
    data_length = total - used;
  }
  ctx->payload_data_offset = ctx->packet_offset + header + length_width;
  ctx->payload_length = static_cast<uint32_t>(data_length);
  uint64_t next = static_cast<uint64_t>(ctx->payload_data_offset) + data_length;
  if (next > ctx->packet_size) return kWmaEnd;
  // A payload that ends flush with the packet leaves no room for those still announced.
  if (next == ctx->packet_size && ctx->payload_index + 1 < ctx->payload_count) return kWmaEnd;
  ctx->packet_offset = static_cast<uint32_t>(next);
  return kWmaOk;
}

}  // namespace tn_wma
