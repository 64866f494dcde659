#include "TextSearch.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include "FindReplaceDialog.h"
#include "UserDialogs.h"

TTextSearch::TTextSearch(QPlainTextEdit* text, TUserDialogs& dialogs, QWidget* parent)
    : QObject(parent), text_(text), dialogs_(dialogs), parent_(parent) {
  FindDialog = new TFindReplaceDialog(TFindReplaceDialog::Kind::Find, parent);
  ReplaceDialog = new TFindReplaceDialog(TFindReplaceDialog::Kind::Replace, parent);
  connect(FindDialog, &TFindReplaceDialog::FindNext, this, [this] { FindDialogFind(FindDialog); });
  connect(ReplaceDialog, &TFindReplaceDialog::FindNext, this, [this] { FindDialogFind(ReplaceDialog); });
  connect(ReplaceDialog, &TFindReplaceDialog::Replace, this, [this] { ReplaceDialogReplace(false); });
  connect(ReplaceDialog, &TFindReplaceDialog::ReplaceAll, this, [this] { ReplaceDialogReplace(true); });
}

namespace {

// A selection spanning lines is no search text: the dialogs take one line.
QString SelectedSearchText(const QPlainTextEdit* text) {
  QString selected = text->textCursor().selectedText();
  const qsizetype lineBreak = selected.indexOf(QChar::ParagraphSeparator);
  if (lineBreak >= 0) selected.truncate(lineBreak);
  return selected;
}

}  // namespace

void TTextSearch::EditFindExecute() {
  FindDialog->SetFindText(SelectedSearchText(text_));
  FindDialog->Present();
}

void TTextSearch::EditReplaceExecute() {
  ReplaceDialog->SetFindText(SelectedSearchText(text_));
  ReplaceDialog->Present();
  FindCount = 0;
}

void TTextSearch::RememberPattern(const QString& pattern) {
  if (!recent_.isEmpty() && recent_.front() == pattern) return;
  recent_.removeAll(pattern);
  recent_.prepend(pattern);
  while (recent_.size() > kRecentPatterns) recent_.removeLast();
  FindDialog->SetRecentPatterns(recent_);
  ReplaceDialog->SetRecentPatterns(recent_);
}

bool TTextSearch::FindNextMatch(TFindReplaceDialog* dialog) {
  QTextCursor caret = text_->textCursor();
  // Restarting one character after the start of the selection finds a match
  // that overlaps the current one.
  if (caret.hasSelection()) {
    caret.setPosition(caret.selectionStart() + 1);
    text_->setTextCursor(caret);
  }
  const QString pattern = dialog->FindText();
  if (pattern.isEmpty()) return false;
  RememberPattern(pattern);
  const QTextCursor found = text_->document()->find(pattern, caret.position(), dialog->Flags());
  if (found.isNull()) return false;
  text_->setTextCursor(found);
  text_->ensureCursorVisible();
  ++FindCount;
  text_->setFocus();
  return true;
}

void TTextSearch::ReportEnd(TFindReplaceDialog* dialog) {
  if (dialog == ReplaceDialog) {
    dialogs_.Message(parent_, QStringLiteral("Поиск завершён - конец файла"),
                     QStringLiteral("Сделано замен: %1").arg(FindCount), QMessageBox::NoIcon, QMessageBox::Ok);
    FindCount = 0;
  } else {
    dialogs_.Message(parent_, QStringLiteral("Поиск завершён - конец файла"), QStringLiteral(" Поиск текста"),
                     QMessageBox::NoIcon, QMessageBox::Ok);
  }
  QTextCursor top = text_->textCursor();
  top.setPosition(0);
  text_->setTextCursor(top);
}

void TTextSearch::FindDialogFind(TFindReplaceDialog* dialog) {
  if (!FindNextMatch(dialog)) ReportEnd(dialog);
}

void TTextSearch::ReplaceSelection() {
  QTextCursor caret = text_->textCursor();
  // Whatever is selected is replaced, match or not: the user chose it.
  if (!caret.hasSelection()) return;
  caret.insertText(ReplaceDialog->ReplaceText());
  text_->setTextCursor(caret);
}

bool TTextSearch::SelectionMatches(TFindReplaceDialog* dialog) const {
  const QTextCursor caret = text_->textCursor();
  const QString pattern = dialog->FindText();
  if (!caret.hasSelection() || pattern.isEmpty()) return false;
  const QTextCursor found = text_->document()->find(pattern, caret.selectionStart(), dialog->Flags());
  return !found.isNull() && found.selectionStart() == caret.selectionStart() &&
         found.selectionEnd() == caret.selectionEnd();
}

void TTextSearch::ReplaceDialogReplace(bool all) {
  if (!all) {
    ReplaceSelection();
    FindDialogFind(ReplaceDialog);
    return;
  }
  // Replace-all works on matches only: a selection that the user made for
  // another purpose is left alone, and the report counts the replacements
  // this run made, whatever finds came before it.
  std::int32_t replaced = 0;
  // One undo step takes back the whole replace-all. Each search starts after
  // the text just inserted, so a replacement holding the search text is not
  // replaced again and the loop ends.
  QTextCursor block(text_->document());
  block.beginEditBlock();
  bool match = SelectionMatches(ReplaceDialog);
  if (!match) {
    QTextCursor caret = text_->textCursor();
    if (caret.hasSelection()) {
      caret.setPosition(caret.selectionStart());
      text_->setTextCursor(caret);
    }
    match = FindNextMatch(ReplaceDialog);
  }
  while (match) {
    ReplaceSelection();
    ++replaced;
    match = FindNextMatch(ReplaceDialog);
  }
  block.endEditBlock();
  FindCount = replaced;
  ReportEnd(ReplaceDialog);
}
