#pragma once
// ORN vocoder files (".ORN", "KORN"): the frames of the ORN codec library,
// 128 samples each, laid out as the SBD files (formats/sbd_file.h) with
// these differences: the library's coded file has a 44-byte header and its
// side file (named by the caller: the coded path + ".fpt") a one-byte
// header and u8 frame lengths; no codec parameters are written; every
// two-byte unit of the frame data (frames, groups, silence words) is
// written with its bytes swapped.
//
// Codec option: low 16 bits x 100 the bit rate (16000 for an option of 0 or
// no write parameters), bits 16-30 the library's parameter, bit 31 its flag
// (1.0 when set, else 0.0).
#include "formats/sbd_file.h"

class C_OrnFile : public C_SbdFile {
 public:
  C_OrnFile();
  ~C_OrnFile() override;

  uint32_t GetFrameSize() override { return 128; }  // 48

 protected:
  int EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) override;  // 45
  const char* GetLibraryName() override { return "ORNCodec.dll"; }
  const char* GetEncodeProcName() override { return "ORN_Encode"; }
  const char* GetDecodeProcName() override { return "ORN_Decode"; }
  uint32_t GetLibraryHeaderSize() override { return 44; }
  size_t SkipSideFileHeader() override { return 1; }
  bool ReadFrameLength(const std::vector<uint8_t>& side, size_t* pos, uint32_t* words) override;
  void WriteCodecParams() override {}
  void WriteBytes(const uint8_t* bytes, size_t count) override;
  uint32_t RequestedBitRate() override;
};
