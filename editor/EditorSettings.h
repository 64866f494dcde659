// The editor's own settings, kept in a small INI file in the user's
// configuration folder: how the text is shown. Keys and defaults live here.
#pragma once

#include <QString>

namespace okb {

struct TEditorSettings {
  bool colouring = true;     // colouring by the text's structure
  bool warningsShown = true; // the "Замечания" list
  bool checkBeforeSaving = true;  // a text the loader refuses is saved only when the user agrees

  // The file in folder; an empty folder keeps nothing.
  static QString FileIn(const QString& folder);
  // The settings of folder's file, the defaults for what it lacks.
  static TEditorSettings Load(const QString& folder);
  // False when the file could not be written (the settings then stay as
  // they were on disk).
  bool Save(const QString& folder) const;
};

}  // namespace okb
