/*
 * Sets up the 16-bit format for stereo and gives 0 for sound that does not become stereo.
 */
#include "formats/s16_file.h"

C_S16File::C_S16File() : C_P16File(40, "KS16") { m_channels = 2; }

C_S16File::~C_S16File() = default;

int C_S16File::ConvertChannels(I_WavData* work) {
  if (work->GetWavInfo()->GetChannels() != 2) work->MonoToStereo();
  return work->GetWavInfo()->GetChannels() == 2 ? 1 : 0;
}
