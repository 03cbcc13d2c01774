#include "resconv/res_convert_context.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/action_event_mgr.h"
#include "formats/wav_file_format.h"
#include "foundation/attrion_loader.h"
#include "foundation/cu_path.h"
#include "platform/file.h"
#include "platform/input_file.h"
#include "platform/temp_work_folder.h"
#include "resconv/ap6_file_converter.h"
#include "resconv/apm_file_converter.h"
#include "resconv/asm_dump_writer.h"
#include "resconv/convert_message.h"
#include "resconv/cu_msg_handler.h"
#include "resconv/iocontrol/tso_content_mgr.h"
#include "resconv/res_output_file.h"
#include "tonalis/project.h"

namespace {

// The formats passed to Send; the one %s in each takes the resource path as the caller gave it,
// not the path of a temporary file.
const char kConvertFailed[] = "Error: %s resource convert failed!!";
const char kNoSupport[] = "Error: No support resource converter for %s";
const char kNotAcceptable[] = "Error: %s not the acceptable speech format";
const char kNoEventInfo[] = "%s no event information";
const char kEventInfoFailed[] = "Error: %s get resource event information failed!!";

// Tags whose binary image ends in one zero byte (every other tag: two).
const char* const kOneZeroTags[] = {"KMDM", "KMdM", "KEMM", "KE2A", "KPC8", "KLP8", "KP16",
                                    "KP10", "KMD6", "KS08", "KS16", "KSAM", "KSMM"};
// Extensions whose assembler form ends in "DB 00h" (every other: "DW 0000h").
const char* const kByteEndExts[] = {".mpm", ".pam", ".pc8", ".s08", ".lp8", ".p16", ".s16", ".p10",
                                    ".mdm", ".emm", ".e2a", ".md6", ".eam", ".sam", ".smm"};

// Sources of these types are never written directly: they first go through PreConvertWave, with
// the record's format as the target.
bool IsWaveType(E_ResType type) { return type == kResSrc || type == kResWav || type == kResEnSrc; }

// The targets that carry an IO-control sound's pin events.
bool IsIOControlTarget(E_ResType type) {
  return type == kResApm || type == kResMdm || type == kResQ720Mpm || type == kResQ720Pcm || type == kResFamilyRbf;
}

// A file object released when the holder ends (objects start at count 0).
class C_FileHolder {
 public:
  // Takes over the object, so the caller must not release it as well. Null is allowed, and users
  // test get() before they go on.
  explicit C_FileHolder(C_WavFile* file) : m_file(file) {}
  ~C_FileHolder() {
    if (m_file) m_file->Release();
  }
  C_FileHolder(const C_FileHolder&) = delete;
  C_FileHolder& operator=(const C_FileHolder&) = delete;
  C_WavFile* get() const { return m_file; }

 private:
  C_WavFile* m_file;
};

// The temporary file of a wave pre-conversion, deleted when the step ends.
// It lives in a folder of its own that only this user can enter, since it
// is written and read again by name.
class C_TempFile {
 public:
  bool Create() {
    if (!m_folder.Create("rsc")) return false;
    m_path = m_folder.UniqueName("rsc");
    return !m_path.empty();
  }
  const char* path() const { return m_path.c_str(); }

 private:
  tn::C_TempWorkFolder m_folder;
  std::string m_path;
};

// Low byte first, whatever the host's byte order: 8000 = 0x1F40 becomes 40 1F.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Puts the bytes of a working file at the output: a copy through the output
// writer, so the output keeps its permission bits and a device or FIFO
// there is written into, never replaced. The working file goes with its
// holder. A failed output's error number goes to *outputError.
bool DeliverFile(const char* working, const char* outputPath, int* outputError) {
  if (outputError) *outputError = 0;
  std::FILE* in = tn::OpenInputStream(working);
  if (!in) return false;
  C_ResOutputFile out;
  bool ok = out.Create(outputPath);
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) break;
    ok = out.Write(buffer.data(), n);
  }
  // A working file that cannot be read is no fault of the output; an output
  // that could not be created or written has its reason from the commit.
  const bool read = !std::ferror(in);
  std::fclose(in);
  return read && out.Commit(outputError);
}

