// The consultation window's commands on case files: "Сохранить случай..."
// writes the consultation as it stands into a case file, "Открыть случай..."
// replays a case of a file into the loaded base as if its answers were typed.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "CaseFile.h"

class QAction;
class QListWidget;
class QMenu;
class TMainForm;
class TUserDialogs;

// The choice among the cases of a file.
class TFormChooseCase : public QDialog {
  Q_OBJECT

 public:
  TFormChooseCase(const std::vector<okb::TCase>& cases, QWidget* parent);
  // The row of the case chosen, from 0; -1 for none.
  int ChosenRow() const;

  QListWidget* ListBoxCases = nullptr;
};

class TMainFormCases : public QObject {
  Q_OBJECT

 public:
  // Creates the two actions as children of form; dialogs must outlive it.
  TMainFormCases(TMainForm& form, TUserDialogs& dialogs);

  void PlaceInMenu(QMenu* menu) const;

  QAction* ActionSaveCase = nullptr;
  QAction* ActionOpenCase = nullptr;

 public slots:
  void ActionSaveCaseExecute();
  void ActionOpenCaseExecute();

 private:
  void KnowledgeBaseShown(const QString& fileName);
  void Fail(const QString& text);
  // Reads the file under a wait cursor and a progress dialog with «Отмена»;
  // a cancelled reading comes back as kCancelled.
  okb::TCaseFileResult ReadWithProgress(const QString& fileName, okb::TCaseFile& file);

  TMainForm& form_;
  TUserDialogs& dialogs_;
  // The digest of the base file as it was when it was loaded.
  std::string digest_;
  // The last case file opened and the last one saved: saving never proposes
  // a file opened, which may hold other cases.
  QString openedFileName_;
  QString savedFileName_;
};
