/*
 * Runs sound segments through a codec library loaded by name, and writes the records around the
 * resulting frames. The frame size comes first, because the base class walk pads speech to
 * m_speechAlignment. EncodeSamples leaves the library's output in the coded file, and PackFrames
 * merges the marks into the packed file and appends that to the output. A command that ends a
 * silence waits in m_held until the next record or the end mark writes it out.
 */
#include "formats/trxlp_file.h"

#include <algorithm>

#include "codecs/codec_library.h"
#include "codecs/trx_mark_packer.h"
#include "formats/vocoder_work_files.h"

C_TrxlpFile::C_TrxlpFile() : C_TrxlpFile(27, "KTRX", "KTRX") {}

C_TrxlpFile::C_TrxlpFile(int typeId, const char* mainTag, const char* resourceTag) : C_ClpFile(typeId, mainTag, 0) {
  m_resourceTag = resourceTag;
  // The largest run that fits above the low four bits of a silence word. It gives 0xFFF1, so a
  // silence cannot be mistaken for the end mark 0xFFFF.
  m_longestSilenceRun = 4095;
}

C_TrxlpFile::~C_TrxlpFile() = default;

const C_TrxlpFile::S_CodecNames& C_TrxlpFile::CodecNames() const {
  static const S_CodecNames names{"TRXCodec.dll", "TRX_GetFrameSize", "TRX_Encode", "TRX_Decode"};
  return names;
}

uint32_t C_TrxlpFile::CodecOption() {
  I_WriteWavParam* param = m_data ? m_data->GetWriteWavParam() : nullptr;
  return param ? param->GetCodecOption() : 0;
}

int C_TrxlpFile::LibraryMode() {
  const uint32_t option = CodecOption();
  return option == 1 ? 1 : 0;
}

uint32_t C_TrxlpFile::GetFrameSize() {
  const S_CodecNames& names = CodecNames();
  C_CodecLibrary library(names.library);
  auto frameSize = library.Proc<TrxGetFrameSizeProc>(names.frameSize);
  if (!frameSize) return 0;
  int bytes = 0, samples = 0;
  // Both sizes start at 0, so a call that fills in nothing gives 0, which the encoding steps treat
  // as failure.
  frameSize(LibraryMode(), &bytes, &samples);
  return static_cast<uint16_t>(samples);
}

int C_TrxlpFile::EncodeAndWrite() {
  // A command still held from an earlier encoding must not enter this stream.
  m_hasHeld = false;
  // The walk extends speech to whole library frames: it needs their size
  // before the first segment.
  const uint32_t frameSize = GetFrameSize();
  if (frameSize == 0) return 0;
  m_speechAlignment = frameSize;
  return C_ClpFile::EncodeAndWrite();
}

int C_TrxlpFile::BeginSegment(uint32_t ownCount) {
  // A zero frame size (no library) must not reach the padding.
  const uint32_t frameSize = GetFrameSize();
  if (frameSize == 0) return 0;
  m_speechAlignment = frameSize;
  // EncodeSamples hands this length to the library in place of its own count argument.
  m_segmentCount = ownCount;
  return 1;
}

void C_TrxlpFile::BeginFrames() {
  // BeforeRecord goes first, so what a derived class puts at the head of the stream also precedes
  // a held command.
  BeforeRecord();
  FlushHeldCommand();
}

int C_TrxlpFile::EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) {
  const S_CodecNames& names = CodecNames();
  C_CodecLibrary library(names.library);
  auto encode = library.Proc<TrxEncodeProc>(names.encode);
  if (!encode) return 0;
  return encode(samples, static_cast<int>(m_segmentCount), LibraryMode(), work.Coded());
}

uint32_t C_TrxlpFile::DecodeSamples(C_VocoderWorkFiles& work, int mode, int16_t* out, uint32_t count) {
  const S_CodecNames& names = CodecNames();
  C_CodecLibrary library(names.library);
  auto decode = library.Proc<TrxDecodeProc>(names.decode);
  if (!decode) return 0;
  // The frames play the padded count; what the library did not give stays 0.
  return decode(work.Coded(), LibraryMode(), out, static_cast<int>(count)) > 0 ? count : 0;
}

int C_TrxlpFile::PackFrames(C_VocoderWorkFiles& work, int mode, uint32_t start, uint32_t count,
                            const std::vector<S_ActionMark>& marks) {
  C_TrxMarkPacker packer;
  if (!packer.PackFiles(work.Coded(), work.Packed(), 0, start, marks.data(), static_cast<int>(marks.size()))) {
    return 0;
  }
  return AppendFile(work.Packed());
}

void C_TrxlpFile::WriteHeldCommand(const S_Command& command) {
  PutU8(0x13);
  PutU8(0);  // at the first sample of what follows
  PutU8(command.type);
  // The value keeps six bits: 0x45 is written as 0x05.
  PutU8(static_cast<uint8_t>(command.value & 0x3F));
}

uint32_t C_TrxlpFile::WriteSilenceRun(uint32_t run) {
  // A run of 100 becomes 0x0641. The cast would drop the high bits of a run above 4095, so
  // WriteFrameMarker splits long silences first.
  PutU16(static_cast<uint16_t>(run << 4 | 1));
  return run;
}

bool C_TrxlpFile::FlushHeldCommand() {
  if (!m_hasHeld) return false;
  m_hasHeld = false;
  WriteHeldCommand(m_held);
  return true;
}

uint32_t C_TrxlpFile::WriteFrameMarker(int kind, uint32_t length, const S_Command* command) {
  BeforeRecord();
  // m_held has room for one command, so the earlier one must be written before the new one is
  // stored.
  const bool heldWritten = FlushHeldCommand();
  uint32_t rest = length;
  if (command) {
    // The command's sample is left to the next record, which begins with it.
    m_held = *command;
    m_hasHeld = true;
    rest = rest > 0 ? rest - 1 : 0;
  }
  // After a held command the loop runs even with nothing left to play, and writes a run of 0
  // (0x0001) behind it.
  if (rest == 0 && !heldWritten) return 0;
  // A longest run of 0 would leave rest unchanged and the loop would not end.
  const uint32_t longest = std::max<uint32_t>(m_longestSilenceRun, 1);
  uint32_t played = 0;
  // With a longest run of 4095, a length of 10000 that ends in a command leaves 9999 samples,
  // written as 4095, 4095 and 1809. The result is 9999, and the last sample belongs to the next
  // record.
  do {
    const uint32_t run = std::min(rest, longest);
    played += WriteSilenceRun(run);
    rest -= run;
  } while (rest > 0);
  return played;
}

void C_TrxlpFile::WriteEndMark() {
  // A command held back at the end of the sound still reaches the chip.
  FlushHeldCommand();
  PutU16(0xFFFF);
}
