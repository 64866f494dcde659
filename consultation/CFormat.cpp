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
    va_start(args, format);
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(static_cast<std::size_t>(n));
  }
  uselocale(previous);
  return out;
}

std::string Cp1251Literal(std::string_view utf8) { return Utf8ToCp1251Lossy(utf8); }

std::string Utf8ToCp1251Lossy(std::string_view utf8) {
  std::string out;
  if (Utf8ToCp1251(utf8, out)) return out;
  // Slow path: convert character by character.
  out.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 1;
    if (i + len > utf8.size()) len = 1;
    std::string one;
    if (Utf8ToCp1251(utf8.substr(i, len), one)) {
      out += one;
    } else if (len == 1) {
      out.push_back(static_cast<char>(b0));
    } else {
      out.push_back('?');
    }
    i += len;
  }
  return out;
}

}  // namespace okb
