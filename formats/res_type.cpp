/*
 * Holds two constant tables and searches them from the top, so the first matching row wins and row
 * order is part of the behaviour. One table ties extensions to type numbers, the other ties type
 * numbers to the tags of chip binaries. The lookups keep no state, and the pointers they return
 * lead into the tables, so the caller must not free them.
 */
#include "formats/res_type.h"

#include "foundation/cu_string.h"

namespace {

// Some extensions and types have several rows: ".SRC" yields 1 and never 13, ".WAV" yields 2 and
// never 25 or 26, and ".KIO" yields 2 rather than 45. In the other direction type 2 yields ".WAV"
// and type 9 yields ".MID". Putting a new row above an old one can change these answers.
constexpr S_ResTypeEntry kTable[] = {
    {1, ".SRC", 1, 1, 0},   {13, ".SRC", 1, 1, 0},  {2, ".WAV", 1, 1, 0},   {2, ".KIO", 1, 1, 0},
    {45, ".KIO", 1, 1, 0},  {3, ".KAM", 1, 2, 0},   {4, ".KMD", 1, 4, 0},   {5, ".APM", 1, 2, 0},
    {6, ".MPM", 1, 4, 0},   {7, ".KM5", 1, 4, 0},   {8, ".PC8", 1, 0, 0},   {21, ".LP8", 1, 0, 0},
    {12, ".P10", 1, 16, 0}, {14, ".AP6", 1, 2, 0},  {15, ".MDM", 1, 4, 0},  {17, ".MD6", 1, 4, 0},
    {22, ".CP1", 1, 0, 0},  {23, ".CP2", 1, 0, 0},  {16, ".CP3", 1, 0, 0},  {9, ".MID", 2, 0, 0},
    {9, ".KAR", 2, 0, 0},   {10, ".INS", 4, 0, 0},  {18, ".EAM", 1, 2, 0},  {19, ".MD5", 1, 4, 0},
    {20, ".AD4", 1, 2, 0},  {24, ".PAM", 1, 2, 0},  {25, ".WAV", 4, 0, 0},  {26, ".WAV", 4, 0, 0},
    {27, ".TRX", 1, 0, 0},  {28, ".SBD", 1, 0, 0},  {29, ".KLP", 1, 0, 0},  {30, ".P16", 1, 0, 0},
    {31, ".MP3", 1, 0, 0},  {32, ".IMF", 2, 0, 0},  {33, ".CMF", 2, 0, 0},  {34, ".MBN", 2, 0, 0},
    {35, ".CBN", 2, 0, 0},  {36, ".XMF", 2, 0, 0},  {37, ".ORN", 1, 0, 0},  {38, ".KAX", 4, 0, 0},
    {39, ".S08", 1, 0, 0},  {40, ".S16", 1, 0, 0},  {41, ".SAM", 1, 2, 0},  {42, ".SMM", 1, 4, 0},
    {43, ".20M", 1, 4, 0},  {44, ".20P", 1, 0, 0},  {46, ".ZUC", 1, 0, 0},  {65, ".LFM", 16, 0, 0},
    {66, ".BMP", 16, 0, 0}, {161, ".BIN", 128, 0, 0},
};
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 50);

// Not every type of the other table has a row: 3, 4 and 7 give null in GetResBinaryTag.
constexpr S_ResBinaryTag kTags[] = {
    {45, "KZEL"}, {5, "KADM"},  {6, "KMPM"},  {8, "KPC8"},  {21, "KLP8"}, {12, "KP10"}, {14, "KAP6"},
    {15, "KMdM"}, {17, "KMD6"}, {22, "KCP1"}, {23, "KCP2"}, {16, "KCP3"}, {18, "KEAM"}, {19, "KEMM"},
    {20, "KE2A"}, {24, "KPAM"}, {27, "KTRX"}, {28, "OSBC"}, {29, "KLPC"}, {30, "KP16"}, {39, "KS08"},
    {40, "KS16"}, {41, "KSAM"}, {42, "KSMM"}, {43, "K20M"}, {44, "K20P"}, {46, "KZUK"},
};
static_assert(sizeof(kTags) / sizeof(kTags[0]) == 27);

}  // namespace

const S_ResTypeEntry* GetResTypeTable(size_t* count) {
  if (count) *count = sizeof(kTable) / sizeof(kTable[0]);
  return kTable;
}

const S_ResBinaryTag* GetResBinaryTagTable(size_t* count) {
  if (count) *count = sizeof(kTags) / sizeof(kTags[0]);
  return kTags;
}

E_ResType GetResTypeFromExt(const char* ext) {
  if (!ext || !*ext) return kResNone;
  for (const S_ResTypeEntry& row : kTable) {
    if (EqualsNoCase(ext, row.ext)) return row.type;
  }
  return kResNone;
}

const S_ResTypeEntry* FindResTypeEntry(E_ResType type) {
  for (const S_ResTypeEntry& row : kTable) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

const char* GetResBinaryTag(E_ResType type) {
  for (const S_ResBinaryTag& row : kTags) {
    if (row.type == type) return row.tag;
  }
  return nullptr;
}
