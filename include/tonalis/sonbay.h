/*
 * libSonbay: the resource converter. It turns one speech resource at a time
 * into assembler source or a chip binary and copies the resource's action
 * events into the caller's resource record.
 *
 * C++ only: every export takes a resource record, which is the C++
 * interface I_PrjStatResInfo of <tonalis/project.h> (included here), or a
 * parameter record that points at one. The exports themselves have C names
 * (extern "C"), so they can be looked up with dlsym.
 *
 * The library is loaded by its plain file name, libSonbay.so, from the
 * folder of whoever loads it (libTonalis.so loads it from its own folder);
 * it loads the codec libraries (libZUKCodec.so ...) from its own folder.
 *
 * Results: each conversion export returns 1 when both the conversion and
 * the reading of the resource's events succeeded, else 0; the events are
 * refreshed from the resource even when the conversion failed. Reasons go
 * as records (S_ConvertMessage) to the host window given as the first
 * argument; with a null window nothing is reported. A codec library that
 * cannot be loaded is shown as a message box instead: "caption: text" on
 * stderr, and appended to the file that TONALIS_MESSAGE_LOG names. The CLP
 * vocoder (types 16, 22, 23) prints its diagnostics to stdout. Nothing is
 * thrown.
 */
#ifndef TONALIS_SONBAY_H
#define TONALIS_SONBAY_H

#ifndef __cplusplus
#error "libSonbay's exports take the C++ record interface I_PrjStatResInfo; include tonalis/sonbay.h from C++"
#endif

#include <cstddef>
#include <cstdint>

#include "tonalis/project.h"

#if defined(__GNUC__)
#define SONBAY_API __attribute__((visibility("default")))
#else
#define SONBAY_API
#endif

extern "C" {

/* The host's window: a procedure and a user pointer of the host's. Sending a
 * message calls the procedure synchronously on the caller's thread. */
struct S_HostWindow {
  intptr_t (*procedure)(void* user, unsigned message, uintptr_t wparam, intptr_t lparam);
  void* user;
};

/* What the window receives: message kConvertMessageID, wparam 0, lparam the
 * address of one S_ConvertMessage that lives only while the procedure runs.
 * Read it field by field; its layout is fixed. */
struct S_ConvertMessage {
  int32_t level;       /* E_ConvertMessageLevel */
  char fileName[256];  /* zero-terminated; libSonbay always leaves it empty */
  int32_t value;       /* always 0 from libSonbay */
  char text[256];      /* zero-terminated, at most 255 bytes */
};

/* What a host passes to ConvertResourceToBinaryByChipItemTSO. The library
 * reads the three named pointers and nothing else. (The record was laid out
 * for 32-bit pointers, at 0, 4 and 28; with 64-bit pointers the fields sit
 * at 0, 8 and 56 and the host's five words at 16..55.) */
struct S_TSOConvertParam {
  I_PrjStatResInfo* record;
  I_TessioPinMapInfoMgr* pinMapMgr;
  void* hostReserved[5]; /* the host's own; never read */
  I_ModuleStatInfoMgr* moduleMgr;
};

} /* extern "C" */

static_assert(sizeof(S_ConvertMessage) == 520);
static_assert(offsetof(S_ConvertMessage, fileName) == 4);
static_assert(offsetof(S_ConvertMessage, value) == 260);
static_assert(offsetof(S_ConvertMessage, text) == 264);
static_assert(offsetof(S_TSOConvertParam, record) == 0);
static_assert(offsetof(S_TSOConvertParam, pinMapMgr) == 8);
static_assert(offsetof(S_TSOConvertParam, moduleMgr) == 56);

enum E_ConvertMessageLevel : int32_t {
  kMsgPlain = 0,
  kMsgInformation = 1,
  kMsgWarning = 2,
  kMsgError = 3,
};

/* The window message that carries a record (the first user message + 100). */
constexpr unsigned kConvertMessageID = 0x400 + 100;

extern "C" {

/* Each export needs a non-null record (a parameter record for the TSO one);
 * the record's format id (GetFormatID) names the type a WAV source is
 * converted into first (5 APM, 15 MDM, ...; 11 marks a silence item named
 * like {100}.SIL, which needs no source file). The output is written whole
 * or not at all: a new file beside it, renamed into place when complete. */

/* Writes the resource as assembler source (a SECTION of DB lines) to
 * asmPath. 1 or 0 (see above). */
SONBAY_API int ConvertResource(S_HostWindow* window, const char* resourcePath, const char* asmPath,
                               I_PrjStatResInfo* record);
/* ConvertResource; chipItem is not read. */
SONBAY_API int ConvertResourceByChipItem(S_HostWindow* window, int chipItem, const char* resourcePath,
                                         const char* asmPath, I_PrjStatResInfo* record);
/* Writes the resource as a chip binary (six-byte header and the chip's
 * stream) to binaryPath. No array header: libTonalis writes that. 1 or 0. */
SONBAY_API int ConvertResourceToBinary(S_HostWindow* window, const char* resourcePath, const char* binaryPath,
                                       I_PrjStatResInfo* record);
/* ConvertResourceToBinary; chipItem is not read. */
SONBAY_API int ConvertResourceToBinaryByChipItem(S_HostWindow* window, int chipItem, const char* resourcePath,
                                                 const char* binaryPath, I_PrjStatResInfo* record);
/* ConvertResourceToBinary with the record, the pin map and the module
 * manager taken from param: a ".kio" sound converted to types 5, 15, 43, 44
 * or 45 turns its IO-control curves into events first (null chipName: "").
 * A null param gives 0 and an error record. */
SONBAY_API int ConvertResourceToBinaryByChipItemTSO(S_HostWindow* window, const char* chipName,
                                                    const char* resourcePath, const char* binaryPath,
                                                    S_TSOConvertParam* param);
/* Replaces the record's events with the resource's; writes nothing. 1 or 0
 * (1 without touching the record for a ".SIL" path). */
SONBAY_API int GetResourceEventInfo(S_HostWindow* window, const char* resourcePath, I_PrjStatResInfo* record);

} /* extern "C" */

#endif /* TONALIS_SONBAY_H */
