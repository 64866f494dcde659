/*
 * Converts text between Windows-1251 and UTF-8, with Unicode code points as the step between.
 * Decoding looks a byte up in a table and writes the result as UTF-8; encoding reads one UTF-8
 * sequence and searches the same table for its byte, so the two directions can't disagree. The
 * strict conversion is all or nothing. The lossy and marked forms try it on the whole text first
 * and go character by character when it refuses. The table is constant and no state is kept
 * between calls.
 */
#include "Cp1251.h"

#include <cstdio>

#include <array>

namespace okb {

namespace {

// Code points of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Three bytes are the longest form needed, because the table holds 16-bit code points. U+0416
// gives 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at i; false for a malformed one.
bool NextUtf8(std::string_view s, std::size_t& i, char32_t& c) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  int extra = 0;
  if (b0 < 0x80) {
    c = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F;
    extra = 1;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
    extra = 2;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07;
    extra = 3;
  } else {
    return false;
  }
  // i + extra is the index of the last byte of the sequence, so a sequence cut off by the end of
  // the text is refused before its bytes are read.
  if (i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  // Indexed by the number of continuation bytes: a smaller value is an overlong form. 0xC1 0x81
  // decodes to 0x41, below 0x80, and is refused. Surrogates and values past U+10FFFF are refused
  // too; i moves on success only.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  i += extra + 1;
  return true;
}

}  // namespace

char32_t Cp1251ToUnicode(std::uint8_t byte) {
  return byte < 0x80 ? char32_t(byte) : char32_t(kHighHalf[byte - 0x80]);
}

bool UnicodeToCp1251(char32_t code, std::uint8_t& byte) {
  if (code < 0x80) {
    byte = static_cast<std::uint8_t>(code);
    return true;
  }
  if (code >= 0x0410 && code <= 0x044F) {  // А..я, the common case
    byte = static_cast<std::uint8_t>(code - 0x0410 + 0xC0);
    return true;
  }
  // Letters outside the main Cyrillic run are searched for: U+0451 stands at index 56, which gives
  // 0x80 + 56 = 0xB8.
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == code) {
      byte = static_cast<std::uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  // The cast to an unsigned byte matters where char is signed: a negative value would become a
  // huge code point.
  for (char ch : cp1251) AppendUtf8(out, Cp1251ToUnicode(static_cast<std::uint8_t>(ch)));
  return out;
}

bool Utf8ToCp1251(std::string_view utf8, std::string& out, std::size_t* badIndex) {
  std::string result;
  result.reserve(utf8.size());
  std::size_t i = 0;
  std::size_t index = 0;
  while (i < utf8.size()) {
    char32_t c = 0;
    std::uint8_t byte = 0;
    if (!NextUtf8(utf8, i, c) || !UnicodeToCp1251(c, byte)) {
      if (badIndex) *badIndex = index;
      return false;
    }
    result.push_back(static_cast<char>(byte));
    ++index;
  }
  // Handed over only once the whole text has converted, which keeps out unchanged on failure.
  out = std::move(result);
  return true;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    if (!NextUtf8(text, i, c)) return false;
  }
  return true;
}

namespace {

// Converts character by character; a character the code page lacks is
// handed to missing with its UTF-8 bytes.
template <typename Missing>
std::string ConvertEachCharacter(std::string_view utf8, Missing missing) {
  std::string out;
  if (Utf8ToCp1251(utf8, out)) return out;
  out.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 1;
    // Besides handling a cut-off sequence, this keeps the read of utf8[i + 1] below inside the
    // text.
    if (i + len > utf8.size()) len = 1;
    // A lead byte not followed by a continuation byte begins no sequence: the
    // bytes after it (a name in Windows-1251, ".okb") are kept, not swallowed.
    if (len > 1 && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80) len = 1;
    std::string one;
    if (Utf8ToCp1251(utf8.substr(i, len), one)) {
      out += one;
    } else if (len == 1) {
      // A byte from 0x80 up that forms no sequence passes through unchanged, so a raw 0xC6 stays
      // 0xC6.
      out.push_back(static_cast<char>(b0));
    } else {
      out += missing(utf8.substr(i, len));
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string Utf8ToCp1251Lossy(std::string_view utf8) {
  return ConvertEachCharacter(utf8, [](std::string_view) { return std::string(1, '?'); });
}

std::string Utf8ToCp1251Marked(std::string_view utf8) {
  return ConvertEachCharacter(utf8, [](std::string_view character) {
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // For E6 97 A5 the code grows from 0x6 to 0x197 to 0x65E5. ConvertEachCharacter calls this
    // with two bytes or more.
    char32_t code = static_cast<unsigned char>(character[0]) & (0x7F >> character.size());
    for (std::size_t k = 1; k < character.size(); ++k) {
      const auto byte = static_cast<unsigned char>(character[k]);
      if ((byte & 0xC0) != 0x80) return std::string(1, '?');  // malformed, as the lossy form has it
      code = (code << 6) | (byte & 0x3F);
    }
    char text[16];
    std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(code));
    return std::string(text);
  });
}

}  // namespace okb
