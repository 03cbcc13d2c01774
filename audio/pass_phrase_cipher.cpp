#include "audio/pass_phrase_cipher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "audio/riff_chunk.h"
#include "foundation/cu_path.h"
#include "platform/input_file.h"
#include "platform/setting.h"
#include "platform/sibling_file.h"
#include "platform/temp_file.h"

namespace {

// Fixed values of the container format: every container written and read by
// this system uses them.
const uint8_t kKeyTable[16] = {0x3B, 0x91, 0x5E, 0xC7, 0x12, 0xA4, 0x6F, 0xD8,
                               0x27, 0x8C, 0x40, 0xF3, 0x79, 0x0B, 0xE5, 0x56};
constexpr uint16_t kScrambleMask = 0x5A3C;

// Compares device and inode, so a link or another spelling of the same path is recognised. A path
// that stat cannot reach, such as an output not created yet, counts as different.
bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PhraseTooLong(const char* phrase) {
  return phrase && std::strlen(phrase) > C_PassPhraseCipher::kMaxPassPhrase;
}

}  // namespace

C_CUString GetContainerHeaderPhraseSetting() {
  return tn::GetSetting("TONALIS_CONTAINER_HEADER_PHRASE", "KoRaLtIgMuPeX");
}

// ---- PC1 ----

C_Pc1Stream::C_Pc1Stream(const char* phrase) {
  uint8_t x = 0;
  // The phrase bytes are folded by XOR into one byte, which is then mixed into each of the 16
  // table bytes: "ab" gives 0x61 ^ 0x62 = 0x03. A null phrase leaves the table bytes as they are.
  if (phrase) {
    for (const char* p = phrase; *p; ++p) x ^= static_cast<uint8_t>(*p);
  }
  for (int j = 0; j < 16; ++j) m_key[j] = kKeyTable[j] ^ x;
}

// The register swaps come down to three updates modulo 65536. With w as the old m_x1a0[m_i],
// m_x1a2 becomes (m_x1a2 + m_i) * 0x4e35 + w * 0x015a + the old m_si, m_si becomes w * 0x015a, and
// the slot becomes w * 0x4e35 + 1. The result is the new slot XOR the new m_x1a2. Both directions
// depend on this round, so changing its order or width makes existing containers unreadable.
uint16_t C_Pc1Stream::Code() {
  // The published PC1 round, kept in 16-bit arithmetic.
  uint16_t dx = static_cast<uint16_t>(m_x1a2 + m_i);
  uint16_t ax = m_x1a0[m_i];
  uint16_t cx = 0x015a;
  const uint16_t bx = 0x4e35;
  uint16_t tmp = ax;
  ax = m_si;
  m_si = tmp;
  tmp = ax;
  ax = dx;
  dx = tmp;
  if (ax != 0) ax = static_cast<uint16_t>(uint32_t{ax} * bx);
  tmp = ax;
  ax = cx;
  cx = tmp;
  if (ax != 0) {
    ax = static_cast<uint16_t>(uint32_t{ax} * m_si);
    cx = static_cast<uint16_t>(ax + cx);
  }
  tmp = ax;
  ax = m_si;
  m_si = tmp;
  ax = static_cast<uint16_t>(uint32_t{ax} * bx);
  dx = static_cast<uint16_t>(cx + dx);
  ax = static_cast<uint16_t>(ax + 1);
  m_x1a2 = dx;
  m_x1a0[m_i] = ax;
  ++m_i;
  return static_cast<uint16_t>(ax ^ dx);
}

// Gives the 16-bit keystream word for one byte: eight rounds, one for each high-byte-first pair of
// key bytes, with their results XORed.
uint16_t C_Pc1Stream::Assemble() {
  m_x1a0[0] = static_cast<uint16_t>(m_key[0] * 256 + m_key[1]);
  uint16_t inter = Code();
  for (int j = 1; j < 8; ++j) {
    // Slot j - 1 is read after its own round has changed it, so loading and rounds must stay
    // interleaved. The slots are reloaded for every byte; only m_si, m_x1a2 and the key carry
    // over.
    m_x1a0[j] = static_cast<uint16_t>(m_x1a0[j - 1] ^ (m_key[2 * j] * 256 + m_key[2 * j + 1]));
    inter ^= Code();
  }
  m_i = 0;
  return inter;
}

uint8_t C_Pc1Stream::Encipher(uint8_t plain) {
  const uint16_t inter = Assemble();
  for (uint8_t& k : m_key) k ^= plain;
  return static_cast<uint8_t>(plain ^ (inter >> 8) ^ (inter & 0xFF));
}

