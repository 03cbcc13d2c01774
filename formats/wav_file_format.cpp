/*
 * Ties type numbers to file classes, and uses them to detect, open and create sound files. kRows
 * says how to build each class, while the order lists hold type numbers that are looked up in it.
 * Detection walks kProbeOrder until a probe accepts the header; OpenFile walks kCreatorOrder and
 * lets each class try the file itself. The first success ends either walk, so the place in a list
 * decides which class gets a file that several would accept.
 */
#include "formats/wav_file_format.h"

#include <new>

#include "formats/apm_6bit_file.h"
#include "formats/apm_file.h"
#include "formats/clp_file.h"
#include "formats/e2a_file.h"
#include "formats/eam_file.h"
#include "formats/emm_file.h"
#include "formats/en_src_file.h"
#include "formats/kam_file.h"
#include "formats/klpc_file.h"
#include "formats/kmd_file.h"
#include "formats/lp8_file.h"
#include "formats/mdm_6bit_file.h"
#include "formats/mdm_file.h"
#include "formats/mpm_file.h"
#include "formats/orn_file.h"
#include "formats/p10_file.h"
#include "formats/pam_file.h"
#include "formats/p16_file.h"
#include "formats/pc8_file.h"
#include "formats/q710_kmd_file.h"
#include "formats/q720_mpm_file.h"
#include "formats/q720_pcm_file.h"
#include "formats/rbf_file.h"
#include "formats/s08_file.h"
#include "formats/s16_file.h"
#include "formats/sam_file.h"
#include "formats/sbd_file.h"
#include "formats/smm_file.h"
#include "formats/src_file.h"
#include "formats/trxlp_file.h"
#include "formats/zuklp_file.h"