// Six bytes: the four tag characters without their terminator, then the rate. Tag "KPC8" at 8000
// Hz gives 4B 50 43 38 40 1F. The tag must have at least four characters, which both writers check
// before they call this.
std::vector<uint8_t> ImageHeader(const char* tag, uint16_t rate) {
  std::vector<uint8_t> header(tag, tag + 4);
  PutU16(header, rate);
  return header;
}

}  // namespace

void C_ResConvertContext::Send(int level, const char* format, ...) {
  // Without a window the text is dropped, and the return value of the step is the caller's only
  // sign of a failure.
  if (!m_window) return;
  C_CUString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  SendConvertMessage(m_window, level, text.c_str(), nullptr, 0);
}

// Reports the first problem only. The resource path is tested first because the later messages
// print it. GetEventInfo writes no file and passes needOutput as false.
bool C_ResConvertContext::CheckArguments(const char* resourcePath, const char* outputPath, bool needOutput,
                                         I_PrjStatResInfo* record) {
  if (!resourcePath || !*resourcePath) {
    Send(kMsgError, "%s", "Error: no resource file was given!!");
    return false;
  }
  if (needOutput && (!outputPath || !*outputPath)) {
    Send(kMsgError, "Error: no output file was given for %s!!", resourcePath);
    return false;
  }
  if (!record) {
    Send(kMsgError, "Error: %s has no resource record!!", resourcePath);
    return false;
  }
  return true;
}

void C_ResConvertContext::ReportOutputFailure(const char* outputPath, int error) {
  // Its own message: an output that cannot be written is no fault of the
  // resource, which the step's message names next.
  if (error) Send(kMsgError, "%s", OutputFailureText(outputPath, error).c_str());
}

bool C_ResConvertContext::ResourceOpens(const char* resourcePath) {
  // A FIFO or device would hold the readers for ever, or feed them without end.
  struct stat st {};
  if (stat(resourcePath, &st) == 0) {
    if (const char* kind = tn::NonRegularKind(st.st_mode)) {
      Send(kMsgError, "Error: %s is %s, not a regular file!!", resourcePath, kind);
      return false;
    }
  }
  if (FileExists(resourcePath)) return true;
  if (m_window) SendStringMessage(m_window, kMsgError, kStrResourceMissing, resourcePath);
  return false;
}

// Has to be asked before a writer creates or replaces the output, since the resource would then be
// lost as input.
bool C_ResConvertContext::OutputIsResource(const char* resourcePath, const char* outputPath) {
  if (!IsSameFile(resourcePath, outputPath)) return false;
  Send(kMsgError, "Error: output %s is the resource file itself!!", outputPath);
  return true;
}

// ---- the steps ----

int C_ResConvertContext::ConvertToBinaryTSO(const char* chipName, const char* resourcePath, const char* outputPath,
                                            I_TessioPinMapInfoMgr* pinMapMgr, I_PrjStatResInfo* record,
                                            I_ModuleStatInfoMgr* moduleMgr) {
  // These stay set after the call, so a later ConvertToBinary or ConvertToAsm on the same object
  // also takes the pin map route for ".kio" files. The two managers must therefore outlive such
  // calls.
  m_chipName = chipName ? chipName : "";
  m_pinMapMgr = pinMapMgr;
  m_moduleMgr = moduleMgr;
  return ConvertToBinary(resourcePath, outputPath, record);
}

