// Text to number with a range check, as the knowledge-base language, the
// answer field and the preferences dialog read numbers. The C conventions hold
// (a point as decimal separator) whatever the process locale.
#pragma once

#include <cstdint>

namespace okb {

enum ParseCode : int { kParseOk = 0, kParseEmpty = 1, kParseBelow = 2, kParseAbove = 3 };

// strtod-style conversion rounded to single precision, then the range check;
// the value is returned whatever the code.
float ParseFloatInRange(const char* text, float min, float max, int& code);
// atol-style conversion without overflow check, then the range check.
std::int32_t ParseIntInRange(const char* text, std::int32_t min, std::int32_t max, int& code);

}  // namespace okb
