#pragma once
// SBD vocoder files (".SBD", "KSBD", chip binaries "OSBC"): the frames of
// the Halcodec library, 1024 samples each, in the vocoder container
// (formats/klpc_file.h). The library codes a temporary WAV file ("raw") and
// writes each frame's length to a side file beside its coded file; decoding
// gives a WAV file again. C_SbdFile is also the base of the ORN files.
//
// Codec option: low 16 bits the bit rate (16000 for an option of 0), bit 16
// the library's flag.
//
// Frame data: the codec parameters once, before the first frame or silence
// (u16 13, u16 bit rate, u16 flag); before each frame that has events the
// group 0x90 | (n - 1), then per event (n at most 3) the position byte, the
// type and the value, padded with a zero byte to an even length; the
// frames, each as long as the side file says; silence as the byte
// 0x80 | bits 13-8 of (run + 2) / 4, then its bits 7-0 (no run longer than
// 16380, so the first byte stays below 0x90); a held command as 0x90, 0,
// type, value; u16 0xFFFF ends it. When the file has an owner and the bit
// rate achieved differs from the one asked for, a warning box says so.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/klpc_file.h"

class C_SbdFile : public C_KlpcFile {
 public:
  C_SbdFile();
  ~C_SbdFile() override;

  int Save(const char* path) override;               // 23
  uint32_t GetFrameSize() override { return 1024; }  // 48

 protected:
  C_SbdFile(int typeId, const char* mainTag, const char* resourceTag);

  void WriteEndMark() override;                                                                                 // 41
  int EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) override;       // 45
  uint32_t DecodeSamples(C_VocoderWorkFiles& work, int mode, int16_t* out, uint32_t count) override;            // 46
  int CopyFramesWithCommands(uint32_t start, uint32_t count, const std::vector<S_ActionMark>& marks) override;  // 49
  void BeforeRecord() override;
  void WriteHeldCommand(const S_Command& command) override;
  uint32_t WriteSilenceRun(uint32_t run) override;

  virtual const char* GetLibraryName() { return "Halcodec.dll"; }        // 50
  virtual const char* GetEncodeProcName() { return "EncodeByBitRate"; }  // 51
  virtual const char* GetDecodeProcName() { return "Decode"; }           // 52
  virtual uint32_t GetLibraryHeaderSize() { return 20; }                 // 53
  // Bytes of the side file before its frame lengths.
  virtual size_t SkipSideFileHeader() { return 0; }  // 54
  // The next frame length (in 16-bit words) of the side file; false at its end.
  virtual bool ReadFrameLength(const std::vector<uint8_t>& side, size_t* pos, uint32_t* words);  // 55
  virtual void WriteCodecParams();                                                               // 56
  // Every byte of the frame data goes through here (ORN swaps the pairs).
  virtual void WriteBytes(const uint8_t* bytes, size_t count);  // 57
  // The bit rate asked for, from the codec option.
  virtual uint32_t RequestedBitRate();

  // Writes the samples as the temporary WAV file; its path, empty on failure.
  std::string WriteTempWav(const int16_t* samples, uint32_t count, C_VocoderWorkFiles& work);

  bool m_paramsPending = true;
  uint64_t m_frameBytesWritten = 0;
};
