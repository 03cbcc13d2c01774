#pragma once
// KLP vocoder files (".KLP", "KLPC"): the frames of the LPC codec library
// "Lintcodec" in the vocoder container (formats/trxlp_file.h). The low byte
// of the codec option goes to the library as its option byte. Segments are
// padded to the library's frame size, which the object asks for once, when
// it is built: Tonalis asks without a box, as format detection builds the
// class for files of every later type; the resource converter's build
// shows the loader's box for a missing library. A save without a frame
// size fails at once, with the box.
//
// Frame data: before each library frame that has events, the group
// ((n - 1) << 4) | 3, then per event (n at most 3) the position byte, the
// type and the value; the frames as the library stored them (without its
// 7-byte header); silence as u16 (((run + 2) / 4) << 4) | 1, counting units
// of four samples in 12 bits, so no run is longer than 16380; a held
// command as 3, 0, type, value; u16 0xFFFF ends it.
#include <string>

#include "formats/trxlp_file.h"

class C_KlpcFile : public C_TrxlpFile {
 public:
  C_KlpcFile();
  ~C_KlpcFile() override;

  // Lintcodec's samples per frame, asked when the object was built (0
  // without the library).
  uint32_t GetFrameSize() override { return m_frameSize; }  // 48

 protected:
  // For the classes built on this one, which have frame sizes of their own
  // and ask Lintcodec nothing.
  C_KlpcFile(int typeId, const char* mainTag, const char* resourceTag);

  int EncodeAndWrite() override;
  int EncodeSamples(const int16_t* samples, uint32_t count, int mode, C_VocoderWorkFiles& work) override;  // 45
  uint32_t DecodeSamples(C_VocoderWorkFiles& work, int mode, int16_t* out, uint32_t count) override;       // 46
  int PackFrames(C_VocoderWorkFiles& work, int mode, uint32_t start, uint32_t count,
                 const std::vector<S_ActionMark>& marks) override;  // 47
  // Copies the coded file's frames to the frame data with the events.
  virtual int CopyFramesWithCommands(uint32_t start, uint32_t count, const std::vector<S_ActionMark>& marks);  // 49

  void WriteHeldCommand(const S_Command& command) override;
  uint32_t WriteSilenceRun(uint32_t run) override;

  // The most events a group before a frame holds.
  static constexpr size_t kMaxEventsPerGroup = 3;
  // The events in the frame [frameStart, frameEnd): moves *next past those
  // before it and returns how many follow inside it.
  static size_t MarksInFrame(const std::vector<S_ActionMark>& marks, size_t* next, uint64_t frameStart,
                             uint64_t frameEnd);
  // The position byte of an event in the frame of `frameSamples` from `frameStart`.
  static uint8_t PositionByte(uint32_t position, uint32_t frameStart, uint32_t frameSamples);

  // The coded file of the running segment.
  std::string m_outputPathString;

 private:
  // Lintcodec's samples per frame; 0 when the library or its procedure is
  // missing.
  static uint32_t AskFrameSize(int showBox);

  uint32_t m_frameSize = 0;
};
