/*
 * Supplies C_ApmFile with the tag, type number, code width and codec for 6-bit files.
 */
#include "formats/apm_6bit_file.h"

#include <new>

#include "codecs/adpcm_enc_dec_6bit.h"

C_Apm6BitFile::C_Apm6BitFile() : C_ApmFile("KAP6", 14, 6) {}

C_Apm6BitFile::~C_Apm6BitFile() = default;

C_ADPCMEncDec* C_Apm6BitFile::CreateCodec() { return new (std::nothrow) C_ADPCMEncDec6Bit; }
