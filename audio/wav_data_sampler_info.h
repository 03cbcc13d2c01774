/*
 * Declares two abstract interfaces, one for a loop and one for the whole sampler block, and the
 * class that implements both. Callers work through the interfaces, while the class keeps header
 * values, loops and raw bytes as members. Loops are stored in frames and turned into byte
 * positions on request, with the help of a wave format that the class only points to. Loop queries
 * are answered from the list, the other getters from the header.
 */
#pragma once
// The sampler header and loops of a RIFF "smpl" chunk. The sampler-specific
// bytes after the loops are kept as read and written back unchanged.
#include <cstdint>
#include <vector>

#include "audio/riff_chunk.h"
#include "audio/wav_info.h"
#include "foundation/cu_list.h"

// Read-only view of one loop. The trailing numbers count the virtual methods in order of
// declaration; common C++ ABIs lay out the table of virtual functions in that order, so moving or
// inserting a method breaks callers that are not rebuilt.
class I_WavDataSampleLoop {
 public:
  virtual uint32_t GetCuePointID() = 0;  // 0
  virtual uint32_t GetType() = 0;        // 1
  virtual uint32_t GetStartByte() = 0;   // 2
  virtual uint32_t GetEndByte() = 0;     // 3
  virtual uint32_t GetStart() = 0;       // 4
  virtual uint32_t GetEnd() = 0;         // 5
  virtual uint32_t GetFraction() = 0;    // 6
  virtual uint32_t GetPlayCount() = 0;   // 7

 protected:
  // Protected and not virtual: a loop cannot be deleted through this interface, because its list
  // owns it.
  ~I_WavDataSampleLoop() = default;
};

// The same rule on the order of methods holds here.
class I_WavDataSamplerInfo {
 public:
  virtual int HasLoops() = 0;                                  // 0
  virtual void Reset() = 0;                                    // 1
  virtual void RemoveAllLoops() = 0;                           // 2
  virtual uint32_t GetManufacturer() = 0;                      // 3
  virtual uint32_t GetProduct() = 0;                           // 4
  virtual uint32_t GetSamplePeriod() = 0;                      // 5
  virtual uint32_t GetMIDIUnityNote() = 0;                     // 6
  virtual uint32_t GetMIDIPitchFraction() = 0;                 // 7
  virtual uint32_t GetSMPTEFormat() = 0;                       // 8
  virtual uint32_t GetSMPTEOffset() = 0;                       // 9
  virtual int GetLoopCount() = 0;                              // 10
  virtual void SetSamplerDataSize(uint32_t size) = 0;          // 11
  virtual uint32_t GetSamplerDataSize() = 0;                   // 12
  virtual void SetManufacturer(uint32_t value) = 0;            // 13
  virtual void SetProduct(uint32_t value) = 0;                 // 14
  virtual void SetSamplePeriod(uint32_t value) = 0;            // 15
  virtual void SetMIDIUnityNote(uint32_t value) = 0;           // 16
  virtual void SetMIDIPitchFraction(uint32_t value) = 0;       // 17
  virtual void SetSMPTEFormat(uint32_t value) = 0;             // 18
  virtual void SetSMPTEOffset(uint32_t value) = 0;             // 19
  // The loop still belongs to the list. The pointer is dead once RemoveLoop or RemoveAllLoops has
  // taken the loop away.
  virtual I_WavDataSampleLoop* GetLoop(int index) = 0;         // 20
  virtual int AddLoop(uint32_t cuePointID, uint32_t type, uint32_t start, uint32_t end, uint32_t fraction,
                      uint32_t playCount) = 0;                 // 21
  virtual int RemoveLoop(int index) = 0;                       // 22
  virtual uint32_t GetChunkSize() = 0;                         // 23
  virtual int ReadChunk(I_RiffChunk* chunk) = 0;               // 24
  virtual int WriteChunk(I_RiffChunk* chunk) = 0;              // 25
  // Public and virtual, so that an object may be deleted through this interface, unlike a loop.
  virtual ~I_WavDataSamplerInfo() = default;                   // 26
};

class C_WavDataSamplerInfo : public I_WavDataSamplerInfo {
 public:
  // Joins the public view of a loop with the list item base, which gives it the item ID that
  // RemoveLoop hands back. The values are fixed at construction; to change a loop it has to be
  // removed and added again.
  class C_SampleLoop : public I_WavDataSampleLoop, public C_CUItem {
   public:
    C_SampleLoop(I_WavInfo* format, uint32_t cuePointID, uint32_t type, uint32_t start, uint32_t end,
                 uint32_t fraction, uint32_t playCount)
        : m_format(format),
          m_cuePointID(cuePointID),
          m_type(type),
          m_start(start),
          m_end(end),
          m_fraction(fraction),
          m_playCount(playCount) {}
    virtual ~C_SampleLoop() = default;
    uint32_t GetCuePointID() override { return m_cuePointID; }
    uint32_t GetType() override { return m_type; }
    // Worked out at each call, so a later change inside the format object shows at once. With 2
    // bytes per sample and 2 channels, a start of 100 is byte 400.
    uint32_t GetStartByte() override { return m_start * FrameBytes(); }
    uint32_t GetEndByte() override { return m_end * FrameBytes(); }
    uint32_t GetStart() override { return m_start; }
    uint32_t GetEnd() override { return m_end; }
    uint32_t GetFraction() override { return m_fraction; }
    uint32_t GetPlayCount() override { return m_playCount; }

