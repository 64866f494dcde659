#include "Utf8Opening.h"

#include <string>

namespace okb {

QString Utf8ToEditorText(std::string_view text) {
  // A byte-order mark is no character of the text (nor one Windows-1251 has).
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // CR LF, a lone CR and a lone LF each end a line, as for Windows-1251 text.
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines.push_back(text[i]);
    }
  }
  return QString::fromUtf8(lines.data(), static_cast<qsizetype>(lines.size()));
}

}  // namespace okb