namespace {

// ---- the orders (fixed) ----

constexpr E_ResType kProbeOrder[] = {
    1, 13, 2, 3, 4, 7, 5, 6, 8, 21, 12, 14, 15, 17, 22, 23, 16, 18, 19, 20, 24, 27, 28, 29, 30, 37, 39, 40, 41, 42,
    43, 44,
#if !TN_RESCONV_BUILD
    46,
#endif
};

#if !TN_RESCONV_BUILD
// This differs from the probe order: 43 and 44 come before the RBF class and 37 here, but after 42
// there. A file that several classes accept can therefore be detected as one type and opened as
// another. Moving an entry can change the class such a file gets.
constexpr E_ResType kCreatorOrder[] = {1,  2,  3,  4,  7,  5,  6,  8,  21, 12, 14, 15, 17, 22,           23, 16, 18,
                                       19, 20, 24, 27, 28, 29, 30, 43, 44, kResRbfClass, 37, 39, 40, 41, 42, 46};
#else
// The resource converter's build: RBF before ORN, Q720 MPM last, no Q720
// PCM creator and no ZUK format.
constexpr E_ResType kCreatorOrder[] = {1,  2,  3,  4,  7,  5,  6,  8,  21, 12, 14, 15, 17, 22, 23, 16,
                                       18, 19, 20, 24, 27, 28, 29, 30, kResRbfClass, 37, 39, 40, 41, 42, 43};
#endif

// CreateWavFileForSave tests only whether a type is listed. Type 13 is here although no creator
// has it, so the scrambled source form can be written; the RBF class is left out and gives null.
constexpr E_ResType kSaveAsTypes[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 27, 28, 29, 30, 37, 39, 40, 41, 42,
    43, 44,
#if !TN_RESCONV_BUILD
    46,
#endif
};

// ---- the rows: one per file class ----

C_WavFile* CreateWav() { return new (std::nothrow) C_WavFile; }

// Source PCM, the early speech files, APM and AP6. One class reads both
// source forms; its out flag tells scrambled (type 13) from plain (type 1).
template <class T>
C_WavFile* Create() {
  // A failed allocation gives null instead of an exception. OpenFile and SharedProbe test for it,
  // and CreateWavFileForSave passes it on to its caller.
  return new (std::nothrow) T;
}
int ProbeSourceFile(const char* path, int scrambled) {
  C_SrcFile file;
  int flag = 0;
  // Both values are reduced to true or false before they are compared, so any nonzero flag counts
  // as scrambled. For a header that opens with flag 0, ProbeSrc gives 1 and ProbeEnSrc gives 0, so
  // a source file matches one of the two types and not both.
  return file.OpenHeader(path, &flag) && (flag != 0) == (scrambled != 0) ? 1 : 0;
}
int ProbeSrc(const char* path) { return ProbeSourceFile(path, 0); }
int ProbeEnSrc(const char* path) { return ProbeSourceFile(path, 1); }

// The MPM container family; the classes with constructor arguments are
// built with the ones of their type.
C_WavFile* CreateMpm() { return new (std::nothrow) C_MpmFile("KMPM", "KMDM", 1); }
C_WavFile* CreatePc8() { return new (std::nothrow) C_Pc8File(8, "KPC8"); }
C_WavFile* CreateP16() { return new (std::nothrow) C_P16File(30, "KP16"); }
C_WavFile* CreateQ720Mpm() { return new (std::nothrow) C_Q720MpmFile("K20M", "K20M"); }

// Lookups go by type and return the first match, so the order of the rows does not matter but each
// type may appear only once. A type in one of the order lists needs a row here, or it is passed
// over.
const S_WavFileFormatRow kRows[] = {
    {kResWav, CreateWav, nullptr},
    {kResSrc, Create<C_SrcFile>, ProbeSrc},
    // No creator order lists type 13: its files open through C_SrcFile.
    {kResEnSrc, Create<C_EnSrcFile>, ProbeEnSrc},
    {kResKam, Create<C_KamFile>, nullptr},
    {kResKmd, Create<C_KmdFile>, nullptr},
    {kResQ710Kmd, Create<C_Q710KmdFile>, nullptr},
    {kResApm, Create<C_ApmFile>, nullptr},
    {kResAp6, Create<C_Apm6BitFile>, nullptr},
    {kResMpm, CreateMpm, nullptr},
    {kResPc8, CreatePc8, nullptr},
    {kResS08, Create<C_S08File>, nullptr},
    {kResP16, CreateP16, nullptr},
    {kResS16, Create<C_S16File>, nullptr},
    {kResLp8, Create<C_Lp8File>, nullptr},
    {kResP10, Create<C_P10File>, nullptr},
    {kResMdm, Create<C_MdmFile>, nullptr},
    {kResEmm, Create<C_EmmFile>, nullptr},
    {kResMd6, Create<C_Mdm6BitFile>, nullptr},
    {kResSmm, Create<C_SmmFile>, nullptr},
    {kResQ720Mpm, CreateQ720Mpm, nullptr},
    {kResQ720Pcm, Create<C_Q720PcmFile>, nullptr},
    // The vocoder formats: CLP, and the formats of the codec libraries.
    {kResClp1, Create<C_Clp1File>, nullptr},
    {kResClp2, Create<C_Clp2File>, nullptr},
    {kResClp3, Create<C_Clp3File>, nullptr},
    {kResTrx, Create<C_TrxlpFile>, nullptr},
    {kResSbd, Create<C_SbdFile>, nullptr},
    {kResKlp, Create<C_KlpcFile>, nullptr},
    {kResOrn, Create<C_OrnFile>, nullptr},
#if !TN_RESCONV_BUILD
    {kResZuk, Create<C_ZuklpFile>, nullptr},
#endif
    // The EAM family: the container on top of the APM class.
    {kResEam, Create<C_EamFile>, nullptr},
    {kResE2a, Create<C_E2aFile>, nullptr},
    {kResPam, Create<C_PamFile>, nullptr},
    {kResSam, Create<C_SamFile>, nullptr},
    // RBF resources: no type number, no probe; tried among the creators.
    {kResRbfClass, Create<C_RBFFile>, nullptr},
};

// The length is deduced from the array itself, so the count follows when a list is edited. A
// caller that does not need the count may pass null.
template <size_t N>
const E_ResType* Out(const E_ResType (&list)[N], size_t* count) {
  if (count) *count = N;
  return list;
}

bool Listed(const E_ResType* list, size_t n, E_ResType type) {
  for (size_t i = 0; i < n; ++i) {
    if (list[i] == type) return true;
  }
  return false;
}

// Accepts a file on its header alone, with a temporary object that is gone before the result is
// returned. The flag is dropped, so a class that reads two forms under two types needs a probe of
// its own.
int SharedProbe(const S_WavFileFormatRow& row, const char* path) {
  C_WavFile* file = row.create();
  if (!file) return 0;
  int flag = 0;
  const int accepted = file->OpenHeader(path, &flag) ? 1 : 0;
  delete file;
  return accepted;
}

}  // namespace

