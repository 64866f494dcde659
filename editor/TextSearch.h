// Find and replace over the editor's text control. Searching runs forward
// from the caret and never wraps: reaching the end is reported and the caret
// returns to the top, so the next search starts there.
#pragma once

#include <QObject>
#include <QStringList>
#include <cstdint>

class QPlainTextEdit;
class QWidget;
class TFindReplaceDialog;
class TUserDialogs;

class TTextSearch : public QObject {
  Q_OBJECT

 public:
  // text and dialogs must outlive this object; the two dialogs are created
  // hidden as children of parent.
  TTextSearch(QPlainTextEdit* text, TUserDialogs& dialogs, QWidget* parent);

  // The find command: the selected text becomes the search text (nothing
  // selected: an empty one; the earlier ones are in the drop-down).
  void EditFindExecute();
  // The replace command: likewise, and the count of finds starts again.
  void EditReplaceExecute();

  // The patterns searched for, the latest first, at most kRecentPatterns;
  // both dialogs offer them.
  static constexpr int kRecentPatterns = 10;
  const QStringList& RecentPatterns() const { return recent_; }

  // One forward search with the settings of dialog; reports the end.
  void FindDialogFind(TFindReplaceDialog* dialog);
  // Replaces the selection and searches again. With all, replaces every
  // match from the selection on (the selection only when it is a match) and
  // reports the number of replacements made.
  void ReplaceDialogReplace(bool all);

  // Finds counted for the replace report.
  std::int32_t FindCount = 0;

  TFindReplaceDialog* FindDialog;
  TFindReplaceDialog* ReplaceDialog;

 private:
  // Steps 1 to 4 of a search: true when a match is now selected.
  bool FindNextMatch(TFindReplaceDialog* dialog);
  void ReportEnd(TFindReplaceDialog* dialog);
  void ReplaceSelection();
  // The selection is exactly a match of dialog's pattern under its options.
  bool SelectionMatches(TFindReplaceDialog* dialog) const;
  void RememberPattern(const QString& pattern);

  QPlainTextEdit* text_;
  TUserDialogs& dialogs_;
  QWidget* parent_;
  QStringList recent_;
};
