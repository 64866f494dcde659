#include "Utf8Opening.h"

#include <string>
#include <string_view>

#include "EditorText.h"
#include "UserDialogs.h"
#include "Utf8Text.h"

namespace okb {

QString LoadedEditorText(TUserDialogs& dialogs, QWidget* parent, const std::uint8_t* bytes, std::uint32_t count,
                         bool& readAsUtf8) {
  readAsUtf8 = false;
  // The text ends at its first zero byte, as the control takes it.
  std::string_view text(reinterpret_cast<const char*>(bytes), count);
  text = text.substr(0, text.find('\0'));
  if (!LooksLikeUtf8(text)) return Cp1251ToEditorText(bytes, count);
  const QMessageBox::StandardButton answer = dialogs.Message(
      parent,
      QStringLiteral("Текст файла записан в кодировке UTF-8, а не Windows-1251.\n"
                     "Прочитать его как UTF-8?\n\n"
                     "Сохранённый текст будет записан в Windows-1251."),
      QStringLiteral("Внимание!"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  if (answer != QMessageBox::Yes) return Cp1251ToEditorText(bytes, count);
  readAsUtf8 = true;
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
