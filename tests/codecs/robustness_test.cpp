// Decoders fed random and truncated code streams stay inside their buffers
// (the sanitizer build checks every access) and a truncated stream decodes to
// a prefix of the whole one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "codecs/adpcm_enc_dec.h"
#include "codecs/adpcm_enc_dec_6bit.h"
#include "codecs/enhanced_adpcm2_codec.h"
#include "codecs/enhanced_adpcm_codec.h"
#include "codecs/enhanced_mdpcm_codec.h"
#include "codecs/kv_mdpcm_enc_dec.h"
#include "codecs/mdpcm_codec_free_frame_size.h"
#include "codecs/mdpcm_enc_dec.h"
#include "codecs/mdpcm_enc_dec_6bit.h"
#include "tests/codecs/codec_signals.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<uint16_t>;

// One codec under test, reduced to two closures so that both tests can loop over codecs whose
// interfaces differ. Each closure makes a new codec object per call, so no decoder state leaks
// from one trial into the next. The random test uses only decode and maxValue; the truncation test
// also encodes a signal picked by inputBits.
struct S_DecoderCase {
  const char* name;
  // Inclusive bound on each decoded sample in the random test: 4095 for 12 bits, 65535 for 16.
  int maxValue;
  int inputBits;
  // Encodes the signal (for the truncation test) and decodes `data` into at most `capacity` samples.
  std::function<Bytes(const Samples&)> encode;
  // The capacity counts samples, not bytes, and may be 0.
  std::function<Samples(const Bytes&, size_t capacity)> decode;
};

// The ADPCM decoders are told this count whatever data they get, so the signal encoded by the
// truncation test must have this length too.
constexpr int kCount = 3000;  // samples behind every stream, random or not

// The closures capture by value because they outlive this call. This family measures decoded
// output in bytes, hence the factors of 2 around the sample capacity.
template <typename T>
S_DecoderCase Adpcm(const char* name, int bits, int mode, bool block, std::function<std::unique_ptr<T>()> make) {
  return {name, (1 << bits) - 1, bits,
          [=](const Samples& x) {
            auto c = make();
            const int n = static_cast<int>(x.size());
            Bytes out(static_cast<size_t>(c->GetEncodedSize(n, mode)));
            const int size = static_cast<int>(out.size());
            // The encoder runs while the resize argument is evaluated, so it still sees the
            // full-size buffer; only then is the vector cut to the bytes written.
            out.resize(static_cast<size_t>(block ? c->EncodeBlock(x.data(), 0, 0, n, out.data(), size, mode, nullptr)
                                                 : c->Encode(n, x.data(), out.data(), size, mode, nullptr)));
            return out;
          },
          [=](const Bytes& data, size_t capacity) {
            auto c = make();
            c->GetDecodedSize(kCount, mode);  // the layout the enhanced codecs read
            // An exact-size heap buffer: one sample too far is a sanitizer report.
            auto out = std::make_unique<uint16_t[]>(capacity ? capacity : 1);
            // Empty input is passed as a null pointer with size 0, as an empty vector's data() may
            // or may not be null. A capacity of 100 samples goes in as 200 bytes.
            const int bytes = c->Decode(data.empty() ? nullptr : data.data(), static_cast<int>(data.size()), out.get(),
                                        static_cast<int>(2 * capacity), nullptr);
            // A negative return value fails here too, since the cast turns it into a huge number.
            EXPECT_LE(static_cast<size_t>(bytes), 2 * capacity);
            return Samples(out.get(), out.get() + bytes / 2);
          }};
}

// Unlike the ADPCM family, these decoders take and return sample counts, so nothing is doubled.
// Encoder and decoder must be given the same start level, here 2048, the middle of the 12-bit
// range.
template <typename T>
S_DecoderCase Mdpcm(const char* name, int L, int S, std::function<std::unique_ptr<T>()> make) {
  return {name, 4095, 12,
          [=](const Samples& x) {
            auto c = make();
            const uint32_t n = static_cast<uint32_t>(x.size());
            Bytes out(c->GetEncodedSize(L, S, n));
            out.resize(c->Encode(L, S, n, x.data(), out.data(), static_cast<uint32_t>(out.size()), 0, 2048, nullptr));
            return out;
          },
          [=](const Bytes& data, size_t capacity) {
            auto c = make();
            auto out = std::make_unique<uint16_t[]>(capacity ? capacity : 1);
            const uint32_t n = c->Decode(L, S, data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()),
                                         out.get(), static_cast<uint32_t>(capacity), 2048, nullptr);
            EXPECT_LE(n, capacity);
            uint32_t samples = 0, bytes = 0;
            // The scan walks the same stream without an output buffer, so its reads are exercised
            // apart from those of Decode, and for every capacity it must report no more bytes than
            // the stream holds.
            c->ScanToEndCode(L, S, data.data(), static_cast<uint32_t>(data.size()), &samples, &bytes);
            EXPECT_LE(bytes, data.size());
            return Samples(out.get(), out.get() + n);
          }};
}

