/*
 * Runs a segment through two named files: the raw frames written by the encoder feed both the
 * decoder and the mark packer, and the packer's file is then read back into memory.
 */
#include "codecs/clp_segment_coder.h"

#include <cstdio>
#include <string>

#include "codecs/clp_vocoder.h"
#include "platform/temp_work_folder.h"

namespace {

// An empty file succeeds with an empty vector; after a read error the bytes read so far stay in
// `out`, and the caller clears them.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  out->clear();
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->insert(out->end(), buffer, buffer + got);
  // fread returns 0 at the end and on an error alike, so the stream is asked before it is closed.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

}  // namespace

bool ClpCodeSegment(const int16_t* samples, uint32_t count, int mode, uint32_t segmentStart, const S_ActionMark* marks,
                    int markCount, std::vector<int16_t>* decoded, std::vector<uint8_t>* packed) {
  if (!decoded || !packed) return false;
  decoded->clear();
  packed->clear();
  if (!ClpFrameBytes(mode)) return false;
  // The frame files are written and read again by name: they live in a
  // folder that only this user can enter, which goes with them.
  tn::C_TempWorkFolder work;
  if (!work.Create("vcd")) return false;
  const std::string vcd = work.UniqueName("vcd");
  const std::string clp = work.UniqueName("clp");
  if (vcd.empty() || clp.empty()) return false;
  // Sized before decoding, because the decoder writes through data().
  decoded->assign(count, 0);
  C_ClpMarkPacker packer;
  // The order matters: each step needs a file made earlier, and the first failure skips the rest.
  const bool ok = ClpEncodeToFile(samples, count, mode, vcd.c_str()) == 1 &&
                  ClpDecodeFromFile(vcd.c_str(), mode, decoded->data(), count) == 1 &&
                  packer.PackFiles(vcd.c_str(), clp.c_str(), mode, segmentStart, marks, markCount) != 0 &&
                  ReadWholeFile(clp, packed);
  if (!ok) {
    decoded->clear();
    packed->clear();
  }
  return ok;
}