uint8_t C_Pc1Stream::Decipher(uint8_t coded) {
  const uint16_t inter = Assemble();
  const uint8_t plain = static_cast<uint8_t>(coded ^ (inter >> 8) ^ (inter & 0xFF));
  // The key takes in the recovered plain byte, not the coded one, which keeps it equal to the key
  // on the enciphering side. A stream can therefore be deciphered only in order from its first
  // byte.
  for (uint8_t& k : m_key) k ^= plain;
  return plain;
}

void C_Pc1Stream::Encipher(const uint8_t* in, uint8_t* out, size_t n) {
  // Each byte is read before its place is written, so in and out may be the same buffer.
  for (size_t i = 0; i < n; ++i) out[i] = Encipher(in[i]);
}

void C_Pc1Stream::Decipher(const uint8_t* in, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = Decipher(in[i]);
}

// ---- the plain form ----

C_PassPhraseCipher::C_PassPhraseCipher() { SetHeaderPhrase(GetContainerHeaderPhraseSetting().c_str()); }

C_PassPhraseCipher::~C_PassPhraseCipher() = default;

// Needs an object made with new, and nothing may use it afterwards.
void C_PassPhraseCipher::Release() { delete this; }

void C_PassPhraseCipher::SetHeaderPhrase(const char* phrase) {
  std::memset(m_headerPhrase, 0, sizeof(m_headerPhrase));
  // At most 255 bytes are copied, so the cleared last byte still ends the string.
  if (phrase) std::strncpy(m_headerPhrase, phrase, sizeof(m_headerPhrase) - 1);
}

// XOR with a fixed mask undoes itself, so this serves both reading and writing: 2 becomes 0x5A3E
// and is stored low byte first as 3E 5A.
uint16_t C_PassPhraseCipher::Scramble(uint16_t value) { return static_cast<uint16_t>(value ^ kScrambleMask); }

bool C_PassPhraseCipher::ReadScrambled(FILE* file, uint16_t* value) {
  uint8_t b[2];
  if (fread(b, 1, 2, file) != 2) return false;
  *value = Scramble(static_cast<uint16_t>(b[0] | b[1] << 8));
  return true;
}

void C_PassPhraseCipher::WriteScrambled(FILE* file, uint16_t value) {
  const uint16_t v = Scramble(value);
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  fwrite(b, 1, 2, file);
}

bool C_PassPhraseCipher::ReadHeaderString(FILE* file, uint32_t n, C_CUString* out) {
  const int64_t here = TnTell(file);
  const int64_t length = TnFileLength(file);
  // Checked before the buffers are allocated, so a wrong length fails here instead of setting
  // their size.
  if (here < 0 || length < 0 || n > length - here) return false;
  std::vector<uint8_t> coded(n), plain(n);
  if (n && fread(coded.data(), 1, n, file) != n) return false;
  DecryptBuffer(coded.data(), plain.data(), n);
  out->assign(reinterpret_cast<const char*>(plain.data()), n);
  // A string ends at its first zero byte, as the texts it came from did.
  const size_t zero = out->find('\0');
  if (zero != C_CUString::npos) out->resize(zero);
  return true;
}

// Starts a fresh stream on every call, so each header string can be deciphered without the ones
// before it. With a null pointer nothing is written and the result is still 0.
int C_PassPhraseCipher::EncryptBuffer(const void* input, void* output, uint32_t length) {
  if (!input || !output) return 0;
  C_Pc1Stream pc1(m_headerPhrase);
  pc1.Encipher(static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), length);
  return 0;
}

int C_PassPhraseCipher::DecryptBuffer(const void* input, void* output, uint32_t length) {
  if (!input || !output) return 0;
  C_Pc1Stream pc1(m_headerPhrase);
  pc1.Decipher(static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), length);
  return 0;
}

bool C_PassPhraseCipher::ReadHeader(FILE* file) {
  uint16_t count = 0;
  if (!ReadScrambled(file, &count)) return false;
  m_phrases.clear();
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t n = 0;
    C_CUString text;
    // A length of 32 passes and 33 is refused. A failure inside the list empties it, so no partial
    // list remains. A count of 0 skips this loop and is valid: an open container.
    if (!ReadScrambled(file, &n) || n > kMaxPassPhrase || !ReadHeaderString(file, n, &text)) {
      m_phrases.clear();
      return false;
    }
    m_phrases.push_back(text);
  }
  return true;
}

