#include "Cp1251.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1251Test, EveryByteSurvivesARoundTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(okb::Utf8ToCp1251(okb::Cp1251ToUtf8(all), back));
  EXPECT_EQ(back, all);
}

TEST(Cp1251Test, CyrillicLettersAndSigns) {
  EXPECT_EQ(okb::Cp1251ToUtf8("\xC0\xFF\xA8\xB8\xB9"), "АяЁё№");
  std::string out;
  ASSERT_TRUE(okb::Utf8ToCp1251("Окно развёрнуто", out));
  EXPECT_EQ(out, "\xCE\xEA\xED\xEE \xF0\xE0\xE7\xE2\xB8\xF0\xED\xF3\xF2\xEE");
}

TEST(Cp1251Test, UnrepresentableOrMalformedTextIsRefusedWithItsPosition) {
  struct Case {
    const char* utf8;
    std::size_t index;
  } cases[] = {
      {"ab\xE4\xB8\xAD", 2},        // a CJK character
      {"\xD0\x90\xF0\x9F\x98\x80", 1},  // an emoji after А
      {"x\xC3", 1},                   // truncated sequence
      {"\xC0\x80", 0},                // overlong NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out = "untouched";
    std::size_t index = 99;
    EXPECT_FALSE(okb::Utf8ToCp1251(c.utf8, out, &index));
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace

namespace {

// Names and typed lines must never stop a conversion: what the code page
// lacks becomes '?', malformed bytes pass as they are.
TEST(Cp1251Test, MarkedConversionNamesTheCodePointsItCannotHold) {
  struct Case {
    const char* utf8;
    const char* cp1251;
  } cases[] = {
      {"Да.okb", "\xC4\xE0.okb"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.okb", "<U+65E5><U+672C>.okb"},
      {"a\xC3\xA9" "b", "a<U+00E9>b"},
      {"\xF0\x9F\x98\x80", "<U+1F600>"},
      {"a\xFF" "b", "a\xFF" "b"},  // a byte that is no UTF-8 is taken as it is
      {"\xE4\xB8x", "?"},          // a broken sequence, as the lossy form takes it
  };
  for (const Case& c : cases) EXPECT_EQ(okb::Utf8ToCp1251Marked(c.utf8), c.cp1251) << c.utf8;
}

TEST(Cp1251Test, LossyConversionKeepsWhatItCanAndMarksTheRest) {
  EXPECT_EQ(okb::Utf8ToCp1251Lossy("Да"), "\xC4\xE0");
  EXPECT_EQ(okb::Utf8ToCp1251Lossy("Да \xE4\xB8\xAD!"), "\xC4\xE0 ?!");
  EXPECT_EQ(okb::Utf8ToCp1251Lossy("a\xFF" "b"), "a\xFF" "b");
  EXPECT_EQ(okb::Utf8ToCp1251Lossy("x\xD0"), "x\xD0");
  // A name written in Windows-1251 keeps its letters and what follows them.
  EXPECT_EQ(okb::Utf8ToCp1251Lossy("\xE1\xE0\xE7\xE0.okb"), "\xE1\xE0\xE7\xE0.okb");
  EXPECT_EQ(okb::Utf8ToCp1251Marked("\xC1\xE0\xE7\xE0.okb"), "\xC1\xE0\xE7\xE0.okb");
}

TEST(Cp1251Test, Utf8ValidityOfWholeAndBrokenSequences) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ASCII", "Base\r\n", true},
      {"Cyrillic", "Описание", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"Windows-1251 letters", "\xCE\xEF\xE8\xF1", false},
      {"cut at the end", "ж\xD0", false},
      {"overlong form", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"lone continuation", "a\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(okb::IsValidUtf8(c.text), c.valid);
  }
}

}  // namespace
