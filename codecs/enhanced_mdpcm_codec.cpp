/*
 * Supplies a 32-entry threshold and step table to the MDPCM base coder, which does the coding.
 */
#include "codecs/enhanced_mdpcm_codec.h"

// From the second entry on, the step is four times the index; thresholds are 15.5 steps (12 gives
// 186), save for 123.
const S_MdpcmTableEntry C_EnhancedMDPCMCodec::kTable[32] = {
    {31, 2},     {62, 4},     {123, 8},    {186, 12},   {248, 16},   {310, 20},   {372, 24},   {434, 28},
    {496, 32},   {558, 36},   {620, 40},   {682, 44},   {744, 48},   {806, 52},   {868, 56},   {930, 60},
    {992, 64},   {1054, 68},  {1116, 72},  {1178, 76},  {1240, 80},  {1302, 84},  {1364, 88},  {1426, 92},
    {1488, 96},  {1550, 100}, {1612, 104}, {1674, 108}, {1736, 112}, {1798, 116}, {1860, 120}, {1922, 124},
};

C_EnhancedMDPCMCodec::C_EnhancedMDPCMCodec(int codeRemap, int resolutionBits) : C_MDPCMEncDec(codeRemap, resolutionBits) {
  m_table = kTable;
  m_tableSize = 32;
}

C_EnhancedMDPCMCodec::~C_EnhancedMDPCMCodec() = default;
