#pragma once
// Q720 MPM files (".20M", "K20M"): the speech container whose frame data is
// a stream of 16-bit words that one chip family plays. Speech is coded with
// the free-frame MDPCM codec, two 5-bit codes to a word, behind a mode word
// wherever the codec's table entry changes; silence is 0x0201 and a pair
// count; an action event is 0x0202, its value and the code word of its
// type; the stream ends with 0x0000, 0x0208. C_Q720PcmFile (".20P") is the
// same container with 9-bit PCM words.
//
// Tonalis codes with the KV free-frame codec.
#include <cstdint>
#include <memory>

#include "formats/mpm_file.h"

class C_MdpcmCodecFreeFrameSize;

class C_Q720MpmFile : public C_MpmFile {
 public:
  enum : uint16_t {
    kSilenceWord = 0x0201,
    kEventWord = 0x0202,
    kEndWord = 0x0208,
    kModeWord = 0x0210,  // | ((mode + 2) mod 16)
  };

  explicit C_Q720MpmFile(const char* mainTag = "K20M", const char* resourceTag = "K20M");
  ~C_Q720MpmFile() override;

  // Detects the silent stretches first when the sound has none.
  int Save(const char* path) override;

  // The code word of an event type; false for a type without one.
  static bool GetCodeWord(int type, uint16_t* word);

 protected:
  // Starts a new stream.
  virtual void ResetStream();
  int EncodeWithCommands(uint32_t first, uint32_t count) override;
  // Speech stored raw takes the same road: the words have no raw runs.
  int EncodeRawWithCommands(uint32_t first, uint32_t count) override { return EncodeWithCommands(first, count); }
  uint32_t WriteFrameMarker(int kind, uint32_t length, const S_Command* command) override;
  void WriteEndMark() override;

  // The event words; false when the type has no code word.
  bool WriteEvent(const S_Command& command);
  // Inside speech only these types are written.
  static bool IsSpeechEvent(uint8_t type) { return type < 16 || type >= 128; }

  uint8_t m_currentMode = 255;  // none yet
  uint16_t m_lastWord = 0;
  std::unique_ptr<C_MdpcmCodecFreeFrameSize> m_codec;
};
