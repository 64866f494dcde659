// A scripted stand-in for TUserDialogs, for tests (and the window benchmarks):
// records every request and answers from queues the test fills. An
// unscripted question fails loudly (it is recorded, and the default answer is
// Cancel / empty / Rejected). Header-only: no program links it.
#pragma once

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "UserDialogs.h"

class TScriptedUserDialogs : public TUserDialogs {
 public:
  using TUserDialogs::Message;
  // Handles a dialog: may fill its fields, returns the result Exec gives.
  using DialogHandler = std::function<int(QDialog*)>;

  QMessageBox::StandardButton Message(QWidget* parent, const TMessageRequest& request) override;
  QString OpenFileName(QWidget* parent, const TFileRequest& request) override;
  QString SaveFileName(QWidget* parent, const TFileRequest& request) override;
  int Exec(QDialog* dialog) override;

  // Answers, consumed in order.
  std::deque<QMessageBox::StandardButton> messageAnswers;
  std::deque<QString> openAnswers;
  std::deque<QString> saveAnswers;
  std::deque<DialogHandler> dialogAnswers;

  // What was asked, in order.
  std::vector<TMessageRequest> messages;
  std::vector<TFileRequest> openRequests;
  std::vector<TFileRequest> saveRequests;
  std::vector<QString> dialogs;  // object names of the dialogs run

  // Number of questions that found no scripted answer.
  int unscripted = 0;
};

inline QMessageBox::StandardButton TScriptedUserDialogs::Message(QWidget*, const TMessageRequest& request) {
  messages.push_back(request);
  if (messageAnswers.empty()) {
    // A lone OK needs no script: it is the only answer there is.
    if (request.buttons == QMessageBox::Ok || request.buttons == QMessageBox::NoButton) return QMessageBox::Ok;
    ++unscripted;
    return QMessageBox::Cancel;
  }
  const QMessageBox::StandardButton answer = messageAnswers.front();
  messageAnswers.pop_front();
  return answer;
}

inline QString TScriptedUserDialogs::OpenFileName(QWidget*, const TFileRequest& request) {
  openRequests.push_back(request);
  if (openAnswers.empty()) {
    ++unscripted;
    return QString();
  }
  QString answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

inline QString TScriptedUserDialogs::SaveFileName(QWidget*, const TFileRequest& request) {
  saveRequests.push_back(request);
  if (saveAnswers.empty()) {
    ++unscripted;
    return QString();
  }
  QString answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

inline int TScriptedUserDialogs::Exec(QDialog* dialog) {
  dialogs.push_back(dialog->objectName());
  if (dialogAnswers.empty()) {
    ++unscripted;
    return QDialog::Rejected;
  }
  DialogHandler handler = std::move(dialogAnswers.front());
  dialogAnswers.pop_front();
  return handler(dialog);
}
