/*
 * Keeps the sample block and the format that describes it in step: after a change to either,
 * Rebind hands m_info to the buffer again. Setting a format also passes the sample rate on to the
 * action events. A borrowed block refuses SetData and CopyFrom.
 */
#include "audio/wav_data.h"

#include <new>

C_WavData::C_WavData() { Rebind(); }

C_WavData::~C_WavData() { ClearSilenceList(); }

int C_WavData::AddRef() { return ++m_refCount; }

// m_refCount counts added references only, so a new object stands at 0. After one AddRef, the
// first Release returns 0 with the object alive and the second returns 0 after deleting it; the
// result does not tell the two apart.
int C_WavData::Release() {
  if (m_refCount <= 0) {
    delete this;
    return 0;
  }
  return --m_refCount;
}

S_PcmLayout C_WavData::Layout() {
  return S_PcmLayout::Make(m_buffer.Block(), m_buffer.BlockBytes(), m_info.GetValidBits(), m_info.GetContainerBits(),
                           m_info.GetChannels(), m_info.IsSigned(), m_info.GetFrameCount());
}

// Another implementation of the interface is taken at its word; for a C_WavData the claimed length
// is limited to its real block.
size_t C_WavData::HeldBytes(I_WavData* data) {
  if (!data->GetData()) return 0;
  size_t bytes = data->GetDataLength();
  if (auto* own = dynamic_cast<C_WavData*>(data)) {
    if (own->m_buffer.BlockBytes() < bytes) bytes = own->m_buffer.BlockBytes();
  }
  return bytes;
}

void C_WavData::SetWavInfo(I_WavInfo* format) {
  if (!format) return;
  m_info.CopyFrom(format);
  Rebind();
  m_events.SetSampleRate(m_info.GetSampleRate());
}

void C_WavData::SetFormat(uint32_t rate, uint32_t dataLength, uint16_t channels, uint16_t validBits,
                          uint16_t containerBits, int isSigned) {
  m_info.Init(rate, dataLength, channels, validBits, containerBits, isSigned);
  Rebind();
  m_events.SetSampleRate(rate);
}

// Takes over samples and format only. Silent stretches, save options and chunk informations stay
// this object's own, so a Clone starts without the source's.
int C_WavData::CopyFrom(I_WavData* other) {
  if (!other || m_buffer.IsBorrowed()) return 0;
  if (other == this) return 1;
  const size_t bytes = HeldBytes(other);
  if (other->GetDataLength() != 0 && bytes == 0) return 0;  // a length without samples behind it
  // A failed copy is a failure: the format must not describe samples that are not there.
  if (!SetData(other->GetData(), static_cast<uint32_t>(bytes)) && bytes != 0) return 0;
  SetWavInfo(other->GetWavInfo());
  return 1;
}

uint8_t* C_WavData::AllocData(uint32_t length) {
  if (!m_buffer.Alloc(length)) return nullptr;
  m_info.SetDataLength(length);
  Rebind();
  return m_buffer.Block();
}

uint8_t* C_WavData::SetData(const void* source, uint32_t length) {
  if (m_buffer.IsBorrowed()) return nullptr;
  if (!m_buffer.CopyIn(source, length)) return nullptr;
  m_info.SetDataLength(length);
  Rebind();
  return m_buffer.Block();
}

C_WavData* C_WavData::Clone() {
  auto* copy = new (std::nothrow) C_WavData;
  if (!copy) return nullptr;
  if (!copy->CopyFrom(this)) {
    // The fresh copy has no added references, so this one call destroys it.
    copy->Release();
    return nullptr;
  }
  return copy;
}

void C_WavData::AttachData(uint8_t* block, uint32_t length) {
  m_buffer.AttachBlock(block, length);
  m_info.SetDataLength(length);
  Rebind();
}

uint8_t* C_WavData::DetachData() {
  uint8_t* block = static_cast<uint8_t*>(m_buffer.DetachBlock());
  if (block) Rebind();
  return block;
}

// Only the length and channel count change in the format. The sample rate stays, so the events
// need no update.
void C_WavData::ReplaceBlock(uint8_t* block, size_t bytes, uint16_t channels) {
  m_buffer.AdoptBlock(block, bytes);
  m_info.Init(m_info.GetSampleRate(), static_cast<uint32_t>(bytes), channels, m_info.GetValidBits(),
              m_info.GetContainerBits(), m_info.IsSigned());
  Rebind();
}

int C_WavData::GetChunkInfo(int kind, void** info) {
  void* found = nullptr;
  switch (kind) {
    // The cast to the interface comes before the conversion to void*, because the caller turns the
    // pointer back into that interface and a base class may lie at another address than the
    // object.
    case kChunkCue: found = static_cast<I_WavDataCueInfo*>(&m_cueInfo); break;
    case kChunkText: found = static_cast<I_WavDataTextInfo*>(&m_textInfo); break;
    case kChunkSampler: found = static_cast<I_WavDataSamplerInfo*>(&m_samplerInfo); break;
    case kChunkList: found = static_cast<I_WavDataListInfo*>(&m_listInfo); break;
    case kChunkExtra: found = static_cast<I_WavDataExtraChunkInfo*>(&m_extraChunkInfo); break;
    default: break;
  }
  // A null info just asks whether the kind exists; an unknown kind stores null and returns 0.
  if (info) *info = found;
  return found ? 1 : 0;
}
