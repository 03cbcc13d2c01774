#pragma once
// The file object of a sound file. C_WavFile is the RIFF WAVE class itself
// and the base of every speech-format class, which override Open,
// LoadSamples and Save. It holds the sound (owned, or borrowed for one save),
// the file's name, time and length, and the temporary deciphered copy of an
// enciphered input, which lives as long as the object.
//
// Reference counting: a new object carries one reference for its creator;
// Release destroys it when no added reference is left.
#include <cstdint>
#include <cstdio>

#include "audio/wav_data.h"
#include "foundation/cu_string.h"
#include "foundation/cu_time.h"
#include "platform/temp_work_folder.h"

class C_RiffChunk;

class I_WavFileInfo {
 protected:
  ~I_WavFileInfo() = default;
};

class I_WavFile : public I_WavFileInfo {
 public:
  virtual int AddRef() = 0;                                                  // 0
  virtual int Release() = 0;                                                 // 1
  virtual const char* GetFileName() = 0;                                     // 2
  virtual I_CUTime* GetFileTime() = 0;                                       // 3
  virtual uint32_t GetFileLength() = 0;                                      // 4
  virtual int GetFileType() = 0;                                             // 5
  virtual int GetSubFormat() = 0;                                            // 6
  virtual I_WavInfo* GetWavInfo() = 0;                                       // 7
  virtual void AttachWavData(I_WavData* data) = 0;                           // 8
  virtual I_WavData* DetachWavData() = 0;                                    // 9
  virtual I_WavData* GetWavData() = 0;                                       // 10
  virtual uint8_t* GetData() = 0;                                            // 11
  virtual int CopyWavData(I_WavData* other) = 0;                             // 12
  virtual void SetWavInfo(I_WavInfo* format) = 0;                            // 13
  virtual int SetFormat(uint32_t rate, uint16_t channels, uint16_t validBits, uint16_t containerBits,
                        int isSigned) = 0;                                   // 14
  virtual uint8_t* SetData(const void* source, uint32_t length) = 0;        // 15
  virtual I_WriteWavParam* GetWriteWavParam() = 0;                           // 16
  virtual int SaveAs(int resType, const char* path) = 0;                     // 17
  virtual int GetChunkInfo(int kind, void** info) = 0;                       // 18

 protected:
  ~I_WavFile() = default;
};

// The pass phrase the WAV reader deciphers containers with:
// "TONALIS_WAV_CONTAINER_PHRASE", default "QZR27403".
C_CUString GetWavContainerPhraseSetting();

class C_WavFile : public I_WavFile {
 public:
  enum : uint16_t { kTagPcm = 1, kTagMsAdpcm = 2, kTagImaAdpcm = 17, kTagExtensible = 0xFFFE };
  enum : int { kSubPcm = 0, kSubMsAdpcm = 3, kSubImaAdpcm = 6 };

  C_WavFile();
  C_WavFile(const C_WavFile&) = delete;
  C_WavFile& operator=(const C_WavFile&) = delete;

  int AddRef() override;
  int Release() override;
  const char* GetFileName() override { return m_displayPath.c_str(); }
  I_CUTime* GetFileTime() override { return &m_fileTime; }
  uint32_t GetFileLength() override { return m_fileLength; }
  int GetFileType() override { return m_typeID; }
  int GetSubFormat() override { return m_subFormat; }
  I_WavInfo* GetWavInfo() override;
  void AttachWavData(I_WavData* data) override;
  I_WavData* DetachWavData() override;
  I_WavData* GetWavData() override;
  uint8_t* GetData() override;
  int CopyWavData(I_WavData* other) override;
  void SetWavInfo(I_WavInfo* format) override;
  int SetFormat(uint32_t rate, uint16_t channels, uint16_t validBits, uint16_t containerBits,
                int isSigned) override;
  uint8_t* SetData(const void* source, uint32_t length) override;
  I_WriteWavParam* GetWriteWavParam() override;
  // Refused while a temporary deciphered copy exists, so the plain form of
  // an enciphered input is never written out through this object.
  int SaveAs(int resType, const char* path) override;
  int GetChunkInfo(int kind, void** info) override;
  virtual ~C_WavFile();                                                      // 19
  virtual uint32_t GetDataOffset() { return m_dataOffset; }                  // 20
  // RIFF WAVE: parses the header and the side chunks; an enciphered
  // container is first deciphered into a temporary file of its own.
  virtual int Open(const char* path, int createData, int* flag);             // 21
  // RIFF WAVE: reads PCM or decodes ADPCM, and turns "(type,value)" labels
  // into action events.
  virtual int LoadSamples(int argument);                                     // 22
  // RIFF WAVE: writes the sound with its events as cue points and labels,
  // and the caller's own cue points, labels, sampler loops and extra chunks.
  virtual int Save(const char* path);                                        // 23

  int EnsureWavData();
  void RecordFileInfo(const char* path);
  int OpenHeader(const char* path, int* flag);
  int OpenAndLoad(const char* path, int loadArgument);
  static int ReadFileHeader(const char* path, void* buffer, uint32_t count, uint32_t* fileLength,
                            uint32_t* position);

  int32_t GetOwnerTag() const { return m_ownerTag; }
  void SetOwnerTag(int32_t tag) { m_ownerTag = tag; }
  void SetFileType(int type) { m_typeID = type; }
  void SetSubFormat(int subFormat) { m_subFormat = subFormat; }
  uint16_t GetFormatTag() const { return m_formatTag; }
  uint32_t GetFormatChunkOffset() const { return m_fmtOffset; }
  const char* GetTempPath() const { return m_tempPath.c_str(); }
  bool HasTempCopy() const { return !m_tempPath.empty(); }
  I_WavData* Data() const { return m_data; }
  bool DataIsBorrowed() const { return m_borrowed != 0; }

 protected:
  int ParseFmtChunk(C_RiffChunk* chunk);
  int ReadPcmData(FILE* stream);
  int DecodeAdpcmData(FILE* stream);
  void DeleteTempCopy();
  void ReleaseData();

  int32_t m_ownerTag = 0;
  int32_t m_typeID = 0;
  int32_t m_subFormat = 0;
  uint16_t m_formatTag = 0;
  // Paths keep their full length: cutting one would name another file.
  C_CUString m_displayPath;
  C_CUString m_tempPath;
  tn::C_TempWorkFolder m_tempFolder;  // the deciphered copy's own folder
  uint32_t m_fmtOffset = 0;
  uint32_t m_dataOffset = 0;
  I_WavData* m_data = nullptr;
  int32_t m_borrowed = 0;
  int32_t m_refCount = 0;
  C_WavData* m_ownedData = nullptr;
  C_CUTime m_fileTime;
  uint32_t m_fileLength = 0;

  // What Open found in the "fmt " and "data" chunks.
  uint32_t m_fmtSize = 0;
  uint32_t m_dataLength = 0;
  bool m_hasData = false;
  uint16_t m_channels = 0;
  uint32_t m_sampleRate = 0;
  uint16_t m_blockAlign = 0;
  uint16_t m_storedBits = 0;     // the container as stored: block align / channels x 8
  uint16_t m_validBits = 0;      // bits that carry the value (left-justified when stored)
  uint16_t m_containerBits = 0;  // the container in memory: 8, 16 or 32
};
