#pragma once
// TRX vocoder files (".TRX", "KTRX"): the frames of the TRX codec library
// (codecs/codec_library_procs.h), loaded by name for every call, in the
// vocoder container of formats/clp_file.h. C_TrxlpFile is also the base of
// the other library formats (ZUK, KLP, SBD, ORN), which change its pieces.
//
// The codec option of the write parameters is the library's mode: 0 or 1,
// anything else 0. A segment is padded to whole library frames; the library
// gets the segment's own samples.
//
// Frame data: the library's frames with mark groups (codecs/
// trx_mark_packer.h); silence as u16 (run << 4) | 1 (run at most 4095);
// u16 0xFFFF ends it. A command that ends a silence is held back with the
// silence's last sample and written ahead of what follows, as the mark
// group 0x13, 0, type, value & 0x3F: the next record starts at the
// command's sample.
#include <cstdint>

#include "formats/clp_file.h"

class C_TrxlpFile : public C_ClpFile {
 public:
  C_TrxlpFile();
  ~C_TrxlpFile() override;

  // The library's samples per frame; 0 when the library or its procedure
  // is missing (after the loader's box).
  virtual uint32_t GetFrameSize();  // 48

 protected:
  // The library of the class and its procedures.
  struct S_CodecNames {
    const char* library;
    const char* frameSize;
    const char* encode;
    const char* decode;
  };

  C_TrxlpFile(int typeId, const char* mainTag, const char* resourceTag);

  virtual const S_CodecNames& CodecNames() const;
  // The codec option of the write parameters (0 without them).
  uint32_t CodecOption();
  // The TRX / ZUK library mode from the codec option.
  int LibraryMode();

  int EncodeAndWrite() override;
  int BeginSegment(uint32_t ownCount) override;
  void BeginFrames() override;
  int EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) override;
  uint32_t DecodeSamples(C_VocoderWorkFiles& work, int mode, int16_t* out, uint32_t count) override;
  int PackFrames(C_VocoderWorkFiles& work, int mode, uint32_t start, uint32_t count,
                 const std::vector<S_ActionMark>& marks) override;
  uint32_t WriteFrameMarker(int kind, uint32_t length, const S_Command* command) override;  // 40
  void WriteEndMark() override;                                                             // 41

  // Pieces the library formats change.
  // Written before the first record of the stream (SBD's codec parameters).
  virtual void BeforeRecord() {}
  // The record of a command held back from a silence.
  virtual void WriteHeldCommand(const S_Command& command);
  // One silence record of at most the longest run; returns the samples it plays.
  virtual uint32_t WriteSilenceRun(uint32_t run);
  // Writes the held command, if there is one; true when it did.
  bool FlushHeldCommand();

  uint32_t m_segmentCount = 0;  // the segment's own samples
  bool m_hasHeld = false;
  S_Command m_held{};
};
