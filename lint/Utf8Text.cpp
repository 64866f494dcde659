/*
 * Tells UTF-8 text from single-byte text by its byte patterns and words the message shown for such
 * a file.
 */
#include "Utf8Text.h"

#include <cstdint>

namespace okb {

// Plain ASCII and empty input give false, since they read the same in Windows-1251. One malformed
// sequence anywhere also gives false.
bool LooksLikeUtf8(std::string_view bytes) {
  bool beyondAscii = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t count = 0;
    char32_t code = 0;
    char32_t least = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards only codes past the limit. For D0
    // 96 the code is 0x10, then 0x416.
    if (lead >= 0xC2 && lead <= 0xDF) {
      count = 1, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      count = 2, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      count = 3, code = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (count >= bytes.size() - i) return false;  // cut short at the end
    for (std::size_t k = 1; k <= count; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      // Windows-1251 Cyrillic usually fails here: in C6 E0 the second byte is no continuation
      // byte.
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    beyondAscii = true;
    i += count + 1;
  }
  return beyondAscii;
}

std::string Utf8TextNotice(const std::string& file) {
  return "Текст файла «" + file +
         "» записан в кодировке UTF-8, а базы знаний пишутся в Windows-1251: программы "
         "покажут его искажённым.\nОткройте файл в редакторе баз знаний (он предложит прочитать "
         "его как UTF-8) и сохраните, или перекодируйте: iconv -f UTF-8 -t CP1251";
}

}  // namespace okb
