#pragma once
// The audio-equation records of a project ("Audio Equation Info", "Ext
// Storage Audio Equation Info"), ordered by name. Besides the plain lookups
// by name, records can be kept under two keys (name and string), so that
// several share a name.
#include "project/prj_stat_audio_equ_info.h"
#include "project/prj_stat_info_list_base.h"
#include "tonalis/project.h"

class C_PrjStatAudioEquInfoList
    : public C_PrjStatInfoListBase<I_PrjStatAudioEquInfoList, C_PrjStatAudioEquInfo, I_PrjStatAudioEquInfo> {
 public:
  C_PrjStatAudioEquInfoList(C_PrjStatSrcFileInfoList* srcFiles, const char* name)
      : C_PrjStatInfoListBase(srcFiles, name) {}
  ~C_PrjStatAudioEquInfoList() override = default;

  I_PrjStatAudioEquInfoList* Clone() override;

  C_PrjStatAudioEquInfo* FindByString(const char* text) const;
  C_PrjStatAudioEquInfo* FindByText(const char* text) const;
  // The first record with that name and that string.
  C_PrjStatAudioEquInfo* FindByKeys(const char* name, const char* key) const;
  // As FindOrAdd, under both keys: a new record takes the key as its string.
  C_PrjStatAudioEquInfo* FindOrAddByKeys(const char* name, const char* key, const char* file, int line);
  int RemoveByKeys(const char* name, const char* key);

 private:
  int IndexOfKeys(const char* name, const char* key) const;
};
