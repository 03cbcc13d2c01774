/*
 * Runs a kind's Walk twice to decode a stream: once into a counting sink that finds the length,
 * then into a sink over a buffer of exactly that size. ReadFormat is the first pass alone. The
 * sink enforces the sample limit in both passes.
 */
#include "codecs/rbf_sub_format_decoder.h"

#include <algorithm>
#include <new>

#include "codecs/adpcm_enc_dec.h"

bool C_RbfSampleSink::Fill(uint16_t v, uint64_t n) {
  if (m_failed) return false;
  // Comparing with the room left avoids overflow in m_count + n. At count 8 of limit 10, a run of
  // 3 fails without writing anything, and later calls fail too.
  if (n > m_limit - m_count) {
    m_failed = true;
    return false;
  }
  if (m_out) std::fill(m_out + m_count, m_out + m_count + n, v);
  m_count += n;
  return true;
}

C_RbfSubFormatDecoder::~C_RbfSubFormatDecoder() = default;

bool C_RbfSubFormatDecoder::ReadFormat(const uint8_t* payload, uint32_t length, S_RbfFormat* format,
                                       uint64_t maxSamples) {
  if (!payload || !format) return false;
  // A caller can lower the limit but not raise it; at 2^27 samples the byte length still fits 32
  // bits.
  C_RbfSampleSink counter(std::min(maxSamples, kMaxDecodedSamples));
  if (!Walk(payload, length, counter) || counter.Failed()) return false;
  format->byteLength = static_cast<uint32_t>(counter.Count() * 2);
  format->channels = 1;
  format->validBits = GetValidBits();
  format->containerBits = 16;
  format->isSigned = 0;
  return true;
}

bool C_RbfSubFormatDecoder::Decode(const uint8_t* payload, uint32_t length, std::vector<uint16_t>* out,
                                   uint64_t maxSamples) {
  if (!out) return false;
  out->clear();
  m_decodedBytes = 0;
  S_RbfFormat format;
  if (!ReadFormat(payload, length, &format, maxSamples)) return false;
  try {
    out->resize(format.byteLength / 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // If the second walk gave more samples than the first, this capacity would stop it at the
  // buffer's end.
  C_RbfSampleSink writer(out->data(), out->size());
  if (!Walk(payload, length, writer) || writer.Failed() || writer.Count() != out->size()) {
    out->clear();
    return false;
  }
  m_decodedBytes = format.byteLength;
  return true;
}

const int16_t* RbfAdpcmStepTable() {
  // The ADPCM codec's own table for 12-bit samples and 64 steps.
  static const std::vector<int16_t> table = C_ADPCMEncDec::MakeStepTable(12, 64);
  return table.data();
}
