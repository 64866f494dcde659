/*
 * Records each request, then takes the answer from the front of the queue for that kind of
 * question. An empty queue gives the cancelling answer and raises unscripted, except for a message
 * whose only button is OK.
 */
#include "ScriptedUserDialogs.h"

QMessageBox::StandardButton TScriptedUserDialogs::Message(QWidget*, const TMessageRequest& request) {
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

QString TScriptedUserDialogs::OpenFileName(QWidget*, const TFileRequest& request) {
  openRequests.push_back(request);
  if (openAnswers.empty()) {
    ++unscripted;
    return QString();
  }
  QString answer = openAnswers.front();
  openAnswers.pop_front();
  return answer;
}

QString TScriptedUserDialogs::SaveFileName(QWidget*, const TFileRequest& request) {
  saveRequests.push_back(request);
  if (saveAnswers.empty()) {
    ++unscripted;
    return QString();
  }
  QString answer = saveAnswers.front();
  saveAnswers.pop_front();
  return answer;
}

int TScriptedUserDialogs::Exec(QDialog* dialog) {
  // Keeps the name, since the dialog may not outlive the call.
  dialogs.push_back(dialog->objectName());
  if (dialogAnswers.empty()) {
    ++unscripted;
    return QDialog::Rejected;
  }
  // Taken off the queue before it runs, so a handler that opens another dialog gets the next
  // answer, not itself again.
  DialogHandler handler = std::move(dialogAnswers.front());
  dialogAnswers.pop_front();
  return handler(dialog);
}
