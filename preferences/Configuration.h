// The configuration files: the preferences, the main window's layout, the
// lists' sort orders, the recent files and the state of the knowledge base in
// INI text (Windows-1251, CR LF). The main window fills a TConfiguration to
// save and applies one that was loaded; the keys, their defaults and the
// encodings of the values live in Configuration.cpp and nowhere else.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Preferences.h"

class QWidget;
class TUserDialogs;

// The main window's layout; the initial values are those a configuration
// gives when it lacks the keys.
struct TWindowLayout {
  bool maximized = true;
  int left = 10;
  int top = 5;
  int width = 630;
  int height = 470;
  int questionsHeight = 196;  // PanelQuestions, the evidence area
  int logHeight = 45;         // MemoLog, the query area
  int resultWidth = 193;      // ListBoxResult
  int activeWidth = 346;      // ListBoxActive
};

// The sort orders of the three lists, as the main window keeps them: 1 by
// name (alphabetical), 3 by probability (significance).
struct TSortModes {
  int resultSortMode = 1;
  int activeSortMode = 1;
  int disabledSortMode = 1;
};

struct TKnowledgeBaseState {
  QString fileName;  // full path
  // Loading: the stored modification time, invalid when missing or
  // unreadable (it then matches no file). Saving: not used; the file's
  // own time is taken when the configuration is written.
  QDateTime fileTime;
  // The Number of every switched-off evidence, in the list's order.
  std::vector<int> disabledNumbers;
};

struct TConfiguration {
  TPreferences preferences;
  TWindowLayout layout;
  TSortModes sortModes;
  QStringList history;  // newest first
  // Loading: present when the file has the knowledge-base section. Saving:
  // written only when present (a base was loaded and knbToCFG is set).
  std::optional<TKnowledgeBaseState> knowledgeBase;
};

namespace okb {

// "Ostrel_Autosave.cfg" in the given folder (the user's configuration folder).
QString AutosaveFileName(const QString& configFolder);

// Reads a configuration. False when there is nothing to apply: the file is
// missing, foreign or damaged (its "Тип" is not ours), or, for the automatic
// file, autoloading is not switched on in it. On true, every field of out is
// what the file says or the default of its key; responseUnknown is the
// midpoint of the stored scale. Never reports anything.
bool ReadConfiguration(const QString& path, bool automatic, TConfiguration& out,
                       const QLocale& locale = QLocale());

// Writes a configuration atomically. A named file is written anew; the
// automatic file keeps its description and recent-files sections (so
// recent-file keys beyond the current list stay) and loses the other three
// before they are written again. A text that can't be stored (a line break,
// a character Windows-1251 lacks, a value too long) is left out and the rest is
// written: a recent file is skipped, a knowledge-base name drops its section.
// False on a failure to write, with the message for the user in errorText.
// leftOut, when given, gets the file names that were left out.
bool WriteConfiguration(const QString& path, bool automatic, const TConfiguration& in,
                        QString* errorText = nullptr, const QLocale& locale = QLocale(),
                        QStringList* leftOut = nullptr);

// WriteConfiguration, reporting a failure through dialogs (caption
// "Ошибка!", error icon), and the file names it could not keep (caption
// "Внимание!", warning icon), each name once while the program runs.
// Returns whether the file was written.
bool SaveConfigurationReporting(TUserDialogs& dialogs, QWidget* parent, const QString& path,
                                bool automatic, const TConfiguration& in,
                                const QLocale& locale = QLocale());

// A file's modification time as configurations store it: local, in the
// two-second steps of a file-system date stamp (rounded down). Invalid when
// the path names no existing file (a folder included).
QDateTime KnowledgeBaseFileTime(const QString& path);
// True when the stored time equals the named file's time exactly.
bool KnowledgeBaseUnchanged(const TKnowledgeBaseState& state);

// What LoadConfiguration needs of the main window.
class TConfigurationHost {
 public:
  virtual ~TConfigurationHost() = default;
  // The record as read; the host takes every field.
  virtual void SetPreferences(const TPreferences& preferences) = 0;
  // Window state, bounds and pane sizes, applied at once.
  virtual void SetWindowLayout(const TWindowLayout& layout) = 0;
  // The three sort modes with their radio controls.
  virtual void SetSortModes(const TSortModes& modes) = 0;
  // Replaces the recent-files list as it is.
  virtual void SetHistory(const QStringList& history) = 0;
  virtual void SetCurrentKnowledgeBaseName(const QString& fileName) = 0;
  // Loads the current knowledge base, reporting its own errors.
  virtual bool LoadKnowledgeBaseFile() = 0;
  // FindByNumber for each: the evidence with that Number, if any, becomes
  // Nonactive; numbers that match none are passed over.
  virtual void SwitchOffEvidences(const std::vector<int>& numbers) = 0;
  virtual void ShowLoadedKnowledgeBase() = 0;
  virtual void ApplyPreferences() = 0;
};

// Loads a configuration into the host: the named file, or with automatic the
// automatic file (and only when its autoloading is on). Preferences, layout,
// sort modes and history are handed over in that order; with
// useKnowledgeBase and a knowledge-base section, its name becomes current and
// an unchanged file is reopened with its switched-off evidences; last comes
// ApplyPreferences. Returns false, having changed nothing, when the file is
// not taken.
bool LoadConfiguration(TConfigurationHost& host, const QString& path, bool automatic,
                       bool useKnowledgeBase, const QLocale& locale = QLocale());

// The layout of the reset command: normal state, 630 x 470, centred on a
// screen of the given size, the four panes at their defaults.
TWindowLayout DefaultWindowLayout(const QSize& screen);
// Where the first showing puts a window of the given outer size: centred on
// the screen, a negative left or top becoming 0.
QPoint CentredOnScreen(const QSize& screen, const QSize& window);

}  // namespace okb
