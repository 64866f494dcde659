/*
 * Maps the editor's switches to Boolean keys in two sections of one INI file. Load starts from the
 * struct's defaults and replaces them with what the file holds, while Save merges the current
 * values into the file. With an empty folder neither touches the disk.
 */
#include "EditorSettings.h"

#include <QDir>
#include <QFile>

#include "IniFile.h"

namespace okb {

namespace {

constexpr const char* kSection = "View";
constexpr const char* kColouring = "Colouring";
constexpr const char* kWarnings = "Warnings";
constexpr const char* kSavingSection = "Saving";
constexpr const char* kCheckBeforeSaving = "CheckBeforeSaving";

}  // namespace

QString TEditorSettings::FileIn(const QString& folder) {
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("OKBEditor.ini"));
}

TEditorSettings TEditorSettings::Load(const QString& folder) {
  TEditorSettings settings;
  if (folder.isEmpty()) return settings;
  TIniFile ini;
  if (!ini.Load(QFile::encodeName(FileIn(folder)).toStdString())) return settings;
  settings.colouring = ini.ReadBool(kSection, kColouring, settings.colouring);
  settings.warningsShown = ini.ReadBool(kSection, kWarnings, settings.warningsShown);
  settings.checkBeforeSaving = ini.ReadBool(kSavingSection, kCheckBeforeSaving, settings.checkBeforeSaving);
  return settings;
}

bool TEditorSettings::Save(const QString& folder) const {
  // Having nowhere to keep settings counts as success, so false is left for a real failure.
  if (folder.isEmpty()) return true;
  if (!QDir().mkpath(folder)) return false;
  const std::string path = QFile::encodeName(FileIn(folder)).toStdString();
  TIniFile ini;
  // The result is ignored because a first save finds no file yet; the keys are then written into
  // an empty one.
  ini.Load(path);  // what else the file holds stays
  ini.WriteBool(kSection, kColouring, colouring);
  ini.WriteBool(kSection, kWarnings, warningsShown);
  ini.WriteBool(kSavingSection, kCheckBeforeSaving, checkBeforeSaving);
  return ini.Save(path);
}

}  // namespace okb
