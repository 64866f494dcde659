/*
 * Converts text both ways, block by block into CR LF lines and byte by byte back, each direction
 * building its result apart from its input.
 */
#include "EditorText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <string_view>

#include "QtText.h"

namespace okb {

bool DocumentToCp1251(const QTextDocument& document, std::string& out, TTextPosition* bad) {
  std::string result;
  std::string line;
  const QTextBlock last = document.lastBlock();
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    // The empty block after a trailing line break is not a line of the text.
    if (block == last && text.isEmpty()) break;
    qsizetype badIndex = 0;
    if (!ToCp1251(text, line, &badIndex)) {
      if (bad) {
        bad->line = block.blockNumber() + 1;
        bad->column = static_cast<std::int32_t>(badIndex) + 1;
      }
      return false;
    }
    result += line;
    result += "\r\n";
  }
  out = std::move(result);
  return true;
}

QString Cp1251ToEditorText(const std::uint8_t* bytes, std::uint32_t count) {
  std::string text;
  text.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte == 0) break;
    if (byte == '\r') {
      text.push_back('\n');
      // The LF of a pair is skipped, so CR LF CR LF gives two breaks, not four; the bound keeps a
      // final CR from reading past the bytes.
      if (i + 1 < count && bytes[i + 1] == '\n') ++i;
    } else {
      text.push_back(static_cast<char>(byte));
    }
  }
  return FromCp1251(text);
}

}  // namespace okb
