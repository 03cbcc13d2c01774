/*
 * Packs stereo sound to bytes; ConvertChannels gives 0 when the sound does not end up with two
 * channels.
 */
#include "formats/s08_file.h"

C_S08File::C_S08File() : C_Pc8File(39, "KS08") { m_channels = 2; }

C_S08File::~C_S08File() = default;

int C_S08File::ConvertChannels(I_WavData* work) {
  if (work->GetWavInfo()->GetChannels() != 2) work->MonoToStereo();
  return work->GetWavInfo()->GetChannels() == 2 ? 1 : 0;
}
