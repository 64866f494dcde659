// Showing a knowledge base whose text was written in UTF-8 (as Linux editors
// write it) once the user agreed to read it so, instead of garbled as
// Windows-1251. The text is saved in Windows-1251 as always.
#pragma once

#include <QString>
#include <string_view>

namespace okb {

// The text of UTF-8 bytes for the control: a byte-order mark dropped, and CR
// LF, a lone CR and a lone LF each one line break.
QString Utf8ToEditorText(std::string_view text);

}  // namespace okb
