/*
 * Drives WMA decoding from an ASF input to PCM. WmaReaderInit parses the header, merges stream
 * metadata and caller flags into the decode options, and sets up the core. WmaReaderDecode then
 * does one step per call, chosen by core_status: it feeds the core a piece of payload found by the
 * packet walk, or lets it decode. Once PCM is ready, WmaReaderGetPcm has to collect it before
 * decoding goes on. The packet walk is a state machine in packet_state, shared by
 * WmaReaderStepPacket, FetchPayload and WmaReaderSeek, which repositions it and resets the core.
 */
#include "decoders/wma/wma_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "decoders/wma/asf_parser.h"

namespace tn_wma {

namespace {

// The most bytes handed to the core at once; it must not exceed kStagingSize, since FetchPayload
// copies each piece into the staging buffer.
constexpr uint32_t kPiece = 128;
constexpr uint32_t kStagingSize = 256;


uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Parses "a,b,-c" (UTF-16) into rows x cols values; stops at anything else.
void ParseFoldMatrix(const std::vector<uint8_t>& data, uint32_t bytes, std::vector<int32_t>* out) {
  // The caller has sized and zeroed the vector, so its size is the limit on values stored, and
  // entries missing from the text stay 0.
  size_t want = out->size();
  size_t filled = 0;
  int64_t value = 0;
  bool negative = false, digits = false;
  for (uint32_t i = 0; i + 1 < bytes && i + 1 < data.size(); i += 2) {
    uint16_t c = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    if (c >= '0' && c <= '9') {
      // Clamping at INT32_MAX keeps a long run of digits from overflowing, and the negated maximum
      // still fits an int32_t.
      value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
      digits = true;
    } else if (c == '-' && !digits && !negative) {
      negative = true;
    } else if (c == ',' && digits) {
      if (filled >= want) return;
      (*out)[filled++] = static_cast<int32_t>(negative ? -value : value);
      value = 0;
      negative = digits = false;
    } else {
      // An unexpected character drops the number being read but keeps those already stored:
      // "100,-50,7x" leaves 100 and -50.
      return;
    }
  }
  // The last number has no comma after it, so it is stored here.
  if (digits && filled < want) (*out)[filled] = static_cast<int32_t>(negative ? -value : value);
}

// The order has to match the targets array in DrcTarget, because the index found here selects the
// field there.
const char* const kDrcNames[4] = {"WM/WMADRCPeakReference", "WM/WMADRCAverageReference", "WM/WMADRCPeakTarget",
                                   "WM/WMADRCAverageTarget"};

// Which of the four range-control values a name gives (the first pattern
// that matches wins), or -1.
int DrcValueIndex(const std::vector<uint8_t>& name, uint32_t name_bytes) {
  // These patterns hold no '%', so nothing is stored in v; it only satisfies the matcher's
  // signature.
  uint32_t v[4] = {};
  for (int i = 0; i < 4; ++i)
    if (WmaMatchAttributeName(name.data(), std::min<uint32_t>(name_bytes, static_cast<uint32_t>(name.size())),
                              kDrcNames[i], v, 4))
      return i;
  return -1;
}

int32_t* DrcTarget(S_WmaDecodeOptions* opt, int index) {
  int32_t* targets[4] = {&opt->peak_reference, &opt->average_reference, &opt->peak_target, &opt->average_target};
  return targets[index];
}

// A value of the extended content description as a number: decimal text
// (as ffmpeg writes attributes), or a BOOL, DWORD, QWORD or WORD.
bool DescriptorNumber(const S_WmaExtendedDescriptor& d, int32_t* out) {
  const std::vector<uint8_t>& v = d.value;
  // Takes the smaller of the declared length and the bytes held, so a wrong length cannot lead
  // past the vector.
  const size_t n = std::min<size_t>(d.value_length, v.size());
  switch (d.value_type) {
    case 0: {
      int64_t value = 0;
      bool negative = false, digits = false;
      for (size_t i = 0; i + 1 < n; i += 2) {
        const uint16_t c = static_cast<uint16_t>(v[i] | (v[i + 1] << 8));
        if (c == 0) break;
        if (c == '-' && !digits && !negative) {
          negative = true;
        } else if (c >= '0' && c <= '9') {
          value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
          digits = true;
        } else {
          // Unlike ParseFoldMatrix, a stray character rejects the whole value: "12a" gives no
          // number instead of 12, and the option keeps what it had.
          return false;
        }
      }
      // An empty text or a lone minus sign is not a number.
      if (!digits) return false;
      *out = static_cast<int32_t>(negative ? -value : value);
      return true;
    }
    case 2:
    case 3:
    case 4:  // a QWORD counts by its low word
      if (n < 4) return false;
      *out = static_cast<int32_t>(Get32(v.data()));
      return true;
    case 5:
      // Read as signed 16 bits, so the bytes FF FF give -1, not 65535.
      if (n < 2) return false;
      *out = static_cast<int16_t>(v[0] | (v[1] << 8));
      return true;
    default:
      return false;
  }
}

void ReadMetadata(S_WmaDecoderContext* ctx, S_WmaDecodeOptions* opt) {
  // The file-wide values of the extended content description first; the
  // metadata list's records (which may name the stream) override them.
  if (ctx->extended_description) {
    for (const S_WmaExtendedDescriptor& d : ctx->extended_description->descriptors) {
      const int i = DrcValueIndex(d.name, d.name_length);
      int32_t value;
      if (i >= 0 && DescriptorNumber(d, &value)) *DrcTarget(opt, i) = value;
    }
  }
  if (!ctx->metadata) return;
  for (const S_WmaMetadataRecord& r : ctx->metadata->records) {
    // Stream number 0 marks a record for the whole file; records of other streams are passed over.
    if (r.stream_number != 0 && r.stream_number != ctx->stream_number) continue;
    uint32_t v[4] = {};
    const int drc = DrcValueIndex(r.name, r.name_length);
    if (drc >= 0) {
      // A record with too little data leaves the value from the extended description in place.
      if (r.data.size() >= 4) *DrcTarget(opt, drc) = static_cast<int32_t>(Get32(r.data.data()));
      continue;
    }
    // "Fold6To2Channels0" gives v = {6, 2, 0}; on a six-channel stream that makes a matrix of 12
    // values. A later matching record replaces an earlier one, and one whose channel counts do not
    // fit leaves the matrix empty, so WmaReaderInit passes none to the core.
    if (WmaMatchAttributeName(r.name.data(), r.name_length, "Fold%To%Channels%", v, 3)) {
      ctx->fold_matrix.clear();
      // The matrix folds the stream's channels to at most a handful: a size
      // taken from the file must not decide how much we allocate.
      if (v[0] == ctx->channels && v[1] >= 1 && v[1] <= 8) {
        ctx->fold_matrix.assign(static_cast<size_t>(v[0]) * v[1], 0);
        ParseFoldMatrix(r.data, r.data_length, &ctx->fold_matrix);
      }
    }
  }
}

bool IsProtectedTypeDrm(const S_WmaDecoderContext* ctx) {
  return ctx->protection_length >= 4 && std::memcmp(ctx->protection_type, "DRM\0", 4) == 0;
}

// Zero in any of these fields means an unusable header. block_align matters most here, because
// FetchPayload uses it as a divisor.
int RequireFormat(const S_WmaDecoderContext* ctx) {
  return ctx->sample_rate && ctx->channels && ctx->block_align && ctx->bytes_per_second ? kWmaOk : kWmaBadHeader;
}

// Sets up the current payload of the selected stream for the fetch.
void BeginPayload(S_WmaDecoderContext* ctx) {
  // payload_read is an absolute offset in the input, while payload_data_offset counts from the
  // start of the packet.
  ctx->payload_read = ctx->position + ctx->payload_data_offset;
  if (ctx->compressed) {
    ctx->sub_payload_left = ctx->payload_length;
    // Zero on purpose: it makes FetchPayload read the length byte of the first sub-payload before
    // it takes any data.
    ctx->payload_left = 0;
    ctx->sub_payload_index = 0;
  } else {
    ctx->sub_payload_left = 0;
    ctx->payload_left = ctx->payload_length;
    // A payload may carry a later fragment of a media object. Starting from its offset in the
    // object keeps the block boundaries in FetchPayload right across fragments.
    ctx->object_offset = ctx->offset_into_object;
  }
}

// Presentation time in 100-ns units, when it is not before the preroll.
bool PieceTime(const S_WmaDecoderContext* ctx, uint64_t ms, uint64_t* time) {
  // The subtraction is unsigned, so times before the preroll have to be turned away first. With a
  // preroll of 3000 ms, 3500 ms becomes 5,000,000 units.
  if (ms < ctx->preroll_ms) return false;
  *time = (ms - ctx->preroll_ms) * 10000;
  return true;
}

}  // namespace

// Compares a UTF-16 little-endian name with an ASCII pattern in which '?' stands for one character
// and '%' for a run of one or more digits. The number behind each '%' goes to values in order;
// numbers past max_values are matched but not stored.
bool WmaMatchAttributeName(const uint8_t* name, uint32_t name_bytes, const char* pattern, uint32_t* values,
                           int max_values) {
  if (!name || !pattern) return false;
  uint32_t units = name_bytes / 2;
  size_t pi = 0;
  size_t plen = std::strlen(pattern);
  int value_index = 0;
  for (uint32_t i = 0; i < units; ++i) {
    uint16_t unit = static_cast<uint16_t>(name[2 * i] | (name[2 * i + 1] << 8));
    if (unit == 0) break;
    char c = static_cast<char>(unit & 0xFF);
    if (pi >= plen) return false;
    char pc = pattern[pi];
    if (pc == '%') {
      if (c < '0' || c > '9') return false;
      uint32_t v = static_cast<uint32_t>(c - '0');
      // Looks one unit ahead and consumes it only if it is a digit, so i ends on the last digit
      // and the outer loop's increment moves to the character after it.
      while (i + 1 < units) {
        uint16_t next = static_cast<uint16_t>(name[2 * i + 2] | (name[2 * i + 3] << 8));
        char nc = static_cast<char>(next & 0xFF);
        if (nc < '0' || nc > '9') break;
        // The cap keeps the value far from overflow however many digits follow.
        v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(nc - '0'), 100000);
        ++i;
      }
      if (value_index < max_values) values[value_index] = v;
      ++value_index;
      ++pi;
      continue;
    }
    if (pc != '?' && pc != c) return false;
    ++pi;
  }
  return true;
}