int C_ResConvertContext::ConvertToBinary(const char* resourcePath, const char* outputPath, I_PrjStatResInfo* record) {
  if (!CheckArguments(resourcePath, outputPath, true, record)) return 0;
  if (OutputIsResource(resourcePath, outputPath)) {
    Send(kMsgError, kConvertFailed, resourcePath);
    return 0;
  }
  // A silence item has no source file: its length is in its name.
  if (record->GetFormatID() == kResSilence) {
    if (SilenceLength(resourcePath) < 0) {
      Send(kMsgError, "Error: %s silence length out of range (0 to %ld)!!", resourcePath, kMaxSilenceLength);
    }
    int outputError = 0;
    if (WriteSilenceResource(resourcePath, outputPath, &outputError)) return 1;
    ReportOutputFailure(outputPath, outputError);
    Send(kMsgError, kConvertFailed, resourcePath);
    return 0;
  }
  if (!ResourceOpens(resourcePath)) return 0;
  E_ResType type = DetectResType(resourcePath);
  const char* current = resourcePath;
  C_TempFile temp;
  bool converted = false;
  if (IsWaveType(type)) {
    const E_ResType target = record->GetFormatID();
    if (!temp.Create() || !PreConvertWave(target, resourcePath, temp.path())) {
      Send(kMsgError, kConvertFailed, resourcePath);
      return 0;
    }
    current = temp.path();
    type = target;
    converted = true;
  }

  const S_ResAdapter* row = FindResAdapter(type);
  // A family RBF is only ever the converted working file; the resource
  // itself is never moved away.
  if (!HasBinaryForm(row) || (row->kind == E_ResAdapterKind::kMove && !converted)) {
    Send(kMsgError, kNoSupport, resourcePath);
    return 0;
  }
  int result = 0;
  switch (row->kind) {
    case E_ResAdapterKind::kApm:
      result = C_ApmFileConverter().ConvertToBinary(m_window, current, outputPath, kMsgKindWindow, record) ? 1 : 0;
      break;
    case E_ResAdapterKind::kAp6:
      result = C_Ap6FileConverter().ConvertToBinary(m_window, current, outputPath, kMsgKindWindow, record) ? 1 : 0;
      break;
    case E_ResAdapterKind::kMove: {
      int outputError = 0;
      result = DeliverFile(current, outputPath, &outputError) ? 1 : 0;
      ReportOutputFailure(outputPath, outputError);
      break;
    }
    case E_ResAdapterKind::kFileClass:
    case E_ResAdapterKind::kClp:
      result = BinaryAdapter(*row, current, outputPath, record);
      break;
  }
  if (!result) Send(kMsgError, kConvertFailed, resourcePath);
  return result;
}

int C_ResConvertContext::ConvertToAsm(const char* resourcePath, const char* outputPath, I_PrjStatResInfo* record) {
  if (!CheckArguments(resourcePath, outputPath, true, record)) return 0;
  if (OutputIsResource(resourcePath, outputPath)) {
    Send(kMsgError, kConvertFailed, resourcePath);
    return 0;
  }
  if (!ResourceOpens(resourcePath)) return 0;
  const E_ResType type = DetectResType(resourcePath);
  int result = 0;
  if (IsWaveType(type)) {
    C_TempFile temp;
    const E_ResType target = record->GetFormatID();
    if (temp.Create() && PreConvertWave(target, resourcePath, temp.path())) {
      const S_ResAdapter* row = FindResAdapter(target);
      if (HasAsmForm(row)) {
        result = AsmAdapter(*row, temp.path(), outputPath, resourcePath, record);
      } else {
        Send(kMsgError, kNoSupport, resourcePath);
      }
    }
  } else {
    const S_ResAdapter* row = FindResAdapter(type);
    if (HasAsmForm(row)) {
      result = AsmAdapter(*row, resourcePath, outputPath, resourcePath, record);
    } else {
      Send(kMsgError, kNotAcceptable, resourcePath);
    }
  }
  if (!result) Send(kMsgError, kConvertFailed, resourcePath);
  return result;
}

int C_ResConvertContext::GetEventInfo(const char* resourcePath, I_PrjStatResInfo* record) {
  if (!CheckArguments(resourcePath, nullptr, false, record)) return 0;
  // Silence items have no events (and no file).
  if (EqualsNoCase(C_CUPath(resourcePath).GetExt().c_str(), ".SIL")) return 1;
  if (!ResourceOpens(resourcePath)) return 0;
  const S_ResAdapter* row = FindResAdapter(DetectResType(resourcePath));
  if (!row || !row->hasEventReader) {
    Send(kMsgInformation, kNoEventInfo, resourcePath);
    return 1;
  }
  int result = 0;
  C_FileHolder file(CreateAdapterClass(*row, E_ResAdapterUse::kEvents));
  if (file.get() && file.get()->OpenAndLoad(resourcePath, 1)) {
    file.get()->EnsureWavData();
    I_ActionEventMgr* sound = file.get()->GetWavData()->GetActionEventMgr();
    I_ActionEventMgr* target = record->GetActionEventMgr();
    // Cleared only now: a file that cannot be read leaves the record as it was.
    if (target) {
      target->Clear();
      if (sound) target->CopyFrom(sound->GetEventList());
    }
    result = 1;
  }
  if (!result) Send(kMsgError, kEventInfoFailed, resourcePath);
  return result;
}

E_ResType C_ResConvertContext::DetectResType(const char* path) {
  C_WavFileFormat format;
  return format.DetectFileType(path);
}

