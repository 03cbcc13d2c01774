// Trains the three LSF codebooks of the CLP vocoder and prints them as the
// source of codecs/clp_lsf_codebooks.cpp. Built, never run by CI.
//
//   build/bench-bin/codecs_clp_codebook_trainer > codecs/clp_lsf_codebooks.cpp
//
// The material is speech made with espeak-ng (several languages, voices,
// pitches and speeds, resampled to 8 kHz by sox) plus a little of tones and
// noise. The encoder's own analysis gives each frame's LSFs; the codebooks
// then come from a weighted k-means over the prediction residuals, run in
// closed loop (each frame predicted from the previous frame's quantised
// LSFs, as the coder does). Everything is seeded, so a run on the same tools
// prints the same tables.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "codecs/clp_basic_ops.h"
#include "codecs/clp_encoder.h"
#include "codecs/clp_tables.h"
#include "tests/codecs/codec_signals.h"

namespace {

using clp::kLsfCodebookSize;
using clp::kOrder;
using clp::LsfSet;

// Every text is paired with every voice in main, so 12 texts and 12 voices give up to 144
// utterances. The English sentences also go through the German, French, Spanish, Italian and Dutch
// voices.
const char* const kTexts[] = {
    "The quick brown fox jumps over the lazy dog while the farmer counts his sheep in the morning light.",
    "Seven silver ships sailed across the quiet bay before the storm arrived at midnight.",
    "Would you like a cup of tea, or perhaps some coffee with milk and sugar?",
    "Numbers one two three four five six seven eight nine ten eleven twelve.",
    "She sells sea shells by the sea shore, and the shells she sells are surely sea shells.",
    "Attention please. The next train to the airport leaves from platform nine in five minutes.",
    "Low battery. Please connect the charger now or the device will switch off.",
    "Happy birthday! Make a wish and blow out all the candles on your cake.",
    "Warning: the door is open. Close the door to continue the washing programme.",
    "Good morning. Today is Monday, the weather is sunny with a light breeze from the west.",
    "Press the blue button to record, the yellow button to play, and hold both to erase.",
    "Level complete. You found twelve hidden stars and three golden keys. Well done!",
};

// pitch and speed go to espeak-ng unchanged as its -p and -s options.
struct S_Voice {
  const char* voice;
  int pitch;
  int speed;
};

const S_Voice kVoices[] = {
    {"en", 50, 160},        {"en-us", 35, 175},   {"en+f2", 60, 150},   {"en+m3", 30, 170},
    {"en+f4", 75, 165},     {"en-us+m1", 45, 140}, {"de", 50, 160},      {"fr+f3", 65, 155},
    {"es", 40, 170},        {"it+m2", 55, 150},   {"nl+f1", 70, 160},   {"en-gb-scotland", 40, 150},
};

// Leaves the utterance in out as 8 kHz mono samples. Both wave files have fixed names inside dir
// and are overwritten by each call, so two calls must not share a directory at the same time.
bool Speak(const std::string& dir, const S_Voice& v, const char* text, std::vector<int16_t>* out) {
  const std::string raw = dir + "/raw.wav", res = dir + "/res.wav";
  const std::string cmd = "espeak-ng -v " + codec_test::ShellQuote(v.voice) + " -p " + std::to_string(v.pitch) + " -s " +
                          std::to_string(v.speed) + " -w " + codec_test::ShellQuote(raw) + " " + codec_test::ShellQuote(text);
  if (!codec_test::RunQuiet(cmd)) return false;
  // -D turns off sox's dithering, so no random noise is added to the resampled sound.
  if (!codec_test::RunQuiet("sox " + codec_test::ShellQuote(raw) + " -D -r 8000 -b 16 -c 1 " + codec_test::ShellQuote(res)))
    return false;
  int rate = 0;
  // The rate check matters because main converts LSF errors to Hz on the assumption of 8 kHz
  // sound.
  return codec_test::ReadWav16(res, out, &rate) && rate == 8000;
}

// The decoder's reconstruction with trial codebooks.
struct S_Books {
  // Indexed by split, entry and component, in 1/8 LSF units. Entries are four wide to fit the
  // largest split; the two three-wide books keep the fourth value at zero.
  std::vector<std::array<int32_t, 4>> cb[3];
};

// The splits cover components 0-2, 3-5 and 6-9. Together they must tile all kOrder components
// without a gap, or Reconstruct would read values of q that were not set.
constexpr int kSplitStart[3] = {0, 3, 6};
constexpr int kSplitSize[3] = {3, 3, 4};

// Inverse of Targets for one frame: the chosen entries are brought from 1/8 units to whole LSF
// units, then the mean and the prediction from the previous frame are added back. The shift rounds
// down, so 20 becomes 2 and -20 becomes -3.
void Reconstruct(const S_Books& books, const int idx[3], const int16_t* previous, int16_t* out) {
  int16_t q[kOrder];
  for (int s = 0; s < 3; ++s)
    for (int j = 0; j < kSplitSize[s]; ++j) q[kSplitStart[s] + j] = static_cast<int16_t>(books.cb[s][idx[s]][j] >> 3);
  // The prediction term must stay identical to the one in Targets, otherwise the residuals being
  // trained no longer match what is added back here.
  for (int i = 0; i < kOrder; ++i)
    out[i] = clp::Add(clp::Add(q[i], clp::kLsfMean[i]),
                      clp::MultR(clp::kLsfPrediction[i], clp::Sub(previous[i], clp::kLsfMean[i])));
  // A single pass of swaps, not a full sort: 300, 200, 100 becomes 200, 100, 300. The spacing step
  // below then repairs what is left, giving 205, 410, 615.
  for (int i = 0; i < kOrder - 1; ++i)
    if (out[i + 1] < out[i]) std::swap(out[i], out[i + 1]);
  // The lowest value and each gap are held to at least 205 units, about 50 Hz at the scale main
  // uses. Working upwards matters, since each limit depends on the value just corrected below it.
  if (out[0] < 205) out[0] = 205;
  for (int i = 1; i < kOrder; ++i) out[i] = std::max<int16_t>(out[i], clp::Add(out[i - 1], 205));
}

// Full search for the entry with the smallest weighted squared error. target and w must already
// point at the first component of the split. On a tie the lower index wins, so the second of two
// identical entries is never chosen.
int Search(const std::vector<std::array<int32_t, 4>>& cb, int dim, const int32_t* target, const int32_t* w) {
  int best = 0;
  int64_t bestD = INT64_MAX;
  for (int i = 0; i < static_cast<int>(cb.size()); ++i) {
    int64_t d = 0;
    for (int j = 0; j < dim; ++j) {
      const int64_t e = target[j] - cb[static_cast<size_t>(i)][static_cast<size_t>(j)];
      // The square is shifted before weighting, so differences below 4 count as nothing (3 * 3 >>
      // 4 is 0) while a difference of 10 counts as 6.
      d += w[j] * ((e * e) >> 4);
    }
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Gives the residual that the codebooks must represent, scaled by 8: an LSF lying 5 units above
// mean plus prediction yields 40. The caller decides through previous whether the loop is open
// (exact LSFs) or closed (quantised ones).
void Targets(const LsfSet& lsf, const int16_t* previous, int32_t* target, int32_t* w) {
  clp::LsfWeights(lsf.data(), w);
  for (int i = 0; i < kOrder; ++i) {
    const int16_t prediction = clp::MultR(clp::kLsfPrediction[i], clp::Sub(previous[i], clp::kLsfMean[i]));
    target[i] = 8 * (lsf[static_cast<size_t>(i)] - clp::kLsfMean[i] - prediction);
  }
}

}  // namespace

// Only the generated source goes to stdout, and progress and errors go to stderr, so the output
// can be redirected straight into a file. Returns 1 without printing any table if the temporary
// directory can't be made or too little speech was produced.
int main() {
  std::string dir;
  {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/clp_train_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp writes the final name over the X's, which is why it needs a writable buffer ending
    // in a null character.
    if (!mkdtemp(buf.data())) return 1;
    dir = buf.data();
  }
  std::vector<std::vector<LsfSet>> sequences;
  size_t frames = 0;
  for (size_t v = 0; v < std::size(kVoices); ++v)
    for (size_t t = 0; t < std::size(kTexts); ++t) {
      std::vector<int16_t> s;
      // A voice that fails is reported and skipped; the frame count checked below decides whether
      // enough material remains.
      if (!Speak(dir, kVoices[v], kTexts[t], &s)) {
        std::fprintf(stderr, "espeak-ng/sox failed for %s\n", kVoices[v].voice);
        continue;
      }
      sequences.push_back(clp::AnalyseLsfs(s.data(), s.size()));
      frames += sequences.back().size();
    }
  codec_test::RunQuiet("rm -rf " + codec_test::ShellQuote(dir));
  {
    // Some tones and noise, so that the extremes have entries too.
    std::vector<int16_t> s = codec_test::TonesWithGaps(8000);
    // The tones and noise are added to sequences but not to frames, so the limit of 2000 below is
    // met by speech alone.
    sequences.push_back(clp::AnalyseLsfs(s.data(), s.size()));
    s = codec_test::WhiteNoise(8000, 1.0, 0.3, 3);
    sequences.push_back(clp::AnalyseLsfs(s.data(), s.size()));
  }
  std::fprintf(stderr, "%zu sequences, %zu frames\n", sequences.size(), frames);
  if (frames < 2000) return 1;

  // mt19937 gives the same numbers on every standard library. Picking with a plain modulo below
  // keeps that property, which the standard distributions don't promise.
  std::mt19937 rng(12345);
  S_Books books;
  // Start from open-loop residuals picked at random.
  {
    std::vector<std::array<int32_t, kOrder>> pool;
    for (const auto& seq : sequences) {
      int16_t previous[kOrder];
      // Each sequence starts from the mean, so the prediction for its first frame is zero and no
      // utterance depends on the one before it.
      std::copy(clp::kLsfMean, clp::kLsfMean + kOrder, previous);
      for (const LsfSet& lsf : seq) {
        std::array<int32_t, kOrder> target;
        int32_t w[kOrder];
        Targets(lsf, previous, target.data(), w);
        pool.push_back(target);
        std::copy(lsf.begin(), lsf.end(), previous);
      }
    }
    for (int s = 0; s < 3; ++s) {
      books.cb[s].resize(kLsfCodebookSize);
      // Each split draws its own frames, and the same frame can be drawn twice. A duplicate entry
      // gets no hits in the search and is moved by the empty-cell step.
      for (auto& e : books.cb[s]) {
        const auto& p = pool[rng() % pool.size()];
        e = {};
        for (int j = 0; j < kSplitSize[s]; ++j) e[static_cast<size_t>(j)] = p[static_cast<size_t>(kSplitStart[s] + j)];
      }
    }
  }

  // A fixed number of passes with no convergence test. The books stay unchanged while all frames
  // are coded and are updated only at the end of the pass.
  for (int iteration = 0; iteration < 40; ++iteration) {
    std::vector<std::array<double, 4>> sum[3], weight[3];
    std::vector<int> hits[3];
    std::vector<std::pair<double, std::array<int32_t, 4>>> worst[3];
    for (int s = 0; s < 3; ++s) {
      sum[s].assign(kLsfCodebookSize, {});
      weight[s].assign(kLsfCodebookSize, {});
      hits[s].assign(kLsfCodebookSize, 0);
    }
    double error = 0.0;
    size_t n = 0;
    for (const auto& seq : sequences) {
      int16_t previous[kOrder];
      std::copy(clp::kLsfMean, clp::kLsfMean + kOrder, previous);
      for (const LsfSet& lsf : seq) {
        int32_t target[kOrder], w[kOrder];
        Targets(lsf, previous, target, w);
        int idx[3];
        for (int s = 0; s < 3; ++s) {
          idx[s] = Search(books.cb[s], kSplitSize[s], target + kSplitStart[s], w + kSplitStart[s]);
          ++hits[s][static_cast<size_t>(idx[s])];
          double d = 0.0;
          std::array<int32_t, 4> vec{};
          for (int j = 0; j < kSplitSize[s]; ++j) {
            const int i = kSplitStart[s] + j;
            // Gathers the weighted mean per component: targets 80 and 160 with weights 3 and 1
            // give (240 + 160) / 4 = 100.
            sum[s][static_cast<size_t>(idx[s])][static_cast<size_t>(j)] += static_cast<double>(w[i]) * target[i];
            weight[s][static_cast<size_t>(idx[s])][static_cast<size_t>(j)] += w[i];
            const double e = target[i] - books.cb[s][static_cast<size_t>(idx[s])][static_cast<size_t>(j)];
            d += w[i] * e * e;
            vec[static_cast<size_t>(j)] = target[i];
          }
          // One record per frame and split, kept so that empty cells can be given badly coded
          // vectors later.
          worst[s].push_back({d, vec});
        }
        int16_t quantised[kOrder];
        Reconstruct(books, idx, previous, quantised);
        for (int i = 0; i < kOrder; ++i) {
          const double e = (quantised[i] - lsf[static_cast<size_t>(i)]) * 4000.0 / 16384.0;  // Hz at 8 kHz
          error += e * e;
        }
        ++n;
        // Feeding back the quantised LSFs makes the next target depend on the current books.
        // Targets therefore shift from pass to pass, and the error need not fall every time.
        std::copy(quantised, quantised + kOrder, previous);
      }
    }
    // This is the error of the books before this pass's update, so the result of the last update
    // is not reported.
    std::fprintf(stderr, "iteration %2d: rms LSF error %.1f Hz\n", iteration, std::sqrt(error / (n * kOrder)));
    for (int s = 0; s < 3; ++s) {
      std::sort(worst[s].begin(), worst[s].end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      size_t next = 0;
      for (int i = 0; i < kLsfCodebookSize; ++i) {
        auto& e = books.cb[s][static_cast<size_t>(i)];
        // Handling empty cells first also avoids dividing by a zero weight sum below. Steps of 3
        // through the ranking (0, 3, 6 and so on) spread the replacements out, and the index stops
        // at the last vector.
        if (hits[s][static_cast<size_t>(i)] == 0) {
          // An empty cell moves to one of the worst-coded vectors.
          e = worst[s][std::min(next, worst[s].size() - 1)].second;
          next += 3;
          continue;
        }
        for (int j = 0; j < kSplitSize[s]; ++j) {
          const double wsum = weight[s][static_cast<size_t>(i)][static_cast<size_t>(j)];
          const double v = sum[s][static_cast<size_t>(i)][static_cast<size_t>(j)] / wsum;
          // The limits are those of int16_t, the element type of the printed tables.
          e[static_cast<size_t>(j)] = static_cast<int32_t>(std::clamp(std::lround(v), -32768L, 32767L));
        }
      }
    }
  }

  // Sort each codebook by its first value, so the table reads in order.
  std::printf("// LSF codebooks of the CLP vocoder: residuals of the LSF prediction in\n"
              "// 1/8 LSF units. Made by bench/codecs/clp_codebook_trainer.cpp (weighted\n"
              "// k-means in closed loop over espeak-ng speech, tones and noise); do not\n"
              "// edit by hand.\n"
              "#include \"codecs/clp_tables.h\"\n\nnamespace clp {\n");
  const char* names[3] = {"kLsfCodebook1", "kLsfCodebook2", "kLsfCodebook3"};
  for (int s = 0; s < 3; ++s) {
    auto cb = books.cb[s];
    // Compares whole entries, so equal first values are ordered by the next one. Sorting renumbers
    // the entries, which is harmless because no index is used after training.
    std::sort(cb.begin(), cb.end(), [](const auto& a, const auto& b) { return a < b; });
    std::printf("\nconst int16_t %s[kLsfCodebookSize][%d] = {\n", names[s], kSplitSize[s]);
    for (int i = 0; i < kLsfCodebookSize; ++i) {
      if (i % 4 == 0) std::printf("   ");
      std::printf(" {");
      for (int j = 0; j < kSplitSize[s]; ++j)
        std::printf("%s%d", j ? ", " : "", cb[static_cast<size_t>(i)][static_cast<size_t>(j)]);
      std::printf("},");
      // The line break comes after every fourth entry, so the layout relies on the codebook size
      // being a multiple of 4.
      if (i % 4 == 3) std::printf("\n");
    }
    std::printf("};\n");
  }
  std::printf("\n}  // namespace clp\n");
  return 0;
}