void C_PassPhraseCipher::WriteCount(FILE* file, uint16_t count) { WriteScrambled(file, count); }

void C_PassPhraseCipher::WriteEntry(FILE* file, const char* text) {
  // PC1 gives one byte for each byte, so this is the length of the enciphered text too.
  const size_t n = std::strlen(text);
  WriteScrambled(file, static_cast<uint16_t>(n));
  std::vector<uint8_t> coded(n);
  EncryptBuffer(text, coded.data(), static_cast<uint32_t>(n));
  if (n) fwrite(coded.data(), 1, n, file);
}

bool C_PassPhraseCipher::WriteHeader(FILE* file) {
  WriteCount(file, static_cast<uint16_t>(m_phrases.size()));
  for (const C_CUString& p : m_phrases) WriteEntry(file, p.c_str());
  return true;
}

void C_PassPhraseCipher::MakeOutputName(const char* source, const char* requested, C_CUString* out) {
  C_CUPath src(source ? source : "");
  *out = src.GetPathWithoutExt() + ".kmd";
}

int C_PassPhraseCipher::OpenWithHeader(const char* source, FILE** file) {
  *file = nullptr;
  if (!source) return kCannotOpenSource;
  FILE* f = tn::OpenInputStream(source);
  if (!f) return kCannotOpenSource;
  if (!ReadHeader(f)) {
    fclose(f);
    return kInvalidHeader;
  }
  *file = f;
  return kDone;
}

bool C_PassPhraseCipher::GetPassPhraseListSize(const char* path, uint16_t* count, int* size) {
  FILE* f = nullptr;
  const int r = OpenWithHeader(path, &f);
  if (r == kInvalidHeader) return false;
  if (r != kDone) return true;
  fclose(f);
  // Phrases of 2 and 3 bytes give 2 + 3 + 4 = 9. The base of 2 matches an empty list, which
  // GetPassPhraseList writes as two zeros.
  int total = 2;
  for (const C_CUString& p : m_phrases) total += static_cast<int>(p.size()) + 1;
  if (count) *count = static_cast<uint16_t>(m_phrases.size());
  if (size) *size = total;
  return true;
}

int C_PassPhraseCipher::GetPassPhraseList(const char* path, char* buffer, size_t bufferSize) {
  FILE* f = nullptr;
  const int r = OpenWithHeader(path, &f);
  if (r != kDone) return r;
  fclose(f);
  if (!buffer || bufferSize == 0) return kDone;
  size_t at = 0;
  for (const C_CUString& p : m_phrases) {
    // Room for this entry's zero and the closing zero.
    if (at + p.size() + 2 > bufferSize) break;
    std::memcpy(buffer + at, p.data(), p.size());
    at += p.size();
    buffer[at++] = 0;
  }
  // There is room for this zero: each stored entry left a byte for it, and a buffer of size 0 was
  // turned away above.
  buffer[at++] = 0;
  if (m_phrases.empty() && at < bufferSize) buffer[at] = 0;
  return kDone;
}

bool C_PassPhraseCipher::StreamContent(FILE* in, FILE* out, const char* phrase, bool encipher,
                                       I_ProgressCallback* progress) {
  C_ProgressCallbackHolder sink(progress);
  const C_CUString fallback = GetContainerHeaderPhraseSetting();
  // Without a phrase the key comes from the setting, not from m_headerPhrase, so SetHeaderPhrase
  // does not affect the content. One object must serve all blocks, because its state runs on
  // across their boundaries.
  C_Pc1Stream pc1(phrase ? phrase : fallback.c_str());
  const int64_t here = TnTell(in);
  const int64_t end = TnFileLength(in);
  const int64_t remaining = here >= 0 && end > here ? end - here : 0;
  sink.Begin();
  double percent = 0;
  int shown = 0;
  const double perByte = remaining ? 100.0 / static_cast<double>(remaining) : 0;
  std::vector<uint8_t> block(65536), coded(65536);
  bool ok = true;
  for (;;) {
    const size_t n = fread(block.data(), 1, block.size(), in);
    if (n == 0) break;
    if (encipher)
      pc1.Encipher(block.data(), coded.data(), n);
    else
      pc1.Decipher(block.data(), coded.data(), n);
    if (fwrite(coded.data(), 1, n, out) != n) {
      ok = false;
      break;
    }
    if (progress) {
      // A percentage whenever its whole part grows, byte by byte.
      for (size_t i = 0; i < n; ++i) {
        // With 400 bytes to go, perByte is 0.25 and the fourth byte reports 1. The closing 100 is
        // left to the end of the method.
        percent += perByte;
        const int whole = static_cast<int>(percent);
        if (whole > shown && whole < 100) {
          shown = whole;
          sink.Set(whole);
        }
      }
    }
  }
  // A zero count from fread means either the end of the file or a read error; this tells them
  // apart.
  if (ferror(in)) ok = false;
  sink.Set(100);
  sink.End();
  return ok;
}

