#pragma once
// "K20M" resources: the 16-bit word stream of the ".20M" speech files. A
// pair word carries two 5-bit codes (bits 4-0, then 9-5), each a step of
// the current scale from the level before; a word with bits 9-5 = 10000
// and bit 4 set picks the scale; 0x0201, n is a silence of n pairs (2n
// samples) at the current level, as the ".20M" writer counts its silences,
// so a stream plays as long as the sound it was written from; 0x0202,
// value, code word is an action event; 0x0208 ends it.
//
// The event's two words are skipped with it: read as pair words they would
// add samples that the chip does not play (and a code word such as 0x0201
// would start a silence).
//
// The resource converter's build keeps the level in 32 bits without
// wrapping it to 12 and writes its low 16 bits.
#include "codecs/rbf_sub_format_decoder.h"

class C_RbfK20MDecoder : public C_RbfSubFormatDecoder {
 public:
  enum : uint16_t { kSilenceWord = 0x0201, kEventWord = 0x0202, kEndWord = 0x0208 };

  const char* GetTag() const override { return "K20M"; }
  uint32_t GetEndMarkSize() const override { return 2; }
  // Whole records only: a silence or an event is never cut from its words.
  uint32_t GetCutLength(const uint8_t* payload, uint32_t length, uint32_t limit) override;
  void GetEndMark(uint8_t* out) const override;

  // Samples that a silence word with count n plays: n pairs.
  static uint64_t SilenceSamples(uint16_t n) { return 2 * uint64_t{n}; }
  // Bytes of the record that starts with the word.
  static uint32_t RecordSize(uint16_t word);

 protected:
  bool Walk(const uint8_t* payload, uint32_t length, C_RbfSampleSink& sink) override;
};
