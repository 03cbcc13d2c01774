#pragma once
// The in-memory sound of the system: one block of interleaved PCM with its
// format, action events, save options, silent stretches and the RIFF chunk
// informations that came with it.
//
// Reference counting: a new object carries one reference for its creator;
// Release destroys it when no added reference is left, so N AddRef calls
// need N + 1 Release calls.
//
// Wherever a format claims more frames than the block holds, the sample
// operations work on the frames the block really holds.
#include <cstddef>
#include <cstdint>

#include "audio/action_event_mgr.h"
#include "audio/pcm_layout.h"
#include "audio/silence_segment.h"
#include "audio/wav_data_buffer.h"
#include "audio/wav_data_chunk_info.h"
#include "audio/wav_info.h"
#include "audio/write_wav_param.h"
#include "foundation/progress_callback.h"

class I_WavData {
 public:
  virtual int AddRef() = 0;                                                             // 0
  virtual int Release() = 0;                                                            // 1
  virtual I_WavInfo* GetWavInfo() = 0;                                                  // 2
  virtual uint8_t* GetData() = 0;                                                       // 3
  virtual uint32_t GetDataLength() = 0;                                                 // 4
  virtual void SetWavInfo(I_WavInfo* format) = 0;                                       // 5
  virtual void SetFormat(uint32_t rate, uint32_t dataLength, uint16_t channels, uint16_t validBits,
                         uint16_t containerBits, int isSigned) = 0;                     // 6
  virtual int CopyFrom(I_WavData* other) = 0;                                           // 7
  virtual uint8_t* AllocData(uint32_t length) = 0;                                      // 8
  virtual uint8_t* SetData(const void* source, uint32_t length) = 0;                    // 9
  virtual int ConvertFormat(uint16_t validBits, uint16_t containerBits, int isSigned,
                            I_ProgressCallback* progress) = 0;                          // 10
  virtual I_WavData* Clone() = 0;                                                       // 11
  virtual I_WavData* CreateConverted(uint16_t validBits, uint16_t containerBits, int isSigned,
                                     I_ProgressCallback* progress) = 0;                 // 12
  virtual I_WavData* ExtractChannel(uint32_t channel, uint32_t firstFrame, uint32_t frameCount) = 0;  // 13
  virtual int SetChannelData(I_WavData* mono, uint32_t channel, uint32_t firstFrame) = 0;  // 14
  virtual void MixToMono() = 0;                                                         // 15
  virtual void MonoToStereo() = 0;                                                      // 16
  virtual int MonoToStereoOneSided(int side) = 0;                                       // 17
  virtual I_WriteWavParam* GetWriteWavParam() = 0;                                      // 18
  virtual int SaveAs(int resType, const char* path) = 0;                                // 19
  virtual I_ActionEventMgr* GetActionEventMgr() = 0;                                    // 20
  virtual I_SilenceList* DetectSilence(uint32_t threshold, uint32_t minLength, int unused) = 0;  // 21
  virtual I_SilenceList* DetectSilenceInRange(uint32_t threshold, uint32_t minLength, uint32_t firstFrame,
                                              uint32_t lastFrame, uint32_t firstChannel, uint32_t lastChannel,
                                              I_ProgressCallback* progress) = 0;        // 22
  virtual void AttachData(uint8_t* block, uint32_t length) = 0;                         // 23
  virtual uint8_t* DetachData() = 0;                                                    // 24
  virtual I_WavDataBuffer* GetDataBuffer() = 0;                                         // 25
  virtual int ApplyGain(double startGain, double endGain, int unused) = 0;              // 26
  virtual int ApplyGainInRange(double startGain, double endGain, uint32_t firstFrame, uint32_t lastFrame,
                               uint32_t firstChannel, uint32_t lastChannel,
                               I_ProgressCallback* progress) = 0;                       // 27
  virtual int Normalize(int unused) = 0;                                                // 28
  virtual int NormalizeInRange(uint32_t firstFrame, uint32_t lastFrame, uint32_t firstChannel,
                               uint32_t lastChannel, int unused) = 0;                   // 29
  virtual I_SilenceList* GetSilenceList() = 0;                                          // 30
  virtual int SetSilenceList(I_SilenceList* list) = 0;                                  // 31
  virtual int GetChunkInfo(int kind, void** info) = 0;                                  // 32
  virtual int32_t GetDCOffset() = 0;                                                    // 33
  virtual void RemoveDCOffset() = 0;                                                    // 34
  virtual ~I_WavData() = default;                                                       // 35
};

class C_WavData : public I_WavData {
 public:
  enum : int { kChunkCue = 1, kChunkText = 2, kChunkSampler = 3, kChunkList = 4, kChunkExtra = 5 };

  C_WavData();
  C_WavData(const C_WavData&) = delete;
  C_WavData& operator=(const C_WavData&) = delete;

