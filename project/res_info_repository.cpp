#include "project/res_info_repository.h"

// The lists keep a pointer to the index, which is built after them; none of
// them uses it while being built.
C_ResInfoRepository::C_ResInfoRepository()
    : m_resources(&m_srcFiles, "Resource Info"),
      m_audioEquations(&m_srcFiles, "Audio Equation Info"),
      m_labelCalls(&m_srcFiles),
      m_sections(&m_srcFiles),
      m_ramAllocations(&m_srcFiles),
      m_extStorageResources(&m_srcFiles, "Ext Storage Resource Info"),
      m_extStorageAudioEquations(&m_srcFiles, "Ext Storage Audio Equation Info") {}
