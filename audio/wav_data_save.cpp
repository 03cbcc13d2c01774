#include "audio/wav_data.h"
#include "formats/wav_file_format.h"

// Saving as a resource type: the class of that type, built around this data
// for one save.
int C_WavData::SaveAs(int resType, const char* path) {
#if !TN_RESCONV_BUILD
  // The resource converter's build leaves empty data to the class's Save.
  if (GetDataLength() == 0) return 0;
#endif
  if (!path) return 0;
  C_WavFile* file = CreateWavFileForSave(resType);
  if (!file) return 0;
  file->SetOwnerTag(m_ownerTag);
  file->AttachWavData(this);
  const int saved = file->Save(path);
  file->DetachWavData();
  delete file;
  return saved;
}
