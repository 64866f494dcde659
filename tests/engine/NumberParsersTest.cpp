#include "NumberParsers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using okb::ParseFloatInRange;
using okb::ParseIntInRange;

namespace {

TEST(NumberParsersTest, FloatCases) {
  struct Case {
    const char* text;
    float value;
    int code;
  } cases[] = {
      {"", 0.0f, 1},
      {"0.5", 0.5f, 0},
      {"  0.5abc", 0.5f, 0},
      {"abc", 0.0f, 0},
      {"2", 2.0f, 3},
      {"-0.1", -0.1f, 2},
      {"+1e-1", 0.1f, 0},
      {"1", 1.0f, 0},
      {"0", 0.0f, 0},
      // Rounds to 1.0 in single precision before the check.
      {"1.00000001", 1.0f, 0},
      {"1.0000001", 1.00000012f, 3},
      {"1e400", INFINITY, 3},
      {"-1e400", -INFINITY, 2},
      {"0x1p-1", 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int code = -1;
    const float value = ParseFloatInRange(c.text, 0.0f, 1.0f, code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(value, c.value);
  }
  int code = -1;
  EXPECT_EQ(ParseFloatInRange(nullptr, 0.0f, 1.0f, code), 0.0f);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(std::isnan(ParseFloatInRange("nan", 0.0f, 1.0f, code)));
  EXPECT_EQ(code, 2) << "a value that is not a number is below every minimum";
  // Just beyond the single-precision range: rounds to the largest float.
  EXPECT_EQ(ParseFloatInRange("3.4028235e38", 0.0f, INFINITY, code), 3.4028235e38f);
  EXPECT_EQ(code, 0);
}

TEST(NumberParsersTest, IntCases) {
  struct Case {
    const char* text;
    std::int32_t value;
    int code;
  } cases[] = {
      {"", 0, 1},
      {" 12abc", 12, 0},
      {"abc", 0, 0},
      {"-1", -1, 2},
      {"+7", 7, 0},
      {"21", 21, 3},
      {"\t\n 3", 3, 0},
      {"- 3", 0, 0},
      {"1.9", 1, 0},
      // Too long for 32 bits: saturates, never wraps into the range.
      {"4294967296", 2147483647, 3},
      {"-99999999999", -2147483647 - 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int code = -1;
    EXPECT_EQ(ParseIntInRange(c.text, 0, 20, code), c.value);
    EXPECT_EQ(code, c.code);
  }
  int code = -1;
  EXPECT_EQ(ParseIntInRange(nullptr, 0, 20, code), 0);
  EXPECT_EQ(code, 1);
}

// The process locale may use a comma as decimal separator (Qt sets it from the
// environment); the parsers keep the point.
TEST(NumberParsersTest, IndependentOfProcessLocale) {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* commaLocale = nullptr;
  for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "ru_RU.utf8", "de_DE.utf8", "ru_RU", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      commaLocale = name;
      break;
    }
  }
  if (commaLocale == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma is installed (package locales-all)";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  int code = -1;
  EXPECT_EQ(ParseFloatInRange("0.5", 0.0f, 1.0f, code), 0.5f);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ParseFloatInRange("0,5", 0.0f, 1.0f, code), 0.0f);
  EXPECT_EQ(ParseFloatInRange("2.5e-1", 0.0f, 1.0f, code), 0.25f);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
