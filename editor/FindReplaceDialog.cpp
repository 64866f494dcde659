/*
 * Builds one dialog in two shapes, find or replace, and turns its widgets into plain answers and
 * signals. Clicks on the search and replace buttons are passed on as signals, and the receiver
 * then asks for the text and options through the getters. The replace widgets exist only in the
 * replace shape, so code shared by both shapes tests their pointers first. Each change of the
 * search text runs through UpdateButtons, which keeps the buttons in step with it. Cancelling only
 * hides the dialog, so its text and choices are still there when Present shows it again.
 */
#include "FindReplaceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindReplaceDialog::TFindReplaceDialog(Kind kind, QWidget* parent) : QDialog(parent), kind_(kind) {
  const bool replacing = kind == Kind::Replace;
  setObjectName(replacing ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
  setWindowTitle(replacing ? QStringLiteral("Заменить") : QStringLiteral("Найти"));
  setModal(false);
  setSizeGripEnabled(false);

  auto* fields = new QFormLayout;
  ComboBoxFindText = new QComboBox(this);
  ComboBoxFindText->setObjectName(QStringLiteral("ComboBoxFindText"));
  // This must come before lineEdit() and setCompleter() below: a combo box has no line edit until
  // it is editable.
  ComboBoxFindText->setEditable(true);
  // The list holds what was searched for, kept by TTextSearch; typing and
  // Enter search rather than add to it.
  ComboBoxFindText->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxFindText->setMinimumWidth(220);
  // The width follows the minimum contents length and not the longest entry, so a long recent
  // pattern does not widen the dialog.
  ComboBoxFindText->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  EditFindText = ComboBoxFindText->lineEdit();
  EditFindText->setObjectName(QStringLiteral("EditFindText"));
  // A pattern is matched as typed: no completion from the list.
  ComboBoxFindText->setCompleter(nullptr);
  auto* findLabel = new QLabel(QStringLiteral("&Образец:"), this);
  findLabel->setBuddy(ComboBoxFindText);
  fields->addRow(findLabel, ComboBoxFindText);
  if (replacing) {
    EditReplaceText = new QLineEdit(this);
    EditReplaceText->setObjectName(QStringLiteral("EditReplaceText"));
    auto* replaceLabel = new QLabel(QStringLiteral("Заменить &на:"), this);
    replaceLabel->setBuddy(EditReplaceText);
    fields->addRow(replaceLabel, EditReplaceText);
  }
  CheckBoxWholeWord = new QCheckBox(QStringLiteral("&Только слово целиком"), this);
  CheckBoxWholeWord->setObjectName(QStringLiteral("CheckBoxWholeWord"));
  CheckBoxMatchCase = new QCheckBox(QStringLiteral("С учётом &регистра"), this);
  CheckBoxMatchCase->setObjectName(QStringLiteral("CheckBoxMatchCase"));

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addSpacing(6);
  left->addWidget(CheckBoxWholeWord);
  left->addWidget(CheckBoxMatchCase);
  left->addStretch(1);

  auto* buttons = new QVBoxLayout;
  ButtonFindNext = new QPushButton(QStringLiteral("Найти &далее"), this);
  ButtonFindNext->setObjectName(QStringLiteral("ButtonFindNext"));
  // Enter in the search field presses this button.
  ButtonFindNext->setDefault(true);
  buttons->addWidget(ButtonFindNext);
  if (replacing) {
    ButtonReplace = new QPushButton(QStringLiteral("&Заменить"), this);
    ButtonReplace->setObjectName(QStringLiteral("ButtonReplace"));
    ButtonReplaceAll = new QPushButton(QStringLiteral("Заменить &все"), this);
    ButtonReplaceAll->setObjectName(QStringLiteral("ButtonReplaceAll"));
    buttons->addWidget(ButtonReplace);
    buttons->addWidget(ButtonReplaceAll);
  }
  ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(ButtonCancel);
  buttons->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  // The dialog takes exactly its size hint and cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(ButtonFindNext, &QPushButton::clicked, this, &TFindReplaceDialog::FindNext);
  if (replacing) {
    connect(ButtonReplace, &QPushButton::clicked, this, &TFindReplaceDialog::Replace);
    connect(ButtonReplaceAll, &QPushButton::clicked, this, &TFindReplaceDialog::ReplaceAll);
  }
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::hide);
  connect(EditFindText, &QLineEdit::textChanged, this, &TFindReplaceDialog::UpdateButtons);
  // No textChanged has come yet, so this call gives the buttons their first state: disabled, as
  // the field is empty.
  UpdateButtons();
}

QString TFindReplaceDialog::FindText() const { return EditFindText->text(); }

void TFindReplaceDialog::SetFindText(const QString& text) { EditFindText->setText(text); }

void TFindReplaceDialog::SetRecentPatterns(const QStringList& patterns) {
  // Refilling the list disturbs the field: clear() empties it, and adding to an empty combo box
  // selects the first entry and copies it in. The typed text is therefore saved here and put back
  // last, after the index is reset to -1. The textChanged signals sent on the way end with the
  // restored text, so the buttons finish in the right state. The cursor and selection in the field
  // are not kept.
  const QString text = EditFindText->text();
  ComboBoxFindText->clear();
  ComboBoxFindText->addItems(patterns);
  ComboBoxFindText->setCurrentIndex(-1);
  EditFindText->setText(text);
}

QString TFindReplaceDialog::ReplaceText() const { return EditReplaceText ? EditReplaceText->text() : QString(); }

bool TFindReplaceDialog::MatchCase() const { return CheckBoxMatchCase->isChecked(); }

bool TFindReplaceDialog::WholeWord() const { return CheckBoxWholeWord->isChecked(); }

QTextDocument::FindFlags TFindReplaceDialog::Flags() const {
  QTextDocument::FindFlags flags;
  if (MatchCase()) flags |= QTextDocument::FindCaseSensitively;
  if (WholeWord()) flags |= QTextDocument::FindWholeWords;
  return flags;
}

void TFindReplaceDialog::Present() {
  show();
  raise();
  activateWindow();
  ComboBoxFindText->setFocus();
  // Selecting comes after the focus is set, so that the whole pattern is left selected whatever
  // the focus change did.
  EditFindText->selectAll();
}

void TFindReplaceDialog::UpdateButtons() {
  // Nothing to look for: the search buttons would only report the end.
  const bool any = !EditFindText->text().isEmpty();
  ButtonFindNext->setEnabled(any);
  // Null in the find dialog, as is the next one.
  if (ButtonReplace) ButtonReplace->setEnabled(any);
  if (ButtonReplaceAll) ButtonReplaceAll->setEnabled(any);
}
