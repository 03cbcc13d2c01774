#pragma once
// The reading side of the speech container (formats/mpm_container.h), added
// to a file class: opening checks the header against the file, loading
// reads the source samples or the preview, the events, the silent stretches
// and a copy of the frame data (the coded record stream that the resource
// converter turns into chip binaries). The frames are never decoded here.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "audio/byte_reader.h"
#include "foundation/cu_string.h"
#include "formats/mpm_container.h"

template <class T_Base>
class T_MpmFormatBase : public T_Base {
 public:
  template <class... T_Args>
  T_MpmFormatBase(const char* mainTag, const char* resourceTag, int typeId, int subFormat, T_Args&&... baseArgs)
      : T_Base(std::forward<T_Args>(baseArgs)...),
        m_mainTag(mainTag),
        m_resourceTag(resourceTag),
        m_classTypeId(typeId),
        m_subFormatValue(subFormat) {}

  // Accepts a file of the main tag whose chunks all lie inside it; with
  // createData the data gets the file's format (unsigned, 16-bit containers).
  int Open(const char* path, int createData, int* flag) override {
    if (flag) *flag = 0;
    uint8_t header[C_MpmContainer::kHeaderSize];
    uint8_t command[C_MpmContainer::kCommandHeaderSize];
    if (!C_MpmContainer::ReadHeader(path, m_mainTag.c_str(), header, command)) return 0;
    std::memcpy(m_header, header, sizeof header);
    std::memcpy(m_commandHeader, command, sizeof command);
    this->m_subFormat = m_subFormatValue;
    this->m_displayPath = path;
    if (createData) {
      const uint16_t channels = GetU16(header + C_MpmContainer::kOffChannels);
      const uint32_t frames = GetU32(header + C_MpmContainer::kOffSourceCount);
      this->m_dataOffset = GetU32(header + C_MpmContainer::kOffSourceOffset);
      this->EnsureWavData();
      this->m_data->SetFormat(GetU16(header + C_MpmContainer::kOffRate), frames * channels * 2u, channels,
                              GetU16(header + C_MpmContainer::kOffPreviewBits), 16, 0);
      this->m_typeID = m_classTypeId;
    }
    return 1;
  }

  // argument nonzero: the stored source samples; 0: the preview. Then the
  // events, the silent stretches and the frame data.
  int LoadSamples(int argument) override {
    if (!this->m_data || !this->m_data->GetWavInfo()) return 0;
    const int loaded = argument ? C_MpmContainer::ReadSourceSamples(this->m_displayPath.c_str(), m_header,
                                                                    this->m_data)
                                : LoadStoredSamples();
    if (!loaded) return 0;
    if (!C_MpmContainer::ReadCommandsAndSilences(this->m_displayPath.c_str(), m_header, this->m_data)) return 0;
    // Without its frame data the object holds no copy; the sound still loads.
    C_MpmContainer::ReadFrameData(this->m_displayPath.c_str(), m_header, &m_frameData);
    return 1;
  }

  // The preview samples as the data. On top of the APM class this replaces
  // its own operation, on top of the source class it is a new one, so it
  // can be marked neither way for both.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  virtual int LoadStoredSamples() {  // 25
    return C_MpmContainer::ReadPreviewSamples(this->m_displayPath.c_str(), m_header, this->m_data) ? 1 : 0;
  }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

  const char* GetMainTag() const { return m_mainTag.c_str(); }
  // The tag of the chip binary made from this file.
  const char* GetResourceTag() const { return m_resourceTag.c_str(); }
  int GetClassType() const { return m_classTypeId; }
  // The header and the "MCMD" header last read by Open (zeros before).
  const uint8_t* GetHeader() const { return m_header; }
  const uint8_t* GetCommandHeader() const { return m_commandHeader; }
  // The frame data kept by the last load (empty before).
  const uint8_t* GetFrameData() const { return m_frameData.empty() ? nullptr : m_frameData.data(); }
  uint32_t GetFrameDataLength() const { return static_cast<uint32_t>(m_frameData.size()); }

 protected:
  C_CUString m_mainTag;
  C_CUString m_resourceTag;
  int32_t m_classTypeId;
  int32_t m_subFormatValue;
  uint8_t m_header[C_MpmContainer::kHeaderSize] = {};
  uint8_t m_commandHeader[C_MpmContainer::kCommandHeaderSize] = {};
  std::vector<uint8_t> m_frameData;
};
