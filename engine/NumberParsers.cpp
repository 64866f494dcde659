#include "NumberParsers.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cfloat>
#include <cstring>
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

}  // namespace

bool ReadDecimalInFull(const char* begin, const char* end, double& value, const char*& next) {
  // A blank or a plus before the number, and the x of a hexadecimal one,
  // are strtod's alone.
  const char* p = begin != end && *begin == '-' ? begin + 1 : begin;
  if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
  if (*p == '0' && end - p > 1 && (p[1] == 'x' || p[1] == 'X')) return false;
  double parsed = 0.0;
  const std::from_chars_result result = std::from_chars(begin, end, parsed);
  // Out of range strtod gives an infinity or a subnormal, from_chars nothing.
  if (result.ec != std::errc()) return false;
  value = parsed;
  next = result.ptr;
  return true;
}

float ParseFloatInRange(const char* text, float min, float max, int& code) {
  code = kParseOk;
  if (text == nullptr || *text == '\0') {
    code = kParseEmpty;
    return 0.0f;
  }
  double converted = 0.0;
  const char* after = nullptr;
  if (!ReadDecimal(text, text + std::strlen(text), converted, after)) {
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
