#pragma once
// The decoders that render the record stream of an RBF resource (the
// payload after the tag and the rate) to 16-bit samples, one class per
// kind: "KMdM", "KADM", "KE2A" and "K20M". They work on bytes in memory and
// know nothing of files.
//
// Every walk goes through the whole stream to its end mark, checking each
// record against what is left: a stream without its end mark (a truncated
// file) is refused, never read past its end. Reading the format and
// decoding are the same walk, so the length an open reports is the length
// a load delivers.
#include <cstdint>
#include <vector>

// The format of the decoded samples: mono, 16-bit containers, unsigned.
struct S_RbfFormat {
  uint32_t byteLength = 0;
  uint16_t channels = 1;
  uint16_t validBits = 12;
  uint16_t containerBits = 16;
  int isSigned = 0;
};

// Where a walk puts its samples: either counted only, or written into a
// block that the counting walk sized. Stops (and fails for good) at its
// limit, so a few bytes of long silence runs cannot ask for gigabytes.
class C_RbfSampleSink {
 public:
  explicit C_RbfSampleSink(uint64_t limit) : m_limit(limit) {}
  C_RbfSampleSink(uint16_t* out, uint64_t capacity) : m_out(out), m_limit(capacity) {}

  bool Put(uint16_t v) { return Fill(v, 1); }
  bool Fill(uint16_t v, uint64_t n);
  uint64_t Count() const { return m_count; }
  bool Failed() const { return m_failed; }

 private:
  uint16_t* m_out = nullptr;
  uint64_t m_limit;
  uint64_t m_count = 0;
  bool m_failed = false;
};

class C_RbfSubFormatDecoder {
 public:
  // Decoded sounds are refused above this many samples (256 MB of samples,
  // over an hour at the chips' highest rates).
  static constexpr uint64_t kMaxDecodedSamples = uint64_t{1} << 27;

  C_RbfSubFormatDecoder() = default;
  C_RbfSubFormatDecoder(const C_RbfSubFormatDecoder&) = delete;
  C_RbfSubFormatDecoder& operator=(const C_RbfSubFormatDecoder&) = delete;
  virtual ~C_RbfSubFormatDecoder();  // 0

  // The four characters at the head of the kind's files.
  virtual const char* GetTag() const = 0;  // 1
  // Walks the stream: the byte length of its samples and their format.
  // False for a malformed stream, or one above maxSamples.
  virtual bool ReadFormat(const uint8_t* payload, uint32_t length, S_RbfFormat* format,
                          uint64_t maxSamples = kMaxDecodedSamples);  // 2
  // The samples of the stream; false (out left empty) as for ReadFormat or
  // when memory runs out.
  virtual bool Decode(const uint8_t* payload, uint32_t length, std::vector<uint16_t>* out,
                      uint64_t maxSamples = kMaxDecodedSamples);  // 3
  virtual uint32_t GetEndMarkSize() const = 0;                    // 4
  // Bytes of whole records from the start of a well-formed stream that fit
  // `limit`; the end mark is not counted.
  virtual uint32_t GetCutLength(const uint8_t* payload, uint32_t length, uint32_t limit) = 0;  // 5
  // Writes the end mark into `out` (GetEndMarkSize bytes).
  virtual void GetEndMark(uint8_t* out) const = 0;  // 6

  // The rate read from the file, and the byte count of the last decode.
  void SetRate(uint32_t rate) { m_rate = rate; }
  uint32_t GetRate() const { return m_rate; }
  uint32_t GetDecodedByteCount() const { return m_decodedBytes; }

 protected:
  // Plays the stream into the sink; true when it reached its end mark.
  virtual bool Walk(const uint8_t* payload, uint32_t length, C_RbfSampleSink& sink) = 0;
  virtual uint16_t GetValidBits() const { return 12; }

  uint32_t m_rate = 0;
  uint32_t m_decodedBytes = 0;
};

// The step table of the 4-bit ADPCM kinds: 64 steps for 12-bit samples.
const int16_t* RbfAdpcmStepTable();
