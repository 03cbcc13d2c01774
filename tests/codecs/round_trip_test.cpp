// Every codec encodes and decodes speech, tones with silence gaps and noise;
// the error must stay under a floor fitting the codec's code width. The
// figures each codec reached when these floors were set are in the table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/adpcm_enc_dec.h"
#include "codecs/adpcm_enc_dec_6bit.h"
#include "codecs/enhanced_adpcm2_codec.h"
#include "codecs/enhanced_adpcm_codec.h"
#include "codecs/enhanced_mdpcm_codec.h"
#include "codecs/kv_mdpcm_codec_free_frame_size.h"
#include "codecs/kv_mdpcm_enc_dec.h"
#include "codecs/mdpcm_codec_free_frame_size.h"
#include "codecs/mdpcm_enc_dec.h"
#include "codecs/mdpcm_enc_dec_6bit.h"
#include "tests/codecs/codec_signals.h"
#include "tests/support/test_support.h"

namespace {

using Samples = std::vector<uint16_t>;
using RoundTrip = std::function<Samples(const Samples&)>;

// ADPCM: encode with one object, decode with a fresh one; drops the preamble.
template <typename Make>
RoundTrip Adpcm(Make make, int mode, bool block) {
  return [=](const Samples& x) {
    auto enc = make();
    auto dec = make();
    const int n = static_cast<int>(x.size());
    const int size = enc->GetEncodedSize(n, mode);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const int bytes = block ? enc->EncodeBlock(x.data(), 0, 0, n, out.data(), size, mode, nullptr)
                            : enc->Encode(n, x.data(), out.data(), size, mode, nullptr);
    const int dsize = dec->GetDecodedSize(n, mode);
    Samples y(static_cast<size_t>(dsize / 2));
    y.resize(static_cast<size_t>(dec->Decode(out.data(), bytes, y.data(), dsize, nullptr) / 2));
    const size_t skip = (mode & 1) ? 6 : 0;
    return Samples(y.begin() + static_cast<long>(std::min(skip, y.size())), y.end());
  };
}

template <typename Make>
RoundTrip Mdpcm(Make make, int L, int S) {
  return [=](const Samples& x) {
    auto codec = make();
    const uint32_t n = static_cast<uint32_t>(x.size());
    std::vector<uint8_t> out(codec->GetEncodedSize(L, S, n));
    const uint32_t bytes = codec->Encode(L, S, n, x.data(), out.data(), static_cast<uint32_t>(out.size()), 0, 2048, nullptr);
    Samples y(n + static_cast<uint32_t>(S));
    y.resize(codec->Decode(L, S, out.data(), bytes, y.data(), static_cast<uint32_t>(y.size()), 2048, nullptr));
    return y;
  };
}

template <typename Make>
RoundTrip FreeFrame(Make make) {
  return [=](const Samples& x) {
    auto codec = make();
    const uint32_t n = static_cast<uint32_t>(x.size());
    std::vector<uint8_t> out(C_MdpcmCodecFreeFrameSize::GetEncodedBufferSize(n));
    const uint32_t bytes = codec->Encode(n, x.data(), out.data(), static_cast<uint32_t>(out.size()), 2048, 0, nullptr);
    Samples y(bytes / 2);
    y.resize(codec->Decode(out.data(), bytes, y.data(), static_cast<uint32_t>(y.size()), 2048, nullptr));
    return y;
  };
}

struct S_CodecCase {
  const char* name;
  int sampleBits;  // 12: 8 kHz 12-bit input; 16: 16 kHz 16-bit input
  RoundTrip roundTrip;
  // Floors in dB, and (in the comment) what the codec reached when they were set.
  double speechFloor, tonesFloor, noiseFloor;
};

std::vector<S_CodecCase> Codecs() {
  auto mdm = [](auto codec) {
    codec->SetEndCode(255);
    return codec;
  };
  return {
      // 4-bit ADPCM reached: speech 19.11, tones 22.40, noise 15.78 (IMA ADPCM by sox: speech 19.65)
      {"adpcm", 12, Adpcm([] { return std::make_unique<C_ADPCMEncDec>(12, 64); }, 0, false), 17.5, 20.0, 13.5},
      // PAM's 63 steps, no return to zero, preamble: speech 19.10, tones 22.38, noise 15.81
      {"adpcm-63", 12, Adpcm([] { return std::make_unique<C_ADPCMEncDec>(12, 63); }, 3, false), 17.5, 20.0, 13.5},
      // 6-bit ADPCM: speech 24.27, tones 27.82, noise 24.42
      {"adpcm-6bit", 12, Adpcm([] { return std::make_unique<C_ADPCMEncDec6Bit>(); }, 1, false), 22.5, 25.5, 22.0},
      // enhanced ADPCM (EAM): speech 20.42, tones 24.70, noise 17.23
      {"enhanced-adpcm", 12, Adpcm([] { return std::make_unique<C_EnhancedADPCMCodec>(12, 1, 1); }, 0, true), 19.0, 22.5, 15.0},
      // enhanced ADPCM 2 (AD4, 16-bit at 16 kHz): speech 30.26, tones 33.69, noise 20.54
      {"enhanced-adpcm2", 16, Adpcm([] { return std::make_unique<C_EnhancedADPCM2Codec>(16, 1, 1, 1); }, 0, true), 28.5, 31.5, 18.5},
      // MDPCM (MPM, remap): speech 25.81, tones 35.64, noise 24.40
      {"mdpcm", 12, Mdpcm([] { return std::make_unique<C_MDPCMEncDec>(1, 16); }, 64, 16), 24.0, 33.0, 22.0},
      // MDPCM at resolution 9 (MDM): speech 25.76, tones 35.64, noise 24.49
      {"mdpcm-res9", 12, Mdpcm([=] { return mdm(std::make_unique<C_MDPCMEncDec>(0, 9)); }, 65, 17), 24.0, 33.0, 22.0},
      // enhanced MDPCM (MD5): speech 26.12, tones 35.43, noise 24.72
      {"enhanced-mdpcm", 12, Mdpcm([=] { return mdm(std::make_unique<C_EnhancedMDPCMCodec>(0, 8)); }, 65, 17), 24.0, 33.0, 22.5},
      // 6-bit MDPCM (MD6): speech 31.71, tones 42.69, noise 30.85
      {"mdpcm-6bit", 12, Mdpcm([=] { return mdm(std::make_unique<C_MDPCMEncDec6Bit>()); }, 66, 18), 30.0, 40.0, 28.5},
      // KV MDPCM (noise-shaped, so a lower plain SNR): speech 22.68, tones 28.81, noise 24.17
      {"kv-mdpcm", 12, Mdpcm([=] { return mdm(std::make_unique<C_KVMDPCMEncDec>(9)); }, 66, 18), 20.5, 26.5, 22.0},
      // free-frame MDPCM: speech 25.29, tones 35.64, noise 24.40
      {"free-frame", 12, FreeFrame([] { return std::make_unique<C_MdpcmCodecFreeFrameSize>(); }), 23.5, 33.0, 22.0},
      // KV free-frame MDPCM: speech 22.34, tones 27.75, noise 24.33
      {"kv-free-frame", 12, FreeFrame([] { return std::make_unique<C_KVMdpcmCodecFreeFrameSize>(); }), 20.5, 25.5, 22.0},
  };
}

enum E_Signal { kSpeech, kTones, kNoise };

class CodecRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!codec_test::ToolAvailable("espeak-ng") || !codec_test::ToolAvailable("sox")) return;
    tn_test::TempDir dir;
    s_haveSpeech = codec_test::MakeSpeech(dir.path(), 8000, kText, &s_speech8) &&
                   codec_test::MakeSpeech(dir.path(), 16000, kText, &s_speech16);
  }
  static constexpr const char* kText = "Please insert two coins. The game begins when the green light flashes.";

  static void Check(E_Signal signal, const std::vector<int16_t>& at8, const std::vector<int16_t>& at16) {
    const Samples x12 = codec_test::To12Bit(at8);
    const Samples x16 = codec_test::ToUnsigned16(at16);
    for (const auto& codec : Codecs()) {
      const Samples& x = codec.sampleBits == 16 ? x16 : x12;
      const Samples y = codec.roundTrip(x);
      ASSERT_GE(y.size(), x.size()) << codec.name;
      const double snr = codec_test::SnrDb(x.data(), y.data(), x.size(), codec.sampleBits == 16 ? 32768.0 : 2048.0);
      const double floor = signal == kSpeech ? codec.speechFloor : signal == kTones ? codec.tonesFloor : codec.noiseFloor;
      EXPECT_GE(snr, floor) << codec.name;
      std::printf("%-16s %-7s %6.2f dB (floor %.1f)\n", codec.name,
                  signal == kSpeech ? "speech" : signal == kTones ? "tones" : "noise", snr, floor);
    }
  }

  static bool s_haveSpeech;
  static std::vector<int16_t> s_speech8, s_speech16;
};

