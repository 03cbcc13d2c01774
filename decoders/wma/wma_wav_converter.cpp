/*
 * Decodes the WMA audio of an ASF file to 16-bit PCM and stores it as a WAV file. Convert wraps
 * DecodeWmaFile, which opens the source, allocates the PCM buffer and hands both to RunWmaDecode.
 * That function sets up the reader in a fixed order, then alternates decode steps with PCM pulls,
 * gathering frames in the sink's buffer and writing them a block at a time. The WAV grows in a
 * sibling file that takes the destination's place only at the final commit.
 */
#include "decoders/wma/wma_wav_converter.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>

#include "decoders/wma/wav_file_handle.h"
#include "decoders/wma/wma_reader.h"
#include "platform/input_file.h"
#include "platform/message_sink.h"
#include "platform/sibling_file.h"

namespace tn_wma {

namespace {

// A block of two 16-bit channels takes 2048 * 4 = 8192 bytes, the whole of kPcmBufferSize; a mono
// block takes half.
constexpr uint32_t kBlockFrames = 2048;
constexpr uint32_t kPcmBufferSize = 8192;
constexpr size_t kWriteBufferSize = 256 * 1024;

struct S_FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

struct S_WavCloser {
  void operator()(S_WavFileHandle* h) const { FreeWavFileHandle(h); }
};

// Gives the context back on every way out of RunWmaDecode, including a return after only some of
// the reader's set-up steps have succeeded.
struct S_ContextCloser {
  S_WmaDecoderContext* ctx = nullptr;
  ~S_ContextCloser() { WmaReaderDestroy(&ctx); }
};

// Device and inode are compared, not names, so a hard link or another spelling of the path still
// counts as the same file. A destination that does not exist yet fails stat and gives false.
bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int Notice(int (*notice)(void*, const uint8_t*, uint32_t, const S_WmaPcmBlockInfo*), S_WmaPcmSink* sink,
           uint32_t frames, const S_WmaPcmBlockInfo* info) {
  return notice ? notice(sink->user, sink->buffer, frames, info) : 0;
}

bool StopAnswer(int answer) { return answer == 16 || answer == 17; }

// A stream the decoder will not take: the user learns why.
int Refuse(const std::string& reason, int code) {
  tn::ShowMessage("WMA decoder", ("The WMA stream is refused: " + reason + ".").c_str(), tn::kMbOk | tn::kMbIconError);
  return code;
}

}  // namespace

void ReportWmaProgress(int percent, void* sink) {
  if (sink) static_cast<I_ProgressCallback*>(sink)->SetProgress(percent);
}

int C_WmaWavConverter::Convert(const char* source, const char* destination, I_ProgressCallback* sink) {
  try {
    if (sink) {
      sink->BeginProgress();
      sink->SetProgress(0);
    }
    int rc = DecodeWmaFile(source, destination, ReportWmaProgress, sink);
    if (sink) {
      sink->SetProgress(100);
      sink->EndProgress();
    }
    return rc == 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int DecodeWmaFile(const char* source, const char* destination, WmaProgressProc progress, void* target) {
  if (!source || !destination || !*destination) return -1;
  // The output must never replace its own input.
  if (SameFile(source, destination)) return -1;
  // A regular file only: a FIFO or device would block or never end.
  std::unique_ptr<std::FILE, S_FileCloser> file(tn::OpenInputStream(source));
  if (!file) return -1;
  std::unique_ptr<S_WmaInputSource> input(new (std::nothrow) S_WmaInputSource);
  if (!input || !InitWmaFileSource(input.get(), file.get())) return -1;

  S_WmaConversionTarget conversion;
  conversion.destination = destination;
  conversion.progress = progress;
  conversion.progress_target = target;

  std::unique_ptr<uint8_t[]> pcm(new (std::nothrow) uint8_t[kPcmBufferSize]);
  if (!pcm) return -1;
  S_WmaPcmSink sink;
  sink.buffer = pcm.get();
  sink.buffer_size = kPcmBufferSize;
  return RunWmaDecode(input.get(), &sink, &conversion);
}

int RunWmaDecode(S_WmaInputSource* input, S_WmaPcmSink* sink, const S_WmaConversionTarget* target) {
  std::unique_ptr<S_WavFileHandle, S_WavCloser> wav(CreateWavFileHandle());
  if (!wav || !target) return -1;
  auto report = [&](int percent) {
    if (target->progress) target->progress(percent, target->progress_target);
  };
  report(0);
  if (!input || !input->file || !sink || !sink->buffer || sink->buffer_size < kPcmBufferSize) return -1;

  S_ContextCloser holder;
  // Each call runs only while rc is still kWmaOk, so rc keeps the first failure and the refusal
  // below explains that one.
  int rc = WmaReaderCreate(&holder.ctx, input);
  S_WmaDecoderContext* ctx = holder.ctx;
  uint16_t streams = 0;
  S_WmaOutputFormat out;
  S_WmaStreamInfo info;
  if (rc == kWmaOk) rc = WmaReaderSelectStream(ctx, 1);
  if (rc == kWmaOk) rc = WmaReaderCheckHeader(ctx);
  if (rc == kWmaOk) rc = WmaReaderGetStreamCount(ctx, &streams);
  if (rc == kWmaOk) rc = WmaReaderInit(ctx, 0, 0, 0, 0, 0, &out, 1);
  if (rc == kWmaOk) rc = WmaReaderGetInfo(ctx, &info);
  if (rc != kWmaOk) return Refuse(WmaReaderFailureText(ctx, rc), rc);
  if (streams > 1) return Refuse("the file has " + std::to_string(streams) + " audio streams", kWmaFailed);
  if (info.is_protected) return Refuse(WmaReaderFailureText(ctx, kWmaProtected), kWmaProtected);

  S_WavFormat format = WmaBuildOutputFormat(out);
  // No PCM width was asked for, so the reader reports the stream's own. Anything but 16 bits ends
  // here, because the frame size below counts two bytes per channel.
  if (format.block_align == 0 || format.bits_per_sample != 16) return kWmaFailed;
  // The WAV goes to a new file beside the destination, which replaces it
  // only once complete; without that the file goes again.
  tn::C_SiblingFile part;
  if (!part.Create(target->destination)) return -1;
  // Writes in large pieces cost the page cache far less than the small
  // blocks the decoder delivers.
  std::setvbuf(part.Stream(), nullptr, _IOFBF, kWriteBufferSize);
  if (OpenWavStream(wav.get(), part.Stream(), &format, kWavFormatFullSize) != kWavOk) return -1;

  S_WmaPcmBlockInfo block;
  block.channels = out.channels;
  block.sample_rate = out.sample_rate;
  block.bit_rate = block.bit_rate_again = info.bit_rate;
  block.duration_10ms = info.duration_ms / 10;
  if (sink->format_notice) sink->format_notice(sink->user, &block);

  const uint32_t frame_bytes = out.channels * 2;
  uint32_t gathered = 0;
  uint64_t written_frames = 0;
  bool first_data = true;
  bool stopped = false;
  int last_percent = 0;
  int result = kWmaOk;

  // A short write counts as failure. The notice runs after the block has been written, so a stop
  // it asks for still keeps that block.
  auto write_block = [&](uint32_t frames) -> bool {
    uint32_t bytes = frames * frame_bytes;
    if (WriteWavBlocks(wav.get(), sink->buffer, bytes) != static_cast<long>(bytes)) return false;
    written_frames += frames;
    block.frames = frames;
    if (StopAnswer(Notice(sink->block_notice, sink, frames, &block))) stopped = true;
    return true;
  };

  while (!stopped) {
    uint32_t announced = 0;
    int step = WmaReaderDecode(ctx, &announced);
    if (step == kWmaEnd) break;
    if (step != kWmaOk) {
      // A failure inside the core is a failed conversion, as is any packet
      // that cannot be parsed or read.
      result = step;
      break;
    }
    while (announced > 0 && !stopped) {
      int64_t time = 0;
      // Frames carry over between decode steps, so a block may span several. With 1500 gathered
      // and 1000 announced, at most 548 are pulled to complete the block, and the other 452 start
      // the next one.
      uint32_t room = kBlockFrames - gathered;
      uint32_t got = WmaReaderGetPcm(ctx, sink->buffer + gathered * frame_bytes, nullptr,
                                     (kBlockFrames - gathered) * frame_bytes, std::min(room, announced), &time);
      if (got == 0) break;  // nothing came although frames were announced: go on decoding
      gathered += got;
      announced -= std::min(announced, got);
      // Dividing by 100000 turns units of 100 ns into units of 10 ms: 25000000 (2.5 s) becomes
      // 250.
      block.time_10ms = static_cast<uint32_t>(time / 100000);
      if (first_data) {
        first_data = false;
        block.frames = gathered;
        if (StopAnswer(Notice(sink->first_data_notice, sink, gathered, &block))) stopped = true;
      }
      if (gathered == kBlockFrames) {
        // Progress follows the read position in the source, not the PCM time, and a size of 0
        // gives 0 instead of a division by zero.
        int percent = input->size ? static_cast<int>(static_cast<double>(input->file_position) /
                                                     static_cast<double>(input->size) * 100.0)
                                  : 0;
        if (percent != last_percent) {
          report(percent);
          last_percent = percent;
        }
        if (!write_block(kBlockFrames)) {
          result = -1;
          stopped = true;
          break;
        }
        gathered = 0;
      }
    }
  }
  // Writes the last, partly filled block. A stop asked for by a notice leaves result at kWmaOk, so
  // gathered frames are still written then; after a failed step they are dropped.
  if (result == kWmaOk && gathered && !write_block(gathered)) result = -1;
  if (sink->end_notice) sink->end_notice(sink->user);
  // A stream that yields nothing.
  if (result == kWmaOk && written_frames == 0)
    result = stopped ? kWmaFailed : Refuse("it holds no audio that decodes", kWmaFailed);
  CloseWavFile(wav.get());
  if (result == kWmaOk && wav->write_failed) result = -1;
  if (result != kWmaOk) return result;
  // A run that a notice stopped early also gets here and commits the shorter WAV.
  return part.Commit() ? kWmaOk : -1;
}

}  // namespace tn_wma
