#pragma once
// One IO-control sound for one conversion: the sound loaded as 16-bit mono,
// the view the curves see it through, the curve agent filled from the
// sound's info data, and the conversions into a speech resource with the
// pins' events or into a family RBF.
#include <cstdint>

#include "audio/wav_file.h"
#include "formats/res_type.h"
#include "project/i_module_stat_info_mgr.h"
#include "resconv/iocontrol/tso_ctrl_curve_agent.h"
#include "resconv/iocontrol/tso_waveform_presentation_data.h"
#include "tonalis/project.h"

// Results: 0 done, 1 memory exhausted, 2 a curve out of range, 4 the sound
// cannot be opened (or no pin map for the wizard data), 5 the output cannot
// be written, 6 an info or wizard chunk not of version 1.0, 7 no sound.
class C_TSOContentMgr {
 public:
  enum : int { kDone = 0, kNoMemory = 1, kOutOfRange = 2, kCannotOpen = 4, kWriteFailed = 5, kBadVersion = 6,
               kNoSound = 7 };
  // Why the chip's clock gives no delay unit.
  enum : int { kUnitDone = 0, kUnitNoClockInfo = 1, kUnitZeroRate = 2 };

  C_TSOContentMgr() = default;
  C_TSOContentMgr(const C_TSOContentMgr&) = delete;
  C_TSOContentMgr& operator=(const C_TSOContentMgr&) = delete;
  virtual ~C_TSOContentMgr();

  // Starts over with the sound at the path. With trim, only the frames
  // first .. last are kept (nothing is cut unless first < last) and the
  // info data is not read; without, the pins' curves come from the "KIOD"
  // chunk (none: every pin at its default level). With a module manager the
  // "TSOW" chunk then sets the host's pin map. A load that fails leaves no
  // sound loaded.
  int Load(const char* path, int trim, uint32_t first, uint32_t last, I_ModuleStatInfoMgr* moduleMgr);
  int ConvertToResource(E_ResType target, const char* output, const S_TSOPinConvert* pins, int flag);
  int ConvertToFamilyRbf(const char* output, const S_TSOPinConvert* pins, int flag, const char* chipName,
                         double unit);

  // The length of one family-RBF delay unit in milliseconds: 32768000 /
  // rate, where rate is the system clock, or for the chips "Q740D",
  // "Q740C", "Q740J" and "Q750T" (the first five characters of the chip
  // name, any case) the clock divided by (divider + 1), then doubled.
  static int FamilyRbfUnit(const char* chipName, I_ModuleStatInfoMgr* moduleMgr, double* unit);

  C_WavData* GetSound() const { return m_sound; }
  C_TSOCtrlCurveAgent* GetAgent() { return &m_agent; }
  C_TSOWaveformPresentationData* GetSourceView() { return &m_source; }

 private:
  int LoadSound(const char* path, int trim, uint32_t first, uint32_t last);
  int LoadInfo();
  int LoadWizard(I_ModuleStatInfoMgr* moduleMgr);
  // The bytes of the sound's extra chunk; false when it has none.
  bool FindChunk(const char* id, const uint8_t** bytes, uint32_t* length);
  void ReleaseSound();

  C_TSOWaveformPresentationData m_source;
  C_TSOCtrlCurveAgent m_agent{&m_source};
  C_WavFile* m_file = nullptr;
  C_WavData* m_sound = nullptr;
};
