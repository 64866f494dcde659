/*
 * Rebuilds the quoted form in which the session writes the file's base name, finds it in the
 * converted label and puts the Unicode name there.
 */
#include "FileNameLabel.h"

#include <QFile>

#include "Cp1251.h"
#include "QtText.h"

namespace okb {

QString KnowledgeBaseLabelText(const std::string& label, const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::string baseName = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  QString text = FromCp1251(label);
  const QString quoted = QLatin1Char('"') + FromCp1251(Utf8ToCp1251Marked(baseName)) + QLatin1Char('"');
  const qsizetype at = text.indexOf(quoted);
  // A label that does not contain this quoted name is returned converted but otherwise unchanged.
  if (at < 0) return text;
  return text.replace(at, quoted.size(), QLatin1Char('"') + QFile::decodeName(baseName.c_str()) + QLatin1Char('"'));
}

}  // namespace okb
