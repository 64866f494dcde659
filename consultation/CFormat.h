// Number formatting and Windows-1251 literals for the consultation core.
//
// Numbers follow the C conventions ("%g", "%.5f", a point as separator)
// whatever the process locale: the windows run under a locale taken from the
// environment, and the texts built here are also the lines of a protocol.
#pragma once

#include <string>
#include <string_view>

#include "Cp1251.h"  // Utf8ToCp1251Lossy, used with these texts

namespace okb {

// printf-style formatting in the "C" locale. %s arguments are copied as bytes,
// so Windows-1251 texts pass through unchanged.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The Windows-1251 form of a UTF-8 literal of our sources. Every literal used
// with it must be representable; an unrepresentable character becomes '?'.
std::string Cp1251Literal(std::string_view utf8);

}  // namespace okb

// A Windows-1251 text of the system, converted once from the UTF-8 literal:
// OKB_TEXT("Ошибка!") yields a const std::string& that lives to the end.
#define OKB_TEXT(utf8_literal)                                                   \
  ([]() -> const std::string& {                                                  \
    static const std::string okb_text_ = ::okb::Cp1251Literal(utf8_literal);     \
    return okb_text_;                                                            \
  }())
