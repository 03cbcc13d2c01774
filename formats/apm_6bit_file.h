#pragma once
// AP6 files (".AP6", "KAP6"): the APM layout with 6-bit codes, one per byte.
#include "formats/apm_file.h"

class C_Apm6BitFile : public C_ApmFile {
 public:
  C_Apm6BitFile();
  ~C_Apm6BitFile() override;

  C_ADPCMEncDec* CreateCodec() override;
  uint32_t GetEncodedByteCount(uint32_t codes) override { return codes; }
};
