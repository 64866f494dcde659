// Moving the knowledge-base text between the editing control and the bytes a
// file holds. The control keeps lines as blocks; a file keeps Windows-1251
// lines each ended by CR LF.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QTextDocument;

namespace okb {

// Where the first character that Windows-1251 cannot hold stands (1-based).
struct TTextPosition {
  std::int32_t line = 0;
  std::int32_t column = 0;
};

// The document as file bytes: every line followed by CR LF. A final line
// break makes no extra empty line, so a plain base loaded and saved again
// keeps its bytes. False when a character cannot be written in Windows-1251;
// bad then tells where the first one stands and out is left unchanged.
bool DocumentToCp1251(const QTextDocument& document, std::string& out, TTextPosition* bad = nullptr);

// The text of loaded bytes for the control: it ends at the first zero byte
// (the text is zero-terminated, as the loader reads it), and CR LF, a lone CR
// and a lone LF all become one line break.
QString Cp1251ToEditorText(const std::uint8_t* bytes, std::uint32_t count);

}  // namespace okb
