// The one seam through which windows ask the user things: message boxes, file
// dialogs and every modal dialog of the programs. The real implementation
// shows Qt dialogs; tests install TScriptedUserDialogs, which records every
// question and answers from a script, so windows can be driven end to end.
#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

struct TMessageRequest {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

struct TFileRequest {
  QString caption;
  QString directory;      // folder to start in; may be empty
  QString selectedFile;   // name proposed; may be empty
  QString filter;         // Qt filter string, e.g. "Базы знаний (*.okb);;Все файлы (*)"
  QString defaultSuffix;  // without the dot; may be empty
};

class TUserDialogs {
 public:
  virtual ~TUserDialogs() = default;

  // Shows a modal message box; returns the button pressed (Escape or the close
  // box give the escape button of the set, or NoButton with a single OK).
  virtual QMessageBox::StandardButton Message(QWidget* parent, const TMessageRequest& request) = 0;
  // The chosen file name, or an empty string when the user cancelled.
  virtual QString OpenFileName(QWidget* parent, const TFileRequest& request) = 0;
  virtual QString SaveFileName(QWidget* parent, const TFileRequest& request) = 0;
  // Runs a program's own modal dialog (password prompt, preferences, ...);
  // returns its result code (QDialog::Accepted or QDialog::Rejected).
  virtual int Exec(QDialog* dialog) = 0;

  // Convenience for the common case of Message.
  QMessageBox::StandardButton Message(QWidget* parent, const QString& text, const QString& caption,
                                      QMessageBox::Icon icon,
                                      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};

// Shows real Qt dialogs (Qt's own, non-native file dialogs).
class TQtUserDialogs : public TUserDialogs {
 public:
  using TUserDialogs::Message;
  QMessageBox::StandardButton Message(QWidget* parent, const TMessageRequest& request) override;
  QString OpenFileName(QWidget* parent, const TFileRequest& request) override;
  QString SaveFileName(QWidget* parent, const TFileRequest& request) override;
  int Exec(QDialog* dialog) override;
};