const S_WavFileFormatRow* GetWavFileFormatRows(size_t* count) {
  if (count) *count = sizeof(kRows) / sizeof(kRows[0]);
  return kRows;
}

const S_WavFileFormatRow* FindWavFileFormatRow(E_ResType type) {
  for (const S_WavFileFormatRow& row : kRows) {
    if (row.type == type) return &row;
  }
  // Reached for a type this build leaves out, such as ZUK in the resource converter, so callers
  // have to test for null.
  return nullptr;
}

const E_ResType* GetProbeOrder(size_t* count) { return Out(kProbeOrder, count); }
const E_ResType* GetCreatorOrder(size_t* count) { return Out(kCreatorOrder, count); }
const E_ResType* GetSaveAsTypes(size_t* count) { return Out(kSaveAsTypes, count); }

int C_WavFileFormat::ProbeFileType(E_ResType type, const char* path) {
  // The list is checked before the rows because a row alone does not make a type detectable: the
  // RBF class has a row, but asking for it here gives 0.
  if (!path || !Listed(kProbeOrder, sizeof(kProbeOrder) / sizeof(kProbeOrder[0]), type)) return 0;
  const S_WavFileFormatRow* row = FindWavFileFormatRow(type);
  if (!row) return 0;
  return row->probe ? row->probe(path) : SharedProbe(*row, path);
}

E_ResType C_WavFileFormat::DetectFileType(const char* path) {
  if (!path) return kResNone;
  // For a scrambled source file the probe for type 1 refuses because the flag is set, and type 13,
  // next in the list, accepts it.
  for (E_ResType type : kProbeOrder) {
    if (ProbeFileType(type, path)) return type;
  }
  return kResNone;
}

C_WavFile* C_WavFileFormat::OpenFile(const char* path, int loadSamples, int loadArgument) {
  if (!path) return nullptr;
  for (E_ResType type : kCreatorOrder) {
    const S_WavFileFormatRow* row = FindWavFileFormatRow(type);
    if (!row) continue;
    // Each attempt gets a new object, so nothing that a failed open left behind reaches the next
    // class.
    C_WavFile* file = row->create();
    if (!file) continue;
    // The tag is set before the file is opened, so it is already in place while the class reads.
    file->SetOwnerTag(m_ownerTag);
    int opened = 0;
    // Without loading, only Open runs and the file information is recorded here after it succeeds.
    // loadArgument is used only when samples are loaded.
    if (loadSamples == 0) {
      int flag = 0;
      opened = file->Open(path, 1, &flag);
      if (opened) file->RecordFileInfo(path);
    } else {
      opened = file->OpenAndLoad(path, loadArgument);
    }
    // The caller takes over the object that succeeded; those that failed are deleted before the
    // next attempt.
    if (opened) return file;
    delete file;
  }
  return nullptr;
}

C_WavFile* CreateWavFileForSave(E_ResType type) {
  // Keeps a class that has a row but is not meant for saving from being created here.
  if (!Listed(kSaveAsTypes, sizeof(kSaveAsTypes) / sizeof(kSaveAsTypes[0]), type)) return nullptr;
  const S_WavFileFormatRow* row = FindWavFileFormatRow(type);
  return row ? row->create() : nullptr;
}
