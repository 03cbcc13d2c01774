#pragma once
// APM resources as the chip plays them: a stream that mixes ADPCM blocks,
// run-length silence words and play commands in the order of the sound,
// after a six-byte image header ("KADM", rate). The stream is built from the
// file's code, preview and step-index sections and its command section, and
// written as a binary image or, through a temporary binary beside the
// source, as assembler source. C_Ap6FileConverter does the same for AP6.
//
// Stream elements (the low two bits of the first byte give the kind):
//   0 silence word  2 bytes: c << 2, (c >> 4) & 0xFC; c units of 16 samples
//   1 short block   step << 2 | 1, size, start sample (2 bytes), codes
//   2 play command  value << 2 | 2, type, value >> 6 | S << 4, S >> 4
//   3 long block    step << 2 | 3, start sample (2 bytes), codes of 512 samples
// and the end: a silence word with count 0 (one zero byte for sources named
// ".mpm" or ".pc8").
#include <cstdint>
#include <vector>

#include "formats/apm_file.h"
#include "foundation/cu_string.h"
#include "platform/window.h"
#include "resconv/apm_cmd_segment.h"
#include "resconv/cu_msg_handler.h"
#include "resconv/res_output_file.h"

class I_PrjStatResInfo;

// The whole source file, read once; every access is bounds-checked.
class C_ApmSource {
 public:
  bool Load(const char* path);
  void Assign(std::vector<uint8_t> bytes) { m_bytes = std::move(bytes); }
  uint64_t Size() const { return m_bytes.size(); }
  bool Has(uint64_t offset, uint64_t count) const { return offset <= Size() && count <= Size() - offset; }
  const uint8_t* At(uint64_t offset) const { return m_bytes.data() + offset; }
  bool U16(uint64_t offset, uint16_t* value) const;
  bool U32(uint64_t offset, uint32_t* value) const;
  bool TagIs(uint64_t offset, const char* tag) const;

 private:
  std::vector<uint8_t> m_bytes;
};

// Where the stream's inputs lie in the source.
struct S_ApmStreamLayout {
  uint16_t rate = 0;
  uint32_t codeOffset = 0;
  uint32_t codeCount = 0;  // h: codes, preview samples and step indices
  uint32_t previewOffset = 0;
  uint32_t previewBytes = 0;  // per sample
  uint32_t stepOffset = 0;
  uint32_t stepBytes = 0;  // per entry
};

class C_ApmFileConverter {
 public:
  // A long block: its start sample and the codes of the 512 after it.
  static constexpr int64_t kLongBlock = 513;
  static constexpr uint32_t kHeaderSize = C_ApmFile::kHeaderSize;
  static constexpr uint32_t kMaxSilenceUnits = 4095;

  C_ApmFileConverter() = default;
  C_ApmFileConverter(const C_ApmFileConverter&) = delete;
  C_ApmFileConverter& operator=(const C_ApmFileConverter&) = delete;

  virtual ~C_ApmFileConverter() = default;                                                        // 0
  virtual bool ConvertToAsm(S_HostWindow* window, const char* source, const char* output, const char* labelSource,
                            int kind, I_PrjStatResInfo* record);                                   // 1
  virtual bool ConvertToBinary(S_HostWindow* window, const char* source, const char* output, int kind,
                               I_PrjStatResInfo* record);                                          // 2
  virtual int WriteAsm(C_ResOutputFile& asmFile, const char* binaryPath, const char* labelSource);  // 3
  virtual int WriteBinary(const C_ApmSource& source, C_ApmCmdSegmentList& list, std::vector<uint8_t>& out,
                          const char* sourcePath, const char* tag);                                // 4
  // Writes samples first..last (last of the sound: layout.codeCount - 1) as
  // blocks; *adjustment tells how far the blocks ran past last (or stopped
  // short of it), which the following segment makes up for.
  virtual int WriteData(int64_t first, int64_t last, const S_ApmStreamLayout& layout, const C_ApmSource& source,
                        std::vector<uint8_t>& out, int* adjustment);                               // 5
  virtual int WriteSilence(int64_t first, int64_t last, std::vector<uint8_t>& out);               // 6
  virtual int WritePlayCommand(int64_t position, uint32_t type, uint32_t value, const S_ApmStreamLayout& layout,
                               const C_ApmSource& source, std::vector<uint8_t>& out);              // 7
  virtual int BinaryToAsm(const char* labelSource, const char* asmPath, const char* binaryPath);  // 8

