// The enciphered container: access list, content, rewriting the list.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audio/cipher_container_file.h"
#include "pcm_test_util.h"
#include "wav_test_util.h"

using tn_test::TempDir;
using wav_test::Bytes;

namespace {

// Skips "." and ".." so that tests can compare the result with the exact set of files they expect.
// A folder that can't be opened gives an empty set.
std::set<std::string> ListFolder(const std::string& path) {
  std::set<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
    }
    closedir(d);
  }
  return names;
}

// Each byte is i * 7 + i / 13 modulo 256, for example 280 + 3 = 283, stored as 27, for i = 40. The
// slow second term keeps the pattern from repeating every 256 bytes, so content shifted by that
// much compares unequal.
Bytes Content() {
  Bytes b;
  for (int i = 0; i < 3000; ++i) b.push_back(static_cast<uint8_t>(i * 7 + i / 13));
  return b;
}

// Deciphers into a named file and returns its bytes (empty on failure; the
// result code goes to *result).
Bytes Decipher(C_PassPhraseCipher& cipher, const std::string& source, const std::string& out, const char* phrase,
               int* result) {
  // DecryptFile takes the path by pointer and may replace it with the name it really wrote. The
  // names passed through this helper have an extension and must come back unchanged.
  C_CUString path = out;
  *result = cipher.DecryptFile(source.c_str(), &path, phrase, nullptr);
  if (*result != 0) return {};
  EXPECT_EQ(std::string(path), out);
  return tn_test::ReadFileBytes(out);
}

}  // namespace

TEST(WavCipher, AccessListAndContent) {
  TempDir dir;
  const std::string plain = dir.file("plain.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(plain, Content()));
  C_CipherContainerFile cipher;
  int r = 0;

  // No phrase: everyone may open it; a phrase given then keys the content.
  const std::string open = dir.file("open.kmd");
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), open.c_str(), nullptr, nullptr), 0);
  EXPECT_NE(tn_test::ReadFileBytes(open), Content());
  EXPECT_EQ(Decipher(cipher, open, dir.file("o1.bin"), nullptr, &r), Content());
  // An open container has no list to check the phrase against, so a needless phrase is not
  // refused. The call reports 0 and the bytes come out wrong, which means the result code alone
  // does not prove the content right.
  const Bytes wrong = Decipher(cipher, open, dir.file("o2.bin"), "A", &r);
  EXPECT_EQ(r, 0);
  EXPECT_NE(wrong, Content());

  const std::string locked = dir.file("locked.kmd");
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), locked.c_str(), "A", nullptr), 0);
  // A wrong phrase and an absent one are refused alike with 4. The folder listing at the end has
  // no "o3.bin", so a refused call must not leave an output file.
  Decipher(cipher, locked, dir.file("o3.bin"), "B", &r);
  EXPECT_EQ(r, 4);
  Decipher(cipher, locked, dir.file("o3.bin"), nullptr, &r);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(Decipher(cipher, locked, dir.file("o4.bin"), "A", &r), Content());

  EXPECT_EQ(cipher.AddPassPhrase(locked.c_str(), "A", "B"), 0);
  EXPECT_EQ(cipher.AddPassPhrase(locked.c_str(), "A", "B"), 1);  // already listed
  EXPECT_EQ(Decipher(cipher, locked, dir.file("o5.bin"), "B", &r), Content());
  // "A", the phrase the container was made with, can't be taken off the list, and the attempt
  // gives 5 even when "A" itself asks for it.
  EXPECT_EQ(cipher.RemovePassPhrase(locked.c_str(), "A", "A"), 5);
  // "B" is listed and can read the content, but that does not entitle it to change the list.
  EXPECT_EQ(cipher.AddPassPhrase(locked.c_str(), "B", "C"), 4);
  // A phrase of 33 characters is refused with 4, both here and in EncryptFile below.
  EXPECT_EQ(cipher.AddPassPhrase(locked.c_str(), "A", std::string(33, 'p').c_str()), 4);
  EXPECT_EQ(cipher.RemovePassPhrase(locked.c_str(), "A", "B"), 0);
  // Removal takes effect in the file itself, so "B" is now turned away as it was before it was
  // added.
  Decipher(cipher, locked, dir.file("o6.bin"), "B", &r);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(cipher.AddPassPhrase(dir.file("none.kmd").c_str(), "A", "B"), 1);
  EXPECT_EQ(cipher.EncryptFile(plain.c_str(), dir.file("x.kmd").c_str(), std::string(33, 'p').c_str(), nullptr), 4);
  EXPECT_EQ(cipher.EncryptFile(dir.file("none").c_str(), dir.file("x.kmd").c_str(), nullptr, nullptr), 1);
  // The rewrites went through new files beside the container and left none.
  EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"plain.bin", "open.kmd", "locked.kmd", "o1.bin", "o2.bin",
                                                           "o4.bin", "o5.bin"}));
}

