// Moving about a long base: "go to line" and "back" to where the caret stood
// before a jump (to a fault, a warning, an outcome that uses an evidence, a
// line). The places are text cursors, so they follow the edits made since.
#pragma once

#include <QObject>
#include <QTextCursor>
#include <vector>

class QAction;
class QPlainTextEdit;
class TGoToLineDialog;
class TUserDialogs;

class TEditorNavigation : public QObject {
  Q_OBJECT

 public:
  // text and dialogs must outlive this object; the actions belong to parent.
  TEditorNavigation(QPlainTextEdit* text, TUserDialogs& dialogs, QWidget* parent);

  // Call before the caret jumps: the place it leaves can be gone back to.
  void RememberPlace();
  // A new text: the places of the old one are gone.
  void Forget();

  // Asks for a line number and puts the caret at the start of that line.
  void EditGoToLineExecute();
  // Puts the caret back where it stood before the latest jump; false when
  // there is none.
  bool EditGoBackExecute();

  QAction* EditGoToLine;
  QAction* EditGoBack;
  TGoToLineDialog* GoToLineDialog;

  // At most this many places are kept; the oldest go first.
  static constexpr std::size_t kPlaces = 100;

 private:
  void UpdateBack();

  QPlainTextEdit* text_;
  TUserDialogs& dialogs_;
  std::vector<QTextCursor> places_;
};
