// The Windows-1251 codec. The engine and every file speak Windows-1251; text is
// converted only where it enters or leaves a widget or a terminal. Every byte
// decodes (0x98, unassigned, maps to U+0098), so decoding then encoding gives
// back the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace okb {

// The Unicode code point of a Windows-1251 byte.
char32_t Cp1251ToUnicode(std::uint8_t byte);
// The Windows-1251 byte of a code point; false when the code page lacks it.
bool UnicodeToCp1251(char32_t code, std::uint8_t& byte);

std::string Cp1251ToUtf8(std::string_view cp1251);
// False when the text is not valid UTF-8 or holds a character that
// Windows-1251 cannot hold; badIndex then gets the index (counted in
// characters from 0) of the first such character, and out is left unchanged.
bool Utf8ToCp1251(std::string_view utf8, std::string& out, std::size_t* badIndex = nullptr);

// True when text is well-formed UTF-8 (pure ASCII included).
bool IsValidUtf8(std::string_view text);

// The Windows-1251 form of any UTF-8 text (a file name, a line typed in a
// terminal): characters the code page lacks become '?' and malformed bytes are
// taken as they are.
std::string Utf8ToCp1251Lossy(std::string_view utf8);
// The same, with each character the code page lacks written as its code
// point, "<U+65E5>": a name shown in a Windows-1251 text stays recognisable.
std::string Utf8ToCp1251Marked(std::string_view utf8);

}  // namespace okb