TEST(WavCipher, AddingToAnOpenContainerRewritesItAndSaysSo) {
  TempDir dir;
  const std::string plain = dir.file("speech.wav");
  ASSERT_TRUE(tn_test::WriteFileBytes(plain, Content()));
  const std::string sealed = dir.file("sealed.kmd");
  C_CipherContainerFile cipher;
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), sealed.c_str(), nullptr, nullptr), 0);
  // The container has no phrase yet, so null stands in the place where a locked one needs its
  // first phrase.
  EXPECT_EQ(cipher.AddPassPhrase(sealed.c_str(), nullptr, "N"), 0);
  uint16_t count = 0;
  int size = 0;
  EXPECT_TRUE(cipher.GetPassPhraseListSize(sealed.c_str(), &count, &size));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(cipher.GetName(), "speech.wav");  // the stored name stays
  int r = 0;
  // The content was enciphered without a phrase and must still decipher under "N" after the list
  // has changed.
  EXPECT_EQ(Decipher(cipher, sealed, dir.file("back.bin"), "N", &r), Content());
  EXPECT_EQ(ListFolder(dir.path()), (std::set<std::string>{"speech.wav", "sealed.kmd", "back.bin"}));
}

TEST(WavCipher, ListQueries) {
  TempDir dir;
  const std::string plain = dir.file("p.wav");
  ASSERT_TRUE(tn_test::WriteWav16(plain, {1, 2}, 1, 8000));
  C_CipherContainerFile cipher;
  uint16_t count = 99;
  int size = -1;
  // False means that the file was read and is no container. A file that does not exist and a null
  // path give true, so true alone does not show that there is a container.
  EXPECT_FALSE(cipher.GetPassPhraseListSize(plain.c_str(), &count, &size));  // RIFF, not "KENC"
  EXPECT_TRUE(cipher.GetPassPhraseListSize(dir.file("missing").c_str(), &count, &size));
  EXPECT_TRUE(cipher.GetPassPhraseListSize(nullptr, &count, &size));
  // None of the three calls found a list, and the caller's count must keep its old value.
  EXPECT_EQ(count, 99);

  const std::string sealed = dir.file("s.kmd");
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), sealed.c_str(), "ab", nullptr), 0);
  ASSERT_EQ(cipher.AddPassPhrase(sealed.c_str(), "ab", "c"), 0);
  EXPECT_TRUE(cipher.GetPassPhraseListSize(sealed.c_str(), &count, &size));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(size, 7);
  char buffer[16];
  std::memset(buffer, 'x', sizeof(buffer));
  // Entries end in a zero byte and one more zero closes the list: "ab", 0, "c", 0, 0 makes six
  // bytes.
  EXPECT_EQ(cipher.GetPassPhraseList(sealed.c_str(), buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::memcmp(buffer, "ab\0c\0\0", 6), 0);
  // A buffer too small for every entry keeps its bounds and its terminator.
  std::memset(buffer, 'x', sizeof(buffer));
  // "ab" with its zero takes 3 bytes. "c" with its zero and the closing zero would need 6 in all,
  // so "c" is left out, the list closes at index 3 and index 4 keeps its 'x'. The result is still
  // 0, so the caller is not told of the cut.
  EXPECT_EQ(cipher.GetPassPhraseList(sealed.c_str(), buffer, 5), 0);
  EXPECT_EQ(std::memcmp(buffer, "ab\0\0x", 5), 0);
  // 6 reports a file that is not a container, 1 a file that can't be opened.
  EXPECT_EQ(cipher.GetPassPhraseList(plain.c_str(), buffer, sizeof(buffer)), 6);
  EXPECT_EQ(cipher.GetPassPhraseList(dir.file("missing").c_str(), buffer, sizeof(buffer)), 1);

  const std::string open = dir.file("o.kmd");
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), open.c_str(), nullptr, nullptr), 0);
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(cipher.GetPassPhraseList(open.c_str(), buffer, sizeof(buffer)), 0);
  // An open container gives an empty list, which is two zero bytes.
  EXPECT_EQ(std::memcmp(buffer, "\0\0", 2), 0);
}

