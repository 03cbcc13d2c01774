#pragma once
// The vocoder speech files: frames of a speech vocoder in the speech
// container (formats/mpm_container.h), on 16-bit signed samples.
// C_ClpFile stores the frames of the built-in CLP vocoder (".CP1", ".CP2",
// ".CP3" for modes 1 to 3); it is also the base of the formats whose codec
// is a run-time library (formats/trxlp_file.h and the classes after it).
//
// Saving walks the container's speech and silence records. Each speech
// segment is padded to whole frames (the pad falls linearly from the last
// sample to 0), coded into a working file, decoded again for the preview,
// and its frames are repacked into the frame data with the sound's action
// events riding on the frames they fall into. The working files live in a
// private folder for the segment (formats/vocoder_work_files.h).
//
// CLP frame data: the mark packer's frames (codecs/clp_mark_packer.h);
// silence as u16 0x8000 | run (10 bits, 0 meaning 1024), 0x0400 added when a
// command ends the run, which then follows as u16 ((value & 0x3F) << 8) |
// type; longer runs first as full words of 1024; one zero byte ends it.
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/clp_mark_packer.h"
#include "formats/pc8_file.h"

class C_VocoderWorkFiles;

class C_ClpFile : public C_Pc8File {
 public:
  C_ClpFile(int typeId, const char* tag, int mode);
  ~C_ClpFile() override;

  int GetMode() const { return m_mode; }
  // The mode the coder gets: the class's mode when 1..3, else 3 (also the
  // header's bits per code).
  int CodingMode() const { return m_mode >= 1 && m_mode <= 3 ? m_mode : 3; }

 protected:
  // The container's walk over the speech and silence records.
  int EncodeAndWrite() override;                                    // 30
  int EncodeWithCommands(uint32_t first, uint32_t count) override;  // 32
  // Speech of header variant 1 is coded too: the frame data has no raw runs.
  int EncodeRawWithCommands(uint32_t first, uint32_t count) override;
  uint32_t WriteFrameMarker(int kind, uint32_t length, const S_Command* command) override;  // 40

  // Codes the padded segment into work.Coded(); 0 fails the save.
  virtual int EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work);  // 45
  // Decodes work.Coded() into out (count samples, zero-filled before); the
  // count that stands for the segment, 0 on failure.
  virtual uint32_t DecodeSamples(C_VocoderWorkFiles& work, int mode, int16_t* out, uint32_t count);  // 46
  // Appends the coded frames of the segment (count samples from `start`)
  // with the marks to the frame data; 0 fails the save.
  virtual int PackFrames(C_VocoderWorkFiles& work, int mode, uint32_t start, uint32_t count,
                         const std::vector<S_ActionMark>& marks);  // 47

  // Before a segment of ownCount samples is padded; 0 fails the save.
  virtual int BeginSegment(uint32_t ownCount) { return 1; }
  // Written ahead of a segment's frames.
  virtual void BeginFrames() {}
  // Appends a packer's output file to the frame data.
  int AppendFile(const char* path);

  int32_t m_mode;
};

class C_Clp1File : public C_ClpFile {
 public:
  C_Clp1File() : C_ClpFile(22, "KCP1", 1) {}
};

class C_Clp2File : public C_ClpFile {
 public:
  C_Clp2File() : C_ClpFile(23, "KCP2", 2) {}
};

class C_Clp3File : public C_ClpFile {
 public:
  C_Clp3File() : C_ClpFile(16, "KCP3", 3) {}
};
