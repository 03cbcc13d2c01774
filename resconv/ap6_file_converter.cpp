#include "resconv/ap6_file_converter.h"

#include "formats/res_type.h"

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

int C_Ap6FileConverter::WriteBlock(int64_t first, int64_t samples, const S_ApmStreamLayout& layout,
                                   const C_ApmSource& source, std::vector<uint8_t>& out) {
  const bool isLong = samples == kLongBlock;
  // Whole groups of four codes, none from beyond the sound.
  if (samples < 5 || (samples - 1) % 4 != 0 || samples > kLongBlock ||
      first + samples > static_cast<int64_t>(layout.codeCount))
    return 0;
  uint16_t s = 0;
  uint8_t step = 0;
  if (!ReadPreview(first, layout, source, &s) || !ReadStep(first, layout, source, &step)) return 0;
  const uint8_t lo = static_cast<uint8_t>(((s & 0x0F) << 4) | (step >> 6));
  const uint8_t hi = static_cast<uint8_t>((s >> 4) & 0xFF);
  if (isLong) {
    out.insert(out.end(), {static_cast<uint8_t>((step << 2) | 3), lo, hi});
  } else {
    out.insert(out.end(), {static_cast<uint8_t>((step << 2) | 1), static_cast<uint8_t>((samples - 1) / 4), lo, hi});
  }
  // One stored byte per code; the fourth code of a group is spread over the
  // low two bits of the three bytes.
  const uint8_t* codes = source.At(layout.codeOffset);
  for (int64_t j = first + 1; j < first + samples; j += 4) {
    const uint8_t c0 = codes[j] & 0x3F, c1 = codes[j + 1] & 0x3F, c2 = codes[j + 2] & 0x3F, c3 = codes[j + 3] & 0x3F;
    out.insert(out.end(), {static_cast<uint8_t>((c0 << 2) | ((c3 >> 4) & 3)),
                           static_cast<uint8_t>((c1 << 2) | ((c3 >> 2) & 3)), static_cast<uint8_t>((c2 << 2) | (c3 & 3))});
  }
  return 1;
}

int C_Ap6FileConverter::WriteData(int64_t first, int64_t last, const S_ApmStreamLayout& layout,
                                  const C_ApmSource& source, std::vector<uint8_t>& out, int* adjustment) {
  *adjustment = 0;
  const int64_t lastOfSound = static_cast<int64_t>(layout.codeCount) - 1;
  int64_t f = first;
  int64_t n = last - first + 1;
  while (n >= kLongBlock) {
    if (!WriteBlock(f, kLongBlock, layout, source, out)) return 0;
    f += kLongBlock;
    n -= kLongBlock;
  }
  if (n <= 0) return 1;
  int64_t m = n;
  const int64_t o = (n - 1) % 4;
  if (o != 0) {
    // Lengthen to whole groups with the samples that follow; where the sound
    // ends first, shorten instead, so that no code comes from past its end.
    if (f + n - 1 + (4 - o) <= lastOfSound) {
      m = n + (4 - o);
      *adjustment = static_cast<int>(4 - o);
    } else {
      m = n - o;
      *adjustment = static_cast<int>(-o);
    }
  }
  if (m > 1 && !WriteBlock(f, m, layout, source, out)) return 0;
  return 1;
}