S_WavFormat WmaBuildOutputFormat(const S_WmaOutputFormat& o) {
  S_WavFormat f;
  f.format_tag = kWavFormatPcm;
  f.channels = static_cast<uint16_t>(o.channels);
  f.samples_per_second = o.sample_rate;
  f.bits_per_sample = static_cast<uint16_t>(o.bits_per_sample);
  f.block_align = static_cast<uint16_t>(o.bits_per_sample * o.channels / 8);
  f.bytes_per_second = o.sample_rate * f.block_align;
  f.extra_size = 0;
  return f;
}

int WmaReaderCreate(S_WmaDecoderContext** context, S_WmaInputSource* input) {
  if (!context) return kWmaBadArgument;
  // A context already held in *context is destroyed first, so the caller's pointer must be null or
  // come from an earlier create; an uninitialized one would be deleted.
  WmaReaderDestroy(context);
  S_WmaDecoderContext* ctx = new (std::nothrow) S_WmaDecoderContext();
  if (!ctx) return kWmaFailed;
  // State 1 has no case in WmaReaderStepPacket, so stepping before WmaReaderInit returns
  // kWmaInternal.
  ctx->packet_state = 1;
  // Only the pointer is kept: the source has to stay valid for as long as the context reads from
  // it.
  ctx->input = input;
  *context = ctx;
  return kWmaOk;
}

