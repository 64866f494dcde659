/*
 * Formatting runs under a "C" locale switched on for the calling thread alone and put back before
 * returning; short results come from a stack buffer, longer ones from a second pass sized by the
 * first.
 */
#include "CFormat.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

#include "Cp1251.h"

namespace okb {

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::string FormatC(const char* format, ...) {
  const locale_t previous = uselocale(CLocale());
  char small[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    out.clear();
  } else if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n) + 1);
    // The first pass used up args, so the list must be started again.
    va_start(args, format);
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(static_cast<std::size_t>(n));
  }
  uselocale(previous);
  return out;
}

std::string Cp1251Literal(std::string_view utf8) { return Utf8ToCp1251Lossy(utf8); }

}  // namespace okb
