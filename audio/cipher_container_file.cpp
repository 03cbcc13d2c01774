#include "audio/cipher_container_file.h"

#include <cstring>

#include "audio/byte_reader.h"
#include "audio/riff_chunk.h"
#include "foundation/cu_path.h"
#include "platform/input_file.h"

namespace {
// The 16-bit sum every record head adds up to.
constexpr uint16_t kHeadCheck = 0xC0DE;
}  // namespace

bool C_CipherContainerFile::IsKifPath(const char* path) {
  return path && C_CUPath(path).GetExt() == ".kif";
}

void C_CipherContainerFile::WriteHead(FILE* file, uint16_t type, uint32_t length) {
  const uint16_t lo = static_cast<uint16_t>(length);
  const uint16_t hi = static_cast<uint16_t>(length >> 16);
  // The check word makes the four 16-bit words add up to kHeadCheck modulo 65536. For type 512 and
  // length 2 it is 0xC0DE - 0x0200 - 0 - 2 = 0xBEDC.
  const uint16_t check = static_cast<uint16_t>(kHeadCheck - type - lo - hi);
  uint8_t plain[8], coded[8];
  PutU16(plain, check);
  PutU16(plain + 2, type);
  PutU16(plain + 4, lo);
  PutU16(plain + 6, hi);
  EncryptBuffer(plain, coded, 8);
  fwrite(coded, 1, 8, file);
}

// The type and length are stored even when the sum is wrong, so use them only after a true result.
// A short read leaves both untouched.
bool C_CipherContainerFile::ReadHead(FILE* file, uint16_t* type, uint32_t* length) {
  uint8_t coded[8], plain[8];
  if (fread(coded, 1, 8, file) != 8) return false;
  DecryptBuffer(coded, plain, 8);
  const uint16_t check = GetU16(plain);
  *type = GetU16(plain + 2);
  const uint16_t lo = GetU16(plain + 4);
  const uint16_t hi = GetU16(plain + 6);
  *length = static_cast<uint32_t>(lo) | static_cast<uint32_t>(hi) << 16;
  return static_cast<uint16_t>(check + *type + lo + hi) == kHeadCheck;
}

bool C_CipherContainerFile::ReadHeader(FILE* file) {
  char tag[4];
  if (fread(tag, 1, 4, file) != 4 || std::memcmp(tag, "KENC", 4) != 0) return false;
  m_phrases.clear();
  m_name.clear();
  m_contentSize = 0;
  const int64_t fileLength = TnFileLength(file);
  // The content record is the one way out with true. Each break, whether for a bad head, a length
  // past the end or a malformed record, leads to the failure exit, which drops the phrases
  // gathered so far.
  for (;;) {
    uint16_t type = 0;
    uint32_t length = 0;
    if (!ReadHead(file, &type, &length)) break;
    const int64_t here = TnTell(file);
    if (here < 0) break;
    if (type == kRecContent) {
      // A container cut short is damaged, not a shorter file.
      if (length > fileLength - here) break;
      m_contentSize = length;
      return true;
    }
    // The length is checked against the bytes after the head before anything is read or skipped by
    // it: a record claiming 50 bytes with 20 left ends the header.
    if (length > fileLength - here) break;
    if (type == kRecName) {
      C_CUString name;
      if (!ReadHeaderString(file, length, &name)) break;
      if (name.size() > kMaxHeaderString) name.resize(kMaxHeaderString);
      m_name = name;
    } else if (type == kRecPhrase) {
      uint16_t n = 0;
      C_CUString text;
      // A phrase record holds a 2-byte count, then that many enciphered bytes. The test for length
      // < 2 must come first, or length - 2 would wrap and let a large count through.
      if (length < 2 || !ReadScrambled(file, &n) || n > kMaxPassPhrase || n > length - 2 ||
          !ReadHeaderString(file, n, &text))
        break;
      m_phrases.push_back(text);
      // Goes to the end of the record by its own length, not the phrase's: with length 10 and n 6,
      // the 2 spare bytes are skipped.
      if (!TnSeek(file, here + length)) break;
    } else {
      // The count record and unknown records: the list is built from the
      // phrase records alone.
      if (!TnSeek(file, here + length)) break;
    }
  }
  m_phrases.clear();
  return false;
}