void WmaReaderDestroy(S_WmaDecoderContext** context) {
  if (!context || !*context) return;
  delete *context;
  *context = nullptr;
}

int WmaReaderSelectStream(S_WmaDecoderContext* ctx, int wanted) {
  if (!ctx || wanted <= 0 || wanted > 127) return kWmaBadArgument;
  // WmaReaderInit overwrites this choice with its own argument, so it matters for header checks
  // made before that.
  ctx->wanted_stream = static_cast<int16_t>(wanted);
  return kWmaOk;
}

int WmaReaderCheckHeader(S_WmaDecoderContext* ctx) {
  if (!ctx) return kWmaBadArgument;
  // A text left from an earlier attempt would otherwise win over the new result code in
  // WmaReaderFailureText.
  ctx->refusal.clear();
  int rc = AsfReadHeader(ctx, false);
  if (rc != kWmaOk) return rc;
  return RequireFormat(ctx);
}

int WmaReaderGetStreamCount(S_WmaDecoderContext* ctx, uint16_t* count) {
  if (!ctx || !count) return kWmaBadArgument;
  *count = static_cast<uint16_t>(ctx->audio_streams);
  return kWmaOk;
}

int WmaReaderInit(S_WmaDecoderContext* ctx, uint16_t flags, uint16_t drc, int skip_last, uint32_t mask_arg,
                  uint32_t rate_arg, S_WmaOutputFormat* out, int wanted) {
  if (!ctx || !out || wanted <= 0) return kWmaBadArgument;
  ctx->wanted_stream = static_cast<int16_t>(wanted);
  ctx->refusal.clear();
  int rc = AsfReadHeader(ctx, true);
  if (rc != kWmaOk) return rc;
  if ((rc = RequireFormat(ctx)) != kWmaOk) return rc;

  S_WmaDecodeOptions opt;
  ReadMetadata(ctx, &opt);
  // Init may run again on the same context; the old core goes first. If creating the new one
  // fails, core stays null and WmaReaderDecode refuses to run.
  if (ctx->core) WmaCoreDestroy(ctx->core);
  ctx->core = WmaCoreCreate();
  if (!ctx->core) return kWmaFailed;

  S_WmaCoreFormat in;
  in.format_tag = ctx->format_tag;
  in.channels = ctx->channels;
  in.sample_rate = ctx->sample_rate;
  in.bytes_per_second = ctx->bytes_per_second;
  in.block_align = ctx->block_align;
  in.bits_per_sample = ctx->valid_bits;
  in.channel_mask = ctx->channel_mask;
  in.encode_options = ctx->encode_options;
  S_WmaOutputFormat o;
  o.sample_rate = ctx->sample_rate;
  o.channels = ctx->channels;
  o.channel_mask = ctx->channel_mask;
  // The PCM width asked for, else the stream's own; the container is the
  // smallest that holds it.
  o.bits_per_sample = ctx->wanted_bits ? ctx->wanted_bits : ctx->valid_bits;
  // Rounds up to whole bytes: 20 bits take (20 + 7) / 8 = 3 bytes.
  o.bytes_per_sample = (o.bits_per_sample + 7) / 8;
  o.reserved = 0;

  if (flags & kWmaOptChannelMask) {
    o.channel_mask = mask_arg;
    // The channel count follows from the mask, one channel per bit set: 0x3F gives 6.
    o.channels = static_cast<uint32_t>(__builtin_popcount(mask_arg));
  }
  // The flags apply in order, so a fold-down caps the channel count the mask has just set, and the
  // 16-bit flag below overrides a width from WmaReaderSetPcmBits.
  if (flags & kWmaOptFoldDown) {
    opt.flags |= 0x0100;
    o.channels = std::min<uint32_t>(o.channels, 2);
    if (o.channels == 2) o.channel_mask = 3;
  }
  if (flags & kWmaOpt16Bit) {
    o.bits_per_sample = 16;
    o.bytes_per_sample = 2;
  }
  if (flags & kWmaOptDrc) {
    opt.flags |= 0x0080;
    opt.drc_setting = drc;
  }
  if (flags & kWmaOptRate) {
    // Without a rate argument only 32000 Hz streams change, to 22050 Hz; other streams keep their
    // own rate.
    if (ctx->sample_rate == 32000) o.sample_rate = rate_arg ? rate_arg : 22050;
    else if (rate_arg) o.sample_rate = rate_arg;
  }
  // At most one of these three applies, the first that is set. Plain half rate sets the decode
  // flag but leaves the output rate alone; the second also halves the output rate.
  if (flags & kWmaOptHalfRate) {
    opt.flags |= 0x0002;
  } else if (flags & kWmaOptHalfRateDouble) {
    opt.flags |= 0x0002;
    o.sample_rate /= 2;
  } else if (flags & kWmaOptDoubleRate) {
    // Saturated, so a huge rate stays huge (and is refused) instead of
    // wrapping round to one the checks would take.
    o.sample_rate = o.sample_rate > UINT32_MAX / 2 ? UINT32_MAX : o.sample_rate * 2;
  }
  if (flags & kWmaOptNominalRate) {
    // Brings multiples down to the base rate: 88200 becomes 44100 and 96000 becomes 48000, while
    // 22050 stays. It runs last, so it also undoes a doubling of 48000.
    if (o.sample_rate % 44100 == 0) o.sample_rate = 44100;
    if (o.sample_rate % 48000 == 0) o.sample_rate = 48000;
  }
  // The options only borrow the vector's storage, and the copy kept in ctx->options holds the same
  // pointer, so fold_matrix must not be resized while those options are in use.
  if (!ctx->fold_matrix.empty()) opt.fold_matrix = ctx->fold_matrix.data();

  uint32_t status = 0;
  int32_t core_rc = WmaCoreInit(ctx->core, &in, &o, &opt, &status);
  // Called for its explanation only: the refusal text is what WmaReaderFailureText returns later.
  // The result is still core_rc, passed on when negative and turned into kWmaFailed when positive.
  if (core_rc != 0) WmaCoreCheckFormats(&in, &o, &opt, &ctx->refusal);
  if (core_rc < 0) return core_rc;
  if (core_rc != 0) return kWmaFailed;
  ctx->core_status = status;
  ctx->pcm_bytes = o.bytes_per_sample;
  ctx->options.reset(new (std::nothrow) S_WmaDecodeOptions(opt));
  *out = o;

  if (ctx->secret_length) {
    if (!IsProtectedTypeDrm(ctx)) {
      ctx->refusal = "the content is encrypted";
      return kWmaBadProtection;
    }
    // Init still succeeds, so that stream information can be read; WmaReaderStepPacket answers
    // kWmaProtected when it reaches a payload of this stream.
    ctx->is_protected = true;
  }
  ctx->last_packet = ctx->data_start;
  uint32_t count = ctx->packet_count;
  if (count) {
    if (skip_last) --count;
    // This is the offset of the last packet to read, itself included. With data at 5000 and ten
    // packets of 1000 bytes it is 14000, or 13000 with skip_last. A single packet is read even
    // with skip_last, since the offset then falls back to data_start.
    ctx->last_packet = ctx->data_start + (count ? static_cast<uint64_t>(count - 1) * ctx->packet_size : 0);
  }
  // Lifts the limit for a broadcast file; WmaReaderStepPacket then stops at the size of the input.
  if (ctx->file_flags & 1) ctx->last_packet = UINT64_MAX;
  ctx->position = ctx->next_packet = ctx->data_start;
  ctx->packet_state = 3;
  ctx->payload_left = ctx->sub_payload_left = 0;
  ctx->staging.reset(new (std::nothrow) uint8_t[kStagingSize]);
  if (!ctx->staging) return kWmaInternal;
  return kWmaOk;
}