int C_ResConvertContext::PreConvertWave(E_ResType target, const char* sourcePath, const char* outputPath) {
  // IO-control sounds go through their pins' curves when the host gave its
  // pin map and the target can carry the events; otherwise a ".kio" file is
  // a wave file like any other.
  if (m_pinMapMgr && IsIOControlTarget(target) && sourcePath &&
      EqualsNoCase(C_CUPath(sourcePath).GetExt().c_str(), ".kio")) {
    return PreConvertIOControl(target, sourcePath, outputPath);
  }
  C_WavFileFormat format;
  C_FileHolder file(format.OpenFile(sourcePath, 1, 1));
  if (!file.get()) return 0;
  // Only PAM gets this step, and it has to precede SaveAs, which writes from the same file object.
  if (target == kResPam) {
    I_WavData* data = file.get()->GetWavData();
    if (data) data->DetectSilence(0, 1000, 0);
  }
  return file.get()->SaveAs(target, outputPath) ? 1 : 0;
}

// The caller has checked that m_pinMapMgr is set; it is used here without a test. A failed load or
// conversion returns 0 without a message of its own, and ConvertToBinary or ConvertToAsm then
// reports the general failure.
int C_ResConvertContext::PreConvertIOControl(E_ResType target, const char* sourcePath, const char* outputPath) {
  // Stays 0 for the other targets, whose conversion takes no unit.
  double unit = 0.0;
  if (target == kResFamilyRbf) {
    // The family RBF counts its delays in units of the chip's clock.
    const int clock = C_TSOContentMgr::FamilyRbfUnit(m_chipName.c_str(), m_moduleMgr, &unit);
    if (clock == C_TSOContentMgr::kUnitNoClockInfo) {
      Send(kMsgError, "Error: %s needs the project's system clock (no module manager)!!", sourcePath);
      return 0;
    }
    if (clock != C_TSOContentMgr::kUnitDone) {
      Send(kMsgError, "Error: %s system clock gives no delay unit!!", sourcePath);
      return 0;
    }
  }
  C_TSOContentMgr content;
  if (content.Load(sourcePath, 0, 0, 0, nullptr) != C_TSOContentMgr::kDone) return 0;
  const S_TSOPinConvert* pins = m_pinMapMgr->GetConvertTable();
  const int result = target == kResFamilyRbf
                         ? content.ConvertToFamilyRbf(outputPath, pins, 0, m_chipName.c_str(), unit)
                         : content.ConvertToResource(target, outputPath, pins, 0);
  return result == C_TSOContentMgr::kDone ? 1 : 0;
}

// ---- adapters ----

int C_ResConvertContext::AsmAdapter(const S_ResAdapter& row, const char* sourcePath, const char* outputPath,
                                    const char* labelSourcePath, I_PrjStatResInfo* record) {
  if (row.kind == E_ResAdapterKind::kApm) {
    return C_ApmFileConverter().ConvertToAsm(m_window, sourcePath, outputPath, labelSourcePath, kMsgKindWindow, record)
               ? 1
               : 0;
  }
  if (row.kind == E_ResAdapterKind::kAp6) {
    return C_Ap6FileConverter().ConvertToAsm(m_window, sourcePath, outputPath, labelSourcePath, kMsgKindWindow, record)
               ? 1
               : 0;
  }
  C_FileHolder file(CreateAdapterClass(row, E_ResAdapterUse::kAsm));
  if (!file.get() || !row.encodedBlock || !file.get()->OpenAndLoad(sourcePath, 1)) return 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  if (!row.encodedBlock(file.get(), &data, &length)) return 0;
  const uint16_t rate = static_cast<uint16_t>(file.get()->GetWavInfo()->GetSampleRate() & 0xFFFF);
  int outputError = 0;
  const int written = WriteAsm(row.asmTag, rate, data, length, outputPath, labelSourcePath, &outputError);
  ReportOutputFailure(outputPath, outputError);
  return written;
}

