#include "NumberParsers.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <cstdint>
#include <cmath>
#include <limits>

namespace okb {

namespace {

locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Rounds to single precision as an IEEE conversion does (overflowing to an
// infinity), without the undefined float cast of a value beyond FLT_MAX.
float ToSingle(double value) {
  if (std::isnan(value)) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  // Halfway between FLT_MAX and the next power of two rounds away to infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (value >= kOverflow) {
    return std::numeric_limits<float>::infinity();
  }
  if (value <= -kOverflow) {
    return -std::numeric_limits<float>::infinity();
  }
  if (value > FLT_MAX) {
    return FLT_MAX;
  }
  if (value < -FLT_MAX) {
    return -FLT_MAX;
  }
  return static_cast<float>(value);
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number at the start of text when it is a plain decimal ("0.85",
// "-12.5", "1."): at most 19 significant digits and 22 digits after the
// point, no sign but '-', no exponent, no blank before it. Then the digits
// as an integer below 2^53 and the power of ten are both exact doubles, and
// their quotient is correctly rounded, as strtod's result is: the same value
// without the general conversion. False for anything else.
bool PlainDecimal(const char* text, double& value) {
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int significant = 0;
  int fraction = 0;
  bool any = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    any = true;
    if (digits != 0 || *p != '0') ++significant;
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
    if (significant > 19) return false;
  }
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p) {
      any = true;
      if (digits != 0 || *p != '0') ++significant;
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
      if (significant > 19 || ++fraction > 22) return false;
    }
  }
  // An exponent, or the x of a hexadecimal number, needs the full conversion.
  if (!any || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') return false;
  if (digits >= (std::uint64_t{1} << 53)) return false;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double magnitude = static_cast<double>(digits) / kPowers[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

float ParseFloatInRange(const char* text, float min, float max, int& code) {
  code = kParseOk;
  if (text == nullptr || *text == '\0') {
    code = kParseEmpty;
    return 0.0f;
  }
  double converted = 0.0;
  if (!PlainDecimal(text, converted)) {
    const locale_t locale = CLocale();
    converted = locale != static_cast<locale_t>(0) ? strtod_l(text, nullptr, locale) : strtod(text, nullptr);
  }
  const float value = ToSingle(converted);
  if (!(value >= min)) {
    code = kParseBelow;
  } else if (value > max) {
    code = kParseAbove;
  }
  return value;
}

std::int32_t ParseIntInRange(const char* text, std::int32_t min, std::int32_t max, int& code) {
  code = kParseOk;
  if (text == nullptr || *text == '\0') {
    code = kParseEmpty;
    return 0;
  }
  const char* p = text;
  while (IsCSpace(*p)) {
    ++p;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // A digit string beyond the 32-bit range saturates, as a 32-bit strtol
  // does, so that it can never wrap round into a valid evidence number.
  std::int64_t magnitude = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  while (*p >= '0' && *p <= '9') {
    if (magnitude < kLimit) {
      magnitude = magnitude * 10 + (*p - '0');
    }
    ++p;
  }
  std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<std::int32_t>::max()) {
    signedValue = std::numeric_limits<std::int32_t>::max();
  } else if (signedValue < std::numeric_limits<std::int32_t>::min()) {
    signedValue = std::numeric_limits<std::int32_t>::min();
  }
  const auto value = static_cast<std::int32_t>(signedValue);
  if (value < min) {
    code = kParseBelow;
  } else if (value > max) {
    code = kParseAbove;
  }
  return value;
}

}  // namespace okb
