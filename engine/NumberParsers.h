// Text to number with a range check, as the knowledge-base language, the
// answer field and the preferences dialog read numbers. The C conventions hold
// (a point as decimal separator) whatever the process locale.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Eight characters as a little-endian word: the number of decimal digits
// they start with (0..8).
inline int LeadingDigits(std::uint64_t chars) {
  // A byte is a digit when its high nibble is 3 and stays 3 with 6 added;
  // a carry out of a byte only reaches the bytes after a non-digit.
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kThrees = 0x3030303030303030u;
  const std::uint64_t other = ((chars & kHigh) ^ kThrees) | (((chars + 0x0606060606060606u) & kHigh) ^ kThrees);
  return other == 0 ? 8 : std::countr_zero(other) / 8;
}

// The value of the first count (1..7) digits of eight characters, three
// multiplications for all of them.
inline std::uint64_t DigitsValue(std::uint64_t chars, int count) {
  std::uint64_t v = (chars - 0x3030303030303030u) << (8 * (8 - count));  // leading zeros in front
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
  return static_cast<std::uint32_t>(v);
}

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
  using namespace number_detail;
  std::uint64_t chars;
  std::memcpy(&chars, p, 8);
  const int whole = LeadingDigits(chars);
  if (whole == 8) return false;
  std::uint64_t value = whole > 0 ? DigitsValue(chars, whole) : 0;
  const char* q = p + whole;
  int after = 0;
  if (*q == '.') {
    std::memcpy(&chars, q + 1, 8);
    after = LeadingDigits(chars);
    if (after == 8) return false;
    if (after > 0) value = value * kPowersOfTen[after] + DigitsValue(chars, after);
    q += 1 + after;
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
