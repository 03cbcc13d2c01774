#pragma once
// Every record list of a firmware project and the one per-file index they
// all report to. The lists are built before the index they point to and
// destroyed after it, so no record touches the index while dying.
#include "project/prj_stat_audio_equ_info_list.h"
#include "project/prj_stat_label_call_info_list.h"
#include "project/prj_stat_ram_allocate_info_list.h"
#include "project/prj_stat_res_info_list.h"
#include "project/prj_stat_section_info_list.h"
#include "project/prj_stat_src_file_info_list.h"

class C_ResInfoRepository {
 public:
  C_ResInfoRepository();
  C_ResInfoRepository(const C_ResInfoRepository&) = delete;
  C_ResInfoRepository& operator=(const C_ResInfoRepository&) = delete;
  virtual ~C_ResInfoRepository() = default;

  C_PrjStatResInfoList& Resources() { return m_resources; }
  C_PrjStatAudioEquInfoList& AudioEquations() { return m_audioEquations; }
  C_PrjStatLabelCallInfoList& LabelCalls() { return m_labelCalls; }
  C_PrjStatSectionInfoList& Sections() { return m_sections; }
  C_PrjStatRamAllocateInfoList& RamAllocations() { return m_ramAllocations; }
  C_PrjStatResInfoList& ExtStorageResources() { return m_extStorageResources; }
  C_PrjStatAudioEquInfoList& ExtStorageAudioEquations() { return m_extStorageAudioEquations; }
  C_PrjStatSrcFileInfoList& SrcFiles() { return m_srcFiles; }

 private:
  C_PrjStatResInfoList m_resources;
  C_PrjStatAudioEquInfoList m_audioEquations;
  C_PrjStatLabelCallInfoList m_labelCalls;
  C_PrjStatSectionInfoList m_sections;
  C_PrjStatRamAllocateInfoList m_ramAllocations;
  C_PrjStatResInfoList m_extStorageResources;
  C_PrjStatAudioEquInfoList m_extStorageAudioEquations;
  // Destroyed first: its entries only refer to records.
  C_PrjStatSrcFileInfoList m_srcFiles;
};
