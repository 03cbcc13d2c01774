#include "host/explain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/riff_file.h"
#include "audio/wav_file.h"
#include "platform/input_file.h"
#include "platform/temp_file.h"

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether a new file can be made in the folder: a probe file made and
// removed at once, so that permissions, read-only mounts and a full disk
// all show with the system's own words. Empty when it can.
std::string WriteProbe(const std::string& folder) {
  std::string name;
  const int fd = tn::CreateTempFile(folder.c_str(), ".tonalis-probe-", &name);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(name.c_str());
  return {};
}

// Bytes from the file at the offset (fewer at its end; none on error).
Bytes ReadAt(int fd, off_t offset, size_t count) {
  Bytes bytes(count);
  const ssize_t n = pread(fd, bytes.data(), count, offset);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

Bytes ReadHead(const std::string& path, size_t count) {
  const int fd = tn::OpenInputFile(path.c_str());
  if (fd < 0) return {};
  Bytes bytes = ReadAt(fd, 0, count);
  close(fd);
  return bytes;
}

bool StartsWith(const Bytes& b, const char* text, size_t at = 0) {
  const size_t n = std::strlen(text);
  return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

bool LooksLikeMp3(const Bytes& b) {
  if (StartsWith(b, "ID3")) return true;
  // An MPEG audio frame header: eleven sync bits and a layer.
  return b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x06) != 0;
}

bool LooksLikeAsf(const Bytes& b) {
  static const uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  return b.size() >= 16 && std::memcmp(b.data(), kHeaderGuid, 16) == 0;
}

bool IsRiff(const Bytes& b, const char* form) { return StartsWith(b, "RIFF") && StartsWith(b, form, 8); }

// What a file that is not the expected kind seems to be, or empty.
std::string KnownKind(const Bytes& b) {
  if (IsRiff(b, "WAVE")) return "a WAV file";
  if (IsRiff(b, "RMID")) return "a RIFF MIDI file";
  if (StartsWith(b, "MThd")) return "a MIDI file";
  if (StartsWith(b, "XMF_")) return "an XMF file";
  if (LooksLikeAsf(b)) return "a WMA (ASF) file";
  if (LooksLikeMp3(b)) return "an MP3 file";
  if (StartsWith(b, "OggS")) return "an Ogg file";
  if (StartsWith(b, "fLaC")) return "a FLAC file";
  if (StartsWith(b, "FORM") && (StartsWith(b, "AIFF", 8) || StartsWith(b, "AIFC", 8))) return "an AIFF file";
  return {};
}

// A WAV file's format tag, from the first "fmt " chunk that the WAV
// reader's own RIFF chunk list finds; for an extensible header, the tag of
// its sub-format and *extensible set. False when there is none.
bool ReadWavFormatTag(const std::string& path, uint32_t* tag, bool* extensible) {
  C_RiffFile riff;
  if (!riff.Open(path.c_str(), "WAVE")) return false;
  C_RiffChunk* fmt = riff.Chunks().Find("fmt ");
  const uint8_t* payload = fmt ? fmt->Payload() : nullptr;
  if (!payload || fmt->GetSize() < 2) return false;
  C_ByteReader in(payload, fmt->GetSize());
  *tag = in.U16();
  *extensible = *tag == C_WavFile::kTagExtensible && in.Skip(22) && in.Has(2);
  if (*extensible) *tag = in.U16();
  return true;
}

// The encodings the WAV reader takes, named as in the message.
constexpr const char* kSupportedWav = "PCM (1), Microsoft ADPCM (2) or IMA ADPCM (17)";

// An extensible header is taken for PCM only.
bool WavTagSupported(uint32_t tag, bool extensible) {
  if (extensible) return tag == C_WavFile::kTagPcm;
  return tag == C_WavFile::kTagPcm || tag == C_WavFile::kTagMsAdpcm || tag == C_WavFile::kTagImaAdpcm;
}

std::string WavTagName(uint32_t tag) {
  struct S_Name {
    uint32_t tag;
    const char* name;
  };
  static const S_Name kNames[] = {
      {1, "PCM"},          {2, "Microsoft ADPCM"}, {3, "float"},       {6, "A-law"},         {7, "\xC2\xB5-law"},
      {17, "IMA ADPCM"},   {20, "G.723 ADPCM"},    {49, "GSM"},        {64, "G.721 ADPCM"},  {80, "MPEG"},
      {85, "MPEG layer 3"}, {0x160, "WMA"},        {0x161, "WMA"},     {0xFFFE, "extensible"},
  };
  for (const S_Name& n : kNames) {
    if (n.tag == tag) return std::string(n.name) + " (" + std::to_string(tag) + ")";
  }
  return std::to_string(tag);
}

std::string ExplainSound(const std::string& path, int (*checkSound)(const char*)) {
  // The library is the authority on what it reads.
  if (checkSound && checkSound(path.c_str())) return {};
  const Bytes head = ReadHead(path, 16);
  if (IsRiff(head, "WAVE")) {
    uint32_t tag = 0;
    bool extensible = false;
    if (!ReadWavFormatTag(path, &tag, &extensible)) {
      return path + ": the WAV file has no format chunk; it is damaged or incomplete";
    }
    if (!WavTagSupported(tag, extensible)) {
      return path + ": WAV encoding " + WavTagName(tag) + (extensible ? " in an extensible header" : "") +
             " is not supported; use " + kSupportedWav + ", for example: sox " + path +
             " -b 16 -e signed-integer OUT.wav";
    }
    return path + ": the WAV file cannot be read; its chunks are damaged or incomplete";
  }
  const std::string kind = KnownKind(head);
  if (!kind.empty()) return path + ": is " + kind + ", not a WAV file or a speech resource; convert it to WAV first";
  if (checkSound) return path + ": not a sound that tonalis reads (a WAV file or a speech resource)";
  return {};
}

std::string ExplainKind(const std::string& path, const Bytes& head, bool matches, const char* expected,
                        const char* why) {
  if (matches) return {};
  const std::string kind = KnownKind(head);
  if (!kind.empty()) return path + ": is " + kind + ", not " + expected;
  return path + ": not " + expected + " (" + why + ")";
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

}  // namespace

std::string ExplainInput(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return path + ": is a folder, not a file";
  if (!S_ISREG(st.st_mode)) return path + ": is " + tn::NonRegularKind(st.st_mode) + ", not a regular file";
  if (access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
  if (st.st_size == 0) return path + ": is empty";
  return {};
}

std::string ExplainOutput(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + ": is a folder; name a file to write";
  if (S_ISFIFO(st.st_mode)) {
    // Opened as the writers open it: at once, or not at all.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    else if (errno == ENXIO) return path + ": no process reads this FIFO; start the reader first";
  } else if (S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
    return path + ": is " + tn::NonRegularKind(st.st_mode) +
           ", which is never written; only a regular file, a character device or a FIFO is";
  }
  const std::string folder = FolderOf(path);
  if (stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return path + ": folder " + folder + " does not exist; create it first";
    return path + ": folder " + folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return path + ": " + folder + " is not a folder";
  const std::string probe = WriteProbe(folder);
  if (!probe.empty()) return path + ": cannot write in folder " + folder + ": " + probe + "; choose another folder";
  return {};
}

std::string ExplainContent(const std::string& path, E_Content content, int (*checkSound)(const char*)) {
  switch (content) {
    case E_Content::kAny:
    case E_Content::kResource:
      return {};
    case E_Content::kSound:
      return ExplainSound(path, checkSound);
    case E_Content::kMdmOrRbf:
      if (EndsWithNoCase(path, ".mdm") || EndsWithNoCase(path, ".rbf")) return {};
      return path + ": the resource is told by its extension; name it .mdm or .rbf";
    default:
      break;
  }
  const Bytes head = ReadHead(path, 16);
  switch (content) {
    case E_Content::kMp3:
      return ExplainKind(path, head, LooksLikeMp3(head), "an MP3 file", "no ID3 tag or MPEG audio frame at its start");
    case E_Content::kWma:
      return ExplainKind(path, head, LooksLikeAsf(head), "a WMA file", "no ASF header");
    case E_Content::kMidi:
      if (IsRiff(head, "RMID")) return path + ": RIFF MIDI (RMID) files are not read; give the standard MIDI file";
      return ExplainKind(path, head, StartsWith(head, "MThd"), "a Standard MIDI file", "no MThd header");
    case E_Content::kXmf:
      return ExplainKind(path, head, StartsWith(head, "XMF_"), "an XMF file", "no XMF_ header");
    default:
      return {};
  }
}

std::string ExplainTempFolder() {
  const char* set = std::getenv("TMPDIR");
  const bool fromEnv = set && *set;
  const std::string folder = fromEnv ? set : "/tmp";
  const std::string what = fromEnv ? "TMPDIR " + folder : folder + " (TMPDIR is not set)";
  const char* fix = "; set TMPDIR to a writable folder";
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return what + ": " + std::strerror(errno) + fix;
  if (!S_ISDIR(st.st_mode)) return what + ": is not a folder" + fix;
  const std::string probe = WriteProbe(folder);
  if (!probe.empty()) return what + ": cannot write in it: " + probe + fix;
  return {};
}

std::string ExplainFailure(const S_FailedCall& call) {
  const S_Command& c = *call.command;
  if (call.outOfMemory) {
    return "memory ran out during " + CommandName(c.exported.name) +
           "; try a shorter input or a lower rate, or allow the process more memory";
  }
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (c.args[i].kind != E_Arg::kInput) continue;
    const std::string why = ExplainInput(call.positional[i]);
    if (!why.empty()) return why;
  }
  std::vector<std::string> outputs;
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (c.args[i].kind == E_Arg::kOutput) outputs.push_back(call.positional[i]);
  }
  outputs.insert(outputs.end(), call.sideFiles.begin(), call.sideFiles.end());
  for (const std::string& out : outputs) {
    const std::string why = ExplainOutput(out);
    if (!why.empty()) return why;
  }
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (c.args[i].kind != E_Arg::kInput) continue;
    const std::string why = ExplainContent(call.positional[i], c.args[i].content, call.checkSound);
    if (!why.empty()) return why;
  }
  return ExplainTempFolder();
}

}  // namespace host
