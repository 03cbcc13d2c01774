/*
 * Declares the cue point and cue list interfaces and the list that implements them. Callers reach
 * points through I_WavDataCuePoint, while the list stores C_CuePoint objects and also indexes them
 * by cue id. A cue id is fixed when its point is constructed, which keeps the index key valid; the
 * other values can be rewritten through Set. Points handed out are not copies, so a pointer is
 * good only until its point is removed.
 */
#pragma once
// The cue points of a RIFF "cue " chunk. Action events travel through WAV
// files as cue points whose labels read "(type,value)".
#include <cstdint>
#include <unordered_map>

#include "audio/riff_chunk.h"
#include "audio/wav_info.h"
#include "foundation/cu_list.h"

// The protected destructor stops callers from deleting a point through this interface.
class I_WavDataCuePoint {
 public:
  virtual uint32_t GetID() = 0;           // 0
  virtual uint32_t GetPosition() = 0;     // 1
  virtual const char* GetChunkID() = 0;   // 2
  virtual uint32_t GetChunkStart() = 0;   // 3
  virtual uint32_t GetBlockStart() = 0;   // 4
  virtual uint32_t GetSampleOffset() = 0; // 5

 protected:
  ~I_WavDataCuePoint() = default;
};

class I_WavDataCueInfo {
 public:
  virtual int HasCuePoints() = 0;                                              // 0
  virtual void RemoveAll() = 0;                                                // 1
  virtual int GetCount() = 0;                                                  // 2
  virtual I_WavDataCuePoint* GetAt(int index) = 0;                             // 3
  virtual I_WavDataCuePoint* FindByCueID(uint32_t cueID) = 0;                  // 4
  // Returns 0 when memory runs out; the implementation here updates the existing point if the id
  // is already known.
  virtual int AddCuePoint(uint32_t cueID, uint32_t position, const char* chunkID, uint32_t chunkStart,
                          uint32_t blockStart, uint32_t sampleOffset) = 0;     // 5
  virtual int RemoveAt(int index) = 0;                                         // 6
  virtual int RemoveByCueID(uint32_t cueID) = 0;                               // 7
  virtual uint32_t GetChunkSize() = 0;                                         // 8
  virtual int ReadChunk(I_RiffChunk* chunk) = 0;                               // 9
  virtual int WriteChunk(I_RiffChunk* chunk) = 0;                              // 10
  virtual ~I_WavDataCueInfo() = default;                                       // 11
};

class C_WavDataCueInfo : public I_WavDataCueInfo {
 public:
  // One cue point as stored in the list. It has no setter for the cue id, because changing that
  // would leave the index entry under the old key.
  class C_CuePoint : public I_WavDataCuePoint, public C_CUItem {
   public:
    C_CuePoint(I_WavInfo* format, uint32_t cueID, uint32_t position, const char* chunkID, uint32_t chunkStart,
               uint32_t blockStart, uint32_t sampleOffset);
    virtual ~C_CuePoint() = default;
    uint32_t GetID() override { return m_cueID; }
    uint32_t GetPosition() override { return m_position; }
    // Always zero-terminated, at most 4 characters. The text lives in the point, so a later Set
    // changes what the returned pointer shows.
    const char* GetChunkID() override { return m_chunkIDText; }
    uint32_t GetChunkStart() override { return m_chunkStart; }
    uint32_t GetBlockStart() override { return m_blockStart; }
    uint32_t GetSampleOffset() override { return m_sampleOffset; }

    void Set(uint32_t position, const char* chunkID, uint32_t chunkStart, uint32_t blockStart,
             uint32_t sampleOffset);
    I_WavInfo* GetFormat() const { return m_format; }

   private:
    uint32_t m_cueID;
    uint32_t m_position = 0;
    // The 4 id bytes without a terminator; m_chunkIDText holds the same bytes plus a zero. Set
    // writes both, and they must stay equal.
    char m_chunkID[4] = {0, 0, 0, 0};
    uint32_t m_chunkStart = 0;
    uint32_t m_blockStart = 0;
    uint32_t m_sampleOffset = 0;
    // Taken from the list when the point is created; not deleted here.
    I_WavInfo* m_format;
    char m_chunkIDText[5] = {0, 0, 0, 0, 0};
  };

  explicit C_WavDataCueInfo(I_WavInfo* format = nullptr) : m_format(format) {}
  // Not copyable: a copied index would point at the other list's points. CopyFrom builds new
  // points instead.
  C_WavDataCueInfo(const C_WavDataCueInfo&) = delete;
  C_WavDataCueInfo& operator=(const C_WavDataCueInfo&) = delete;
  ~C_WavDataCueInfo() override = default;

  int HasCuePoints() override { return m_points.GetCount() > 0 ? 1 : 0; }
  // Both have to be cleared, or FindByCueID would return points the list has already given up.
  void RemoveAll() override {
    m_points.RemoveAll();
    m_byID.clear();
  }
  int GetCount() override { return m_points.GetCount(); }
  I_WavDataCuePoint* GetAt(int index) override { return m_points.GetAt(index); }
  I_WavDataCuePoint* FindByCueID(uint32_t cueID) override;
  int AddCuePoint(uint32_t cueID, uint32_t position, const char* chunkID, uint32_t chunkStart, uint32_t blockStart,
                  uint32_t sampleOffset) override;
  int RemoveAt(int index) override;
  int RemoveByCueID(uint32_t cueID) override;
  uint32_t GetChunkSize() override;
  // Takes as many records as the payload holds, whatever its count says.
  int ReadChunk(I_RiffChunk* chunk) override;
  int WriteChunk(I_RiffChunk* chunk) override;

  // Reaches only points added afterwards; existing ones keep the format they were created with.
  void SetFormat(I_WavInfo* format) { m_format = format; }
  // Replaces the cue points with copies of the other's.
  int CopyFrom(I_WavDataCueInfo* other);

 private:
  I_WavInfo* m_format;
  C_CUList<C_CuePoint, I_WavDataCuePoint, 1> m_points;
  // Cue ids are unique in the list; the index keeps a file with many cue
  // points from costing a scan per point.
  std::unordered_map<uint32_t, C_CuePoint*> m_byID;
};