// Takes effect at the next WmaReaderInit; 0 goes back to the stream's own width.
int WmaReaderSetPcmBits(S_WmaDecoderContext* ctx, uint32_t bits) {
  if (!ctx || (bits != 0 && bits != 16 && bits != 20 && bits != 24 && bits != 32)) return kWmaBadArgument;
  ctx->wanted_bits = bits;
  return kWmaOk;
}

std::string WmaReaderFailureText(const S_WmaDecoderContext* ctx, int code) {
  // A recorded reason is more exact than the code, so it comes first.
  if (ctx && !ctx->refusal.empty()) return ctx->refusal;
  switch (code) {
    case kWmaBadArgument: return "the decoder was called wrongly";
    case kWmaBadHeader: return "the ASF header is cut short or inconsistent";
    case kWmaBadObject: return "an ASF object or packet header is malformed";
    case kWmaNoMemory: return "out of memory while reading the header";
    case kWmaEnd: return "a header record runs past its object";
    case kWmaObjectTooShort: return "an ASF object is too short for its own fields";
    case kWmaBadProtection: return "the content is encrypted";
    case kWmaProtected: return "the content is protected (DRM)";
    case kWmaNoDataNow: return "a data packet is cut short";
    case kWmaInternal: return "the packet walk failed";
    default:
      if (code < 0) return "the stream's format is not supported";
      return "the file is not a WMA version 1 or 2 stream the decoder supports";
  }
}

