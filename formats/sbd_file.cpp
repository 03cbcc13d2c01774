/*
 * Hands samples to a codec library and takes them back through temporary files, and builds the
 * record stream that goes into the saved file. Save resets the state kept for one save and hands
 * over to the base class. Coded frames are then copied in step with the side file, which gives the
 * length of each. The codec parameters must come before the first record, so the record writer
 * calls BeforeRecord first. The frame bytes counted during copying are read by WriteEndMark, which
 * therefore has to run after the last frame.
 */
#include "formats/sbd_file.h"

#include <algorithm>
#include <cstring>

#include "audio/wav_data.h"
#include "audio/wav_file.h"
#include "codecs/codec_library.h"
#include "formats/speech_file_reader.h"
#include "formats/vocoder_work_files.h"
#include "foundation/cu_string.h"
#include "platform/message_sink.h"

namespace {

// The same value goes to the encoder and into the stored parameters, so the two cannot drift
// apart.
constexpr uint16_t kComplexity = 13;

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  C_SpeechFileReader reader;
  return reader.Open(path.c_str()) && reader.ReadAt(0, static_cast<size_t>(reader.Length()), out);
}

}  // namespace

C_SbdFile::C_SbdFile() : C_SbdFile(28, "KSBD", "OSBC") {}

C_SbdFile::C_SbdFile(int typeId, const char* mainTag, const char* resourceTag)
    : C_KlpcFile(typeId, mainTag, resourceTag) {
  m_speechAlignment = 1024;
  // Longer runs would give a first byte of 0x90 and above, which reads as
  // a command group.
  m_longestSilenceRun = 16380;
}

C_SbdFile::~C_SbdFile() = default;

// Both members are set again here, so a second save of the same object writes its parameters again
// and measures only its own bytes.
int C_SbdFile::Save(const char* path) {
  m_paramsPending = true;
  m_frameBytesWritten = 0;
  return C_KlpcFile::Save(path);
}

// An option of 0x15DC0 gives a rate of 0x5DC0 = 24000 and, in bit 16, a flag of 1. The default
// applies only when the whole option is 0.
uint32_t C_SbdFile::RequestedBitRate() {
  const uint32_t option = CodecOption();
  return option == 0 ? 16000 : (option & 0xFFFF);
}

void C_SbdFile::WriteBytes(const uint8_t* bytes, size_t count) {
  m_stream.insert(m_stream.end(), bytes, bytes + count);
}

void C_SbdFile::WriteCodecParams() {
  const uint32_t rate = RequestedBitRate();
  const uint16_t flag = (CodecOption() >> 16) & 1;
  // Low bytes come first: at 16000 (0x3E80) with the flag clear the six bytes are 0D 00 80 3E 00
  // 00.
  const uint8_t params[6] = {
      kComplexity, 0, static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(flag), 0};
  WriteBytes(params, sizeof params);
}

void C_SbdFile::BeforeRecord() {
  if (!m_paramsPending) return;
  // Cleared on the first call, so later records of the same save add no second parameter block.
  m_paramsPending = false;
  WriteCodecParams();
}

void C_SbdFile::WriteHeldCommand(const S_Command& command) {
  // This has the shape of a group of one event whose position byte is 0.
  const uint8_t record[4] = {0x90, 0, command.type, command.value};
  WriteBytes(record, sizeof record);
}

// Rounds the run to the nearest multiple of four samples and returns the length really stored,
// which can differ from the one asked for: 1001 gives 1000, 1002 gives 1004. The longest run,
// 16380, gives 4095 units and the bytes 0x8F 0xFF.
uint32_t C_SbdFile::WriteSilenceRun(uint32_t run) {
  const uint32_t units = (run + 2) / 4;
  const uint8_t word[2] = {static_cast<uint8_t>(0x80 | ((units >> 8) & 0x3F)), static_cast<uint8_t>(units)};
  WriteBytes(word, sizeof word);
  return units * 4;
}

bool C_SbdFile::ReadFrameLength(const std::vector<uint8_t>& side, size_t* pos, uint32_t* words) {
  // The subtraction is unsigned, so *pos must not lie past the end of side when this is called.
  if (side.size() - *pos < 2) return false;
  *words = side[*pos] | side[*pos + 1] << 8;
  *pos += 2;
  return true;
}

std::string C_SbdFile::WriteTempWav(const int16_t* samples, uint32_t count, C_VocoderWorkFiles& work) {
  std::string path = work.NewName("raw");
  if (path.empty()) return {};
  C_WavData* wav = new C_WavData;
  const uint32_t bytes = count * 2;
  wav->SetFormat(m_rate, bytes, 1, 16, 16, 1);
  const bool ok = wav->SetData(samples, bytes) && wav->SaveAs(2, path.c_str()) == 1;
  wav->Release();
  return ok ? path : std::string();
}

// Leaves the coded frames in work.Coded() for the steps that follow. A missing procedure, a failed
// WAV write or a negative library result gives 0.
int C_SbdFile::EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) {
  C_CodecLibrary library(GetLibraryName());
  auto encode = library.Proc<HalEncodeProc>(GetEncodeProcName());
  if (!encode) return 0;
  const std::string wav = WriteTempWav(samples, count, work);
  if (wav.empty()) return 0;
  const int flag = (CodecOption() >> 16) & 1;
  const int result = encode(wav.c_str(), work.Coded(), static_cast<int>(RequestedBitRate()), kComplexity, flag);
  // The WAV file is only the encoder's input, so it goes whether or not encoding worked.
  std::remove(wav.c_str());
  return result < 0 ? 0 : 1;
}