TEST(WavCipher, BuffersStartFromAClearedState) {
  C_PassPhraseCipher cipher;
  const char text[] = "speech container";
  uint8_t coded[sizeof(text)], again[sizeof(text)], plain[sizeof(text)];
  cipher.EncryptBuffer(text, coded, sizeof(text));
  // Enciphering the same text again must give the same bytes. State carried over from the call
  // before would make the two differ.
  cipher.EncryptBuffer(text, again, sizeof(text));
  EXPECT_EQ(std::memcmp(coded, again, sizeof(text)), 0);
  cipher.DecryptBuffer(coded, plain, sizeof(text));
  cipher.DecryptBuffer(coded, again, sizeof(text));
  // The length sizeof(text) includes the terminating zero, so the deciphered buffer can be
  // compared as a C string.
  EXPECT_STREQ(reinterpret_cast<char*>(plain), text);
  EXPECT_EQ(std::memcmp(plain, again, sizeof(text)), 0);
  // The header phrase takes part in the buffer cipher, so the same coded bytes now decipher to
  // something else.
  cipher.SetHeaderPhrase("other");
  cipher.DecryptBuffer(coded, again, sizeof(text));
  EXPECT_NE(std::memcmp(plain, again, sizeof(text)), 0);
}

TEST(WavCipher, HeaderPhraseIsASetting) {
  TempDir dir;
  const std::string plain = dir.file("p.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(plain, Content()));
  const std::string sealed = dir.file("s.kmd");
  C_CipherContainerFile writer;
  ASSERT_EQ(writer.EncryptFile(plain.c_str(), sealed.c_str(), "A", nullptr), 0);
  EXPECT_STREQ(writer.GetHeaderPhrase(), "KoRaLtIgMuPeX");
  setenv("TONALIS_CONTAINER_HEADER_PHRASE", "SomethingElse", 1);
  C_CipherContainerFile reader;
  EXPECT_STREQ(reader.GetHeaderPhrase(), "SomethingElse");
  // The container was made under the default header phrase, so a reader with another one does not
  // recognise it. Null is accepted for both outputs.
  EXPECT_FALSE(reader.GetPassPhraseListSize(sealed.c_str(), nullptr, nullptr));
  // The environment belongs to the whole test process. The checks since setenv are EXPECTs, which
  // carry on after a failure. A failing ASSERT there would return early and leave the variable set
  // for later tests.
  unsetenv("TONALIS_CONTAINER_HEADER_PHRASE");
  C_CipherContainerFile again;
  EXPECT_TRUE(again.GetPassPhraseListSize(sealed.c_str(), nullptr, nullptr));
}

TEST(WavCipher, OutputNames) {
  TempDir dir;
  const std::string sub = dir.file("out");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  const std::string plain = dir.file("voice.wav");
  ASSERT_TRUE(tn_test::WriteFileBytes(plain, Content()));
  C_CipherContainerFile cipher;
  const std::string sealed = dir.file("voice.kmd");
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), sealed.c_str(), nullptr, nullptr), 0);
  struct S_Case {
    std::string requested;
    std::string written;
  };
  const S_Case cases[] = {
      {sub + "/x.bin", sub + "/x.bin"},
      {sub + "/y", sub + "/y.wav"},  // the stored name's extension
      {sub + "/", sub + "/voice.wav"},
  };
  for (const S_Case& c : cases) {
    // A fresh path for every case, because DecryptFile writes the final name back into it.
    C_CUString path = c.requested;
    EXPECT_EQ(cipher.DecryptFile(sealed.c_str(), &path, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(path), c.written);
    EXPECT_EQ(tn_test::ReadFileBytes(c.written), Content());
  }
  // A container whose output would be the container itself is refused.
  const std::string self = dir.file("self.wav");
  ASSERT_TRUE(tn_test::WriteFileBytes(self, Content()));
  // The stored name comes from the source file. Enciphering to "t2" and renaming that over
  // "self.wav" gives a container whose stored name is its own.
  ASSERT_EQ(cipher.EncryptFile(self.c_str(), dir.file("t2").c_str(), nullptr, nullptr), 0);  // stores "self.wav"
  ASSERT_EQ(rename(dir.file("t2").c_str(), self.c_str()), 0);
  // An empty path asks for the stored name beside the source, which here is the source itself,
  // hence result 2.
  C_CUString path = "";
  EXPECT_EQ(cipher.DecryptFile(self.c_str(), &path, nullptr, nullptr), 2);

  // The plain form of a ".kif" file: deciphered beside it as ".kmd".
  C_PassPhraseCipher plainForm;
  const std::string kif = dir.file("clip.kif");
  // The file is written by C_PassPhraseCipher and read by C_CipherContainerFile, which must accept
  // both forms.
  ASSERT_EQ(plainForm.EncryptFile(plain.c_str(), kif.c_str(), "K", nullptr), 0);
  path = "";
  EXPECT_EQ(cipher.DecryptFile(kif.c_str(), &path, "K", nullptr), 0);
  EXPECT_EQ(std::string(path), dir.file("clip.kmd"));
  EXPECT_EQ(tn_test::ReadFileBytes(dir.file("clip.kmd")), Content());
  EXPECT_TRUE(cipher.IsContainer(kif.c_str()));
  EXPECT_FALSE(cipher.IsContainer(plain.c_str()));
}

