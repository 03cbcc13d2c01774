#include "host/arguments.h"

#include <cstdio>

namespace host {
namespace {

bool LooksLikeNumber(const std::string& word) {
  return word.size() >= 2 && (word[0] == '-' || word[0] == '+') && word[1] >= '0' && word[1] <= '9';
}

// -q and -v say opposite things: the second is refused.
bool SetVerbosity(E_Verbosity wanted, S_CommandLine* line) {
  if (line->verbosity != E_Verbosity::kNormal && line->verbosity != wanted) {
    std::fprintf(stderr, "error: -q and -v cannot be given together\n");
    return false;
  }
  line->verbosity = wanted;
  return true;
}

}  // namespace

bool ParseVerbosity(const std::string& word, E_Verbosity* verbosity) {
  if (word == "-q" || word == "--quiet") {
    *verbosity = E_Verbosity::kQuiet;
    return true;
  }
  if (word == "-v" || word == "--verbose") {
    *verbosity = E_Verbosity::kVerbose;
    return true;
  }
  return false;
}

E_Number ParseDecimal(const std::string& text, int64_t min, int64_t max, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return E_Number::kNotANumber;
  // Past this any number is out of every range the host takes; the digits
  // are still read to tell a number from a word.
  constexpr int64_t kCap = int64_t{1} << 40;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return E_Number::kNotANumber;
    if (v < kCap) v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < min || v > max) return E_Number::kOutOfRange;
  *value = v;
  return E_Number::kOk;
}

bool ReadNumber(const char* what, const std::string& text, int64_t min, int64_t max, int* value) {
  int64_t v = 0;
  switch (ParseDecimal(text, min, max, &v)) {
    case E_Number::kOk:
      *value = static_cast<int>(v);
      return true;
    case E_Number::kNotANumber:
      std::fprintf(stderr, "error: %s must be a decimal integer, not '%s'\n", what, text.c_str());
      return false;
    case E_Number::kOutOfRange:
      std::fprintf(stderr, "error: %s out of range: %s (must be %lld to %lld)\n", what, text.c_str(),
                   static_cast<long long>(min), static_cast<long long>(max));
      return false;
  }
  return false;
}

bool ParseCommandWords(const std::string& command, const std::vector<std::string>& words, bool takesFormatID,
                       S_CommandLine* line) {
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (optionsEnded || w.empty() || w[0] != '-' || w == "-" || LooksLikeNumber(w)) {
      line->positional.push_back(w);
      continue;
    }
    E_Verbosity verbosity;
    if (w == "--") {
      optionsEnded = true;
    } else if (w == "-h" || w == "--help") {
      line->help = true;
    } else if (ParseVerbosity(w, &verbosity)) {
      if (!SetVerbosity(verbosity, line)) return false;
    } else if (takesFormatID && (w == "--format-id" || w.rfind("--format-id=", 0) == 0)) {
      std::string value;
      if (w.size() > 11) {
        value = w.substr(12);
      } else if (i + 1 < words.size()) {
        value = words[++i];
      } else {
        std::fprintf(stderr, "error: --format-id needs a value (see tonalis %s --help)\n", command.c_str());
        return false;
      }
      if (!ReadNumber("--format-id", value, 0, INT32_MAX, &line->formatID)) return false;
      line->hasFormatID = true;
    } else {
      std::fprintf(stderr, "error: unknown option %s for %s (see tonalis %s --help)\n", w.c_str(), command.c_str(),
                   command.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace host
