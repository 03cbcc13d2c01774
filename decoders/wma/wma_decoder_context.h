#pragma once
// The record of one open ASF file on the WMA path, the input source it reads
// through, and the result codes of the file decoder interface.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tn_wma {

struct S_WmaCoreDecoder;
struct S_WmaDecodeOptions;

// Result codes of the file decoder interface.
enum : int {
  kWmaOk = 0,
  kWmaFailed = 1,
  kWmaBadArgument = 2,
  kWmaBadHeader = 3,
  kWmaBadObject = 4,
  kWmaNoMemory = 5,
  kWmaEnd = 6,
  kWmaObjectTooShort = 7,
  kWmaBadProtection = 12,
  kWmaProtected = 14,
  kWmaInternal = 17,
  kWmaNoDataNow = 18,
};

using WmaReadProc = size_t (*)(void* file, void* buffer, size_t count);
using WmaWriteProc = size_t (*)(void* file, const void* buffer, size_t count);
using WmaSeekProc = int (*)(void* file, uint64_t offset);

constexpr uint32_t kWmaCacheSize = 8192;

// The window covers the file's bytes from `position` up to the file's read
// position; the parser's many small reads cost one file read per 8 KB.
struct S_WmaReadCache {
  uint8_t buffer[kWmaCacheSize];
  uint64_t position = 0;
  uint32_t start = 0;
  uint32_t count = 0;
};

struct S_WmaInputSource {
  WmaReadProc read = nullptr;
  WmaWriteProc write = nullptr;  // present in the record, never called by the decoder
  WmaSeekProc seek = nullptr;
  void* file = nullptr;
  uint64_t size = 0;
  S_WmaReadCache cache;
  uint64_t file_position = 0;  // where the file stands: the progress measure
};

// Sets up a source on an open stdio file: size taken by seeking to the end.
bool InitWmaFileSource(S_WmaInputSource* source, std::FILE* file);

struct S_WmaContentDescription {
  uint16_t lengths[5] = {};  // title, author, copyright, description, rating
  std::vector<uint8_t> strings[5];  // UTF-16 text plus two zero bytes
};

struct S_WmaExtendedDescriptor {
  uint16_t name_length = 0;
  std::vector<uint8_t> name;
  uint16_t value_type = 0;
  uint16_t value_length = 0;
  std::vector<uint8_t> value;
};
struct S_WmaExtendedContentDescription {
  uint16_t count = 0;
  std::vector<S_WmaExtendedDescriptor> descriptors;
};

struct S_WmaMetadataRecord {
  uint16_t reserved = 0;
  uint16_t stream_number = 0;
  uint16_t name_length = 0;
  uint16_t data_type = 0;
  uint32_t data_length = 0;
  std::vector<uint8_t> name;
  std::vector<uint8_t> data;
};
struct S_WmaMetadataList {
  uint16_t count = 0;
  std::vector<S_WmaMetadataRecord> records;
};

struct S_WmaDecoderContext {
  // positions
  uint64_t position = 0;  // current read position
  uint64_t next_packet = 0;
  uint64_t data_start = 0;
  uint32_t packet_size = 0;
  uint32_t packet_count = 0;
  uint32_t duration_ms = 0;
  uint32_t preroll_ms = 0;
  uint64_t last_packet = 0;
  uint32_t file_flags = 0;
  int file_properties_seen = 0;
  int stream_properties_seen = 0;

  // stream format of the selected audio stream
  uint16_t codec_version = 0;
  uint16_t format_tag = 0;
  uint32_t sample_rate = 0;
  uint32_t bytes_per_second = 0;
  uint32_t block_align = 0;
  uint16_t channels = 0;
  uint32_t samples_per_block = 0;
  uint16_t encode_options = 0;
  int16_t valid_bits_marker = 0;
  uint16_t container_bits = 0;
  uint16_t valid_bits = 0;
  uint32_t channel_mask = 0;
  uint8_t sub_format[16] = {};
  uint16_t bits_per_sample = 0;
  bool stream_found = false;

  // content encryption
  uint8_t secret_data[32] = {};
  uint32_t secret_length = 0;
  uint8_t protection_type[16] = {};
  uint32_t protection_length = 0;
  uint8_t key_id[32] = {};

  // header records
  std::unique_ptr<S_WmaContentDescription> content_description;
  std::unique_ptr<S_WmaExtendedContentDescription> extended_description;
  std::vector<uint8_t> codec_block;  // the 8FA7857B object's bytes
  uint16_t stream_number = 0;
  std::unique_ptr<S_WmaMetadataList> metadata;
  int16_t wanted_stream = 1;
  int16_t audio_streams = 0;

  S_WmaInputSource* input = nullptr;

  // packet state
  uint32_t packet_state = 0;
  uint64_t payload_read = 0;  // file position of the next payload byte
  uint32_t payload_left = 0;  // payload bytes not yet handed to the core
  uint32_t object_offset = 0;  // position within the media object of the next byte
  bool skip_packet = false;
  uint32_t packet_offset = 0;  // offset within the packet

  // packet header
  uint32_t ec_present = 0;
  uint8_t packet_length_type = 0;
  uint8_t padding_length_type = 0;
  uint8_t sequence_type = 0;
  uint32_t multiple_payloads = 0;
  uint8_t offset_width = 0;
  uint8_t offset_length_type = 0;
  uint32_t packet_length = 0;
  uint32_t sequence = 0;
  uint32_t padding_length = 0;
  uint32_t send_time = 0;
  uint16_t packet_duration = 0;
  uint8_t payload_length_type = 0;
  uint32_t payload_count = 0;

  // payload header
  uint8_t payload_stream = 0;
  uint8_t media_object = 0;
  uint32_t offset_into_object = 0;
  uint32_t media_object_size = 0;
  uint32_t presentation_time = 0;
  bool has_presentation_time = false;
  uint8_t replicated_length = 0;
  uint32_t payload_length = 0;
  bool compressed = false;
  uint32_t time_delta = 0;
  uint32_t sub_payload_index = 0;
  uint32_t sub_payload_left = 0;  // bytes of the compressed payload not yet read
  uint32_t payload_index = 0;
  uint32_t payload_data_offset = 0;

  // decoding
  bool is_protected = false;
  uint32_t frames_pulled = 0;
  S_WmaCoreDecoder* core = nullptr;
  uint32_t core_status = 0;
  std::unique_ptr<uint8_t[]> staging;  // 256 bytes
  std::unique_ptr<S_WmaDecodeOptions> options;
  std::vector<int32_t> fold_matrix;

  // a piece of input waiting for the core, with its flags
  uint64_t piece_time = 0;
  bool piece_has_time = false;

  // PCM wanted from the next init: 0 for the stream's own width, else 16,
  // 20, 24 or 32 bits; and the width of the PCM being delivered
  uint32_t wanted_bits = 0;
  uint32_t pcm_bytes = 2;
  // why the stream was refused, when a check knew
  std::string refusal;

  ~S_WmaDecoderContext();
};

// Hands out `count` bytes of the source at `offset`; returns how many are
// available at *data (fewer only at the end of the file). *data stays valid
// until the next fetch.
uint32_t FetchWmaInput(S_WmaDecoderContext* context, uint64_t offset, uint32_t count, const uint8_t** data);

}  // namespace tn_wma