void C_CipherContainerFile::WriteCount(FILE* file, uint16_t count) {
  WriteHead(file, kRecCount, 2);
  WriteScrambled(file, count);
}

void C_CipherContainerFile::WriteEntry(FILE* file, const char* text) {
  const size_t n = std::strlen(text);
  // The length covers the 2-byte count and the text without its terminator: a phrase of 5
  // characters gives 7.
  WriteHead(file, kRecPhrase, static_cast<uint32_t>(n + 2));
  WriteScrambled(file, static_cast<uint16_t>(n));
  std::vector<uint8_t> coded(n);
  EncryptBuffer(text, coded.data(), static_cast<uint32_t>(n));
  if (n) fwrite(coded.data(), 1, n, file);
}

bool C_CipherContainerFile::WriteHeader(FILE* file) {
  fwrite("KENC", 1, 4, file);
  C_CUString name = C_CUPath(m_name.c_str()).GetFileName();
  if (name.size() > kMaxHeaderString) name.resize(kMaxHeaderString);
  WriteHead(file, kRecName, static_cast<uint32_t>(name.size()));
  std::vector<uint8_t> coded(name.size());
  EncryptBuffer(name.data(), coded.data(), static_cast<uint32_t>(name.size()));
  if (!coded.empty()) fwrite(coded.data(), 1, coded.size(), file);
  WriteCount(file, static_cast<uint16_t>(m_phrases.size()));
  for (const C_CUString& p : m_phrases) WriteEntry(file, p.c_str());
  // This head must come last, since ReadHeader stops at it and takes the bytes that follow as
  // content.
  WriteHead(file, kRecContent, m_contentSize);
  return true;
}

// Folder, title and extension are chosen separately, the requested ones first. With the stored
// name "song.wav", a request for "out/new" gives "out/new.wav", and one for "out/" gives
// "out/song.wav".
void C_CipherContainerFile::MakeOutputName(const char* source, const char* requested, C_CUString* out) {
  C_CUPath src(source ? source : "");
  C_CUPath req(requested ? requested : "");
  // Only the stored name's own file name counts: a stored folder part would
  // let a container steer its output elsewhere.
  C_CUPath stored(C_CUPath(m_name.c_str()).GetFileName().c_str());
  C_CUString storedName = stored.GetFileName();
  // These names would denote no file or a folder, so the source's title stands in.
  if (storedName.empty() || storedName == "." || storedName == "..") storedName = src.GetFileTitle();
  C_CUString folder = req.GetDriveDir().empty() ? src.GetDriveDir() : req.GetDriveDir();
  if (!req.GetFileTitle().empty()) {
    *out = folder + req.GetFileTitle() + (req.GetExt().empty() ? stored.GetExt() : req.GetExt());
  } else {
    *out = folder + storedName;
  }
}

bool C_CipherContainerFile::GetPassPhraseListSize(const char* path, uint16_t* count, int* size) {
  if (C_PassPhraseCipher::GetPassPhraseListSize(path, count, size)) return true;
  if (IsKifPath(path)) return m_plain.GetPassPhraseListSize(path, count, size);
  return false;
}

int C_CipherContainerFile::DecryptFile(const char* source, C_CUString* path, const char* phrase,
                                       I_ProgressCallback* progress) {
  const int r = C_PassPhraseCipher::DecryptFile(source, path, phrase, progress);
  // Only an invalid header leads to the plain form; other results, good or bad, are returned as
  // they are.
  if (r == kInvalidHeader && IsKifPath(source)) return m_plain.DecryptFile(source, path, phrase, progress);
  return r;
}

int C_CipherContainerFile::DecryptFileTo(const char* source, const char* output, const char* phrase,
                                         I_ProgressCallback* progress) {
  const int r = C_PassPhraseCipher::DecryptFileTo(source, output, phrase, progress);
  if (r == kInvalidHeader && IsKifPath(source)) return m_plain.DecryptFileTo(source, output, phrase, progress);
  return r;
}

bool C_CipherContainerFile::IsContainer(const char* path) {
  if (!path) return false;
  FILE* f = tn::OpenInputStream(path);
  if (!f) return false;
  const bool record = ReadHeader(f);
  fclose(f);
  if (record) return true;
  if (!IsKifPath(path)) return false;
  f = tn::OpenInputStream(path);
  if (!f) return false;
  const bool plain = m_plain.ReadHeader(f);
  fclose(f);
  return plain;
}
