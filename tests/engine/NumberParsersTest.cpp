#include "NumberParsers.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <random>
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

// The quick decimal reading gives strtod's value to the bit and stops where
// strtod stops, or leaves the text to strtod: long digit strings, exponents,
// halfway cases, the forms only strtod reads.
TEST(NumberParsersTest, DecimalReadingIsStrtodsOwn) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(c, static_cast<locale_t>(0));
  std::vector<std::string> texts = {
      "0", "1", "0.5", "1.", ".25", "-0", "-0.75", "0.1234567890123456789012345", "1e-3", "2.5E+2", "7e",
      "1e400", "1e-400", "4.9e-324", "0x1p3", "0X10", " 0.5", "+0.5", "-", ".", "-.", "abc", "0.5abc",
      "9007199254740993", "0.30000000000000001665334536937734810635447502136230468750",
      "2.2250738585072011e-308", "00000000000000000000000000000000.1", "1.0000000000000000000000000001",
      "123456789012345678901234567890", "0.99999999999999999999", "1e", "1e+", "-inf", "nan", ",5"};
  std::mt19937 dice(12);
  for (int i = 0; i < 2000; ++i) {
    std::string t = std::to_string(dice() % 3) + ".";
    for (int d = 0, n = 1 + static_cast<int>(dice() % 30); d < n; ++d) t += static_cast<char>('0' + dice() % 10);
    if (dice() % 4 == 0) t += "e" + std::to_string(static_cast<int>(dice() % 40) - 20);
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    char* strtodEnd = nullptr;
    const double expected = strtod_l(text.c_str(), &strtodEnd, c);
    double value = -1.0;
    const char* next = nullptr;
    if (okb::ReadDecimal(text.data(), text.data() + text.size(), value, next)) {
      EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " " << expected;
      EXPECT_EQ(next, strtodEnd);
    } else {
      EXPECT_EQ(value, -1.0);
    }
    int code = -1;
    const float single = ParseFloatInRange(text.c_str(), -1e30f, 1e30f, code);
    if (std::isfinite(expected) && std::fabs(expected) < 1e30) {
      EXPECT_EQ(single, static_cast<float>(expected));
    }
  }
  freelocale(c);
}

// The short probabilities' product with a reciprocal rounds as the
// conversion does: every value with up to four digits after the point, and
// a sample with up to seven.
TEST(NumberParsersTest, ShortProbabilityRoundsAsTheConversion) {
  std::mt19937 dice(31);
  for (int fraction = 0; fraction <= 7; ++fraction) {
    std::uint64_t scale = 1;
    for (int i = 0; i < fraction; ++i) scale *= 10;
    const std::uint64_t step = fraction <= 4 ? 1 : 1 + dice() % 97;
    for (std::uint64_t digits = 0; digits <= scale; digits += step) {
      char text[32];
      std::snprintf(text, sizeof text, "%llu.%0*llu", static_cast<unsigned long long>(digits / scale), fraction,
                    static_cast<unsigned long long>(digits % scale));
      if (fraction == 0) std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(digits));
      int code = -1;
      const float expected = ParseFloatInRange(text, 0.0f, 1.0f, code);
      ASSERT_EQ(okb::ShortProbability(digits, fraction), expected) << text;
    }
  }
}

}  // namespace
