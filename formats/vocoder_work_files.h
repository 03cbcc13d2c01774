#pragma once
// The working files of one vocoder segment: the coded file ("vcd"), the
// packed frames ("clp"), the temporary WAV files ("raw") and the side files
// the codec libraries write beside the coded file. They live in a folder of
// their own under the temporary folder that only this user can enter, so
// the names derived from them (coded path + ".fpt") cannot be taken over by
// anyone else; the folder goes, with everything in it, when the object ends.
#include <string>

#include "platform/temp_work_folder.h"

class C_VocoderWorkFiles {
 public:
  C_VocoderWorkFiles() = default;
  C_VocoderWorkFiles(const C_VocoderWorkFiles&) = delete;
  C_VocoderWorkFiles& operator=(const C_VocoderWorkFiles&) = delete;

  // The folder and the "vcd" and "clp" names; false when one cannot be made.
  bool Create();
  const char* Coded() const { return m_coded.c_str(); }
  const char* Packed() const { return m_packed.c_str(); }
  // A further unique name in the folder, empty when none can be made.
  std::string NewName(const char* prefix);

 private:
  tn::C_TempWorkFolder m_folder;
  std::string m_coded;
  std::string m_packed;
};
