// The preferences dialog: edits a working copy of TPreferences, checks every
// field as the user leaves it and again on OK, and gives the copy back only
// when the whole record is valid. Created once and shown again each time.
#pragma once

#include <QDialog>

#include "Preferences.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TUserDialogs;

class TFormSettings : public QDialog {
  Q_OBJECT

 public:
  explicit TFormSettings(TUserDialogs& dialogs, QWidget* parent = nullptr);

  // Shows the dialog modally (through dialogs) over a copy of preferences.
  // True, with the working copy written into preferences, when it closed
  // with OK; otherwise preferences stay untouched.
  bool Execute(TPreferences& preferences);

  // Takes every field of the main window's record, then ShowValues.
  void FormActivate(const TPreferences& preferences);
  // Fills the controls from the working copy (numbers as "%g" gives them).
  void ShowValues();
  // Reads the controls into the working copy: 0 accepted, 1 refused (a
  // threshold out of [0, 1], reported, the focus put back into its field).
  // Accepts at once, reading nothing, when nextFocus is the Cancel button.
  int ReadValues(QWidget* nextFocus = nullptr);
  // 0 valid, 1 thresholds in the wrong order, 2 scale too narrow.
  int CheckValues() const;
  const TPreferences& WorkingCopy() const { return preferences_; }

  // Leaving an edit field: ReadValues, then ShowValues, whatever was read.
  void EditResponseNoExit(QWidget* nextFocus = nullptr) { EditExit(nextFocus); }
  void EditResponseYesExit(QWidget* nextFocus = nullptr) { EditExit(nextFocus); }
  void EditResultsTrueExit(QWidget* nextFocus = nullptr) { EditExit(nextFocus); }
  void EditResultsFalseExit(QWidget* nextFocus = nullptr) { EditExit(nextFocus); }
  void BitBtnOKClick();
  void BitBtnDefaultClick();
  void ActionAnswerTypeExecute();
  void ActionHelpExecute();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void EditExit(QWidget* nextFocus);
  void Refuse(const QString& text, QLineEdit* field);

  TUserDialogs& dialogs_;
  TPreferences preferences_;
  bool acceptedByOK_ = false;
  bool leavingField_ = false;

  QGroupBox* RadioGroupAnswerMethod = nullptr;
  QButtonGroup* answerMethodItems_ = nullptr;
  QGroupBox* RadioGroupResultsFormat = nullptr;
  QButtonGroup* resultsFormatItems_ = nullptr;
  QLineEdit* EditResponseNo = nullptr;
  QLabel* LabelResponseUnknown = nullptr;
  QLineEdit* EditResponseYes = nullptr;
  QCheckBox* CheckBoxAutoloadCFG = nullptr;
  QCheckBox* CheckBoxKNBToCFG = nullptr;
  QCheckBox* CheckBoxShowHints = nullptr;
  QCheckBox* CheckBoxResultsDifference = nullptr;
  QLineEdit* EditResultsTrue = nullptr;
  QLineEdit* EditResultsFalse = nullptr;
  QCheckBox* CheckBoxCheckAssociation = nullptr;
  QCheckBox* CheckBoxCloseConfirm = nullptr;
  // Ours: the course of a consultation.
  QComboBox* ComboBoxStopRule = nullptr;
  QComboBox* ComboBoxQuestionOrder = nullptr;
  QCheckBox* CheckBoxSettleOutcomes = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;
  QPushButton* BitBtnDefault = nullptr;
  QPushButton* BitBtnHelp = nullptr;
  QAction* ActionAnswerType = nullptr;
  QAction* ActionHelp = nullptr;
};