// Returns count on success, even when the library decoded fewer samples, and 0 on failure. The
// caller must pass a zeroed buffer, because samples past the decoded end are not written.
uint32_t C_SbdFile::DecodeSamples(C_VocoderWorkFiles& work, int mode, int16_t* out, uint32_t count) {
  C_CodecLibrary library(GetLibraryName());
  auto decode = library.Proc<HalDecodeProc>(GetDecodeProcName());
  if (!decode) return 0;
  const std::string wav = work.NewName("raw");
  if (wav.empty() || decode(work.Coded(), wav.c_str(), 0) < 0) return 0;
  C_WavFile file;
  if (!file.OpenAndLoad(wav.c_str(), 1)) return 0;
  I_WavData* data = file.GetWavData();
  I_WavInfo* info = data ? data->GetWavInfo() : nullptr;
  // The samples are copied as raw bytes below, so a layout other than signed 16-bit mono is
  // refused.
  if (!info || info->GetChannels() != 1 || info->GetContainerBits() != 16 || !info->IsSigned()) return 0;
  // The stored count, but never past what the library decoded; the rest
  // stays 0.
  const uint32_t decoded = std::min<uint32_t>(data->GetDataLength() / 2, count);
  if (decoded) std::memcpy(out, data->GetData(), size_t{decoded} * 2);
  return count;
}

// Walks the coded file and the side file together, one frame per step, and writes the events of a
// frame just before it. A count of 2500 with 1024-sample frames takes up to three frames, the last
// reaching past the segment's end.
int C_SbdFile::CopyFramesWithCommands(uint32_t start, uint32_t count, const std::vector<S_ActionMark>& marks) {
  std::vector<uint8_t> coded, side;
  const std::string sidePath = m_outputPathString + ".fpt";
  if (!ReadWhole(m_outputPathString, &coded) || !ReadWhole(sidePath, &side)) return 0;
  std::remove(sidePath.c_str());
  size_t pos = GetLibraryHeaderSize();
  size_t sidePos = SkipSideFileHeader();
  if (coded.size() < pos || side.size() < sidePos) return 0;
  BeforeRecord();
  const uint32_t frameSamples = GetFrameSize();
  const uint64_t segmentEnd = uint64_t{start} + count;
  size_t nextMark = 0;
  std::vector<uint8_t> group;
  for (uint64_t a = start; pos < coded.size() && a < segmentEnd; a += frameSamples) {
    const uint64_t end = a + frameSamples;
    const size_t n = MarksInFrame(marks, &nextMark, a, end);
    if (n > 0) {
      const size_t written = std::min<size_t>(n, kMaxEventsPerGroup);
      // Two events give 0x91 and seven bytes, padded to eight; one or three events give an even
      // length already.
      group.assign(1, static_cast<uint8_t>(0x90 | (written - 1)));
      for (size_t k = 0; k < written; ++k) {
        const S_ActionMark& m = marks[nextMark + k];
        group.push_back(PositionByte(m.samplePos, static_cast<uint32_t>(a), frameSamples));
        group.push_back(m.type);
        group.push_back(m.value);
      }
      if (group.size() & 1) group.push_back(0);
      WriteBytes(group.data(), group.size());
      // Moves past all marks of the frame, including those beyond kMaxEventsPerGroup that were not
      // written.
      nextMark += n;
    }
    uint32_t words = 0;
    if (!ReadFrameLength(side, &sidePos, &words)) return 0;
    // A stored length of 0 means that the frame takes all the coded bytes that remain.
    const size_t length = words ? size_t{words} * 2 : coded.size() - pos;
    if (length > coded.size() - pos) return 0;
    WriteBytes(coded.data() + pos, length);
    // Only frame bytes count towards the achieved bit rate; parameters, event groups and silence
    // do not.
    m_frameBytesWritten += length;
    pos += length;
  }
  return 1;
}

void C_SbdFile::WriteEndMark() {
  const uint32_t requested = RequestedBitRate();
  if (m_ownerTag != 0 && m_frames > 0 && m_workChannels > 0) {
    // For example, 1280 frame bytes for 10240 sample frames of mono at 16000 Hz make 16000 * 1280
    // * 8 / 10240 = 16000 bits per second.
    const double achieved = static_cast<double>(m_rate) * static_cast<double>(m_frameBytesWritten) * 8.0 /
                            static_cast<double>(m_frames) / m_workChannels;
    if (achieved != static_cast<double>(requested)) {
      C_CUString text;
      text.Format(
          "Specified bit rate (%f Kbps) could not be achieved while encoding to '%s'.\nActual bit rate = %f Kbps",
          requested / 1000.0, m_outputPath.c_str(), achieved / 1000.0);
      tn::ShowMessage("Warning", text.c_str(), tn::kMbOk | tn::kMbIconWarning);
    }
  }
  // A command still held must be written before the end mark, or it would fall outside the data.
  FlushHeldCommand();
  const uint8_t end[2] = {0xFF, 0xFF};
  WriteBytes(end, sizeof end);
}
