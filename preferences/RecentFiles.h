// The recently opened knowledge bases: the list (newest first, at most four)
// and its four numbered items of the "&Файл" menu with the separator after
// them. The main window places the actions in its menu, connects
// HistoryChosen to its HistoryClick and calls AddToHistory after every
// successful load.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

class TRecentFiles : public QObject {
  Q_OBJECT

 public:
  static constexpr int historyCapacity = 4;

  explicit TRecentFiles(QObject* parent = nullptr);

  // Puts the name at the head of the list. File names are compared as the
  // file system compares them (with letter case on Linux): one entry per
  // file, in the spelling of the newest name. The list never grows beyond
  // historyCapacity.
  void AddToHistory(const QString& fileName);
  // The list as a configuration holds it, taken without a check for repeats
  // (the first historyCapacity entries).
  void SetHistory(const QStringList& entries);
  const QStringList& History() const { return historyList_; }

  // History1 .. History4, then the separator HistoryEnd; all hidden while
  // the list is empty.
  QList<QAction*> Actions() const;
  QAction* HistoryItem(int index) const { return items_[index]; }
  QAction* HistoryEnd() const { return historyEnd_; }
  // Adds the five actions to the menu before `before` (or at its end) and
  // brings them up to date each time the menu opens.
  void PlaceInMenu(QMenu* menu, QAction* before = nullptr);

  // Brings the items up to date: "&1 name" ... with the full name as hint,
  // HistoryEnd shown when at least one item is.
  void MenuFileClick();

 signals:
  // A history item was chosen: index into History() and its file name.
  void HistoryChosen(int index, const QString& fileName);

 private:
  void HistoryClick(int index);

  QStringList historyList_;
  QAction* items_[historyCapacity] = {};
  QAction* historyEnd_ = nullptr;
};
