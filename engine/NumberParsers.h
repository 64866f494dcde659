// Text to number with a range check, as the knowledge-base language, the
// answer field and the preferences dialog read numbers. The C conventions hold
// (a point as decimal separator) whatever the process locale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace okb {

enum ParseCode : int { kParseOk = 0, kParseEmpty = 1, kParseBelow = 2, kParseAbove = 3 };

// The number at the start of [begin, end) when it is a decimal one (an
// optional '-', digits with an optional point and exponent): the value
// strtod gives it, correctly rounded whatever the locale, and in next the
// byte after it. False, touching nothing, for any other start (a blank, a
// plus, a hexadecimal number) and for a value beyond double's range, which
// strtod itself must convert.
bool ReadDecimalInFull(const char* begin, const char* end, double& value, const char*& next);

inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// As ReadDecimalInFull, the common short form on the spot: at most 19
// digits and no exponent, with 24 bytes or more to look at. The digits as
// an integer below 2^53 and the power of ten are then exact doubles, and
// their quotient is correctly rounded, as strtod's result is. Inline: the
// loader reads millions of numbers.
[[gnu::always_inline]] inline bool ReadDecimal(const char* begin, const char* end, double& value, const char*& next) {
  // Nothing below reads past begin + 23.
  if (end - begin < 24) return ReadDecimalInFull(begin, end, value, next);
  const char* const p = begin + (*begin == '-' ? 1 : 0);
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9; };
  std::uint64_t digits = 0;
  const char* q = p;
  for (; q - p < 20 && digit(*q); ++q) digits = digits * 10 + static_cast<unsigned>(*q - '0');
  const std::ptrdiff_t whole = q - p;
  std::ptrdiff_t fraction = 0;
  if (*q == '.') {
    const char* const first = ++q;
    for (; q - p < 21 && digit(*q); ++q) digits = digits * 10 + static_cast<unsigned>(*q - '0');
    fraction = q - first;
  }
  const auto count = static_cast<std::size_t>(whole + fraction);
  const unsigned after = static_cast<unsigned char>(*q) | 0x20u;  // an exponent, or the x of 0x
  if (count - 1 < 19 && digits < (std::uint64_t{1} << 53) && after != 'e' && after != 'x') {
    const double magnitude = static_cast<double>(digits) / kExactPowersOfTen[fraction];
    value = p != begin ? -magnitude : magnitude;
    next = q;
    return true;
  }
  return ReadDecimalInFull(begin, end, value, next);
}

// strtod-style conversion rounded to single precision, then the range check;
// the value is returned whatever the code.
float ParseFloatInRange(const char* text, float min, float max, int& code);
// atol-style conversion without overflow check, then the range check.
std::int32_t ParseIntInRange(const char* text, std::int32_t min, std::int32_t max, int& code);

}  // namespace okb
