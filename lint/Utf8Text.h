// Recognising a knowledge-base text written in UTF-8 (as Linux editors write
// it) rather than in Windows-1251, so that it is named as such instead of
// being shown garbled or reported by a garbled fault. Qt-free.
#pragma once

#include <string>
#include <string_view>

namespace okb {

// True when bytes are valid UTF-8 holding at least one character beyond
// ASCII. Windows-1251 Russian text practically never is: each of its small
// letters would have to be followed by one to three bytes from 0x80 to 0xBF.
bool LooksLikeUtf8(std::string_view bytes);

// What okb says about such a file (UTF-8, no line end at its end).
std::string Utf8TextNotice(const std::string& file);

}  // namespace okb