int C_PassPhraseCipher::EncryptInto(FILE* source, const char* destination, const char* phrase,
                                    const C_CUString& name, I_ProgressCallback* progress) {
  tn::C_SiblingFile out;
  if (!destination || !out.Create(destination)) return kCannotCreateOutput;
  const int64_t here = TnTell(source);
  const int64_t end = TnFileLength(source);
  // These fields are set before WriteHeader because it is virtual and works from them. A null
  // phrase leaves the list empty and makes an open container; otherwise the phrase becomes the
  // master.
  m_phrases.clear();
  if (phrase) m_phrases.push_back(phrase);
  m_name = name.size() > kMaxHeaderString ? name.Left(static_cast<int>(kMaxHeaderString)) : name;
  m_contentSize = static_cast<uint32_t>(end > here ? end - here : 0);
  WriteHeader(out.Stream());
  if (!StreamContent(source, out.Stream(), phrase, true, progress)) return kCannotCreateOutput;
  return out.Commit() ? kDone : kCannotCreateOutput;
}

int C_PassPhraseCipher::EncryptFile(const char* source, const char* destination, const char* phrase,
                                    I_ProgressCallback* progress) {
  if (PhraseTooLong(phrase)) return kPhraseNotAllowed;
  if (!source) return kCannotOpenSource;
  FILE* in = tn::OpenInputStream(source);
  if (!in) return kCannotOpenSource;
  int result = kCannotCreateOutput;
  if (destination && !SameFile(source, destination)) {
    result = EncryptInto(in, destination, phrase, C_CUPath(source).GetFileName(), progress);
  }
  fclose(in);
  return result;
}

// Any listed phrase opens the container, but the first one is handed back, since it keys the
// content: with alpha and beta listed, beta yields alpha. With an empty list a given phrase
// becomes the content phrase itself, and without one StreamContent uses the setting.
int C_PassPhraseCipher::CheckAccess(const char* phrase, C_CUString* contentPhrase, bool* hasContentPhrase) {
  *hasContentPhrase = false;
  if (m_phrases.empty()) {
    if (phrase) {
      *contentPhrase = phrase;
      *hasContentPhrase = true;
    }
    return kDone;
  }
  if (!phrase) return kPhraseNotAllowed;
  for (const C_CUString& p : m_phrases) {
    if (p == phrase) {
      *contentPhrase = m_phrases[0];
      *hasContentPhrase = true;
      return kDone;
    }
  }
  return kPhraseNotAllowed;
}

int C_PassPhraseCipher::DecryptCore(const char* source, const char* requested, const char* exactOutput,
                                    const char* phrase, I_ProgressCallback* progress, C_CUString* written) {
  FILE* in = nullptr;
  int r = OpenWithHeader(source, &in);
  if (r != kDone) return r;
  C_CUString out;
  if (exactOutput) {
    out = exactOutput;
  } else {
    MakeOutputName(source, requested, &out);
  }
  C_CUString contentPhrase;
  bool hasPhrase = false;
  // Checked before any output is opened, so a refused phrase leaves an existing output file as it
  // was.
  r = CheckAccess(phrase, &contentPhrase, &hasPhrase);
  if (r != kDone) {
    fclose(in);
    return r;
  }
  // Opening the source for writing would empty it before its content is read.
  if (out.empty() || SameFile(source, out.c_str())) {
    fclose(in);
    return kCannotCreateOutput;
  }
  bool ok = false;
  if (exactOutput) {
    // The caller's own temporary file: written in place.
    FILE* f = fopen(out.c_str(), "wb");
    if (f) {
      ok = StreamContent(in, f, hasPhrase ? contentPhrase.c_str() : nullptr, false, progress);
      // Buffered bytes may fail to reach the disk only on closing, so that result counts. fclose
      // stands first so that it runs even when ok is already false.
      ok = (fclose(f) == 0) && ok;
    }
  } else {
    tn::C_SiblingFile f;
    if (f.Create(out)) {
      ok = StreamContent(in, f.Stream(), hasPhrase ? contentPhrase.c_str() : nullptr, false, progress) &&
           f.Commit();
    }
  }
  fclose(in);
  if (!ok) return kCannotCreateOutput;
  if (written) *written = out;
  return kDone;
}