  int AddRef() override;
  int Release() override;
  C_WavInfo* GetWavInfo() override { return &m_info; }
  uint8_t* GetData() override { return m_buffer.Block(); }
  uint32_t GetDataLength() override { return m_info.GetDataLength(); }
  void SetWavInfo(I_WavInfo* format) override;
  void SetFormat(uint32_t rate, uint32_t dataLength, uint16_t channels, uint16_t validBits, uint16_t containerBits,
                 int isSigned) override;
  int CopyFrom(I_WavData* other) override;
  // The new block is zero-filled. Both give null with nothing changed when
  // memory runs out or (SetData) the block is borrowed; a length of 0
  // leaves no block, so the result is null then too.
  uint8_t* AllocData(uint32_t length) override;
  uint8_t* SetData(const void* source, uint32_t length) override;
  int ConvertFormat(uint16_t validBits, uint16_t containerBits, int isSigned, I_ProgressCallback* progress) override;
  C_WavData* Clone() override;
  C_WavData* CreateConverted(uint16_t validBits, uint16_t containerBits, int isSigned,
                             I_ProgressCallback* progress) override;
  C_WavData* ExtractChannel(uint32_t channel, uint32_t firstFrame, uint32_t frameCount) override;
  int SetChannelData(I_WavData* mono, uint32_t channel, uint32_t firstFrame) override;
  void MixToMono() override;
  void MonoToStereo() override;
  int MonoToStereoOneSided(int side) override;
  C_WriteWavParam* GetWriteWavParam() override { return &m_writeParam; }
  int SaveAs(int resType, const char* path) override;
  C_ActionEventMgr* GetActionEventMgr() override { return &m_events; }
  I_SilenceList* DetectSilence(uint32_t threshold, uint32_t minLength, int unused) override;
  I_SilenceList* DetectSilenceInRange(uint32_t threshold, uint32_t minLength, uint32_t firstFrame, uint32_t lastFrame,
                                      uint32_t firstChannel, uint32_t lastChannel,
                                      I_ProgressCallback* progress) override;
  void AttachData(uint8_t* block, uint32_t length) override;
  uint8_t* DetachData() override;
  C_WavDataBuffer* GetDataBuffer() override { return &m_buffer; }
  int ApplyGain(double startGain, double endGain, int unused) override;
  int ApplyGainInRange(double startGain, double endGain, uint32_t firstFrame, uint32_t lastFrame,
                       uint32_t firstChannel, uint32_t lastChannel, I_ProgressCallback* progress) override;
  int Normalize(int unused) override;
  int NormalizeInRange(uint32_t firstFrame, uint32_t lastFrame, uint32_t firstChannel, uint32_t lastChannel,
                       int unused) override;
  C_SilenceList* GetSilenceList() override { return &m_silence; }
  int SetSilenceList(I_SilenceList* list) override;
  int GetChunkInfo(int kind, void** info) override;
  int32_t GetDCOffset() override;
  void RemoveDCOffset() override;
  ~C_WavData() override;

  // Deletes every silent stretch; identifiers start again at 1.
  void ClearSilenceList();
  // Writes the silent level into every frame of every listed stretch.
  void ZeroSilentFrames();

  C_WavDataCueInfo* CueInfo() { return &m_cueInfo; }
  C_WavDataTextInfo* TextInfo() { return &m_textInfo; }
  C_WavDataSamplerInfo* SamplerInfo() { return &m_samplerInfo; }
  C_WavDataListInfo* ListInfo() { return &m_listInfo; }
  C_WavDataExtraChunkInfo* ExtraChunkInfo() { return &m_extraChunkInfo; }

  int32_t GetOwnerTag() const { return m_ownerTag; }
  void SetOwnerTag(int32_t tag) { m_ownerTag = tag; }

  // The samples as the format describes them, limited to what the block holds.
  S_PcmLayout Layout();
  // Frames the block holds under the current format.
  uint32_t FrameCount() { return static_cast<uint32_t>(Layout().frames); }

 private:
  void Rebind() { m_buffer.SetFormat(&m_info); }
  // Appends a silent stretch with a new identifier (throws when memory runs out).
  void AddSilence(uint32_t first, uint32_t last);
  // Puts an owned block of new samples in place of the old one.
  void ReplaceBlock(uint8_t* block, size_t bytes, uint16_t channels);
  // The bytes of another sound's block that can really be read.
  static size_t HeldBytes(I_WavData* data);

  C_WavDataBuffer m_buffer;
  C_WavInfo m_info;
  C_ActionEventMgr m_events;
  C_WriteWavParam m_writeParam;
  C_SilenceList m_silence;
  C_WavDataCueInfo m_cueInfo{&m_info};
  C_WavDataTextInfo m_textInfo;
  C_WavDataSamplerInfo m_samplerInfo{&m_info};
  C_WavDataListInfo m_listInfo;
  C_WavDataExtraChunkInfo m_extraChunkInfo;
  int32_t m_refCount = 0;
  int32_t m_ownerTag = 0;
};
