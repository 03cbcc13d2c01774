/*
 * Runs whole IO-control chunks through the pass-phrase cipher and checks the header of the plain
 * result. Both directions share Transform, so they use the same phrase and treat empty input and
 * lack of memory alike.
 */
#include "resconv/iocontrol/tso_chunk_cipher.h"

#include <cstring>
#include <new>

#include "audio/pass_phrase_cipher.h"
#include "platform/setting.h"

C_CUString GetIOControlPassPhraseSetting() {
  return tn::GetSetting("TONALIS_IOCONTROL_PHRASE", "JeMuRaT FoSkEvL");
}

namespace {

bool Transform(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* out, bool encipher) {
  try {
    out->assign(length, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The output already has its full length here: null input gives that many zero bytes, and zero
  // length an empty vector, both as success.
  if (length == 0 || !bytes) return true;
  C_PassPhraseCipher cipher;
  cipher.SetHeaderPhrase(GetIOControlPassPhraseSetting().c_str());
  if (encipher) {
    cipher.EncryptBuffer(bytes, out->data(), length);
  } else {
    cipher.DecryptBuffer(bytes, out->data(), length);
  }
  return true;
}

}  // namespace

bool DecipherIOControlChunk(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* plain) {
  return Transform(bytes, length, plain, false);
}

bool EncipherIOControlChunk(const uint8_t* bytes, uint32_t length, std::vector<uint8_t>* coded) {
  return Transform(bytes, length, coded, true);
}

// The size test must stay first, as it keeps the reads of the magic and of bytes 5 and 6, the
// version, inside the vector.
bool IsIOControlHeaderV1_00(const std::vector<uint8_t>& plain, const char magic[3]) {
  // Anything shorter than the header cannot be read as one.
  return plain.size() >= 32 && std::memcmp(plain.data(), magic, 3) == 0 && plain[5] == 1 && plain[6] == 0;
}
