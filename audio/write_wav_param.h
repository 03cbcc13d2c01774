/*
 * Collects save options as plain values that the setters store unchecked and the getters hand
 * back. Output format and silence parameters are groups, each stored in one call that also raises
 * a flag, so a caller can ask the matching Has method before using the values. Header variant and
 * codec option have no flag: their default 0 looks the same as a 0 that was set.
 */
#pragma once
// Options for saving a sound: the output sample format, the container header
// variant, silence marking and the codec option of the library codecs.
#include <cstdint>

class I_WriteWavParam {
 public:
  virtual void Reset() = 0;                                                                   // 0
  virtual void SetOutputFormat(uint16_t validBits, uint16_t containerBits, uint32_t isSigned) = 0;  // 1
  virtual int HasOutputFormat() = 0;                                                          // 2
  virtual void GetOutputFormat(uint16_t* validBits, uint16_t* containerBits, uint32_t* isSigned) = 0;  // 3
  virtual void SetHeaderVariant(uint32_t value) = 0;                                          // 4
  virtual uint32_t GetHeaderVariant() = 0;                                                    // 5
  virtual void SetSilenceParams(uint32_t minLength, uint32_t threshold) = 0;                  // 6
  virtual int HasSilenceParams() = 0;                                                         // 7
  virtual void GetSilenceParams(uint32_t* minLength, uint32_t* threshold) = 0;                // 8
  virtual void SetCodecOption(uint32_t value) = 0;                                            // 9
  virtual uint32_t GetCodecOption() = 0;                                                      // 10
  virtual ~I_WriteWavParam() = default;                                                       // 11
};

class C_WriteWavParam : public I_WriteWavParam {
 public:
  // Assigns a freshly built object, so the member initializers are the single source of defaults
  // and a new field with one is reset too; both flags drop to 0.
  void Reset() override { *this = C_WriteWavParam(); }
  void SetOutputFormat(uint16_t validBits, uint16_t containerBits, uint32_t isSigned) override {
    m_outValidBits = validBits;
    m_outContainerBits = containerBits;
    m_outSigned = isSigned;
    // Raised even for all-zero arguments, which is what tells a chosen 0 from the default.
    m_hasOutputFormat = 1;
  }
  int HasOutputFormat() override { return static_cast<int>(m_hasOutputFormat); }
  // Null pointers are skipped, so a caller can ask for one value. The flag is not checked here:
  // before any SetOutputFormat the results are 0, 0 and 0.
  void GetOutputFormat(uint16_t* validBits, uint16_t* containerBits, uint32_t* isSigned) override {
    if (validBits) *validBits = m_outValidBits;
    if (containerBits) *containerBits = m_outContainerBits;
    if (isSigned) *isSigned = m_outSigned;
  }
  void SetHeaderVariant(uint32_t value) override { m_headerVariant = value; }
  uint32_t GetHeaderVariant() override { return m_headerVariant; }
  void SetSilenceParams(uint32_t minLength, uint32_t threshold) override {
    m_silenceMinLength = minLength;
    m_silenceThreshold = threshold;
    // Stays raised until Reset; a later call just replaces both values.
    m_hasSilenceParams = 1;
  }
  int HasSilenceParams() override { return static_cast<int>(m_hasSilenceParams); }
  void GetSilenceParams(uint32_t* minLength, uint32_t* threshold) override {
    if (minLength) *minLength = m_silenceMinLength;
    if (threshold) *threshold = m_silenceThreshold;
  }
  void SetCodecOption(uint32_t value) override { m_codecOption = value; }
  uint32_t GetCodecOption() override { return m_codecOption; }
  ~C_WriteWavParam() override = default;

 private:
  uint16_t m_outValidBits = 0;
  uint16_t m_outContainerBits = 0;
  uint32_t m_outSigned = 0;
  uint32_t m_headerVariant = 0;
  uint32_t m_silenceMinLength = 0;
  uint32_t m_silenceThreshold = 0;
  uint32_t m_codecOption = 0;
  uint32_t m_hasOutputFormat = 0;
  uint32_t m_hasSilenceParams = 0;
};