   private:
    // Bytes of one frame over all channels. Without a format it is 0, and both byte positions are
    // then 0 too.
    uint32_t FrameBytes() {
      return m_format ? static_cast<uint32_t>(m_format->GetBytesPerSample()) * m_format->GetChannels() : 0;
    }

    // Not owned. The format object has to outlive the loop, or the byte positions read freed
    // memory.
    I_WavInfo* m_format;
    uint32_t m_cuePointID;
    uint32_t m_type;
    uint32_t m_start;
    uint32_t m_end;
    uint32_t m_fraction;
    uint32_t m_playCount;
  };

  // The format may be left null and given later by SetFormat.
  explicit C_WavDataSamplerInfo(I_WavInfo* format = nullptr) : m_format(format) {}
  // Copying is left to CopyFrom, which makes new loops and can report a failure.
  C_WavDataSamplerInfo(const C_WavDataSamplerInfo&) = delete;
  C_WavDataSamplerInfo& operator=(const C_WavDataSamplerInfo&) = delete;
  ~C_WavDataSamplerInfo() override = default;

  // Asks the list and not the header count.
  int HasLoops() override { return m_loops.GetCount() > 0 ? 1 : 0; }
  void Reset() override;
  void RemoveAllLoops() override;
  uint32_t GetManufacturer() override { return m_header.manufacturer; }
  uint32_t GetProduct() override { return m_header.product; }
  uint32_t GetSamplePeriod() override { return m_header.samplePeriod; }
  uint32_t GetMIDIUnityNote() override { return m_header.midiUnityNote; }
  uint32_t GetMIDIPitchFraction() override { return m_header.midiPitchFraction; }
  uint32_t GetSMPTEFormat() override { return m_header.smpteFormat; }
  uint32_t GetSMPTEOffset() override { return m_header.smpteOffset; }
  int GetLoopCount() override { return m_loops.GetCount(); }
  // The sampler-specific bytes grow with zeros or are cut to the size.
  void SetSamplerDataSize(uint32_t size) override;
  uint32_t GetSamplerDataSize() override { return m_header.samplerDataSize; }
  // The setters store the value as it is, without any range check.
  void SetManufacturer(uint32_t value) override { m_header.manufacturer = value; }
  void SetProduct(uint32_t value) override { m_header.product = value; }
  void SetSamplePeriod(uint32_t value) override { m_header.samplePeriod = value; }
  void SetMIDIUnityNote(uint32_t value) override { m_header.midiUnityNote = value; }
  void SetMIDIPitchFraction(uint32_t value) override { m_header.midiPitchFraction = value; }
  void SetSMPTEFormat(uint32_t value) override { m_header.smpteFormat = value; }
  void SetSMPTEOffset(uint32_t value) override { m_header.smpteOffset = value; }
  I_WavDataSampleLoop* GetLoop(int index) override { return m_loops.GetAt(index); }
  int AddLoop(uint32_t cuePointID, uint32_t type, uint32_t start, uint32_t end, uint32_t fraction,
              uint32_t playCount) override;
  int RemoveLoop(int index) override;
  uint32_t GetChunkSize() override;
  // Takes as many loops as the header names and the payload holds; the
  // header's loop count then matches the loops taken.
  int ReadChunk(I_RiffChunk* chunk) override;
  // The loop count written is always the number of loops.
  int WriteChunk(I_RiffChunk* chunk) override;

  // Loops that already exist keep the pointer they were made with, so set the format before adding
  // or reading loops.
  void SetFormat(I_WavInfo* format) { m_format = format; }
  // True when a "smpl" chunk carries anything: loops, header values or data.
  bool HasContent();
  // Replaces the whole content. A null source empties the object and returns 1; 0 means that
  // memory ran out.
  int CopyFrom(C_WavDataSamplerInfo* other);

 private:
  // Nine 32-bit fields, named in the order of the chunk and 36 bytes long there. Reset relies on
  // the zero defaults.
  struct S_Header {
    uint32_t manufacturer = 0;
    uint32_t product = 0;
    uint32_t samplePeriod = 0;
    uint32_t midiUnityNote = 0;
    uint32_t midiPitchFraction = 0;
    uint32_t smpteFormat = 0;
    uint32_t smpteOffset = 0;
    // Follows the number of loops in m_loops. The value read from a chunk is only a first claim
    // and is replaced after the loops are taken.
    uint32_t loopCount = 0;
    // Number of sampler-specific bytes, which enters the chunk size; kept in step with
    // m_samplerData.
    uint32_t samplerDataSize = 0;
  };

  // Not owned either; it is passed on to each new loop.
  I_WavInfo* m_format;
  S_Header m_header;
  C_CUList<C_SampleLoop, I_WavDataSampleLoop, 1> m_loops;
  std::vector<uint8_t> m_samplerData;
};
