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

namespace number_detail {

inline constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
inline constexpr double kReciprocals[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
inline constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

}  // namespace number_detail

// The common short form of a decimal number at p, with 17 bytes or more to
// look at: at most seven digits on either side of the point, no sign, no
// exponent. Its digits as one integer, how many follow the point, and the
// byte after it; false for anything else. Its value is digits divided by
// ten to the fraction, both exact doubles: a quotient correctly rounded, as
// strtod's result is.
[[gnu::always_inline]] inline bool ReadShortDecimal(const char* p, std::uint64_t& digits, int& fraction,
                                                    const char*& next) {
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9; };
  std::uint64_t value = 0;
  int whole = 0;
  for (; whole < 8 && digit(p[whole]); ++whole) value = value * 10 + static_cast<unsigned>(p[whole] - '0');
  if (whole == 8) return false;
  const char* q = p + whole;
  int after = 0;
  if (*q == '.') {
    ++q;
    for (; after < 8 && digit(q[after]); ++after) value = value * 10 + static_cast<unsigned>(q[after] - '0');
    if (after == 8) return false;
    q += after;
  }
  const unsigned ends = static_cast<unsigned char>(*q) | 0x20u;  // an exponent, or the x of 0x
  if (whole + after == 0 || ends == 'e' || ends == 'x') return false;
  digits = value;
  fraction = after;
  next = q;
  return true;
}

// The single-precision value, as ParseFloatInRange gives it, of the short
// form's digits over ten to the fraction, for a value of at most 1. A
// product with the rounded reciprocal, not a quotient (whose latency the
// loader would wait for): it lies within 2^-51 of the true value, while a
// value with at most seven digits after the point and below 2^24 as an
// integer lies at least 2^-48 (relative) from any point where rounding to
// single precision changes, and is never on one; so both round alike.
inline float ShortProbability(std::uint64_t digits, int fraction) {
  return static_cast<float>(static_cast<double>(digits) * number_detail::kReciprocals[fraction]);
}

// As ReadDecimalInFull, the common short form on the spot. Inline: the
// loader reads millions of numbers.
inline bool ReadDecimal(const char* begin, const char* end, double& value, const char*& next) {
  if (end - begin >= 24) {
    const char* const p = begin + (*begin == '-' ? 1 : 0);
    std::uint64_t digits = 0;
    int fraction = 0;
    if (ReadShortDecimal(p, digits, fraction, next)) {
      const double magnitude = static_cast<double>(digits) / number_detail::kExactPowersOfTen[fraction];
      value = p != begin ? -magnitude : magnitude;
      return true;
    }
  }
  return ReadDecimalInFull(begin, end, value, next);
}

// strtod-style conversion rounded to single precision, then the range check;
// the value is returned whatever the code.
float ParseFloatInRange(const char* text, float min, float max, int& code);
// atol-style conversion without overflow check, then the range check.
std::int32_t ParseIntInRange(const char* text, std::int32_t min, std::int32_t max, int& code);

}  // namespace okb
