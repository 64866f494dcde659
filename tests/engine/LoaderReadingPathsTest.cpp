// The loader takes the bytes of a plain base straight from the file's buffer
// and those of a protected one through GetByte and GetLine; both ways must
// give the same model, code, line and column, and leave the file alike, on
// sound texts and on texts with every kind of fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "ResultCodes.h"

namespace {

// A base of random size, then faults: bytes changed, put in or cut away,
// among them the separators, line ends, control bytes and long runs.
std::string RandomText(std::mt19937& random) {
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  auto number = [&]() {
    static const char* const kNumbers[] = {"0", "1", "0.5", "0.25", ".7", "1.0", "0.333", "2", "-0.1", "1e-1", "x"};
    return std::string(kNumbers[below(sizeof kNumbers / sizeof *kNumbers)]);
  };
  std::string text;
  for (unsigned i = below(3); i > 0; --i) text += "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5 " + std::to_string(i) + "\r\n";
  text += "\r\n";
  const unsigned evidences = below(6);
  for (unsigned i = 0; i < evidences; ++i) text += "\xC2\xEE\xEF\xF0\xEE\xF1 " + std::to_string(i) + "?\r\n";
  text += "\r\n";
  for (unsigned h = below(5); h > 0; --h) {
    text += "\xC8\xF1\xF5\xEE\xE4 " + std::to_string(h) + "," + number();
    for (unsigned r = below(4) + 1; r > 0; --r) {
      text += "," + std::to_string(below(evidences + 2)) + "," + number() + "," + number();
    }
    text += below(8) == 0 ? "" : "\r\n";
  }
  static const char kSpecial[] = {',', '\r', '\n', '\0', '\t', 27, '.', '0', '9', ' ', '\xFF'};
  for (unsigned faults = below(4); faults > 0 && !text.empty(); --faults) {
    const std::size_t at = below(static_cast<unsigned>(text.size()));
    const char c = kSpecial[below(sizeof kSpecial)];
    switch (below(5)) {
      case 0: text[at] = c; break;
      case 1: text.insert(at, 1, c); break;
      case 2: text.erase(at, below(4) + 1); break;
      case 3: text.resize(at); break;
      default: text.insert(at, std::string(below(2) == 0 ? 1030 : 10300, 'w')); break;
    }
  }
  return text;
}

TEST(LoaderReadingPathsTest, PlainAndProtectedBytesLoadAlike) {
  okbtest::TempFolder folder;
  std::mt19937 random(7);
  for (int round = 0; round < 600; ++round) {
    const std::string text = RandomText(random);
    SCOPED_TRACE(round);
    TOstrel plain;
    TOstrel coded;
    const std::string plainFile = folder.Write("plain.okb", text);
    // The first byte decides the form: an empty file or one that would pass
    // for a container is no plain base.
    if (text.empty() || (text[0] != '\r' && static_cast<unsigned char>(text[0]) < 32)) continue;
    okb::TResult loaded = plain.Load(plainFile.c_str(), nullptr);
    const std::string fromBuffer = okbtest::LoadOutcome(plain, loaded);
    loaded = coded.Load(okbtest::WriteProtected(folder, text).c_str(), nullptr);
    EXPECT_EQ(fromBuffer, okbtest::LoadOutcome(coded, loaded)) << text;

    // Loaded again from the bytes held, after a load that got further.
    loaded = plain.Load(nullptr, nullptr);
    const std::string again = okbtest::LoadOutcome(plain, loaded);
    loaded = coded.Load(nullptr, nullptr);
    EXPECT_EQ(again, okbtest::LoadOutcome(coded, loaded)) << text;
  }
}

}  // namespace