int C_PassPhraseCipher::DecryptFile(const char* source, C_CUString* path, const char* phrase,
                                    I_ProgressCallback* progress) {
  C_CUString written;
  const int r = DecryptCore(source, path ? path->c_str() : "", nullptr, phrase, progress, &written);
  if (r == kDone && path) *path = written;
  return r;
}

int C_PassPhraseCipher::DecryptFileTo(const char* source, const char* output, const char* phrase,
                                      I_ProgressCallback* progress) {
  if (!output || !*output) return kCannotCreateOutput;
  return DecryptCore(source, nullptr, output, phrase, progress, nullptr);
}

// Needs rest to stand at the first content byte. The content is copied still enciphered, which
// holds only while the first phrase of the list stays the same.
int C_PassPhraseCipher::RewriteWithHeader(const char* path, FILE* rest) {
  tn::C_SiblingFile out;
  if (!out.Create(path)) return kCannotCreateTemp;
  WriteHeader(out.Stream());
  std::vector<uint8_t> block(65536);
  for (;;) {
    const size_t n = fread(block.data(), 1, block.size(), rest);
    if (n == 0) break;
    if (fwrite(block.data(), 1, n, out.Stream()) != n) return kCannotCreateTemp;
  }
  if (ferror(rest)) return kCannotCreateTemp;
  // The container is replaced only by a complete new file.
  return out.Commit() ? kDone : kCannotCreateTemp;
}

int C_PassPhraseCipher::AddPassPhrase(const char* path, const char* master, const char* phrase) {
  FILE* in = nullptr;
  int r = OpenWithHeader(path, &in);
  if (r != kDone) return r;
  if (!phrase || !*phrase || PhraseTooLong(phrase)) {
    fclose(in);
    return kPhraseNotAllowed;
  }
  if (!m_phrases.empty()) {
    if (!master || m_phrases[0] != master) {
      fclose(in);
      return kPhraseNotAllowed;
    }
    for (const C_CUString& p : m_phrases) {
      if (p == phrase) {
        fclose(in);
        return 1;
      }
    }
    m_phrases.push_back(phrase);
    r = RewriteWithHeader(path, in);
    fclose(in);
    return r;
  }
  // An open container: decipher it into a private temporary file, then
  // encipher that again with the new phrase as its master, into a new file
  // that replaces the container. Its stored name stays.
  const C_CUString name = m_name;
  std::string plainPath;
  const int plainFd = tn::CreateTempFile(nullptr, "Dec", &plainPath);
  FILE* plain = plainFd < 0 ? nullptr : fdopen(plainFd, "w+b");
  if (!plain) {
    fclose(in);
    if (plainFd >= 0) {
      close(plainFd);
      unlink(plainPath.c_str());
    }
    return kCannotCreateTemp;
  }
  // Only ever used through its descriptor: its name can go at once.
  unlink(plainPath.c_str());
  const bool deciphered = StreamContent(in, plain, nullptr, false, nullptr) && fflush(plain) == 0;
  fclose(in);
  r = kCannotCreateTemp;
  if (deciphered && TnSeek(plain, 0)) {
    r = EncryptInto(plain, path, phrase, name, nullptr);
    if (r == kCannotCreateOutput) r = kCannotCreateTemp;
  }
  fclose(plain);
  return r;
}

int C_PassPhraseCipher::RemovePassPhrase(const char* path, const char* master, const char* phrase) {
  FILE* in = nullptr;
  int r = OpenWithHeader(path, &in);
  if (r != kDone) return r;
  if (m_phrases.empty()) {
    fclose(in);
    return kDone;
  }
  if (!master || m_phrases[0] != master) {
    fclose(in);
    return kPhraseNotAllowed;
  }
  // Starts at 1 because the first phrase keys the content and must stay. Asking to remove it ends
  // in kPhraseNotListed, as does a null phrase.
  for (size_t i = 1; i < m_phrases.size(); ++i) {
    if (phrase && m_phrases[i] == phrase) {
      m_phrases.erase(m_phrases.begin() + static_cast<std::ptrdiff_t>(i));
      r = RewriteWithHeader(path, in);
      fclose(in);
      return r;
    }
  }
  fclose(in);
  return kPhraseNotListed;
}
