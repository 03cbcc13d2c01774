#pragma once
// "KMdM" resources: the record stream of ".MDM" files. The low three bits
// of a record's first byte give its kind: frames (0-3: long or short, with
// or without a command word) carry a start level and groups of eight codes
// of one step size; silence runs (4, 5) and raw runs of 8-bit samples
// (6, 7) follow; the byte 0xFF ends the stream.
#include "codecs/rbf_sub_format_decoder.h"

class C_RbfKmdmDecoder : public C_RbfSubFormatDecoder {
 public:
  enum : uint8_t { kEndByte = 0xFF };

  const char* GetTag() const override { return "KMdM"; }
  uint32_t GetEndMarkSize() const override { return 1; }
  uint32_t GetCutLength(const uint8_t* payload, uint32_t length, uint32_t limit) override;
  void GetEndMark(uint8_t* out) const override { out[0] = kEndByte; }

  // Bytes of the record at `record` given `available` >= 1 bytes; 0 when
  // its head is cut.
  static uint32_t RecordSize(const uint8_t* record, uint32_t available);

 protected:
  bool Walk(const uint8_t* payload, uint32_t length, C_RbfSampleSink& sink) override;

 private:
  static bool Frame(const uint8_t* record, C_RbfSampleSink& sink);
};
