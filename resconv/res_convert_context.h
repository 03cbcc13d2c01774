#pragma once
// One conversion of one resource, built on an export's stack: the host's
// window (all messages go there; none without one), and for the IO-control
// export the chip name and the host's pin-map and module managers. The
// record and the managers are borrowed for the call.
#include <cstdint>

#include "formats/res_type.h"
#include "foundation/cu_string.h"
#include "platform/window.h"
#include "resconv/res_adapter.h"

class C_ResOutputFile;

class I_PrjStatResInfo;
class I_TessioPinMapInfoMgr;
class I_ModuleStatInfoMgr;

class C_ResConvertContext {
 public:
  // The longest silence item the 11-byte resource carries (N x 4 in 16 bits).
  static constexpr long kMaxSilenceLength = 0xFFFF / 4;

  explicit C_ResConvertContext(S_HostWindow* window) : m_window(window) {}
  C_ResConvertContext(const C_ResConvertContext&) = delete;
  C_ResConvertContext& operator=(const C_ResConvertContext&) = delete;

  // false, after an error record, when a path or the record is missing
  // (an output path is needed only when needOutput).
  bool CheckArguments(const char* resourcePath, const char* outputPath, bool needOutput, I_PrjStatResInfo* record);

  // Stores the chip name (null as "") and the managers, then ConvertToBinary.
  int ConvertToBinaryTSO(const char* chipName, const char* resourcePath, const char* outputPath,
                         I_TessioPinMapInfoMgr* pinMapMgr, I_PrjStatResInfo* record, I_ModuleStatInfoMgr* moduleMgr);
  // Nonzero when the assembler source / binary image was written.
  int ConvertToAsm(const char* resourcePath, const char* outputPath, I_PrjStatResInfo* record);
  int ConvertToBinary(const char* resourcePath, const char* outputPath, I_PrjStatResInfo* record);
  // Replaces the record's events with the resource's: 1 done (or the kind
  // has none), 0 when the file is missing or cannot be read.
  int GetEventInfo(const char* resourcePath, I_PrjStatResInfo* record);

  E_ResType DetectResType(const char* path);
  // Converts a wave source into the target type: 1 written, 0 failed.
  int PreConvertWave(E_ResType target, const char* sourcePath, const char* outputPath);

  // The writers below fail with *outputError (when given) set to the
  // system's error number when the output could not be created or written.

  // The image: tag, u16 rate, data, then one zero byte after the tags that
  // take one, else two. 0 (and no file) for empty data or a failed write.
  static int WriteBinary(const char* tag, uint16_t rate, const uint8_t* data, uint32_t length, const char* outputPath,
                         int* outputError = nullptr);
  // The same bytes as assembler source, labelled after the label source's
  // file name, ended by "DB 00h" or "DW 0000h" by that name's extension.
  static int WriteAsm(const char* tag, uint16_t rate, const uint8_t* data, uint32_t length, const char* outputPath,
                      const char* labelSourcePath, int* outputError = nullptr);
  // The 11-byte silence item of N x 4 samples, N from the source's title
  // ("{100}" or "100"); false when N is out of range or the write fails.
  static bool WriteSilenceResource(const char* sourcePath, const char* outputPath, int* outputError = nullptr);
  // N of a silence item's path; -1 when it lies outside 0..kMaxSilenceLength.
  static long SilenceLength(const char* sourcePath);

  const C_CUString& GetChipName() const { return m_chipName; }
  I_TessioPinMapInfoMgr* GetPinMapMgr() const { return m_pinMapMgr; }
  I_ModuleStatInfoMgr* GetModuleMgr() const { return m_moduleMgr; }

 private:
  // A ".kio" sound with its pins' curves, through the IO-control content
  // manager: 1 written, 0 failed.
  int PreConvertIOControl(E_ResType target, const char* sourcePath, const char* outputPath);
  int AsmAdapter(const S_ResAdapter& row, const char* sourcePath, const char* outputPath, const char* labelSourcePath,
                 I_PrjStatResInfo* record);
  int BinaryAdapter(const S_ResAdapter& row, const char* sourcePath, const char* outputPath, I_PrjStatResInfo* record);
  // Refuses (with an error record) an output that is the resource itself.
  bool OutputIsResource(const char* resourcePath, const char* outputPath);
  // An error record naming an output that could not be written and the
  // system's reason; nothing for error 0.
  void ReportOutputFailure(const char* outputPath, int error);
  // The resource is a regular file that opens; otherwise the reason is sent.
  bool ResourceOpens(const char* resourcePath);
  void Send(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  S_HostWindow* m_window;
  C_CUString m_chipName;
  I_TessioPinMapInfoMgr* m_pinMapMgr = nullptr;
  I_ModuleStatInfoMgr* m_moduleMgr = nullptr;
};
