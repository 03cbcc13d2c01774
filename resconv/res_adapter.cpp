#include "resconv/res_adapter.h"

#include <new>

#include "formats/clp_file.h"
#include "formats/mpm_file.h"
#include "formats/eam_file.h"
#include "formats/wav_file_format.h"

namespace {

using K = E_ResAdapterKind;

// The speech container family (MPM, the PCM packers, the MDM family, Q720):
// the coded record stream that the container's "MFRM" chunk held when the
// file was loaded. An empty stream is a block of length 0.
bool ContainerFrameData(C_WavFile* file, const uint8_t** data, uint32_t* length) {
  const C_MpmFile* mpm = dynamic_cast<const C_MpmFile*>(file);
  if (!mpm || !data || !length) return false;
  *data = mpm->GetFrameData();
  *length = mpm->GetFrameDataLength();
  return true;
}

// The CLP types' assembler form and event reader: the plain CLP class with
// the type's tag and mode (any other type is taken as ".CP3").
C_WavFile* CreateClpClass(E_ResType type) {
  switch (type) {
    case kResClp1:
      return new (std::nothrow) C_ClpFile(kResClp1, "KCP1", 1);
    case kResClp2:
      return new (std::nothrow) C_ClpFile(kResClp2, "KCP2", 2);
    default:
      return new (std::nothrow) C_ClpFile(type, "KCP3", 3);
  }
}

// The EAM family (EAM, PAM, AD4, SAM): the same container on top of the APM
// class, so its own base holds the record stream.
bool EamFrameData(C_WavFile* file, const uint8_t** data, uint32_t* length) {
  const C_EamFile* eam = dynamic_cast<const C_EamFile*>(file);
  if (!eam || !data || !length) return false;
  *data = eam->GetFrameData();
  *length = eam->GetFrameDataLength();
  return true;
}

// Rows in type order. APM, AP6 and the family RBF have writers of their
// own and take no encoded block from a file class.
const S_ResAdapter kAdapters[] = {
    {kResApm, K::kApm, nullptr, nullptr, true, nullptr, nullptr},
    {kResMpm, K::kFileClass, "KMDM", "KMDM", true, ContainerFrameData, nullptr},
    {kResPc8, K::kFileClass, "KPC8", "KPC8", true, ContainerFrameData, nullptr},
    {kResP10, K::kFileClass, "KP10", "KP10", true, ContainerFrameData, nullptr},
    {kResAp6, K::kAp6, nullptr, nullptr, true, nullptr, nullptr},
    {kResMdm, K::kFileClass, "KMdM", "KMdM", true, ContainerFrameData, nullptr},
    {kResClp3, K::kClp, "KCP3", "KCP3", true, ContainerFrameData, CreateClpClass},
    {kResMd6, K::kFileClass, "KMD6", "KMdM", true, ContainerFrameData, nullptr},
    {kResEam, K::kFileClass, "KEAM", "KEAM", true, EamFrameData, nullptr},
    {kResEmm, K::kFileClass, "KEMM", "KMdM", true, ContainerFrameData, nullptr},
    {kResE2a, K::kFileClass, "KE2A", "KE2A", true, EamFrameData, nullptr},
    {kResLp8, K::kFileClass, "KLP8", "KLP8", true, ContainerFrameData, nullptr},
    {kResClp1, K::kClp, "KCP1", "KCP1", true, ContainerFrameData, CreateClpClass},
    {kResClp2, K::kClp, "KCP2", "KCP2", true, ContainerFrameData, CreateClpClass},
    {kResPam, K::kFileClass, "KPAM", "KPAM", true, EamFrameData, nullptr},
    {kResTrx, K::kFileClass, "KTRX", "KTRX", true, ContainerFrameData, nullptr},
    {kResSbd, K::kFileClass, "OSBC", "OSBC", true, ContainerFrameData, nullptr},
    {kResKlp, K::kFileClass, "KLPC", "KLPC", true, ContainerFrameData, nullptr},
    {kResP16, K::kFileClass, "KP16", "KP16", true, ContainerFrameData, nullptr},
    {kResOrn, K::kFileClass, "KORN", "KORN", true, ContainerFrameData, nullptr},
    {kResS08, K::kFileClass, "KS08", "KS08", true, ContainerFrameData, nullptr},
    {kResS16, K::kFileClass, "KS16", "KS16", true, ContainerFrameData, nullptr},
    {kResSam, K::kFileClass, "KSAM", "KSAM", true, EamFrameData, nullptr},
    {kResSmm, K::kFileClass, "KSMM", "KSMM", true, ContainerFrameData, nullptr},
    {kResQ720Mpm, K::kFileClass, nullptr, "K20M", false, ContainerFrameData, nullptr},
    {kResQ720Pcm, K::kFileClass, nullptr, "K20P", false, ContainerFrameData, nullptr},
    {kResFamilyRbf, K::kMove, nullptr, nullptr, false, nullptr, nullptr},
};

C_WavFile* CreateFromRegistry(E_ResType type) {
  const S_WavFileFormatRow* row = FindWavFileFormatRow(type);
  return row ? row->create() : nullptr;
}

}  // namespace

const S_ResAdapter* GetResAdapters(size_t* count) {
  if (count) *count = sizeof(kAdapters) / sizeof(kAdapters[0]);
  return kAdapters;
}

const S_ResAdapter* FindResAdapter(E_ResType type) {
  for (const S_ResAdapter& row : kAdapters) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

bool HasAsmForm(const S_ResAdapter* row) {
  if (!row) return false;
  switch (row->kind) {
    case K::kApm:
    case K::kAp6:
      return true;
    case K::kClp:
      return row->asmTag && row->encodedBlock && row->createOwnClass;
    case K::kFileClass:
      return row->asmTag && row->encodedBlock && FindWavFileFormatRow(row->type);
    case K::kMove:
      return false;
  }
  return false;
}

bool HasBinaryForm(const S_ResAdapter* row) {
  if (!row) return false;
  switch (row->kind) {
    case K::kApm:
    case K::kAp6:
    case K::kMove:
      return true;
    case K::kClp:
    case K::kFileClass:
      return row->binaryTag && row->encodedBlock && FindWavFileFormatRow(row->type);
  }
  return false;
}

C_WavFile* CreateAdapterClass(const S_ResAdapter& row, E_ResAdapterUse use) {
  // The binary form of CLP opens the registry's class of the type; its
  // assembler form and its event reader the plain CLP class.
  if (row.kind == K::kClp && use != E_ResAdapterUse::kBinary) {
    return row.createOwnClass ? row.createOwnClass(row.type) : nullptr;
  }
  return CreateFromRegistry(row.type);
}