// The end code is set inside the factory, so the encoding and the decoding object both get it. The
// factories copy withEnd, which is gone once this function returns.
std::vector<S_DecoderCase> Decoders() {
  auto withEnd = [](auto c) {
    c->SetEndCode(255);
    return c;
  };
  return {
      Adpcm<C_ADPCMEncDec>("adpcm", 12, 0, false, [] { return std::make_unique<C_ADPCMEncDec>(12, 64); }),
      Adpcm<C_ADPCMEncDec6Bit>("adpcm-6bit", 12, 1, false, [] { return std::make_unique<C_ADPCMEncDec6Bit>(); }),
      Adpcm<C_EnhancedADPCMCodec>("enhanced-adpcm", 12, 0, true, [] { return std::make_unique<C_EnhancedADPCMCodec>(12, 1, 1); }),
      Adpcm<C_EnhancedADPCM2Codec>("enhanced-adpcm2", 16, 1, true, [] { return std::make_unique<C_EnhancedADPCM2Codec>(16, 1, 1, 1); }),
      Mdpcm<C_MDPCMEncDec>("mdpcm", 64, 16, [] { return std::make_unique<C_MDPCMEncDec>(1, 16); }),
      Mdpcm<C_MDPCMEncDec>("mdpcm-res9", 65, 17, [=] { return withEnd(std::make_unique<C_MDPCMEncDec>(0, 9)); }),
      Mdpcm<C_EnhancedMDPCMCodec>("enhanced-mdpcm", 65, 17, [=] { return withEnd(std::make_unique<C_EnhancedMDPCMCodec>(0, 8)); }),
      Mdpcm<C_MDPCMEncDec6Bit>("mdpcm-6bit", 66, 18, [=] { return withEnd(std::make_unique<C_MDPCMEncDec6Bit>()); }),
      Mdpcm<C_KVMDPCMEncDec>("kv-mdpcm", 66, 18, [=] { return withEnd(std::make_unique<C_KVMDPCMEncDec>(9)); }),
      // Its decoder keeps the level as it is, so any 16-bit value may come out.
      {"free-frame", 65535, 12,
       [](const Samples& x) {
         C_MdpcmCodecFreeFrameSize c;
         const uint32_t n = static_cast<uint32_t>(x.size());
         Bytes out(C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(n));
         // The 1 asks for fade-out, which can add pairs after the last input sample, so a decoded
         // stream may be longer than its input.
         out.resize(c.Encode(n, x.data(), out.data(), static_cast<uint32_t>(out.size()), 2048, 1, nullptr));
         return out;
       },
       [](const Bytes& data, size_t capacity) {
         C_MdpcmCodecFreeFrameSize c;
         auto out = std::make_unique<uint16_t[]>(capacity ? capacity : 1);
         const uint32_t n = c.Decode(data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()), out.get(),
                                     static_cast<uint32_t>(capacity), 2048, nullptr);
         EXPECT_LE(n, capacity);
         return Samples(out.get(), out.get() + n);
       }},
  };
}

TEST(CodecDecoders, RandomStreamsStayInBounds) {
  // The fixed seed repeats the same bytes on every run. One generator serves all cases in turn, so
  // adding a codec or a length changes the data of those after it.
  std::mt19937 gen(99);
  // 64, 65 and 66 are the L values of the MDPCM cases, so these lengths fall just below, on and
  // just above them.
  const size_t lengths[] = {0, 1, 2, 3, 7, 64, 65, 66, 67, 130, 1000, 4162, 4300, 9000};
  for (const auto& d : Decoders()) {
    for (size_t length : lengths) {
      for (int trial = 0; trial < 3; ++trial) {
        Bytes data(length);
        for (auto& b : data) b = static_cast<uint8_t>(gen());
        // Mostly small tables entries and codes too, so that decoding goes deep.
        if (trial == 1)
          for (auto& b : data) b &= 0x1F;
        // The small capacities make the output run out before long streams do; the large ones let
        // the input run out first. The list needs one element type, hence the size_t braces.
        for (size_t capacity : {size_t{0}, size_t{1}, size_t{100}, size_t{kCount + 6}, size_t{3 * kCount}}) {
          const Samples y = d.decode(data, capacity);
          // With a maxValue of 65535 any uint16_t passes; those cases rest on the buffer and count
          // checks.
          for (uint16_t v : y) ASSERT_LE(v, d.maxValue) << d.name;
        }
      }
    }
  }
}

TEST(CodecDecoders, TruncatedStreamsDecodeToAPrefix) {
  const auto tones = codec_test::TonesWithGaps(8000);
  // Needs at least 3700 samples of tones.
  std::vector<int16_t> stretch(tones.begin() + 700, tones.begin() + 700 + kCount);
  const Samples x12 = codec_test::To12Bit(stretch);
  const Samples x16 = codec_test::ToUnsigned16(stretch);
  for (const auto& d : Decoders()) {
    const Bytes whole = d.encode(d.inputBits == 16 ? x16 : x12);
    ASSERT_FALSE(whole.empty()) << d.name;
    // Room for 6100 samples, about twice the input, so that the end of the stream and not the
    // buffer stops the decoder.
    const Samples full = d.decode(whole, 2 * kCount + 100);
    ASSERT_GE(full.size(), static_cast<size_t>(kCount)) << d.name;
    // Cuts go 0, 1, 2, 3, 4, 6, 8, 11, 14, 18: dense near the start, then in steps of about a
    // quarter, which keeps the number of decodes small.
    for (size_t cut = 0; cut < whole.size(); cut += 1 + cut / 4) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
      const Samples y = d.decode(part, 2 * kCount + 100);
      // Must be fatal and come first, as the loop below indexes full by positions in y.
      ASSERT_LE(y.size(), full.size()) << d.name << " cut " << cut;
      for (size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y[i], full[i]) << d.name << " cut " << cut << " at " << i;
    }
  }
}

}  // namespace
