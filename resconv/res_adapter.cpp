#include "resconv/res_adapter.h"

#include "formats/wav_file_format.h"

namespace {

using K = E_ResAdapterKind;

// Rows in type order. The speech classes that are not built yet have no
// encodedBlock: their types fail as unsupported until their class lands.
const S_ResAdapter kAdapters[] = {
    {kResApm, K::kApm, nullptr, nullptr, true, nullptr, nullptr},
    {kResMpm, K::kFileClass, "KMDM", "KMDM", true, nullptr, nullptr},
    {kResPc8, K::kFileClass, "KPC8", "KPC8", true, nullptr, nullptr},
    {kResP10, K::kFileClass, "KP10", "KP10", true, nullptr, nullptr},
    {kResAp6, K::kAp6, nullptr, nullptr, true, nullptr, nullptr},
    {kResMdm, K::kFileClass, "KMdM", "KMdM", true, nullptr, nullptr},
    {kResClp3, K::kClp, "KCP3", "KCP3", true, nullptr, nullptr},
    {kResMd6, K::kFileClass, "KMD6", "KMdM", true, nullptr, nullptr},
    {kResEam, K::kFileClass, "KEAM", "KEAM", true, nullptr, nullptr},
    {kResEmm, K::kFileClass, "KEMM", "KMdM", true, nullptr, nullptr},
    {kResE2a, K::kFileClass, "KE2A", "KE2A", true, nullptr, nullptr},
    {kResLp8, K::kFileClass, "KLP8", "KLP8", true, nullptr, nullptr},
    {kResClp1, K::kClp, "KCP1", "KCP1", true, nullptr, nullptr},
    {kResClp2, K::kClp, "KCP2", "KCP2", true, nullptr, nullptr},
    {kResPam, K::kFileClass, "KPAM", "KPAM", true, nullptr, nullptr},
    {kResTrx, K::kFileClass, "KTRX", "KTRX", true, nullptr, nullptr},
    {kResSbd, K::kFileClass, "OSBC", "OSBC", true, nullptr, nullptr},
    {kResKlp, K::kFileClass, "KLPC", "KLPC", true, nullptr, nullptr},
    {kResP16, K::kFileClass, "KP16", "KP16", true, nullptr, nullptr},
    {kResOrn, K::kFileClass, "KORN", "KORN", true, nullptr, nullptr},
    {kResS08, K::kFileClass, "KS08", "KS08", true, nullptr, nullptr},
    {kResS16, K::kFileClass, "KS16", "KS16", true, nullptr, nullptr},
    {kResSam, K::kFileClass, "KSAM", "KSAM", true, nullptr, nullptr},
    {kResSmm, K::kFileClass, "KSMM", "KSMM", true, nullptr, nullptr},
    {kResQ720Mpm, K::kFileClass, nullptr, "K20M", false, nullptr, nullptr},
    {kResQ720Pcm, K::kFileClass, nullptr, "K20P", false, nullptr, nullptr},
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
