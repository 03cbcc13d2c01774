#pragma once
// The one table of what the resource converter does with each resource
// type: which writer form it has, the tags it writes, whether its events
// can be read, and how the encoded data block is taken from the type's file
// class. The file classes themselves come from the format registry.
#include <cstddef>
#include <cstdint>

#include "audio/wav_file.h"
#include "formats/res_type.h"

enum class E_ResAdapterKind {
  kFileClass,  // the type's class from the registry writes its encoded block
  kClp,        // as kFileClass; the assembler form and the event reader use C_ClpFile
  kApm,        // the APM chip stream (C_ApmFileConverter)
  kAp6,        // the AP6 chip stream (C_Ap6FileConverter)
  kMove,       // a family RBF: the converted file itself is moved into place
};

struct S_ResAdapter {
  E_ResType type;
  E_ResAdapterKind kind;
  const char* asmTag;     // tag of the assembler form; null: no assembler form
  const char* binaryTag;  // tag of the binary form; null: none
  bool hasEventReader;
  // The class's encoded data block after OpenAndLoad; null for the kinds
  // with writers of their own (kApm, kAp6, kMove).
  bool (*encodedBlock)(C_WavFile* file, const uint8_t** data, uint32_t* length);
  // kClp: the class of the assembler form and of the event reader for the
  // type; null for the other kinds.
  C_WavFile* (*createOwnClass)(E_ResType type);
};

const S_ResAdapter* GetResAdapters(size_t* count);
// The row of the type, null for a type the converter does not handle.
const S_ResAdapter* FindResAdapter(E_ResType type);

// Whether the type can be written in each form in this build.
bool HasAsmForm(const S_ResAdapter* row);
bool HasBinaryForm(const S_ResAdapter* row);

enum class E_ResAdapterUse { kAsm, kBinary, kEvents };
// A new object of the class that the use of the type opens, or null when
// the build has none.
C_WavFile* CreateAdapterClass(const S_ResAdapter& row, E_ResAdapterUse use);
