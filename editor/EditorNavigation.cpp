/*
 * Keeps a stack of caret places so that a jump in the text can be taken back. A jump first pushes
 * the place the caret leaves; going back pops the newest one without recording where the caret
 * was, so there is no way forward again. Each change of the stack ends in UpdateBack, which
 * enables the back action only while a place is left.
 */
#include "EditorNavigation.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "GoToLineDialog.h"
#include "UserDialogs.h"

TEditorNavigation::TEditorNavigation(QPlainTextEdit* text, TUserDialogs& dialogs, QWidget* parent)
    : QObject(parent), text_(text), dialogs_(dialogs) {
  EditGoToLine = new QAction(QStringLiteral("Перейти к с&троке..."), parent);
  EditGoToLine->setObjectName(QStringLiteral("EditGoToLine"));
  EditGoToLine->setToolTip(QStringLiteral("Перейти к строке с заданным номером"));
  EditGoToLine->setStatusTip(EditGoToLine->toolTip());
  EditGoToLine->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  EditGoBack = new QAction(QStringLiteral("&Назад"), parent);
  EditGoBack->setObjectName(QStringLiteral("EditGoBack"));
  EditGoBack->setToolTip(QStringLiteral("Вернуться туда, где курсор стоял до перехода"));
  EditGoBack->setStatusTip(EditGoBack->toolTip());
  EditGoBack->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
  parent->addAction(EditGoToLine);
  parent->addAction(EditGoBack);
  GoToLineDialog = new TGoToLineDialog(parent);
  connect(EditGoToLine, &QAction::triggered, this, &TEditorNavigation::EditGoToLineExecute);
  connect(EditGoBack, &QAction::triggered, this, [this] { EditGoBackExecute(); });
  UpdateBack();
}

void TEditorNavigation::RememberPlace() {
  // At the limit the oldest place makes room: with 100 kept, the next push drops the first.
  if (places_.size() == kPlaces) places_.erase(places_.begin());
  places_.push_back(text_->textCursor());
  UpdateBack();
}

void TEditorNavigation::Forget() {
  places_.clear();
  UpdateBack();
}

void TEditorNavigation::EditGoToLineExecute() {
  const QTextCursor caret = text_->textCursor();
  // The empty block after a final line break is no line of the text.
  const QTextDocument* document = text_->document();
  int lines = document->blockCount();
  if (lines > 1 && document->lastBlock().text().isEmpty()) --lines;
  GoToLineDialog->Prepare(lines, std::min(caret.blockNumber() + 1, lines));
  if (dialogs_.Exec(GoToLineDialog) != QDialog::Accepted) {
    text_->setFocus();
    return;
  }
  const QTextBlock block = text_->document()->findBlockByNumber(GoToLineDialog->Line() - 1);
  if (!block.isValid()) return;
  // Must run before the caret moves, and only after the checks, so a cancelled dialog leaves no
  // place behind.
  RememberPlace();
  text_->setTextCursor(QTextCursor(block));
  text_->ensureCursorVisible();
  text_->setFocus();
}

bool TEditorNavigation::EditGoBackExecute() {
  if (places_.empty()) return false;
  QTextCursor place = places_.back();
  places_.pop_back();
  UpdateBack();
  text_->setTextCursor(place);
  text_->ensureCursorVisible();
  text_->setFocus();
  return true;
}

void TEditorNavigation::UpdateBack() { EditGoBack->setEnabled(!places_.empty()); }
