/*
 * Codes the segments of a vocoder file through the procedures of Lintcodec.dll. The encoder leaves
 * its result in the segment's coded work file, and PackFrames then carries the frames of that file
 * into m_stream, with the events of a frame ahead of it; the decoder turns the same work file back
 * into samples. Padding needs the frame size, so EncodeAndWrite makes sure of it before the base
 * class goes on.
 */
#include "formats/klpc_file.h"

#include <algorithm>

#include "codecs/codec_library.h"
#include "formats/speech_file_reader.h"
#include "formats/vocoder_work_files.h"

namespace {

constexpr uint32_t kLintHeaderBytes = 7;
constexpr uint32_t kLintFrameHeaderBytes = 5;
constexpr const char* kLintLibrary = "Lintcodec.dll";

}  // namespace

C_KlpcFile::C_KlpcFile() : C_KlpcFile(29, "KLPC", "KLPC") {
  // Tonalis asks without a box; the resource converter's build shows the
  // loader's box when Lintcodec is missing.
  m_frameSize = AskFrameSize(TN_RESCONV_BUILD ? 1 : 0);
}

C_KlpcFile::C_KlpcFile(int typeId, const char* mainTag, const char* resourceTag)
    : C_TrxlpFile(typeId, mainTag, resourceTag) {
  // Units of four samples in 12 bits.
  m_longestSilenceRun = 16380;
}

C_KlpcFile::~C_KlpcFile() = default;

uint32_t C_KlpcFile::AskFrameSize(int showBox) {
  C_CodecLibrary library(kLintLibrary, showBox);
  auto frameSize = library.Proc<LintGetFrameSizeProc>("GetFrameSize");
  if (!frameSize) return 0;
  int longBytes = 0, shortBytes = 0, samples = 0;
  frameSize(0, &longBytes, &shortBytes, &samples);
  // A negative answer would turn into a huge unsigned frame size, so it counts as no answer.
  return samples > 0 ? static_cast<uint32_t>(samples) : 0;
}

int C_KlpcFile::EncodeAndWrite() {
  // No segment can be padded to a frame size of 0. The question is put
  // again, with the box this time, so that the failed save says why.
  if (GetFrameSize() == 0 && (m_frameSize = AskFrameSize(1)) == 0) return 0;
  return C_TrxlpFile::EncodeAndWrite();
}

int C_KlpcFile::EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) {
  C_CodecLibrary library(kLintLibrary);
  auto encode = library.Proc<LintEncodeProc>("Encode");
  if (!encode) return 0;
  return encode(samples, static_cast<int>(count), mode, work.Coded(), static_cast<uint8_t>(CodecOption() & 0xFF));
}

uint32_t C_KlpcFile::DecodeSamples(C_VocoderWorkFiles& work, int mode, int16_t* out, uint32_t count) {
  C_CodecLibrary library(kLintLibrary);
  auto decode = library.Proc<LintDecodeProc>("Decode");
  if (!decode) return 0;
  // Any positive result counts as the full count; the decoder's own figure is not passed on.
  return decode(work.Coded(), mode, out, static_cast<int>(count)) > 0 ? count : 0;
}

int C_KlpcFile::PackFrames(C_VocoderWorkFiles& work, int mode, uint32_t start, uint32_t count,
                           const std::vector<S_ActionMark>& marks) {
  m_outputPathString = work.Coded();
  return CopyFramesWithCommands(start, count, marks);
}

// Relies on marks sorted by position and on frames asked for in rising order, since *next only
// moves forward. With marks at 90, 250 and 300 and the frame 240 to 480, it passes 90 and returns
// 2.
size_t C_KlpcFile::MarksInFrame(const std::vector<S_ActionMark>& marks, size_t* next, uint64_t frameStart,
                                uint64_t frameEnd) {
  while (*next < marks.size() && marks[*next].samplePos < frameStart) ++*next;
  size_t n = 0;
  while (*next + n < marks.size() && marks[*next + n].samplePos < frameEnd) ++n;
  return n;
}

uint8_t C_KlpcFile::PositionByte(uint32_t position, uint32_t frameStart, uint32_t frameSamples) {
  // Scales the offset to one byte: frames of up to 256 samples use divisor 1, one of 512 uses 2,
  // so its last sample, offset 511, gives 255. The frame must not be empty, or the subtraction
  // wraps.
  const uint32_t divisor = ((frameSamples - 1) >> 8) + 1;
  return static_cast<uint8_t>((position - frameStart) / divisor);
}

int C_KlpcFile::CopyFramesWithCommands(uint32_t start, uint32_t count, const std::vector<S_ActionMark>& marks) {
  C_SpeechFileReader coded;
  if (!coded.Open(m_outputPathString.c_str())) return 0;
  uint8_t header[kLintHeaderBytes];
  if (!coded.ReadAt(0, header, sizeof header)) return 0;
  const uint32_t longBytes = header[1] | header[2] << 8;
  const uint32_t shortBytes = header[3] | header[4] << 8;
  const uint32_t frameSamples = header[5] | header[6] << 8;
  // At least five bytes in a short frame let frame[4] be read after the short read below; a frame
  // size of 0 would break PositionByte.
  if (frameSamples == 0 || shortBytes < kLintFrameHeaderBytes || longBytes < shortBytes) return 0;
  std::vector<uint8_t> frame;
  size_t nextMark = 0;
  uint64_t pos = kLintHeaderBytes;
  uint64_t a = start;
  while (pos < coded.Length()) {
    // The events of the frame's samples, at most three; the rest of the
    // frame's are skipped.
    const uint64_t end = a + frameSamples;
    const size_t n = MarksInFrame(marks, &nextMark, a, end);
    if (n > 0) {
      const size_t written = std::min<size_t>(n, kMaxEventsPerGroup);
      PutU8(static_cast<uint8_t>((written - 1) << 4 | 3));
      for (size_t k = 0; k < written; ++k) {
        const S_ActionMark& m = marks[nextMark + k];
        PutU8(PositionByte(m.samplePos, static_cast<uint32_t>(a), frameSamples));
        PutU8(m.type);
        PutU8(m.value);
      }
      nextMark += n;
    }
    if (!coded.ReadAt(pos, shortBytes, &frame)) return 0;
    // Bit 3 of byte 4 set: a short frame; else it runs on to the long length.
    if (!(frame[4] & 0x08) && !coded.ReadAt(pos, longBytes, &frame)) return 0;
    m_stream.insert(m_stream.end(), frame.begin(), frame.end());
    pos += frame.size();
    a = end;
  }
  return 1;
}

void C_KlpcFile::WriteHeldCommand(const S_Command& command) {
  // 3 is the head of a group with one event, (1 - 1) << 4 | 3, followed by position byte 0.
  PutU8(3);
  PutU8(0);
  PutU8(command.type);
  PutU8(command.value);
}

uint32_t C_KlpcFile::WriteSilenceRun(uint32_t run) {
  // Rounds to the nearest unit: a run of 101 gives 25 units and returns 100, a run of 1 gives none
  // and returns 0. The longest run, 16380, gives 4095 units and the word 0xFFF1, which stays clear
  // of the end mark 0xFFFF.
  const uint32_t units = (run + 2) / 4;
  PutU16(static_cast<uint16_t>(units << 4 | 1));
  return units * 4;
}
