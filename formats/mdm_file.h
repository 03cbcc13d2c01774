#pragma once
// MDM files (".MDM", "KMDM", chip binaries "KMdM"): the chips' MDPCM speech
// resource in the speech container. Frames hold 65 (long) or 17 (short)
// samples: a 9-bit start level in the frame head stands for the first, the
// groups carry the codes of the others. Raw runs hold at most 256 samples.
// A command rides on the first frame (or raw run) of the stretch that
// follows its position. C_MdmFile is the base of ".MD5", ".MD6" and ".SMM".
//
// Tonalis codes ".MDM" with the KV codec; the resource converter's build
// has no KV codec and uses the plain one.
#include <cstdint>

#include "formats/mpm_file.h"

class C_MdmFile : public C_MpmFile {
 public:
  C_MdmFile();
  ~C_MdmFile() override;

#if !TN_RESCONV_BUILD
  // Whether the class codes with the KV codec (only ".MDM" does).
  virtual int UsesKVCodec() { return 1; }  // 44
#endif

 protected:
  C_MdmFile(const char* mainTag, const char* resourceTag, int typeId);

  C_MDPCMEncDec* CreateCodec() override;
  // Each command record closes the stretch up to the next event (the last
  // up to the segment's end) and carries the event before it, on the
  // stretch's first frame.
  bool GetCommandRecord(const std::vector<const S_Command*>& commands, size_t index, uint64_t last,
                        uint64_t* outPosition, const S_Command** outCommand) override;
  // The frame's first decoded sample: decoded[index + 1].
  uint16_t GetSampleOrDefault(const uint16_t* decoded, int64_t index, uint16_t fallback) override;
  uint8_t MapCode(int kind) override;
  uint32_t GetMaxRunLength() override { return 256; }
  uint32_t GetFrameLength(int kind) override;
  void WriteFrame(const uint8_t* codes, int parameter, int kind, uint16_t before, const S_Command* command) override;
  void WriteCommandFrame(int kind, const uint16_t* values, uint32_t count, const S_Command* command) override;
  uint32_t WriteFrameMarker(int kind, uint32_t length, const S_Command* command) override;

  static bool IsLongKind(int kind) { return kind == kKindLongFrame || kind == kKindLongFrameCommand; }
  bool KV();
};
