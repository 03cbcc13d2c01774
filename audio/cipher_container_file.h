#pragma once
// The record form of the enciphered container: "KENC", then records (stored
// name, pass-phrase count, one record per pass phrase, content start), then
// the content. Files with the extension ".kif" may also be in the plain
// form, which the plain cipher object reads for them.
#include "audio/pass_phrase_cipher.h"

class C_CipherContainerFile : public C_PassPhraseCipher {
 public:
  enum : uint16_t { kRecName = 256, kRecContent = 257, kRecCount = 512, kRecPhrase = 513 };

  C_CipherContainerFile() = default;
  ~C_CipherContainerFile() override = default;

  bool GetPassPhraseListSize(const char* path, uint16_t* count, int* size) override;
  int DecryptFile(const char* source, C_CUString* path, const char* phrase, I_ProgressCallback* progress) override;
  int DecryptFileTo(const char* source, const char* output, const char* phrase,
                    I_ProgressCallback* progress) override;
  bool ReadHeader(FILE* file) override;
  bool WriteHeader(FILE* file) override;
  void WriteCount(FILE* file, uint16_t count) override;
  void WriteEntry(FILE* file, const char* text) override;
  void MakeOutputName(const char* source, const char* requested, C_CUString* out) override;

  // The container test: the file starts with a valid record header, or it is
  // a ".kif" file whose plain header reads.
  bool IsContainer(const char* path);

 private:
  void WriteHead(FILE* file, uint16_t type, uint32_t length);
  bool ReadHead(FILE* file, uint16_t* type, uint32_t* length);
  static bool IsKifPath(const char* path);

  C_PassPhraseCipher m_plain;
};
