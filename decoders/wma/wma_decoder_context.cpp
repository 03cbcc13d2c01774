/*
 * Serves byte ranges of a stdio file to the decoder through a read-ahead window, handing out
 * pointers into the cache instead of copies. The source is set up first, then each fetch uses its
 * read and seek callbacks. A returned pointer holds only until the next fetch, which may move or
 * overwrite the buffer.
 */
#include "decoders/wma/wma_decoder_context.h"

#include <cstring>

#include "decoders/wma/wma_core_decoder.h"
#include "decoders/wma/wma_reader.h"

namespace tn_wma {

namespace {

// Element size 1 makes the result a byte count; end of file and a read error both show up as a
// short count.
size_t ReadFile(void* file, void* buffer, size_t count) {
  return std::fread(buffer, 1, count, static_cast<std::FILE*>(file));
}

size_t WriteFile(void* file, const void* buffer, size_t count) {
  return std::fwrite(buffer, 1, count, static_cast<std::FILE*>(file));
}

int SeekFile(void* file, uint64_t offset) {
  // A larger offset would turn negative in the signed cast.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return -1;
  return fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : -1;
}

}  // namespace

bool InitWmaFileSource(S_WmaInputSource* source, std::FILE* file) {
  if (!source || !file) return false;
  source->read = ReadFile;
  source->write = WriteFile;
  source->seek = SeekFile;
  source->file = file;
  if (fseeko(file, 0, SEEK_END) != 0) return false;
  off_t end = ftello(file);
  // The rewind matches the empty window at position 0, so a first fetch at offset 0 reads without
  // seeking.
  if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
  source->size = static_cast<uint64_t>(end);
  source->cache.position = 0;
  source->cache.start = 0;
  source->cache.count = 0;
  source->file_position = 0;
  return true;
}

S_WmaDecoderContext::~S_WmaDecoderContext() {
  if (core) WmaCoreDestroy(core);
}

// Returns fewer than count bytes at end of file or when count exceeds the cache size.
uint32_t FetchWmaInput(S_WmaDecoderContext* context, uint64_t offset, uint32_t count, const uint8_t** data) {
  *data = nullptr;
  if (!context || !context->input) return 0;
  S_WmaInputSource& in = *context->input;
  S_WmaReadCache& c = in.cache;
  if (!in.read || !in.seek) return 0;

  if (offset == c.position) {
    // the window starts where we are asked
  } else if (offset > c.position && offset - c.position <= c.count &&
             count <= c.count - (offset - c.position)) {
    // With position 100 and 50 bytes held, 30 bytes at 120 skip 20 and fit; 31 would force a seek
    // and refill.
    uint32_t skip = static_cast<uint32_t>(offset - c.position);
    c.start += skip;
    c.count -= skip;
    c.position = offset;
  } else {
    c.start = 0;
    c.count = 0;
    c.position = offset;
    if (in.seek(in.file, offset) != 0) {
      in.file_position = offset;
      return 0;
    }
    size_t got = in.read(in.file, c.buffer, kWmaCacheSize);
    c.count = static_cast<uint32_t>(got);
    in.file_position = offset + got;
  }

  if (c.count >= count) {
    *data = c.buffer + c.start;
    c.start += count;
    c.count -= count;
    c.position += count;
    return count;
  }

  // Not enough in the window: keep what it has at the front and top it up.
  bool was_empty = c.count == 0;
  if (c.count && c.start) std::memmove(c.buffer, c.buffer + c.start, c.count);
  c.start = 0;
  // No seek is needed, as the file already stands just behind the held bytes.
  size_t got = in.read(in.file, c.buffer + c.count, kWmaCacheSize - c.count);
  in.file_position += got;
  c.count += static_cast<uint32_t>(got);
  if (got == 0 && was_empty) return 0;
  *data = c.buffer;
  if (c.count >= count) {
    c.start = count;
    c.count -= count;
    c.position += count;
    return count;
  }
  uint32_t held = c.count;
  c.position += held;
  c.start = 0;
  c.count = 0;
  return held;
}

}  // namespace tn_wma
