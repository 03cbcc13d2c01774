// Stand-in of the format converter. It reads the XMF files of Tonalis's XMF
// writer (stand-ins/common/xmf_reader.h) and the melody formats of the
// other stand-ins (stand-ins/common/melody_formats.h):
//   kinds 1, 2, 3, 4, 6 hold an IMF or CMF melody (alone, in an MBN or CBN
//   bundle, in a lyrics container): ConvertToSMF writes its records as a
//   format-0 MIDI file, every event at its tick: the tempo map with the
//   notes keeps their real times;
//   kind 5 holds a chip binary, which is an RBF resource: ConvertToRBF
//   writes it as it is;
//   kind 7 (this library's own) holds a MIDI file and its DLS file:
//   ConvertToSMF writes the MIDI file, ConvertToSMFWithDLS both.
// InsertBankEvent copies a MIDI file with bank select 0 (controllers 0 and
// 32 on channel 0) at the start of its first track; FixedDls copies a DLS
// file after checking its RIFF "DLS " head. Results: 1 done, 0 not; every
// output is written whole or not at all.
//
// For tests: TONALIS_STANDIN_FIXEDDLS_RESULT, when set, is the result
// FixedDls returns after it wrote its output.
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "convert/melody_libraries.h"
#include "platform/export.h"
#include "stand-ins/common/melody_formats.h"
#include "stand-ins/common/xmf_reader.h"

namespace {

struct S_Loaded {
  std::vector<uint8_t> bytes;
  standin::S_XmfNode node;
};

bool LoadXmf(const char* path, S_Loaded* xmf) {
  return path && standin::ReadFile(path, &xmf->bytes) &&
         standin::ParseXmf(xmf->bytes.data(), xmf->bytes.size(), &xmf->node);
}

bool IsDls(const std::vector<uint8_t>& b) {
  return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "DLS ", 4) == 0;
}

}  // namespace

// 1 to 7 by the node's identifier; 0 for a file that is no such XMF.
TN_EXPORT int GetXMFResourceType(const char* xmfPath) {
  try {
    S_Loaded xmf;
    return LoadXmf(xmfPath, &xmf) ? xmf.node.kind : 0;
  } catch (...) {
    return 0;
  }
}

TN_EXPORT int ConvertToSMF(const char* xmfPath, const char* midiPath) {
  try {
    S_Loaded xmf;
    if (!midiPath || !LoadXmf(xmfPath, &xmf)) return 0;
    if (xmf.node.kind == 7) {
      std::vector<uint8_t> smf, dls;
      return standin::ParseSmfWithDls(xmf.node.content, xmf.node.length, &smf, &dls) &&
                     standin::WriteFile(midiPath, smf)
                 ? 1
                 : 0;
    }
    standin::S_Melody melody;
    return standin::MelodyOfContent(xmf.node.kind, xmf.node.content, xmf.node.length, &melody) &&
                   standin::WriteMelodyAsSmf(melody, midiPath)
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

TN_EXPORT int ConvertToRBF(const char* xmfPath, const char* rbfPath) {
  try {
    S_Loaded xmf;
    if (!rbfPath || !LoadXmf(xmfPath, &xmf) || xmf.node.kind != 5) return 0;
    return standin::WriteFile(rbfPath, std::vector<uint8_t>(xmf.node.content, xmf.node.content + xmf.node.length))
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

TN_EXPORT int ConvertToSMFWithDLS(const char* xmfPath, const char* midiPath, const char* dlsPath) {
  try {
    S_Loaded xmf;
    if (!midiPath || !dlsPath || !LoadXmf(xmfPath, &xmf) || xmf.node.kind != 7) return 0;
    std::vector<uint8_t> smf, dls;
    if (!standin::ParseSmfWithDls(xmf.node.content, xmf.node.length, &smf, &dls)) return 0;
    return standin::WriteFile(midiPath, smf) && standin::WriteFile(dlsPath, dls) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

TN_EXPORT int InsertBankEvent(const char* midiPath, const char* playMidiPath) {
  try {
    std::vector<uint8_t> smf;
    if (!midiPath || !playMidiPath || !standin::ReadFile(midiPath, &smf)) return 0;
    // "MThd", its length, then the first chunk, which must be "MTrk".
    if (smf.size() < 22 || std::memcmp(smf.data(), "MThd", 4) != 0) return 0;
    const uint32_t headLength = static_cast<uint32_t>(smf[4] << 24 | smf[5] << 16 | smf[6] << 8 | smf[7]);
    if (headLength > smf.size() - 16) return 0;
    const size_t track = 8 + size_t{headLength};
    if (std::memcmp(smf.data() + track, "MTrk", 4) != 0) return 0;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | smf[track + 4 + i];
    if (length > smf.size() - track - 8 || length > 0xFFFFFFFFu - 8) return 0;
    const uint8_t bank[] = {0x00, 0xB0, 0x00, 0x00, 0x00, 0xB0, 0x20, 0x00};
    length += sizeof bank;
    for (int i = 0; i < 4; ++i) smf[track + 4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    smf.insert(smf.begin() + static_cast<ptrdiff_t>(track + 8), bank, bank + sizeof bank);
    return standin::WriteFile(playMidiPath, smf) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

TN_EXPORT int FixedDls(const char* dlsPath, const char* playDlsPath) {
  try {
    std::vector<uint8_t> dls;
    if (!dlsPath || !playDlsPath || !standin::ReadFile(dlsPath, &dls) || !IsDls(dls)) return 0;
    if (!standin::WriteFile(playDlsPath, dls)) return 0;
    const char* steer = std::getenv("TONALIS_STANDIN_FIXEDDLS_RESULT");
    return steer && *steer ? std::atoi(steer) : 1;
  } catch (...) {
    return 0;
  }
}

static_assert(std::is_same_v<decltype(&GetXMFResourceType), GetXMFResourceTypeProc>);
static_assert(std::is_same_v<decltype(&ConvertToSMF), ConvertToSMFProc>);
static_assert(std::is_same_v<decltype(&ConvertToRBF), ConvertToRBFProc>);
static_assert(std::is_same_v<decltype(&ConvertToSMFWithDLS), ConvertToSMFWithDLSProc>);
static_assert(std::is_same_v<decltype(&InsertBankEvent), InsertBankEventProc>);
static_assert(std::is_same_v<decltype(&FixedDls), FixedDlsProc>);