  // The silence segments and play commands of the file, in order. The
  // record's events are replaced by the file's events once the whole file
  // has been read (when the record has an event manager); a file that is
  // refused leaves the record as it was. Refuses a zero rate, silences that end
  // before they start, overlap or run past the sound, and commands past it.
  int ReadSegments(const C_ApmSource& source, I_PrjStatResInfo* record, C_ApmCmdSegmentList& list,
                   const char* tag);
  int ReadSegments(const char* path, I_PrjStatResInfo* record, C_ApmCmdSegmentList& list, const char* tag);
  // The stream of the source, written whole to the output or not at all.
  // When the output is what failed, *outputError (if given) gets the
  // system's error number (ENOENT when it has none); else it stays 0.
  int WriteBinaryFile(const char* sourcePath, C_ApmCmdSegmentList& list, const char* output, const char* tag,
                      int* outputError = nullptr);

  // Reads and checks the fields the stream needs; false for a zero rate or
  // sections that do not lie inside the file.
  bool ReadLayout(const C_ApmSource& source, S_ApmStreamLayout* layout) const;

 protected:
  // What tells the two formats apart in the conversion steps.
  struct S_Flavour {
    int resType;           // probed before converting
    const char* fileTag;   // tag of the file's header
    const char* imageTag;  // tag of the chip image
    const char* invalidText;
    const char* caption;
  };
  static const S_Flavour kApmFlavour;

  // Both steps start here: a source of the flavour's type and its segments.
  bool ReadSource(const S_Flavour& flavour, const char* source, const char* output, I_PrjStatResInfo* record,
                  C_ApmCmdSegmentList& list);
  bool RunConvertToBinary(const S_Flavour& flavour, C_CUMsgHandler& handler, S_HostWindow* window,
                          const char* source, const char* output, int kind, I_PrjStatResInfo* record);
  bool RunConvertToAsm(const S_Flavour& flavour, C_CUMsgHandler& handler, S_HostWindow* window, const char* source,
                       const char* output, const char* labelSource, int kind, I_PrjStatResInfo* record);

  // Bytes of code section that h codes take.
  virtual uint64_t CodeBytes(uint64_t codes) const { return (codes + 1) / 2; }
  bool ReadPreview(int64_t position, const S_ApmStreamLayout& layout, const C_ApmSource& source,
                   uint16_t* sample) const;
  bool ReadStep(int64_t position, const S_ApmStreamLayout& layout, const C_ApmSource& source, uint8_t* step) const;

  C_CUMsgHandler m_msgHandler;

  // How a block stores its codes: APM two 4-bit codes a byte, AP6 four
  // 6-bit codes in three bytes. A block holds its start sample and whole
  // pairs (groups) of codes.
  enum class E_CodePacking { kNibbles, kSixBit };
  // WriteData for either packing.
  int WriteBlocks(E_CodePacking packing, int64_t first, int64_t last, const S_ApmStreamLayout& layout,
                  const C_ApmSource& source, std::vector<uint8_t>& out, int* adjustment);

 private:
  // One block of m samples at f (m = 513 makes a long block).
  int WriteBlock(E_CodePacking packing, int64_t first, int64_t samples, const S_ApmStreamLayout& layout,
                 const C_ApmSource& source, std::vector<uint8_t>& out);
};
