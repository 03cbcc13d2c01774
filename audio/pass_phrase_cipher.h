#pragma once
// Enciphered speech files: an access list of pass phrases and the content
// enciphered with PC1 (128-bit key, plaintext feedback). This class reads
// and writes the plain form, a bare pass-phrase list in front of the
// content; C_CipherContainerFile adds the "KENC" record form.
//
// This is obfuscation, not security: the header phrase that enciphers the
// access list is a setting with a built-in default, the key has 8 bits of
// entropy, and anyone holding this code can read every container.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/cu_string.h"
#include "foundation/progress_callback.h"

// The header phrase: "TONALIS_CONTAINER_HEADER_PHRASE", default "KoRaLtIgMuPeX".
C_CUString GetContainerHeaderPhraseSetting();

class C_PassPhraseCipher {
 public:
  // Results of the file operations.
  enum : int {
    kDone = 0,
    kCannotOpenSource = 1,
    kCannotCreateOutput = 2,
    kCannotCreateTemp = 3,
    kPhraseNotAllowed = 4,
    kPhraseNotListed = 5,
    kInvalidHeader = 6,
  };
  // Longest pass phrase and longest header string (name) the format takes.
  static constexpr size_t kMaxPassPhrase = 32;
  static constexpr size_t kMaxHeaderString = 35;

  C_PassPhraseCipher();
  C_PassPhraseCipher(const C_PassPhraseCipher&) = delete;
  C_PassPhraseCipher& operator=(const C_PassPhraseCipher&) = delete;

  virtual void Release();                                                                       // 0
  // False only when the file opens and its header is invalid; size = sum of
  // (length + 1) over the entries, plus 2.
  virtual bool GetPassPhraseListSize(const char* path, uint16_t* count, int* size);             // 1
  // Every entry zero-terminated, then one more zero, never more than
  // bufferSize bytes (entries that do not fit are left out). 0, 1 or 6.
  virtual int GetPassPhraseList(const char* path, char* buffer, size_t bufferSize);            // 2
  virtual int EncryptFile(const char* source, const char* destination, const char* phrase,
                          I_ProgressCallback* progress);                                        // 3
  // The path holds the requested output name and receives the name written.
  // The output is refused (2) when it would be the source itself.
  virtual int DecryptFile(const char* source, C_CUString* path, const char* phrase,
                          I_ProgressCallback* progress);                                        // 4
  virtual int EncryptBuffer(const void* input, void* output, uint32_t length);                 // 5
  virtual int DecryptBuffer(const void* input, void* output, uint32_t length);                 // 6
  virtual int AddPassPhrase(const char* path, const char* master, const char* phrase);         // 7
  virtual int RemovePassPhrase(const char* path, const char* master, const char* phrase);      // 8
  virtual ~C_PassPhraseCipher();                                                                // 9
  virtual bool ReadHeader(FILE* file);                                                          // 10
  virtual bool WriteHeader(FILE* file);                                                         // 11
  virtual void WriteCount(FILE* file, uint16_t count);                                          // 12
  virtual void WriteEntry(FILE* file, const char* text);                                        // 13
  virtual void MakeOutputName(const char* source, const char* requested, C_CUString* out);     // 14
  // Deciphers into exactly the given file, which the caller owns (a
  // temporary file it created); the source's stored name plays no part.
  virtual int DecryptFileTo(const char* source, const char* output, const char* phrase,
                            I_ProgressCallback* progress);

  // The header phrase; a caller of the buffer operations may set its own.
  void SetHeaderPhrase(const char* phrase);
  const char* GetHeaderPhrase() const { return m_headerPhrase; }

  // What the last header read or written held.
  const std::vector<C_CUString>& PassPhrases() const { return m_phrases; }
  const C_CUString& GetName() const { return m_name; }
  uint32_t GetContentSize() const { return m_contentSize; }

 protected:
  // The format's scrambling of 16-bit counts and lengths.
  static uint16_t Scramble(uint16_t value);
  static bool ReadScrambled(FILE* file, uint16_t* value);
  static void WriteScrambled(FILE* file, uint16_t value);
  // Reads n enciphered header bytes and deciphers them (header key).
  bool ReadHeaderString(FILE* file, uint32_t n, C_CUString* out);

  // Opens the source and reads its header; the stream is left after it.
  int OpenWithHeader(const char* source, FILE** file);
  // Checks the phrase against the list; gives the content phrase.
  int CheckAccess(const char* phrase, C_CUString* contentPhrase, bool* hasContentPhrase);
  // Writes the header and the rest of the open file into a new file that
  // then replaces the path.
  int RewriteWithHeader(const char* path, FILE* rest);
  // The content phrase's key over the rest of in, written to out.
  bool StreamContent(FILE* in, FILE* out, const char* phrase, bool encipher, I_ProgressCallback* progress);
  int DecryptCore(const char* source, const char* requested, const char* exactOutput, const char* phrase,
                  I_ProgressCallback* progress, C_CUString* written);
  int EncryptInto(FILE* source, const char* destination, const char* phrase, const C_CUString& name,
                  I_ProgressCallback* progress);

  std::vector<C_CUString> m_phrases;
  C_CUString m_name;
  uint32_t m_contentSize = 0;
  char m_headerPhrase[256];
};

// One PC1 stream: key from a phrase, state cleared, bytes one by one.
class C_Pc1Stream {
 public:
  explicit C_Pc1Stream(const char* phrase);
  uint8_t Encipher(uint8_t plain);
  uint8_t Decipher(uint8_t coded);
  void Encipher(const uint8_t* in, uint8_t* out, size_t n);
  void Decipher(const uint8_t* in, uint8_t* out, size_t n);

 private:
  uint16_t Assemble();
  uint16_t Code();

  uint8_t m_key[16];
  uint16_t m_x1a0[8] = {};
  uint16_t m_i = 0;
  uint16_t m_si = 0;
  uint16_t m_x1a2 = 0;
};
