// The about box of both programs: one dialog, with the consultation
// program's texts or the editor's. Its two link labels turn red with a hand
// cursor under the pointer and open the home page or a new mail message.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  enum class Program { Consultation, Editor };

  explicit TAboutBox(Program program, QWidget* parent = nullptr);

  // Pointer feedback: each sets the colour and cursor of both link labels.
  void Panel1MouseMove();
  void LabelAuthorURLMouseMove();
  void LabelAuthorEMailMouseMove();
  // Open the home page, or "mailto:" with the e-mail address, through the
  // desktop; the result is not examined.
  void LabelAuthorURLClick();
  void LabelAuthorEMailClick();

  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* LabelAuthor = nullptr;
  QLabel* LabelWhere = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* LabelAuthorURL = nullptr;
  QLabel* LabelAuthorEMail = nullptr;
  QLabel* Comments = nullptr;
  QPushButton* OKButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void SetLinkState(QLabel* hot);
};
