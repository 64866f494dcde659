// The small modeless find and replace dialogs of the editor. They only collect
// the search text and options and send events; TTextSearch does the searching.
#pragma once

#include <QDialog>
#include <QTextDocument>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TFindReplaceDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Kind { Find, Replace };

  explicit TFindReplaceDialog(Kind kind, QWidget* parent = nullptr);

  Kind DialogKind() const { return kind_; }
  QString FindText() const;
  void SetFindText(const QString& text);
  // The earlier search texts the drop-down offers, the latest first; the
  // search text itself stays as it is.
  void SetRecentPatterns(const QStringList& patterns);
  QString ReplaceText() const;  // empty for the find dialog
  bool MatchCase() const;
  bool WholeWord() const;
  // The search options the dialog's choices give (always forward).
  QTextDocument::FindFlags Flags() const;

  // Shows the dialog, or raises it when already shown, with the search text
  // selected so that typing replaces it.
  void Present();

  // The search text: the editable field of the drop-down of recent patterns.
  QComboBox* ComboBoxFindText;
  QLineEdit* EditFindText;
  QLineEdit* EditReplaceText = nullptr;
  QCheckBox* CheckBoxMatchCase;
  QCheckBox* CheckBoxWholeWord;
  QPushButton* ButtonFindNext;
  QPushButton* ButtonReplace = nullptr;
  QPushButton* ButtonReplaceAll = nullptr;
  QPushButton* ButtonCancel;

 signals:
  void FindNext();
  void Replace();
  void ReplaceAll();

 private:
  void UpdateButtons();

  Kind kind_;
};
