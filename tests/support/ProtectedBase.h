// Protected knowledge bases for tests, written and read through the container
// as the editor writes and reads them.
#pragma once

#include <cstdint>
#include <string>

#include "OstrelKNBFile.h"
#include "ResultCodes.h"

#ifdef QT_CORE_LIB
#include <QFile>
#include <QString>
#endif

namespace okb::test {

// Writes text as a protected base at path with the given passwords (a null
// or empty read password: none); false when it could not be written.
inline bool WriteProtected(const std::string& path, const std::string& text, const char* edit, const char* read) {
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetPurpose(2);
  file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
  file.SetEditPassword(edit);
  file.SetReadPassword(read);
  file.Save(path.c_str());
  return file.ErrorCode() == okb::kOk;
}

// The text of the base at path opened for editing, with edit should it ask
// for an edit password; "<error CODE>" when it does not open. code, when
// given, receives the container's code.
inline std::string OpenForEditing(const std::string& path, const char* edit, std::int32_t* code = nullptr) {
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetPurpose(2);
  file.Load(path.c_str());
  if (file.ErrorCode() == okb::kEditPasswordNeeded) {
    file.SetEditPassword(edit);
    file.Load(nullptr);
  }
  if (code != nullptr) *code = file.ErrorCode();
  if (file.ErrorCode() != okb::kOk) return "<error " + std::string(okb::ResultCodeToString(file.ErrorCode())) + ">";
  return std::string(reinterpret_cast<const char*>(file.Data()), file.Length());
}

#ifdef QT_CORE_LIB
inline bool WriteProtected(const QString& path, const std::string& text, const char* edit, const char* read) {
  return WriteProtected(QFile::encodeName(path).toStdString(), text, edit, read);
}
#endif

}  // namespace okb::test
