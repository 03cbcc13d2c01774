#pragma once
// The labels of a RIFF "LIST"/"adtl" chunk: one text per cue id.
#include <cstdint>

#include "audio/riff_chunk.h"
#include "foundation/cu_list.h"

class I_WavDataListInfo {
 public:
  virtual uint32_t GetChunkSize() = 0;                              // 0
  virtual int GetCount() = 0;                                       // 1
  virtual void RemoveAll() = 0;                                     // 2
  virtual const char* GetLabel(int index, uint32_t* cueID) = 0;     // 3
  virtual int AddLabel(uint32_t cueID, const char* text) = 0;       // 4
  virtual int ReadChunk(I_RiffChunk* chunk) = 0;                    // 5
  virtual int WriteChunk(I_RiffChunk* chunk) = 0;                   // 6
  virtual ~I_WavDataListInfo() = default;                           // 7
};

class C_WavDataListInfo : public I_WavDataListInfo {
 public:
  struct S_Label {
    uint32_t cueID;
    char text[64];  // at most 63 characters and a terminating zero
  };

  C_WavDataListInfo() = default;
  C_WavDataListInfo(const C_WavDataListInfo&) = delete;
  C_WavDataListInfo& operator=(const C_WavDataListInfo&) = delete;
  ~C_WavDataListInfo() override;

  // 4 + per label ((text length rounded down to even) + 14).
  uint32_t GetChunkSize() override;
  int GetCount() override { return m_labels.GetCount(); }
  void RemoveAll() override;
  const char* GetLabel(int index, uint32_t* cueID) override;
  // Texts longer than 63 characters are cut.
  int AddLabel(uint32_t cueID, const char* text) override;
  // Only an "adtl" list replaces the labels; other lists change nothing.
  // Sub-chunk sizes are cut to the payload, texts to 63 characters.
  int ReadChunk(I_RiffChunk* chunk) override;
  int WriteChunk(I_RiffChunk* chunk) override;

  int CopyFrom(I_WavDataListInfo* other);
  // Removes the label at the index; 1 when one was there.
  int RemoveAt(int index);

 private:
  C_CUElementList<S_Label*> m_labels;
};
