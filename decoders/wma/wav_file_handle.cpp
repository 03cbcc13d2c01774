/*
 * Writes a RIFF WAVE file, or opens one to find its format and data, with all state kept in the
 * caller's S_WavFileHandle. Opening for writing puts down a header with zero sizes and notes where
 * they sit; WriteWavBlocks appends blocks and counts their bytes in data_length; CloseWavFile goes
 * back and fills the sizes in. The output must therefore be seekable, and its header is complete
 * only after the close. Opening for reading walks the chunks up to the data, which SeekWavData
 * then uses as its base. A close, or an open that fails once it has a file, ends in DropFile,
 * which readies the handle for another open.
 */
#include "decoders/wma/wav_file_handle.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tn_wma {

namespace {

constexpr size_t kWriteBufferSize = 256 * 1024;

// Little-endian byte by byte, as RIFF requires, whatever the host's byte order: 0xFFFE becomes FE
// FF.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, 0x80 or more shifted by 24 would not
  // fit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The format record in its file layout.
void SerialiseFormat(const S_WavFormat& f, uint8_t out[kWavFormatFullSize]) {
  Put16(out + 0, f.format_tag);
  Put16(out + 2, f.channels);
  Put32(out + 4, f.samples_per_second);
  Put32(out + 8, f.bytes_per_second);
  Put16(out + 12, f.block_align);
  Put16(out + 14, f.bits_per_sample);
  Put16(out + 16, f.extra_size);
  Put16(out + 18, f.valid_bits);
  Put32(out + 20, f.channel_mask);
  std::memcpy(out + 24, f.sub_format, 16);
}

// Reads all 40 bytes whatever the tag, so the caller must zero-fill after a shorter record.
S_WavFormat ParseFormat(const uint8_t in[kWavFormatFullSize]) {
  S_WavFormat f;
  f.format_tag = Get16(in + 0);
  f.channels = Get16(in + 2);
  f.samples_per_second = Get32(in + 4);
  f.bytes_per_second = Get32(in + 8);
  f.block_align = Get16(in + 12);
  f.bits_per_sample = Get16(in + 14);
  f.extra_size = Get16(in + 16);
  f.valid_bits = Get16(in + 18);
  f.channel_mask = Get32(in + 20);
  std::memcpy(f.sub_format, in + 24, 16);
  return f;
}

// True means that stdio took the bytes; a disk error may show only at a later flush.
bool WriteAll(std::FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

// False when closing the file failed.
bool DropFile(S_WavFileHandle* h) {
  // A stream the caller owns counts as closed without being touched. The fclose must precede
  // buffer.reset(), because stdio still writes out of that buffer while closing.
  const bool closed = !h->file || !h->owns_file || std::fclose(h->file) == 0;
  h->file = nullptr;
  h->owns_file = true;
  h->buffer.reset();
  delete h->format;
  h->format = nullptr;
  h->format_size = 0;
  h->data_length = 0;
  h->data_start = 0;
  h->riff_size_offset = 0;
  h->data_size_offset = 0;
  return closed;
}

int OpenForWriting(S_WavFileHandle* h, const S_WavFormat* format, uint32_t format_size) {
  if (!format || format_size < 18) return kWavFailed;
  // Copies the whole struct even when format_size is 18, so format must point to a complete
  // S_WavFormat.
  S_WavFormat* copy = new (std::nothrow) S_WavFormat(*format);
  if (!copy) return kWavNoMemory;
  delete h->format;
  h->format = copy;
  h->format_size = std::min(format_size, kWavFormatFullSize);

  uint8_t fmt[kWavFormatFullSize];
  SerialiseFormat(*copy, fmt);
  // A full-size record without extra bytes is written as a plain WAVEFORMATEX.
  uint32_t fmt_size = h->format_size;
  if (format_size == kWavFormatFullSize && copy->extra_size == 0) fmt_size = 18;

  uint8_t head[12 + 8];
  std::memcpy(head, "RIFF", 4);
  Put32(head + 4, 0);
  std::memcpy(head + 8, "WAVE", 4);
  std::memcpy(head + 12, "fmt ", 4);
  Put32(head + 16, fmt_size);
  uint8_t data_head[8];
  std::memcpy(data_head, "data", 4);
  Put32(data_head + 4, 0);
  if (!WriteAll(h->file, head, sizeof head) || !WriteAll(h->file, fmt, fmt_size) ||
      !WriteAll(h->file, data_head, sizeof data_head)) {
    delete h->format;
    h->format = nullptr;
    return kWavWriteError;
  }
  h->riff_size_offset = 4;
  // Offsets count from the start of the file. An 18-byte format record occupies bytes 20 to 37,
  // "data" follows at 38, its size at 42 and the samples at 46.
  h->data_size_offset = 24 + fmt_size;
  h->data_start = 28 + fmt_size;
  h->data_length = 0;
  return kWavOk;
}

int ReadExact(std::FILE* f, void* p, size_t n) { return std::fread(p, 1, n, f) == n ? kWavOk : kWavReadError; }

// Leaves the loop only at a data chunk or on an error. A file that ends first gives kWavReadError
// through the short read. On success the file stands at the first data byte.
int OpenForReading(S_WavFileHandle* h) {
  uint8_t head[12];
  if (ReadExact(h->file, head, 12) != kWavOk) return kWavReadError;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return kWavFailed;
  // 64 bits wide, so that adding 32-bit chunk sizes does not wrap.
  uint64_t pos = 12;
  bool have_format = false;
  for (;;) {
    uint8_t chunk[8];
    if (fseeko(h->file, static_cast<off_t>(pos), SEEK_SET) != 0) return kWavReadError;
    if (ReadExact(h->file, chunk, 8) != kWavOk) return kWavReadError;
    uint32_t size = Get32(chunk + 4);
    pos += 8;
    if (!have_format && std::memcmp(chunk, "fmt ", 4) == 0) {
      std::vector<uint8_t> buf;
      try {
        // At least 40 zeroed bytes: a 16-byte record leaves the remaining 24 at zero for
        // ParseFormat.
        buf.assign(std::max<uint32_t>(size, kWavFormatFullSize), 0);
      } catch (const std::bad_alloc&) {
        return kWavNoMemory;
      }
      if (ReadExact(h->file, buf.data(), size) != kWavOk) return kWavReadError;
      S_WavFormat f = ParseFormat(buf.data());
      if (f.format_tag == kWavFormatPcm) {
        // Plain PCM defines nothing past bits_per_sample, so whatever was read there is replaced
        // by derived values.
        f.valid_bits = f.bits_per_sample;
        f.channel_mask = f.channels == 1 ? 4 : f.channels == 2 ? 3 : 63;
        f.extra_size = 0;
      } else if (f.format_tag == kWavFormatExtensible) {
        uint32_t sub = Get32(f.sub_format);
        // Only the first four bytes of sub_format decide; tags other than these two pass without
        // checks.
        if (f.bits_per_sample % 8 != 0 || f.extra_size != 22 || (sub != 1 && sub != 3)) return kWavFailed;
      }
      S_WavFormat* copy = new (std::nothrow) S_WavFormat(f);
      if (!copy) return kWavNoMemory;
      delete h->format;
      h->format = copy;
      h->format_size = kWavFormatFullSize;
      have_format = true;
    } else if (have_format && std::memcmp(chunk, "data", 4) == 0) {
      h->data_length = size;
      h->data_size_offset = static_cast<uint32_t>(pos - 4);
      h->data_start = static_cast<uint32_t>(pos);
      return kWavOk;
    }
    // Also steps over a data chunk ahead of the format and over a second format chunk.
    pos += size;
  }
}

}  // namespace

S_WavFileHandle* CreateWavFileHandle() { return new (std::nothrow) S_WavFileHandle(); }

int OpenWavFile(S_WavFileHandle* handle, const char* path, const S_WavFormat* format, uint32_t format_size,
                uint32_t mode) {
  // An open handle is refused; it has to go through CloseWavFile first.
  if (!handle || handle->file || !path) return kWavFailed;
  handle->mode = mode;
  handle->file = std::fopen(path, mode == 1 ? "wb" : "rb");
  if (!handle->file) return kWavFailed;
  if (mode == 1) {
    // Without the buffer stdio still works, only slower.
    handle->buffer.reset(new (std::nothrow) char[kWriteBufferSize]);
    // setvbuf has to come before any other operation on the stream, hence before the header is
    // written.
    if (handle->buffer) std::setvbuf(handle->file, handle->buffer.get(), _IOFBF, kWriteBufferSize);
  }
  int rc = mode == 1 ? OpenForWriting(handle, format, format_size) : OpenForReading(handle);
  if (rc != kWavOk) DropFile(handle);
  return rc;
}

// The stream must stand at its beginning, since the sizes are later patched at absolute offsets.
int OpenWavStream(S_WavFileHandle* handle, std::FILE* stream, const S_WavFormat* format, uint32_t format_size) {
  if (!handle || handle->file || !stream) return kWavFailed;
  handle->mode = 1;
  handle->file = stream;
  handle->owns_file = false;
  const int rc = OpenForWriting(handle, format, format_size);
  if (rc != kWavOk) DropFile(handle);
  return rc;
}

long WriteWavBlocks(S_WavFileHandle* handle, const void* data, uint32_t count) {
  if (!handle || !handle->file || !data || handle->mode != 1 || !handle->format) return -1;
  uint32_t align = handle->format->block_align;
  if (align == 0) return -1;
  // With 4-byte blocks a count of 1003 writes 1000; the last 3 bytes are not kept for the next
  // call.
  uint32_t n = count / align * align;
  if (n == 0) return 0;
  // The RIFF sizes are 32-bit: refuse data they could not describe.
  if (static_cast<uint64_t>(handle->data_start) + handle->data_length + n > 0xFFFFFFFFu) return -1;
  size_t wrote = std::fwrite(data, 1, n, handle->file);
  if (wrote != n || std::ferror(handle->file)) return -1;
  handle->data_length += n;
  return static_cast<long>(n);
}

// Returns -1 for bad arguments or a target before the file's start, and kWavFailed when the seek
// itself fails.
int SeekWavData(S_WavFileHandle* handle, int64_t position, int origin) {
  if (!handle || !handle->file || handle->mode != 0) return -1;
  int64_t target;
  switch (origin) {
    case 0: target = static_cast<int64_t>(handle->data_start) + position; break;
    case 1: {
      off_t cur = ftello(handle->file);
      if (cur < 0) return -1;
      target = cur + position;
      break;
    }
    // With data_start 46, data_length 1000 and position -4, the target is byte 1042.
    case 2: target = static_cast<int64_t>(handle->data_start) + handle->data_length + position; break;
    default: return -1;
  }
  if (target < 0) return -1;
  return fseeko(handle->file, static_cast<off_t>(target), SEEK_SET) == 0 ? 0 : kWavFailed;
}

void CloseWavFile(S_WavFileHandle* handle) {
  if (!handle) return;
  bool ok = true;
  const bool writing = handle->file && handle->mode == 1;
  if (writing) {
    std::FILE* f = handle->file;
    uint8_t v[4];
    ok = std::fflush(f) == 0 && fseeko(f, handle->data_size_offset, SEEK_SET) == 0;
    Put32(v, handle->data_length);
    ok = ok && WriteAll(f, v, 4) && fseeko(f, handle->riff_size_offset, SEEK_SET) == 0;
    // The RIFF size leaves out the first eight bytes of the file: 46 + 1000 - 8 = 1038.
    Put32(v, handle->data_start + handle->data_length - 8);
    ok = ok && WriteAll(f, v, 4);
    // The flush stands first so that it runs even after an earlier step failed.
    ok = std::fflush(f) == 0 && !std::ferror(f) && ok;
  }
  // DropFile comes before the && for the same reason: the file must be released in any case.
  ok = DropFile(handle) && ok;
  // Closing again, or closing a reader, keeps the earlier result. Read it before FreeWavFileHandle
  // deletes the handle.
  if (writing) handle->write_failed = !ok;
}

void FreeWavFileHandle(S_WavFileHandle* handle) {
  if (!handle) return;
  CloseWavFile(handle);
  delete handle;
}

}  // namespace tn_wma
