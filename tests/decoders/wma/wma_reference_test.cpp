// Our decoding against ffmpeg's, on files ffmpeg's encoders made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <iomanip>
#include <sstream>

#include "decoders/wma/wma_reader.h"
#include "decoders/wma/wma_wav_converter.h"
#include "tests/decoders/wma/wma_test_support.h"
#include "tests/support/test_support.h"

using namespace tn_wma;
using namespace wma_test;

namespace {

struct S_Facts {
  bool ok = false;
  uint32_t frame_len = 0;
  bool noise = false;
  int table_set = 0;
};

S_Facts StreamFacts(const std::string& path) {
  S_Facts f;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return f;
  auto input = std::make_unique<S_WmaInputSource>();
  S_WmaDecoderContext* ctx = nullptr;
  S_WmaOutputFormat out;
  if (InitWmaFileSource(input.get(), file) && WmaReaderCreate(&ctx, input.get()) == 0 &&
      WmaReaderInit(ctx, 0, 0, 0, 0, 0, &out, 1) == 0) {
    f.ok = true;
    f.frame_len = WmaCoreFrameLength(ctx->core);
    f.noise = WmaCoreUsesNoise(ctx->core);
    f.table_set = WmaCoreTableSet(ctx->core);
  }
  WmaReaderDestroy(&ctx);
  std::fclose(file);
  return f;
}

struct S_Case {
  const char* codec;
  int channels;
  int rate;
  const char* bitrate;
  // Figures reached (SNR against ffmpeg's float decoding for streams without
  // noise substitution, the largest critical-band energy deviation otherwise),
  // at offset 0, recorded when the table was last checked.
  const char* reached;
};

const S_Case kCases[] = {
    {"wmav1", 1, 8000, "24k", "SNR 83.5 dB"},
    {"wmav1", 2, 22050, "64k", "SNR 83.6 dB"},
    {"wmav1", 1, 44100, "48k", "SNR 83.5 dB"},
    {"wmav1", 2, 44100, "128k", "SNR 83.5 dB"},
    {"wmav1", 1, 11025, "32k", "bands within 0.001 dB"},
    {"wmav1", 2, 32000, "128k", "bands within 0.001 dB"},
    {"wmav1", 2, 48000, "24k", "bands within 0.59 dB"},
    {"wmav2", 1, 8000, "32k", "SNR 83.5 dB"},
    {"wmav2", 2, 32000, "96k", "SNR 83.5 dB"},
    {"wmav2", 2, 44100, "128k", "SNR 83.5 dB"},
    {"wmav2", 1, 48000, "64k", "SNR 83.5 dB"},
    {"wmav2", 2, 48000, "320k", "SNR 83.5 dB"},
    {"wmav2", 1, 22050, "24k", "bands within 0.013 dB"},
    {"wmav2", 2, 16000, "32k", "bands within 0.012 dB"},
    {"wmav2", 2, 11025, "48k", "bands within 0.003 dB"},
    {"wmav2", 2, 44100, "24k", "bands within 0.40 dB"},
};

class WmaReference : public ::testing::Test {
 protected:
  tn_test::TempDir dir;
};

TEST_F(WmaReference, MatchesFfmpegAtOffsetZero) {
  TN_REQUIRE_TOOL("ffmpeg");
  for (const S_Case& c : kCases) {
    std::ostringstream label;
    label << c.codec << " " << c.channels << "ch " << c.rate << " Hz " << c.bitrate;
    SCOPED_TRACE(label.str());
    std::string name = std::string(c.codec) + "_" + std::to_string(c.channels) + "_" + std::to_string(c.rate) + "_" + c.bitrate;
    ASSERT_TRUE(EncodeWma(dir.path(), name, c.codec, c.rate, c.channels, c.bitrate));
    std::string wma = dir.file(name + ".wma"), wav = dir.file(name + ".wav");
    S_Facts facts = StreamFacts(wma);
    ASSERT_TRUE(facts.ok);
    C_WmaWavConverter conv;
    ASSERT_EQ(conv.Convert(wma.c_str(), wav.c_str(), nullptr), 1);
    S_Pcm ours;
    ASSERT_TRUE(ReadWav(wav, &ours));
    EXPECT_EQ(ours.channels, c.channels);
    EXPECT_EQ(ours.rate, c.rate);
    std::vector<double> ref = FfmpegDecode(wma, dir.file("ref.f32"));
    ASSERT_FALSE(ref.empty());
    // Sample k of ours is sample k of ffmpeg's, to the last frame's overlap
    // tail at the end of the stream.
    size_t ref_frames = ref.size() / c.channels;
    EXPECT_EQ(ours.frames(), ref_frames);
    std::ostringstream figure;
    if (!facts.noise) {
      // What is left is the rounding to 16 bits (about 83.5 dB here): a
      // transform or windowing fault costs far more than the margin.
      double snr = SnrDb(ours.samples, ref);
      EXPECT_GE(snr, 80.0);
      figure << "SNR " << snr << " dB";
    } else {
      double worst = 0;
      ref.resize(ours.samples.size());
      for (int ch = 0; ch < c.channels; ++ch) {
        std::vector<double> a = BandEnergyDb(ours.samples, c.channels, ch, c.rate);
        std::vector<double> b = BandEnergyDb(ref, c.channels, ch, c.rate);
        double top = *std::max_element(b.begin(), b.end());
        for (size_t j = 0; j < a.size(); ++j) {
          // Bands more than 40 dB below the strongest hold little but the
          // substituted noise, whose energy over a 1 s clip and a few FFT bins
          // scatters by about a dB on its own.
          if (kCriticalEdges[j] >= c.rate / 2 || b[j] < top - 40) continue;
          double diff = std::fabs(a[j] - b[j]);
          worst = std::max(worst, diff);
          EXPECT_LE(diff, 1.0) << "band from " << kCriticalEdges[j] << " Hz";
        }
      }
      figure << "bands within " << worst << " dB";
    }
    std::printf("[ figure ] %s (table set %d, N %u): %s\n", label.str().c_str(), facts.table_set, facts.frame_len,
                figure.str().c_str());
    std::remove(wma.c_str());
    std::remove(wav.c_str());
  }
}

// Quiet audio at a high bit rate is coded with total gains below 18, whose
// quantiser steps must follow 10^(g / 20) like every other gain (reached:
// rms error 0.095 of a step, largest 0.46; steps of 1.7389 x 2^(g / 8) for
// those gains gave an SNR of about 11 dB on this file).
TEST_F(WmaReference, QuietStreamWithSmallGainsMatches) {
  TN_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(EncodeWma(dir.path(), "quiet", "wmav2", 8000, 1, "128k", 1.0, 0.004));
  std::string wma = dir.file("quiet.wma"), wav = dir.file("quiet.wav");
  C_WmaWavConverter conv;
  ASSERT_EQ(conv.Convert(wma.c_str(), wav.c_str(), nullptr), 1);
  S_Pcm ours;
  ASSERT_TRUE(ReadWav(wav, &ours));
  std::vector<double> ref = FfmpegDecode(wma, dir.file("ref.f32"));
  ASSERT_EQ(ref.size(), ours.samples.size());
  // The signal is so quiet that 16-bit rounding rules the error: it must stay
  // at that of rounding (rms 0.29 of a step) and never reach two steps.
  double e = 0, worst = 0;
  for (size_t i = 0; i < ours.samples.size(); ++i) {
    double d = std::fabs(ref[i] - ours.samples[i]);
    e += d * d;
    worst = std::max(worst, d);
  }
  double rms = std::sqrt(e / ours.samples.size());
  std::printf("[ figure ] quiet 8 kHz 128k: rms error %.3f, largest %.2f steps\n", rms, worst);
  EXPECT_LT(rms, 0.4);
  EXPECT_LT(worst, 2.0);
}

// The header and packet walk against ffprobe's view of the same file.
TEST_F(WmaReference, AsfWalkAgreesWithFfprobe) {
  TN_REQUIRE_TOOL("ffmpeg");
  TN_REQUIRE_TOOL("ffprobe");
  ASSERT_TRUE(EncodeWma(dir.path(), "walk", "wmav2", 44100, 2, "128k", 1.0));
  std::string wma = dir.file("walk.wma");
  std::string streams, packets;
  ASSERT_EQ(tn_test::Run("ffprobe -v error -show_entries stream=codec_name,codec_tag,sample_rate,channels,bit_rate "
                         "-of default=noprint_wrappers=1 " + tn_test::Quote(wma), &streams), 0);
  ASSERT_EQ(tn_test::Run("ffprobe -v error -show_entries packet=pts,size,pos -of csv=p=0 " + tn_test::Quote(wma), &packets), 0);

  std::FILE* file = std::fopen(wma.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  auto input = std::make_unique<S_WmaInputSource>();
  ASSERT_TRUE(InitWmaFileSource(input.get(), file));
  S_WmaDecoderContext* ctx = nullptr;
  S_WmaOutputFormat out;
  ASSERT_EQ(WmaReaderCreate(&ctx, input.get()), 0);
  ASSERT_EQ(WmaReaderCheckHeader(ctx), 0);
  ASSERT_EQ(WmaReaderInit(ctx, 0, 0, 0, 0, 0, &out, 1), 0);
  std::ostringstream mine;
  mine << "codec_name=wmav" << ctx->codec_version << "\ncodec_tag=0x" << std::hex << std::setw(4) << std::setfill('0')
       << ctx->format_tag << std::dec << "\nsample_rate=" << ctx->sample_rate << "\nchannels=" << ctx->channels
       << "\nbit_rate=" << ctx->bytes_per_second * 8 << "\n";
  EXPECT_EQ(mine.str(), streams);

  // Media objects as the packet walk finds them: start packet, size, time.
  std::ostringstream walk;
  int rc;
  while ((rc = WmaReaderStepPacket(ctx)) == 0) {
    if (ctx->offset_into_object == 0)
      walk << (ctx->presentation_time - ctx->preroll_ms) << "," << ctx->media_object_size << "," << ctx->position << "\n";
    ctx->packet_state = 7;
  }
  EXPECT_EQ(rc, kWmaEnd);
  EXPECT_EQ(walk.str(), packets);
  WmaReaderDestroy(&ctx);
  std::fclose(file);
}

}  // namespace
