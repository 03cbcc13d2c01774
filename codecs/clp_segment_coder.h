#pragma once
// The road of one speech segment through the CLP vocoder as the vocoder
// containers store it: the samples are encoded to a raw frame file (a
// temporary file with the prefix "vcd"), decoded again for the preview, and
// the frames repacked with the action marks into a second temporary file
// (prefix "clp"), whose bytes are what the container copies to its output.
// Both temporary files are removed before it returns.
#include <cstdint>
#include <vector>

#include "codecs/clp_mark_packer.h"

// `count` is normally a multiple of 192 (the containers pad the segment);
// the samples of a final partial frame are not coded and come back as 0.
// `decoded` gets `count` samples and `packed` the packed frames. False (both
// emptied) for a bad mode, a temporary file that cannot be made, written or
// read, or a failed coding step.
bool ClpCodeSegment(const int16_t* samples, uint32_t count, int mode, uint32_t segmentStart, const S_ActionMark* marks,
                    int markCount, std::vector<int16_t>* decoded, std::vector<uint8_t>* packed);
