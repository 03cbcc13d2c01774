#pragma once
// Resource type numbers and the one table that maps file extensions to them,
// with the tags that head each speech type's chip binary. Every lookup of an
// extension, a type's category or a binary tag goes through here.
#include <cstddef>
#include <cstdint>

// The number that names a file kind throughout the system; 0 means none.
using E_ResType = int32_t;

enum : E_ResType {
  kResNone = 0,
  kResSrc = 1,
  kResWav = 2,
  kResKam = 3,
  kResKmd = 4,
  kResApm = 5,
  kResMpm = 6,
  kResQ710Kmd = 7,
  kResPc8 = 8,
  kResMidi = 9,
  kResIns = 10,
  kResSilence = 11,  // no file: marks a silence item of a resource record
  kResP10 = 12,
  kResEnSrc = 13,
  kResAp6 = 14,
  kResMdm = 15,
  kResClp3 = 16,
  kResMd6 = 17,
  kResEam = 18,
  kResEmm = 19,
  kResE2a = 20,
  kResLp8 = 21,
  kResClp1 = 22,
  kResClp2 = 23,
  kResPam = 24,
  kResWav2 = 25,
  kResWav3 = 26,
  kResTrx = 27,
  kResSbd = 28,
  kResKlp = 29,
  kResP16 = 30,
  kResMp3 = 31,
  kResImf = 32,
  kResCmf = 33,
  kResMbn = 34,
  kResCbn = 35,
  kResXmf = 36,
  kResOrn = 37,
  kResKax = 38,
  kResS08 = 39,
  kResS16 = 40,
  kResSam = 41,
  kResSmm = 42,
  kResQ720Mpm = 43,
  kResQ720Pcm = 44,
  kResFamilyRbf = 45,
  kResZuk = 46,
  kResLfm = 65,
  kResBmp = 66,
  kResBin = 161,
};

// Categories and coding families of the extension table.
enum : uint16_t {
  kResCatSound = 1,
  kResCatMelody = 2,
  kResCatOther = 4,
  kResCatImage = 16,
  kResCatBinary = 128,
};
enum : uint16_t {
  kResFamNone = 0,
  kResFamSourcePcm = 1,
  kResFamAdpcm = 2,
  kResFamMdpcm = 4,
  kResFamPcm10 = 16,
};

struct S_ResTypeEntry {
  E_ResType type;
  char ext[8];  // with its dot, zero-padded
  uint16_t category;
  uint16_t family;
  uint8_t reserved;
};

struct S_ResBinaryTag {
  E_ResType type;
  char tag[5];
};

// The 50 rows of the extension table, in lookup order.
const S_ResTypeEntry* GetResTypeTable(size_t* count);
// The 27 rows of the binary tag table.
const S_ResBinaryTag* GetResBinaryTagTable(size_t* count);

// The type of the first row whose extension (with its dot) equals the text
// ignoring ASCII case; 0 for none, for null and for an empty text.
E_ResType GetResTypeFromExt(const char* ext);

// The first row of the type, null when it has none.
const S_ResTypeEntry* FindResTypeEntry(E_ResType type);

// The tag at the head of the type's chip binary, null when it has none.
const char* GetResBinaryTag(E_ResType type);
