// Protected knowledge bases for window tests, written through the container.
#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <string>

#include "OstrelKNBFile.h"
#include "ResultCodes.h"

namespace okb::test {

// Writes bytes as a protected base with the given passwords.
inline bool WriteProtected(const QString& path, const std::string& text, const char* edit, const char* read) {
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetPurpose(2);
  file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
  file.SetEditPassword(edit);
  file.SetReadPassword(read);
  file.Save(QFile::encodeName(path).constData());
  return file.ErrorCode() == okb::kOk;
}

}  // namespace okb::test