// last_packet and is_protected are filled in by WmaReaderInit, so they mean something only after
// it has run.
int WmaReaderGetInfo(S_WmaDecoderContext* ctx, S_WmaStreamInfo* info) {
  if (!ctx || !info) return kWmaBadArgument;
  info->codec_version = ctx->codec_version;
  info->sample_rate = ctx->sample_rate;
  info->channels = ctx->channels;
  info->duration_ms = ctx->duration_ms;
  info->packet_size = ctx->packet_size;
  info->data_start = ctx->data_start;
  info->last_packet = ctx->last_packet;
  info->is_protected = ctx->is_protected ? 1 : 0;
  info->codec_block_size = static_cast<uint32_t>(ctx->codec_block.size());
  info->bit_rate = ctx->bytes_per_second * 8;
  info->valid_bits_marker = ctx->valid_bits_marker;
  info->container_bits = ctx->container_bits;
  info->valid_bits = ctx->valid_bits;
  std::memcpy(info->sub_format, ctx->sub_format, 16);
  info->channel_mask = ctx->channel_mask;
  return kWmaOk;
}

// The context keeps ownership of the description: the caller must not free it or use it after the
// context is gone. It is null when the context holds none.
int WmaReaderGetContentDescription(S_WmaDecoderContext* ctx, const S_WmaContentDescription** out) {
  if (!ctx || !out) return kWmaBadArgument;
  *out = ctx->content_description.get();
  return kWmaOk;
}

int WmaReaderGetExtendedContentDescription(S_WmaDecoderContext* ctx, const S_WmaExtendedContentDescription** out) {
  if (!ctx || !out) return kWmaBadArgument;
  *out = ctx->extended_description.get();
  return kWmaOk;
}

