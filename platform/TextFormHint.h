// Why a text file would not read as a knowledge base although its lines look
// right in a text editor: its line ends or its character encoding.
#pragma once

#include <string>
#include <string_view>

namespace okb {

// Hints in Russian (UTF-8), each ending in '\n', for the bytes of a
// plain-text file: its first line ends in a bare line feed (LF) where CR LF
// is needed, and/or its text is UTF-8 with letters beyond ASCII where
// Windows-1251 is needed. Empty when neither holds. Only the first 64 KiB
// are looked at, so any file's head can be passed.
std::string TextFormHint(std::string_view bytes);

// Each of the two hints alone, for a caller that names the encoding itself.
std::string LineEndHint(std::string_view bytes);
std::string EncodingHint(std::string_view bytes);

}  // namespace okb
