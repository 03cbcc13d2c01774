// Each shared library exports exactly the names of its export list.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/test_support.h"

namespace {

// Cuts out the text between "global:" and "local:" and collects each identifier that stands before
// a semicolon. A file that cannot be read gives empty text and so an empty set.
std::set<std::string> ListedNames(const std::string& mapFile) {
  std::ifstream in(mapFile);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::set<std::string> names;
  const size_t g = text.find("global:");
  const size_t l = text.find("local:");
  if (g == std::string::npos || l == std::string::npos) return names;
  std::regex word("([A-Za-z_][A-Za-z0-9_]*)\\s*;");
  // The 7 is the length of "global:", so the cut starts just behind the label and ends just before
  // "local:".
  const std::string globals = text.substr(g + 7, l - g - 7);
  for (std::sregex_iterator it(globals.begin(), globals.end(), word), end; it != end; ++it) {
    const std::string name = (*it)[1];
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test; such names are not expected in the library.
    if (name.rfind("TN_Placeholder", 0) != 0) names.insert(name);
  }
  return names;
}

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::string out;
  tn_test::Run("nm -D --defined-only " + tn_test::Quote(library), &out);
  std::set<std::string> names;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A defined symbol is printed as address, type and name; a line with fewer than three fields
    // adds nothing.
    if (fields >> address >> type >> name) names.insert(name);
  }
  return names;
}

}  // namespace

TEST(Exports, OnlyTheListedFunctionsAreVisible) {
  TN_REQUIRE_TOOL("nm");
  const std::string src = tn_test::SourceDir();
  const std::string out = tn_test::OutDir();
  struct Case {
    const char* library;
    const char* map;
  } cases[] = {
      {"libTonalis.so", "convert/tonalis.map"},
      {"libSonbay.so", "resconv/sonbay.map"},
      {"libAttrion.so", "stand-ins/attrion/attrion.map"},
      {"libPavorel.so", "stand-ins/pavorel/pavorel.map"},
      {"libQ740x.so", "stand-ins/q740x/q740x.map"},
      {"libDorvex.so", "stand-ins/dorvex/dorvex.map"},
      {"libZUKCodec.so", "stand-ins/zukcodec/zukcodec.map"},
      {"libTRXCodec.so", "stand-ins/trxcodec/trxcodec.map"},
      {"libORNCodec.so", "stand-ins/orncodec/orncodec.map"},
      {"libHalcodec.so", "stand-ins/halcodec/halcodec.map"},
      {"libLintcodec.so", "stand-ins/lintcodec/lintcodec.map"},
  };
  for (const auto& c : cases) {
    // Comparing whole sets fails both for a symbol that is visible but not listed and for a listed
    // one that the library does not define.
    EXPECT_EQ(DefinedDynamicSymbols(out + "/" + c.library), ListedNames(src + "/" + c.map)) << c.library;
  }
}