// Walks to the next non-empty payload of the selected stream. State 3 reads a packet header, 4 a
// payload header, 5 and 8 look at a plain or compressed payload, 7 leaves it for the next one. It
// returns in state 6, payload ready; the caller has to set 7 before calling again, because 6 ends
// in kWmaInternal.
int WmaReaderStepPacket(S_WmaDecoderContext* ctx) {
  if (!ctx) return kWmaBadArgument;
  // Every packet and payload moves the walk on, so this loop ends.
  for (;;) {
    switch (ctx->packet_state) {
      case 3: {
        if (ctx->next_packet > ctx->last_packet) return kWmaEnd;
        // A broadcast file has no packet count: it ends with its bytes.
        if ((ctx->file_flags & 1) && ctx->input && ctx->next_packet >= ctx->input->size) return kWmaEnd;
        ctx->position = ctx->next_packet;
        // Moved on before the header is parsed, so a malformed packet is already behind the walk
        // when the error is returned.
        ctx->next_packet += ctx->packet_size;
        int rc = AsfReadPacketHeader(ctx);
        if (rc != kWmaOk) {
          if (rc == kWmaBadHeader) {
            // The header could not be read in full, so the walk goes back and a later attempt
            // starts at the same packet.
            ctx->next_packet = ctx->position;
            return kWmaNoDataNow;
          }
          return kWmaBadObject;
        }
        // The state is still 3, so the loop goes straight to the next packet.
        if (ctx->skip_packet) break;
        ctx->payload_index = 0;
        ctx->packet_state = 4;
        break;
      }
      case 4: {
        if (ctx->payload_index >= ctx->payload_count) {
          ctx->packet_state = 3;
          break;
        }
        int rc = AsfReadPayloadHeader(ctx);
        if (rc == kWmaBadHeader) return kWmaNoDataNow;  // the file ends inside the packet
        if (rc != kWmaOk) {
          ctx->packet_state = 3;  // the rest of this packet cannot be trusted
          break;
        }
        ctx->packet_state = ctx->compressed ? 8 : 5;
        break;
      }
      case 5:
      case 8:
        // Payloads of other streams and empty ones are passed over here, so FetchPayload never
        // starts on them.
        if (ctx->payload_stream != ctx->stream_number || ctx->payload_length == 0) {
          ctx->packet_state = 7;
          break;
        }
        BeginPayload(ctx);
        ctx->packet_state = 6;
        return ctx->is_protected ? kWmaProtected : kWmaOk;
      case 7:
        ++ctx->payload_index;
        ctx->packet_state = 4;
        break;
      default:
        return kWmaInternal;
    }
  }
}

namespace {

// One portion of input for WmaCoreInput. data points into the context's staging buffer and holds
// only until the next fetch; with no_more set there is no data.
struct S_Piece {
  const uint8_t* data = nullptr;
  uint32_t count = 0;
  bool new_block = false;
  bool no_more = false;
  bool has_time = false;
  uint64_t time = 0;
};

// The core's input: the next piece (at most 128 bytes) of the stream's
// payloads. 0, or a reader result code.
int FetchPayload(S_WmaDecoderContext* ctx, S_Piece* piece) {
  const uint32_t align = ctx->block_align;
  for (;;) {
    if (ctx->payload_left == 0) {
      // A compressed payload is a chain of sub-payloads, each a length byte followed by that many
      // bytes. With 12 bytes left and a length of 5, 11 remain after the length byte and 6 after
      // the sub-payload.
      if (ctx->packet_state == 6 && ctx->compressed && ctx->sub_payload_left > 0) {
        const uint8_t* p;
        if (FetchWmaInput(ctx, ctx->payload_read, 1, &p) != 1) return kWmaNoDataNow;
        uint32_t size = p[0];
        ++ctx->payload_read;
        --ctx->sub_payload_left;
        if (size > ctx->sub_payload_left) {
          ctx->sub_payload_left = 0;  // a sub-payload that runs past its payload
          continue;
        }
        ctx->payload_left = size;
        ctx->sub_payload_left -= size;
        // Each sub-payload is a media object of its own, so block counting starts afresh. Its time
        // is the payload's plus a fixed step: with 1000 ms and a delta of 46, the third one is at
        // 1092 ms.
        ctx->object_offset = 0;
        ctx->piece_has_time = true;
        ctx->piece_time = static_cast<uint64_t>(ctx->presentation_time) +
                          static_cast<uint64_t>(ctx->sub_payload_index) * ctx->time_delta;
        ++ctx->sub_payload_index;
        continue;
      }
      // The payload is used up; state 7 lets the step below move past it.
      if (ctx->packet_state == 6) ctx->packet_state = 7;
      int rc = WmaReaderStepPacket(ctx);
      if (rc == kWmaEnd) {
        // The end of the stream is not an error here: the core is told that no input will follow
        // and may still have output to deliver.
        piece->no_more = true;
        return kWmaOk;
      }
      if (rc != kWmaOk) return rc;
      ctx->piece_has_time = ctx->has_presentation_time;
      ctx->piece_time = ctx->presentation_time;
      continue;
    }
    uint32_t in_chunk = ctx->object_offset % align;
    // A piece never crosses a block boundary. With block_align 300 and a payload of 700 bytes the
    // pieces are 128, 128, 44, 128, 128, 44 and 100, and new_block is set at offsets 0, 300 and
    // 600.
    uint32_t n = std::min({ctx->payload_left, align - in_chunk, kPiece});
    const uint8_t* p;
    if (FetchWmaInput(ctx, ctx->payload_read, n, &p) != n) return kWmaNoDataNow;  // the file was cut short
    std::memcpy(ctx->staging.get(), p, n);
    piece->data = ctx->staging.get();
    piece->count = n;
    piece->new_block = in_chunk == 0;
    // Only the first piece of a media object carries a time; later blocks of the same object go
    // without one.
    if (piece->new_block && ctx->object_offset == 0 && ctx->piece_has_time)
      piece->has_time = PieceTime(ctx, ctx->piece_time, &piece->time);
    ctx->payload_read += n;
    ctx->payload_left -= n;
    ctx->object_offset += n;
    return kWmaOk;
  }
}

}  // namespace

