// A scripted stand-in for TUserDialogs, for tests: records every request and
// answers from queues the test fills. An unscripted question fails loudly
// (it is recorded, and the default answer is Cancel / empty / Rejected).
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
