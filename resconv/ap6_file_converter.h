#pragma once
// AP6 resources as the chip plays them: the stream of C_ApmFileConverter
// with 6-bit codes, four packed into three bytes, and image tag "KAP6".
#include "resconv/apm_file_converter.h"

class C_Ap6FileConverter : public C_ApmFileConverter {
 public:
  C_Ap6FileConverter() = default;
  ~C_Ap6FileConverter() override = default;
  bool ConvertToAsm(S_HostWindow* window, const char* source, const char* output, const char* labelSource, int kind,
                    I_PrjStatResInfo* record) override;
  bool ConvertToBinary(S_HostWindow* window, const char* source, const char* output, int kind,
                       I_PrjStatResInfo* record) override;
  // The rest after the long blocks is lengthened to 1 + 4k samples, or
  // shortened to that where lengthening would run past the sound.
  int WriteData(int64_t first, int64_t last, const S_ApmStreamLayout& layout, const C_ApmSource& source,
                std::vector<uint8_t>& out, int* adjustment) override;

 protected:
  uint64_t CodeBytes(uint64_t codes) const override { return codes; }

 private:
  static const S_Flavour kAp6Flavour;

  C_CUMsgHandler m_ap6MsgHandler;
};