// Does a single step, so the caller keeps calling it. While PCM is waiting it changes nothing and
// returns kWmaOk with no frames; only WmaReaderGetPcm moves the core on from there.
int WmaReaderDecode(S_WmaDecoderContext* ctx, uint32_t* frames) {
  if (!ctx || !frames) return kWmaBadArgument;
  *frames = 0;
  if (!ctx->core || !ctx->staging) return kWmaBadArgument;
  uint32_t status = ctx->core_status;
  switch (ctx->core_status) {
    case kCoreDone:
      return kWmaEnd;
    case kCoreWantsInput: {
      S_Piece piece;
      int rc = FetchPayload(ctx, &piece);
      if (rc != kWmaOk) {
        ctx->packet_state = 7;
        return rc;
      }
      int32_t crc = WmaCoreInput(ctx->core, piece.data, piece.count, piece.new_block, piece.no_more, piece.has_time,
                                 static_cast<int64_t>(piece.time), &status);
      if (crc != kCoreOk) {
        ctx->packet_state = 7;
        return kWmaFailed;
      }
      break;
    }
    case kCoreHasInput: {
      int32_t crc = WmaCoreDecode(ctx->core, frames, &status);
      if (crc != kCoreOk) {
        ctx->packet_state = 7;
        return kWmaFailed;
      }
      break;
    }
    default:
      break;
  }
  ctx->core_status = status;
  return status == kCoreDone ? kWmaEnd : kWmaOk;
}

// Returns the number of samples per channel, and 0 both when no PCM is ready and when the core
// fails.
uint32_t WmaReaderGetPcm(S_WmaDecoderContext* ctx, uint8_t* left, uint8_t* right, uint32_t buffer_size,
                         uint32_t most, int64_t* time) {
  if (!ctx || !left || !ctx->core || ctx->core_status != kCorePcmReady) return 0;
  const uint32_t nch = ctx->channels;
  const uint32_t bytes = ctx->pcm_bytes;
  // A right buffer that starts exactly where the left one ends counts as one long buffer, and the
  // samples stay interleaved in it.
  bool split = right && nch > 1 && right != left + buffer_size;
  if (split) most /= 2;
  uint32_t got = 0, status = ctx->core_status;
  int64_t t = 0;
  int32_t rc = WmaCoreGetPcm(ctx->core, most, &got, left, buffer_size, &t, &status);
  if (rc != kCoreOk) {
    ctx->packet_state = 7;
    // After a failure the core is emptied and asks for input again, so the next WmaReaderDecode
    // call fetches instead of waiting for PCM that will not come.
    ctx->core_status = kCoreWantsInput;
    WmaCoreReset(ctx->core);
    ctx->frames_pulled = 0;
    return 0;
  }
  // An empty result means this PCM is used up; without the change WmaReaderDecode would go on
  // idling in the ready state.
  if (got == 0) status = kCoreHasInput;
  ctx->core_status = status;
  if (split) {
    // Left samples stay in place, right ones go to their own buffer.
    for (uint32_t i = 0; i < got; ++i) {
      // Rising i matters: frame i's left sample lands where an earlier frame's samples were, and
      // those have been copied by then. With 2-byte samples, frame 3 moves its left sample from
      // byte 12 to 6 and its right one from 14 to byte 6 of the other buffer. At i = 0 source and
      // target are the same, hence memmove.
      std::memcpy(right + bytes * i, left + 2 * bytes * i + bytes, bytes);
      std::memmove(left + bytes * i, left + 2 * bytes * i, bytes);
    }
  }
  if (time) *time = t;
  ctx->frames_pulled = got;
  return got;
}