TEST(WavCipher, BrokenHeadersAndProgress) {
  TempDir dir;
  const std::string plain = dir.file("p.bin");
  ASSERT_TRUE(tn_test::WriteFileBytes(plain, Content()));
  C_CipherContainerFile cipher;
  const std::string sealed = dir.file("s.kmd");
  audio_test::RecordingProgress progress;
  ASSERT_EQ(cipher.EncryptFile(plain.c_str(), sealed.c_str(), "A", &progress), 0);
  EXPECT_TRUE(progress.WellFormed());
  const Bytes good = tn_test::ReadFileBytes(sealed);
  // Cut inside the records, a flipped record head, a bare tag, and content
  // cut short of the size its header records.
  const Bytes broken[] = {Bytes(good.begin(), good.begin() + 20), [&] {
                            Bytes b = good;
                            // Inverts a single bit of byte 9 and leaves the length as it was.
                            b[9] ^= 0x40;
                            return b;
                          }(),
                          Bytes{'K', 'E', 'N', 'C'}, Bytes(good.begin(), good.end() - 1)};
  for (const Bytes& b : broken) {
    ASSERT_TRUE(tn_test::WriteFileBytes(sealed, b));
    C_CUString path = dir.file("out.bin");
    // The phrase is the right one, so 6 comes from the damage and not from a refusal, which would
    // be 4.
    EXPECT_EQ(cipher.DecryptFile(sealed.c_str(), &path, "A", nullptr), 6);
    // Even the container short of one final byte must leave no partly deciphered output.
    EXPECT_FALSE(tn_test::FileExists(dir.file("out.bin")));
  }
}
