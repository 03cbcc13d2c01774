#pragma once
// The audio-equation list as the host sees it: the nine list slots, then its own.
// Slot order crosses to the host.
#include "foundation/cu_list.h"
#include "project/i_prj_stat_audio_equ_info.h"

class I_PrjStatAudioEquInfoList : public I_CUList<I_PrjStatAudioEquInfo> {
 public:
  // A detached copy of the list and its records (reference count 1).
  virtual I_PrjStatAudioEquInfoList* Clone() = 0;  // 9

 protected:
  ~I_PrjStatAudioEquInfoList() = default;
};
