// The editor's "Случаи" menu: the probabilities of the open text learned
// from a file of solved cases, as one edit that undo takes back, and the
// rules the cases disagree with, listed beside the warnings so that each
// row takes the caret to its rule. The learning itself is the consultation
// core's (CaseLearning.h), as okb learn uses it.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class TFormEditor;
class TLocationDock;
class TUserDialogs;

class TCaseLearningMenu : public QObject {
  Q_OBJECT

 public:
  // window owns this object; dialogs must outlive it. Adds the menu after
  // the window's own menus and the list beside its warnings.
  TCaseLearningMenu(TFormEditor* window, TUserDialogs& dialogs);

  QMenu* MenuCases;
  QAction* ActionLearnFromCases;
  QAction* ActionCaseDisagreements;
  TLocationDock* DockDisagreements;

  // Each asks for a case file first; false when nothing changed (cancelled,
  // a fault told, or the user said no).
  bool ActionLearnFromCasesExecute();
  bool ActionCaseDisagreementsExecute();

 private:
  QString AskCaseFile(const QString& caption);

  TFormEditor* window_;
  TUserDialogs& dialogs_;
  QString lastCases_;
};