bool CodecRoundTrip::s_haveSpeech = false;
std::vector<int16_t> CodecRoundTrip::s_speech8, CodecRoundTrip::s_speech16;

TEST_F(CodecRoundTrip, Speech) {
  TN_REQUIRE_TOOL("espeak-ng");
  TN_REQUIRE_TOOL("sox");
  ASSERT_TRUE(s_haveSpeech);
  Check(kSpeech, s_speech8, s_speech16);
}

TEST_F(CodecRoundTrip, TonesWithSilenceGaps) {
  Check(kTones, codec_test::TonesWithGaps(8000), codec_test::TonesWithGaps(16000));
}

TEST_F(CodecRoundTrip, Noise) {
  Check(kNoise, codec_test::WhiteNoise(8000, 0.5, 0.3, 7), codec_test::WhiteNoise(16000, 0.5, 0.3, 7));
}

// The 4-bit ADPCM is as good as IMA ADPCM by sox on the same speech.
TEST_F(CodecRoundTrip, AdpcmMatchesSoxImaAdpcm) {
  TN_REQUIRE_TOOL("espeak-ng");
  TN_REQUIRE_TOOL("sox");
  ASSERT_TRUE(s_haveSpeech);
  tn_test::TempDir dir;
  const std::string in = dir.file("in.wav"), ima = dir.file("ima.wav"), back = dir.file("back.wav");
  ASSERT_TRUE(codec_test::WriteWav16(in, s_speech8, 8000));
  ASSERT_EQ(tn_test::Run("sox -D " + tn_test::Quote(in) + " -e ima-adpcm " + tn_test::Quote(ima) + " 2>&1"), 0);
  ASSERT_EQ(tn_test::Run("sox -D " + tn_test::Quote(ima) + " -e signed -b 16 " + tn_test::Quote(back) + " 2>&1"), 0);
  std::vector<int16_t> decoded;
  int rate = 0;
  ASSERT_TRUE(codec_test::ReadWav16(back, &decoded, &rate));
  ASSERT_GE(decoded.size(), s_speech8.size());
  const Samples x = codec_test::To12Bit(s_speech8);
  const Samples soxY = codec_test::To12Bit(decoded);
  const double soxSnr = codec_test::SnrDb(x.data(), soxY.data(), x.size(), 2048.0);
  const Samples ours = Codecs()[0].roundTrip(x);
  const double ourSnr = codec_test::SnrDb(x.data(), ours.data(), x.size(), 2048.0);
  std::printf("IMA ADPCM by sox %.2f dB, ours %.2f dB\n", soxSnr, ourSnr);
  EXPECT_GE(ourSnr, soxSnr - 1.5);
}

}  // namespace
