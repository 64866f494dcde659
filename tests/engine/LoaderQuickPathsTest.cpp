// The loader reads the common short forms of lines and rule entries straight
// from the bytes it holds and everything else field by field; the two ways
// must load every text alike: model, code, line, column and the file's state.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "ResultMatchers.h"

namespace {

class LoaderQuickPathsTest : public testing::Test {
 protected:
  // Loads text both ways, each into an engine that already holds a base, and
  // then once more from the bytes held.
  void ExpectAlike(const std::string& text) {
    const std::string file = folder.Write("base.okb", text);
    std::string results[2];
    for (int quick = 0; quick < 2; ++quick) {
      TOstrel engine;
      engine.SetLoaderQuickPathsForTests(quick == 1);
      const std::string earlier = folder.Write("earlier.okb", okbtest::Join(okbtest::SampleLines()));
      EXPECT_THAT(engine.Load(earlier.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
      okb::TResult loaded = engine.Load(file.c_str(), nullptr);
      results[quick] = okbtest::LoadOutcome(engine, loaded);
      loaded = engine.Load(nullptr, nullptr);
      results[quick] += "again\n" + okbtest::LoadOutcome(engine, loaded);
    }
    EXPECT_EQ(results[0], results[1]) << text;
  }

  okbtest::TempFolder folder;
};

const char* const kHead = "Base\r\n\r\nE0\r\nE1\r\nE2\r\n\r\n";

TEST_F(LoaderQuickPathsTest, NumberFormsLoadAlike) {
  // Every form in every place of an entry and as the prior, with each
  // ending an entry may have.
  const std::vector<std::string> forms = {
      "0", "1", "2", "00", "007", "0.5", ".5", "1.", ".", "0.25", "0.125", "0.1234", "1.0", "1.00",
      "1.000", "1.0000", "1.001", "1.5", "0000.5", "000.5", "0.999", "0.0005", "0.05", "0.10", "9",
      "99999", "123456789", "1234567890", "9999999999", "-0", "-1", "+0.5", "+1", " 0.5", "0.5 ",
      "0.5x", "x", "", "1e-1", "5e-1", "0x1", "inf", "nan", "0.5.5", "1..", ".25e0", "0,"};
  const std::vector<std::string> endings = {"\r\n", "\r", "\rX", ",\r\n", "", "\n", "\t", "\r\n\r\n"};
  int made = 0;
  for (const std::string& form : forms) {
    for (int place = 0; place < 4; ++place) {
      std::string entry[4] = {"0.5", "1", "0.7", "0.2"};  // prior, number, P(E|H), P(E|not H)
      entry[place] = form;
      const std::string line = "H," + entry[0] + "," + entry[1] + "," + entry[2] + "," + entry[3];
      for (const std::string& ending : endings) {
        SCOPED_TRACE(line + ending);
        // After an outcome, and with one after it where the ending allows.
        ExpectAlike(kHead + std::string("G,0.5,0,0.5,0.25\r\n") + line + ending + "G,1,2,0.125,1");
        ExpectAlike(kHead + line + ",2,0.5,0.25" + ending);
        ++made;
      }
    }
  }
  EXPECT_GT(made, 1000);
}

TEST_F(LoaderQuickPathsTest, LengthLimitsLoadAlike) {
  for (const int length : {0, 1, 15, 16, 1021, 1022, 1023, 1024, 1025}) {
    SCOPED_TRACE(length);
    const std::string run(static_cast<std::size_t>(length), 'w');
    // An evidence line, an outcome name and a number padded to the length.
    ExpectAlike("Base\r\n\r\n" + run + "\r\n\r\nH,0.5,0,0.7,0.2\r\n");
    ExpectAlike(std::string(kHead) + run + ",0.5,0,0.7,0.2\r\n");
    ExpectAlike(std::string(kHead) + "H,0.5,0," + std::string(static_cast<std::size_t>(length), '0') + ".5,0.2\r\n");
  }
  // The description area: its last bytes, and one more.
  for (const int extra : {-2, -1, 0, 1, 2}) {
    SCOPED_TRACE(extra);
    std::string description;
    for (int i = 0; i < 9; ++i) description += std::string(1000, 'd') + "\r\n";
    description += std::string(static_cast<std::size_t>(10238 - 9 * 1001 - 1 + extra), 'd') + "\r\n";
    ExpectAlike(description + "\r\nE0\r\n\r\nH,0.5,0,0.7,0.2\r\n");
  }
}

TEST_F(LoaderQuickPathsTest, RandomTextsLoadAlike) {
  std::mt19937 random(11);
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  const char* const numbers[] = {"0", "1", "0.5", "0.25", ".7", "1.0", "0.333", "0.1234", "2", "-0.1",
                                 "1e-1", "x", "", "10", "003", "1.", "0.05"};
  const char special[] = {',', '\r', '\n', '\0', '\t', 27, '.', '0', '9', ' ', '\xFF', '-'};
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    for (unsigned i = below(3); i > 0; --i) text += "Line " + std::to_string(i) + "\r\n";
    text += "\r\n";
    const unsigned evidences = below(12);
    for (unsigned i = 0; i < evidences; ++i) text += "Q" + std::to_string(i) + "?\r\n";
    text += "\r\n";
    for (unsigned h = below(6) + 1; h > 0; --h) {
      text += "H" + std::to_string(h) + "," + numbers[below(sizeof numbers / sizeof *numbers)];
      for (unsigned r = below(5) + 1; r > 0; --r) {
        text += "," + std::to_string(below(evidences + 2)) + "," + numbers[below(6)] + "," + numbers[below(6)];
      }
      text += below(8) == 0 ? "" : "\r\n";
    }
    for (unsigned faults = below(4); faults > 0 && !text.empty(); --faults) {
      const std::size_t at = below(static_cast<unsigned>(text.size()));
      const char c = special[below(sizeof special)];
      switch (below(4)) {
        case 0: text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        case 2: text.erase(at, below(4) + 1); break;
        default: text.resize(at); break;
      }
    }
    // The first byte decides the form: a control byte there makes no plain
    // base at all, and such a text tells nothing here.
    if (text.empty() || (text[0] != '\r' && static_cast<unsigned char>(text[0]) < 32)) continue;
    ExpectAlike(text);
  }
}

}  // namespace
