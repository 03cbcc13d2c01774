#pragma once
// One source file of the project and the records it refers to, as the host
// sees it; slot order crosses to the host.
#include "foundation/cu_list.h"
#include "project/i_prj_stat_audio_equ_info.h"
#include "project/i_prj_stat_res_info.h"

class I_PrjStatSrcFileInfo {
 public:
  virtual const char* GetName() = 0;                                            // 0
  virtual I_CUElementList<I_PrjStatResInfo*>* GetResInfoList() = 0;             // 1
  virtual I_CUElementList<I_PrjStatAudioEquInfo*>* GetAudioEquInfoList() = 0;   // 2
  virtual ~I_PrjStatSrcFileInfo() = default;                                    // 3
};
