/*
 * Decodes self-contained records to 12-bit samples: each one starts from its own level or from the
 * midpoint 2048, so no level is carried between them. RecordSize measures a record from its head,
 * and Walk plays it only after checking that all of it is present. GetCutLength takes the same
 * steps without playing anything.
 */
#include "codecs/rbf_kmdm_decoder.h"

#include <algorithm>

#include "audio/byte_reader.h"

uint32_t C_RbfKmdmDecoder::RecordSize(const uint8_t* record, uint32_t available) {
  const int kind = record[0] & 7;
  const bool command = kind & 1;
  switch (kind) {
    case 0:
    case 1:
    case 2:
    // A long frame is 2 head bytes and 8 groups of 5, a short one 2 and 2 groups of 5. The command
    // word adds two bytes, which are skipped.
    case 3: return (kind < 2 ? 42u : 12u) + (command ? 2u : 0u);
    case 4:
    case 5: return command ? 5u : 3u;
    default: {
      // The count byte of a raw run sits after the head.
      const uint32_t at = command ? 4 : 2;
      if (available <= at) return 0;
      return record[at] + (command ? 5u : 3u);
    }
  }
}

bool C_RbfKmdmDecoder::Frame(const uint8_t* record, C_RbfSampleSink& sink) {
  const int kind = record[0] & 7;
  // Bit 7 of the first byte becomes bit 3 of the level, and bits 6-3 pick a step from 8 to 128.
  // Bytes 0x88, 0x80 give level 2056 and step 16.
  int level = ((record[0] >> 4) & 8) | record[1] << 4;
  if (!sink.Put(static_cast<uint16_t>(level))) return false;
  const int step = 8 * (((record[0] >> 3) & 0x0F) + 1);
  const uint8_t* group = record + ((kind & 1) ? 4 : 2);
  const int groups = kind < 2 ? 8 : 2;
  for (int g = 0; g < groups; ++g, group += 5) {
    for (int k = 0; k < 8; ++k) {
      // A group is a byte of signs, bit 0 first, then four bytes of magnitudes, low nibble first.
      // From 2056 with step 16, signs 0x01 and pair 0x23 give 2056 - 48 = 2008, then 2008 + 32 =
      // 2040.
      const uint8_t pair = group[1 + k / 2];
      const int magnitude = (k & 1) ? pair >> 4 : pair & 0x0F;
      const int delta = step * magnitude;
      level = std::clamp(((group[0] >> k) & 1) ? level - delta : level + delta, 0, 4095);
      if (!sink.Put(static_cast<uint16_t>(level))) return false;
    }
  }
  return true;
}

bool C_RbfKmdmDecoder::Walk(const uint8_t* payload, uint32_t length, C_RbfSampleSink& sink) {
  if (!payload) return false;
  uint32_t pos = 0;
  while (pos < length) {
    const uint8_t* record = payload + pos;
    // The end byte must be tested before the size, because its low three bits also read as kind 7.
    if (record[0] == kEndByte) return true;
    const uint32_t size = RecordSize(record, length - pos);
    if (size == 0 || size > length - pos) return false;
    const int kind = record[0] & 7;
    bool ok = true;
    if (kind <= 3) {
      ok = Frame(record, sink);
    } else if (kind <= 5) {
      ok = sink.Fill(2048, GetU16(record + (kind == 5 ? 3 : 1)));
    } else {
      const uint32_t n = record[kind == 7 ? 4 : 2];
      const uint8_t* samples = record + (kind == 7 ? 5 : 3);
      // The head byte is itself a sample, so a run with count 0 still plays one.
      ok = sink.Put(static_cast<uint16_t>(record[1] << 4));
      for (uint32_t i = 0; ok && i < n; ++i) ok = sink.Put(static_cast<uint16_t>(samples[i] << 4));
    }
    if (!ok) return false;
    pos += size;
  }
  return false;
}

uint32_t C_RbfKmdmDecoder::GetCutLength(const uint8_t* payload, uint32_t length, uint32_t limit) {
  if (!payload) return 0;
  uint32_t kept = 0;
  while (kept < length && payload[kept] != kEndByte) {
    const uint32_t size = RecordSize(payload + kept, length - kept);
    if (size == 0 || size > length - kept || size > limit - kept) break;
    kept += size;
  }
  return kept;
}