// Guesses a packet from the average packet duration, then steps through neighbours by their real
// times. found_ms is the time of the packet chosen, which may lie before or after time_ms.
int WmaReaderSeek(S_WmaDecoderContext* ctx, uint32_t time_ms, uint32_t* found_ms) {
  if (!ctx || !ctx->core || ctx->packet_size == 0) return kWmaBadArgument;
  if (time_ms > ctx->duration_ms) return kWmaBadArgument;
  uint32_t count = ctx->packet_count ? ctx->packet_count : 1;
  uint32_t per = ctx->duration_ms / count;
  // With 60000 ms in 300 packets per is 200, so 10000 ms leads to packet 50. per is 0 when there
  // are more packets than milliseconds; the search then starts at packet 1.
  uint32_t index = ctx->duration_ms == 0 ? 0 : per == 0 ? 1 : time_ms / per;
  if (per && index && index % 16 == 0) ++index;
  if (index >= count) index = count - 1;

  // The time of a packet: that of its first payload of the stream.
  auto packet_time = [&](uint32_t i, uint32_t* t) -> int {
    ctx->position = ctx->data_start + static_cast<uint64_t>(i) * ctx->packet_size;
    // Probing overwrites the context's position and payload fields, which is why the walk is set
    // up again at the end of the seek.
    if (AsfReadPacketHeader(ctx) != kWmaOk || ctx->skip_packet) return kWmaBadObject;
    for (ctx->payload_index = 0; ctx->payload_index < ctx->payload_count; ++ctx->payload_index) {
      if (AsfReadPayloadHeader(ctx) != kWmaOk) return 1;
      if (ctx->payload_stream == ctx->stream_number && ctx->has_presentation_time) {
        *t = ctx->presentation_time > ctx->preroll_ms ? ctx->presentation_time - ctx->preroll_ms : 0;
        return kWmaOk;
      }
    }
    // 1 means that the packet is readable but holds no timed payload of this stream; the loop
    // below then tries a neighbour, while other errors end the seek.
    return 1;
  };
  uint32_t t = 0;
  int rc;
  uint32_t tries = 0;
  while ((rc = packet_time(index, &t)) == 1) {
    // Near the end the index can go back and forth between the last packets, so the count of tries
    // is what ends this loop.
    if (++tries > count) return kWmaBadObject;
    index = index + 1 < count ? index + 1 : (index ? index - 1 : 0);
  }
  if (rc != kWmaOk) return rc;
  const uint32_t near = per + per / 4;
  int dir = t < time_ms ? 1 : -1;
  for (uint32_t steps = 0; steps < count; ++steps) {
    uint32_t diff = t > time_ms ? t - time_ms : time_ms - t;
    // Stops within one and a quarter packet durations of the target, 250 ms in the example above,
    // unless the index is a multiple of 16. Stopping at 0 also keeps index - 1 from wrapping
    // round.
    if (index == 0 || (diff <= near && index % 16 != 0)) break;
    uint32_t next = dir > 0 ? index + 1 : index - 1;
    if (next >= count) break;
    uint32_t nt = 0;
    if (packet_time(next, &nt) != kWmaOk) break;
    int ndir = nt < time_ms ? 1 : -1;
    index = next;
    t = nt;
    // The target has just been passed, so this packet is taken rather than stepping back and forth
    // around it.
    if (ndir != dir) break;
  }
  // Output and state from the old position must not run into the new one: the core is reset, the
  // payload counters are cleared, and state 3 makes the next fetch begin with the chosen packet's
  // header.
  WmaCoreReset(ctx->core);
  ctx->core_status = kCoreWantsInput;
  ctx->next_packet = ctx->data_start + static_cast<uint64_t>(index) * ctx->packet_size;
  ctx->packet_state = 3;
  ctx->payload_left = ctx->sub_payload_left = 0;
  if (found_ms) *found_ms = t;
  return kWmaOk;
}

}  // namespace tn_wma
