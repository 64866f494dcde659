// The small modal dialog in which the user types the password of a protected
// knowledge base. It only collects text: the caller stores it in the file
// object and decides what a wrong password means.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormEnterPassword : public QDialog {
  Q_OBJECT

 public:
  // Consultation asks for the read password, editing for the edit password.
  enum class Kind { Read, Edit };

  explicit TFormEnterPassword(Kind kind, QWidget* parent = nullptr);

  // The caller clears the entry before every prompt.
  void Clear();
  // The typed text; never empty after the dialog was accepted.
  QString Password() const;

  QLabel* Label1;
  QLineEdit* MaskEditPassword;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

 signals:
  // F1 in the prompt: the program shows its help on passwords.
  void HelpRequested();

 private slots:
  void BitBtn1Click();
};
