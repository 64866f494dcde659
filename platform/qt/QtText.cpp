#include "QtText.h"

#include "Cp1251.h"

namespace okb {

QString FromCp1251(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (char ch : bytes) out.append(QChar(static_cast<char16_t>(Cp1251ToUnicode(static_cast<std::uint8_t>(ch)))));
  return out;
}

bool ToCp1251(const QString& text, std::string& out, qsizetype* badIndex) {
  // Checked in full before anything is copied: a refused text (a password
  // among them) leaves no converted beginning in memory given back unwiped.
  for (qsizetype i = 0; i < text.size(); ++i) {
    std::uint8_t byte = 0;
    // A surrogate half is never representable, so pairs fail at their first unit.
    if (!UnicodeToCp1251(text.at(i).unicode(), byte) || text.at(i).isSurrogate()) {
      if (badIndex) *badIndex = i;
      return false;
    }
  }
  std::string result;
  result.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    std::uint8_t byte = 0;
    UnicodeToCp1251(text.at(i).unicode(), byte);
    result.push_back(static_cast<char>(byte));
  }
  out = std::move(result);
  return true;
}

}  // namespace okb
