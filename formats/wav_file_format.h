#pragma once
// Format detection and creation: which kind of file a path holds, and the
// file object for it. The probes and creators come from one registry
// (formats/wav_file_format.cpp). The orders in which they are asked are
// fixed there, one list per order; each format class adds one row that says
// how to build it and, where the shared probe does not fit, how to probe it.
#include <cstddef>

#include "audio/wav_file.h"
#include "formats/res_type.h"

class I_WavFileFormat {
 public:
  virtual void Release() = 0;                                                        // 0
  virtual E_ResType DetectFileType(const char* path) = 0;                            // 1
  virtual int ProbeFileType(E_ResType type, const char* path) = 0;                   // 2
  virtual I_WavFile* OpenFile(const char* path, int loadSamples, int loadArgument) = 0;  // 3
  virtual I_WavFile* OpenFileHeader(const char* path) = 0;                           // 4
  virtual ~I_WavFileFormat() = default;                                              // 5
};

class C_WavFileFormat : public I_WavFileFormat {
 public:
  C_WavFileFormat() = default;
  void Release() override { delete this; }
  // The type of the first probe that accepts the file, 0 when none does.
  E_ResType DetectFileType(const char* path) override;
  // The probe of the type's entry; 0 for a type without one.
  int ProbeFileType(E_ResType type, const char* path) override;
  // The first object a creator opens (reference count 0), or null.
  C_WavFile* OpenFile(const char* path, int loadSamples, int loadArgument) override;
  C_WavFile* OpenFileHeader(const char* path) override { return OpenFile(path, 0, 1); }
  ~C_WavFileFormat() override = default;

  int32_t GetOwnerTag() const { return m_ownerTag; }
  void SetOwnerTag(int32_t tag) { m_ownerTag = tag; }

 private:
  int32_t m_ownerTag = 0;
};

// A class of the registry without a type number of its own (RBF resources).
constexpr E_ResType kResRbfClass = -1;

// One row of the registry: how to build a type's class, and its probe when
// the shared one (construct, OpenHeader, destroy) does not fit.
struct S_WavFileFormatRow {
  E_ResType type;
  C_WavFile* (*create)();
  int (*probe)(const char* path);  // null: the shared probe
};

// The rows of this build, and the one for a type (null when it has none).
const S_WavFileFormatRow* GetWavFileFormatRows(size_t* count);
const S_WavFileFormatRow* FindWavFileFormatRow(E_ResType type);

// The orders of this build: probe table, OpenFile creators, SaveAs types.
const E_ResType* GetProbeOrder(size_t* count);
const E_ResType* GetCreatorOrder(size_t* count);
const E_ResType* GetSaveAsTypes(size_t* count);

// The class that saves a sound as the type, null for a type without one.
C_WavFile* CreateWavFileForSave(E_ResType type);
