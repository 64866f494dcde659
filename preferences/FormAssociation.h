// The prompt that offers to make Ostrel the program for ".okb" files when the
// association is missing, and the check the main window runs once per run at
// its first idle moment.
#pragma once

#include <QDialog>

#include "DesktopIntegration.h"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class TUserDialogs;
struct TPreferences;

class TFormAssociation : public QDialog {
  Q_OBJECT

 public:
  // dialogs: for the help window's messages; must outlive the prompt.
  explicit TFormAssociation(TUserDialogs& dialogs, QWidget* parent = nullptr);

  // "Да": closes the prompt accepted; the caller registers the program.
  void BitBtnYesClick();
  // "Справка" or F1: the help file at context 3; the prompt stays open.
  void ActionHelpExecute();

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* BitBtnYes = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QCheckBox* CheckBoxCheckAssociation = nullptr;
  QLabel* Label3 = nullptr;
  QAction* ActionHelp = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TUserDialogs& dialogs_;
};

namespace okb {

// The association check: when preferences.checkAssociation is set and the
// association is missing, shows the prompt through dialogs; a "Да" registers
// the program (a failure is reported through dialogs as an error), and
// afterwards checkAssociation takes the check box's state however the prompt
// was closed. Returns true when the prompt was shown.
bool CheckAssociation(TPreferences& preferences, TUserDialogs& dialogs, QWidget* parent,
                      const TAssociationContext& context);

// CheckAssociation for the main window's first idle moment: runs it on the
// first call of the run only; later calls do nothing and return false.
bool CheckAssociationAtFirstIdle(TPreferences& preferences, TUserDialogs& dialogs, QWidget* parent,
                                 const TAssociationContext& context);

// Makes the next CheckAssociationAtFirstIdle run again, as at a new start;
// for tests only, each of which starts the window anew in one process.
void RearmAssociationCheckAtFirstIdleForTests();

}  // namespace okb