int C_ResConvertContext::BinaryAdapter(const S_ResAdapter& row, const char* sourcePath, const char* outputPath,
                                       I_PrjStatResInfo* record) {
  C_FileHolder file(CreateAdapterClass(row, E_ResAdapterUse::kBinary));
  if (!file.get() || !row.encodedBlock || !file.get()->OpenAndLoad(sourcePath, 1)) return 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  int result = 0;
  if (row.encodedBlock(file.get(), &data, &length)) {
    const uint16_t rate = static_cast<uint16_t>(file.get()->GetWavInfo()->GetSampleRate() & 0xFFFF);
    int outputError = 0;
    result = WriteBinary(row.binaryTag, rate, data, length, outputPath, &outputError);
    ReportOutputFailure(outputPath, outputError);
  }
  I_ActionEventMgr* target = record ? record->GetActionEventMgr() : nullptr;
  I_ActionEventMgr* sound = file.get()->GetWavData() ? file.get()->GetWavData()->GetActionEventMgr() : nullptr;
  if (target && sound) {
    // Replaces, so that a host's record does not gather the events of
    // earlier conversions.
    target->Clear();
    target->CopyFrom(sound->GetEventList());
  }
  return result;
}

// ---- writers ----

int C_ResConvertContext::WriteBinary(const char* tag, uint16_t rate, const uint8_t* data, uint32_t length,
                                     const char* outputPath, int* outputError) {
  if (length == 0 || !data || !tag || std::strlen(tag) != 4) return 0;
  C_ResOutputFile out;
  if (out.Create(outputPath)) {
    const std::vector<uint8_t> header = ImageHeader(tag, rate);
    out.Write(header.data(), header.size());
    out.Write(data, length);
    bool oneZero = false;
    for (const char* t : kOneZeroTags) oneZero = oneZero || std::memcmp(t, tag, 4) == 0;
    const uint8_t zeros[2] = {0, 0};
    out.Write(zeros, oneZero ? 1 : 2);
  }
  return out.Commit(outputError) ? 1 : 0;
}

int C_ResConvertContext::WriteAsm(const char* tag, uint16_t rate, const uint8_t* data, uint32_t length,
                                  const char* outputPath, const char* labelSourcePath, int* outputError) {
  if (!tag || std::strlen(tag) != 4 || (length > 0 && !data)) return 0;
  C_ResOutputFile out;
  if (out.Create(outputPath)) {
    C_AsmDumpWriter writer(out);
    const std::vector<uint8_t> header = ImageHeader(tag, rate);
    writer.WriteHeader(labelSourcePath);
    writer.WriteBytes(header.data(), header.size());
    writer.WriteBytes(data, length);
    writer.EndBytes();
    const C_CUString ext = C_CUPath(labelSourcePath ? labelSourcePath : "").GetExt();
    bool byteEnd = false;
    for (const char* e : kByteEndExts) byteEnd = byteEnd || EqualsNoCase(e, ext.c_str());
    out.WriteText(byteEnd ? "\tDB\t00h\r\n" : "\tDW\t0000h\r\n");
  }
  return out.Commit(outputError) ? 1 : 0;
}

// Gives the length in the file title, or -1 when it is negative or above kMaxSilenceLength. A
// title of "{250}" gives 250, "12ab" gives 12, "abc" gives 0 and "-5" gives -1.
long C_ResConvertContext::SilenceLength(const char* sourcePath) {
  const C_CUString title = C_CUPath(sourcePath ? sourcePath : "").GetFileTitle();
  C_CUString s = title;
  // Braces are stripped only when both kinds occur. "{}" would leave nothing, so the whole title
  // is read instead; it has no leading digit and gives 0.
  if (s.find('{') != std::string::npos && s.find('}') != std::string::npos) {
    s.TrimLeft('{');
    s.TrimRight('}');
    if (s.empty()) s = title;
  }
  // The C library's decimal reading (leading digits, 0 without any), but
  // without its overflow: anything beyond the range is refused.
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    // Tested after each digit, so a long run of digits ends here before n can grow further.
    if (n > kMaxSilenceLength) return -1;
  }
  // "-0" passes as 0.
  if (negative && n != 0) return -1;
  return n;
}

bool C_ResConvertContext::WriteSilenceResource(const char* sourcePath, const char* outputPath, int* outputError) {
  const long n = SilenceLength(sourcePath);
  if (n < 0) return false;
  std::vector<uint8_t> bytes = {'K', 'S', 'I', 'L'};
  PutU16(bytes, 4000);
  bytes.push_back(4);
  PutU16(bytes, static_cast<uint16_t>(n * 4));
  PutU16(bytes, 0x00FF);
  C_ResOutputFile out;
  if (out.Create(outputPath)) out.Write(bytes.data(), bytes.size());
  return out.Commit(outputError);
}
