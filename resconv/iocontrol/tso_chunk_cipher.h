#pragma once
// The IO-control chunks ("KIOD", "TSOW") are enciphered as a whole with one
// pass phrase. The phrase is a setting, "TONALIS_IOCONTROL_PHRASE", whose
// default is the one the host development environment writes with.
#include <cstdint>
#include <vector>

#include "foundation/cu_string.h"

C_CUString GetIOControlPassPhraseSetting();

// The plain bytes of a chunk; false when memory runs out.
bool DecipherIOControlChunk(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* plain);
// The stored form of plain chunk bytes; false when memory runs out.
bool EncipherIOControlChunk(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* coded);

// Whether the plain bytes begin with a whole 32-byte header of the format
// with the magic and version 1.0.
bool IsIOControlHeaderV1_00(const std::vector<uint8_t>& plain, const char magic[3]);
