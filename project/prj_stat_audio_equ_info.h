#pragma once
// The audio-equation record. Besides its name it carries a second key (the
// string), so that equations of one name can be told apart.
#include "foundation/cu_string.h"
#include "project/prj_stat_info_base.h"
#include "tonalis/project.h"

class C_PrjStatAudioEquInfo : public C_PrjStatInfoBase<I_PrjStatAudioEquInfo> {
 public:
  C_PrjStatAudioEquInfo(const char* name, C_PrjStatSrcFileInfoList* srcFiles)
      : C_PrjStatInfoBase<I_PrjStatAudioEquInfo>(srcFiles), m_name(name) {}
  C_PrjStatAudioEquInfo(const C_PrjStatAudioEquInfo& other)
      : C_PrjStatInfoBase<I_PrjStatAudioEquInfo>(other),
        m_name(other.m_name),
        m_text(other.m_text),
        m_string(other.m_string) {}
  C_PrjStatAudioEquInfo& operator=(const C_PrjStatAudioEquInfo&) = delete;

  // The line, reference, ID and extra-value slots are the base's.
  const char* GetName() override { return m_name.c_str(); }
  int QueryInfo(int type, void** out) override { return QueryAs(type, out, kPrjStatAudioEquInfo); }
  const char* GetString() override { return m_string.c_str(); }
  void SetString(const char* text) override { m_string = text; }
  const char* GetKeyName() override { return m_name.c_str(); }
  void SetText(const char* text) override { m_text = text; }
  const char* GetText() override { return m_text.c_str(); }
  void ResetText() override { m_text.clear(); }
  // Renames in place: the list the record sits in is not re-sorted.
  void SetName(const char* name) override { m_name = name; }
  ~C_PrjStatAudioEquInfo() override = default;

 private:
  C_CUString m_name;
  C_CUString m_text;
  C_CUString m_string;
};
