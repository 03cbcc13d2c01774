/*
 * Runs the base class's conversion with a different tag set, message handler and code packing. The
 * base calls back into WriteData for each stretch of sound data, and that is where the six-bit
 * packing comes in.
 */
#include "resconv/ap6_file_converter.h"

#include "formats/res_type.h"

// Both tags are the same here: the source must begin with "KAP6" and the stream starts with it.
const C_ApmFileConverter::S_Flavour C_Ap6FileConverter::kAp6Flavour = {
    kResAp6, "KAP6", "KAP6", "Invalid AP6 file format (%s)!!", "AP6 File Converter"};

bool C_Ap6FileConverter::ConvertToBinary(S_HostWindow* window, const char* source, const char* output, int kind,
                                         I_PrjStatResInfo* record) {
  return RunConvertToBinary(kAp6Flavour, m_ap6MsgHandler, window, source, output, kind, record);
}

bool C_Ap6FileConverter::ConvertToAsm(S_HostWindow* window, const char* source, const char* output,
                                      const char* labelSource, int kind, I_PrjStatResInfo* record) {
  return RunConvertToAsm(kAp6Flavour, m_ap6MsgHandler, window, source, output, labelSource, kind, record);
}

int C_Ap6FileConverter::WriteData(int64_t first, int64_t last, const S_ApmStreamLayout& layout,
                                  const C_ApmSource& source, std::vector<uint8_t>& out, int* adjustment) {
  return WriteBlocks(E_CodePacking::kSixBit, first, last, layout, source, out, adjustment);
}
