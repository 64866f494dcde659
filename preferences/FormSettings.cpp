/*
 * Edits preferences through a private working copy, preferences_, which stands between the
 * caller's record and the controls. Execute copies the record in, shows the dialog and copies it
 * back only after OK has passed both ReadValues and CheckValues. ShowValues moves data from the
 * copy to the controls and ReadValues moves it the other way, so each must cover the same
 * settings. Leaving an edit field reaches them through eventFilter and EditExit, and the flag
 * leavingField_ keeps the focus changes they cause from starting another round.
 */
#include "FormSettings.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <string>

#include "HelpViewer.h"
#include "NumberParsers.h"
#include "QtText.h"
#include "UserDialogs.h"
#include "WidgetMetrics.h"

namespace {

constexpr int kHelpContext = 2;
// The least client size. The constructor takes the larger of this and the layout's hint in each
// direction, so a hint of 520 by 230 gives 520 by 245.
constexpr int kClientWidth = 489;
constexpr int kClientHeight = 245;

// "%g" in the C locale: at most six significant digits, a point as separator.
QString FormatG(float value) {
  char buffer[32];
  // std::to_chars ignores the locale and writes no terminating zero, so the length comes from
  // result.ptr. The longest result, such as "-8.88888e+38", has 12 characters, so 32 bytes cannot
  // run out. Six digits also hide float noise: 0.1f, about 0.10000000149 as a double, shows as
  // "0.1".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

// The field's text as the number reader sees it. Characters the code page
// lacks end the number anyway, so they are replaced rather than refused.
std::string FieldBytes(const QLineEdit* field) {
  std::string bytes;
  if (!okb::ToCp1251(field->text(), bytes)) bytes = field->text().toLatin1().toStdString();
  return bytes;
}

// Builds a framed pair of radio buttons. The button group, handed back through items and owned by
// the group box, keeps them exclusive. Their ids are 0 for item0 and 1 for item1; SelectItem and
// ReadValues rely on that, so swapping the captions at a call reverses the meaning of the setting.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const QString& caption, const QString& item0,
                      const QString& item1, QButtonGroup*& items) {
  QGroupBox* group = new QGroupBox(caption, parent);
  group->setObjectName(QString::fromLatin1(name));
  items = new QButtonGroup(group);
  QVBoxLayout* layout = new QVBoxLayout(group);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->setSpacing(0);
  int id = 0;
  for (const QString& text : {item0, item1}) {
    QRadioButton* button = new QRadioButton(text, group);
    // Gives names such as "RadioGroupAnswerMethodItem0"; id is raised only when the button is
    // added below.
    button->setObjectName(QStringLiteral("%1Item%2").arg(QString::fromLatin1(name)).arg(id));
    items->addButton(button, id++);
    layout->addWidget(button);
  }
  return group;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption) {
  QCheckBox* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

// The longest text FormatG gives for a float.
QString WidestValue() { return QStringLiteral("-8.88888e+38"); }

// The width is fixed, so the layout neither stretches nor squeezes the field; it is at least 80
// pixels even with a small font.
QLineEdit* Edit(QWidget* parent, const char* name) {
  QLineEdit* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // The widest value the fields show whole, in the font in use.
  edit->setFixedWidth(std::max(80, okb::LineEditWidthFor(edit, WidestValue())));
  return edit;
}

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
// whichever has the focus. The constructor turns this on again for BitBtnOK alone, so Enter on
// another focused button goes to OK.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  QPushButton* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

// Checking one button unchecks the other, since the group is exclusive. It emits no clicked
// signal.
void SelectItem(QButtonGroup* items, bool first) { items->button(first ? 0 : 1)->setChecked(true); }

}  // namespace

TFormSettings::TFormSettings(TUserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("FormSettings"));
  setWindowTitle(QStringLiteral("Настройки"));
  // Gives the copy defined values before the ShowValues at the end of the constructor, so the
  // controls are filled even before the first Execute.
  SetDefaultPreferences(preferences_);

  RadioGroupAnswerMethod = RadioGroup(this, "RadioGroupAnswerMethod",
                                      QStringLiteral(" Способ ввода ответа пользователя (F8) "),
                                      QStringLiteral("Коэффициент уверенности"), QStringLiteral("Вероятность"),
                                      answerMethodItems_);
  RadioGroupResultsFormat = RadioGroup(this, "RadioGroupResultsFormat", QStringLiteral(" Формат показа результатов "),
                                       QStringLiteral("Вероятности"), QStringLiteral("Проценты"), resultsFormatItems_);
  CheckBoxAutoloadCFG = CheckBox(this, "CheckBoxAutoloadCFG", QStringLiteral("Автозагрузка последней конфигурации"));
  CheckBoxKNBToCFG = CheckBox(this, "CheckBoxKNBToCFG", QStringLiteral("Включать параметры БЗ в конфигурацию"));
  CheckBoxShowHints = CheckBox(this, "CheckBoxShowHints", QStringLiteral("Всплывающие подсказки"));

  QGroupBox* range = new QGroupBox(QStringLiteral(" Диапазон коэффициента уверенности "), this);
  range->setObjectName(QStringLiteral("GroupBoxResponseRange"));
  EditResponseNo = Edit(range, "EditResponseNo");
  EditResponseYes = Edit(range, "EditResponseYes");
  // A label and not an edit field, because the middle of the scale is computed from its two ends
  // in ReadValues.
  LabelResponseUnknown = new QLabel(range);
  LabelResponseUnknown->setObjectName(QStringLiteral("LabelResponseUnknown"));
  LabelResponseUnknown->setFrameShape(QFrame::Panel);
  LabelResponseUnknown->setFrameShadow(QFrame::Sunken);
  LabelResponseUnknown->setAlignment(Qt::AlignCenter);
  LabelResponseUnknown->setFixedWidth(EditResponseNo->width());
  QGridLayout* rangeLayout = new QGridLayout(range);
  rangeLayout->setContentsMargins(8, 2, 8, 6);
  rangeLayout->setVerticalSpacing(2);
  // Captions go into row 0 and their fields into row 1 of the same column, so this order must
  // match the three addWidget calls after the loop.
  const QString rangeCaptions[] = {QStringLiteral("( Нет )"), QStringLiteral("( Не знаю )"), QStringLiteral("( Да )")};
  for (int column = 0; column < 3; ++column) {
    QLabel* caption = new QLabel(rangeCaptions[column], range);
    caption->setAlignment(Qt::AlignCenter);
    rangeLayout->addWidget(caption, 0, column);
  }
  rangeLayout->addWidget(EditResponseNo, 1, 0);
  rangeLayout->addWidget(LabelResponseUnknown, 1, 1);
  rangeLayout->addWidget(EditResponseYes, 1, 2);

  QGroupBox* classification = new QGroupBox(QStringLiteral(" Классификация результатов "), this);
  classification->setObjectName(QStringLiteral("GroupBoxClassification"));
  CheckBoxResultsDifference =
      CheckBox(classification, "CheckBoxResultsDifference", QStringLiteral("Различное изображение результатов"));
  EditResultsTrue = Edit(classification, "EditResultsTrue");
  EditResultsFalse = Edit(classification, "EditResultsFalse");
  QGridLayout* classLayout = new QGridLayout(classification);
  classLayout->setContentsMargins(8, 2, 8, 6);
  classLayout->setVerticalSpacing(0);
  classLayout->addWidget(CheckBoxResultsDifference, 0, 0, 1, 2);
  classLayout->addWidget(new QLabel(QStringLiteral("Исход считать достоверным,"), classification), 1, 0);
  classLayout->addWidget(new QLabel(QStringLiteral("если вероятность  >="), classification), 2, 0);
  classLayout->addWidget(EditResultsTrue, 2, 1);
  classLayout->addWidget(new QLabel(QStringLiteral("или недостоверным,"), classification), 3, 0);
  classLayout->addWidget(new QLabel(QStringLiteral("если вероятность  <="), classification), 4, 0);
  classLayout->addWidget(EditResultsFalse, 4, 1);

  CheckBoxCheckAssociation = CheckBox(this, "CheckBoxCheckAssociation",
                                      QStringLiteral("Информировать об отсутствии ассоциации с программой файлов \".okb\""));
  CheckBoxCloseConfirm =
      CheckBox(this, "CheckBoxCloseConfirm", QStringLiteral("Запрос подтверждения при выходе из программы"));

  QGroupBox* course = new QGroupBox(QStringLiteral(" Ход консультации "), this);
  course->setObjectName(QStringLiteral("GroupBoxConsultationCourse"));
  ComboBoxStopRule = new QComboBox(course);
  ComboBoxStopRule->setObjectName(QStringLiteral("ComboBoxStopRule"));
  // In the order of TStopRule's values.
  ComboBoxStopRule->addItems({QStringLiteral("когда вопросы кончатся"), QStringLiteral("когда лидер определён"),
                              QStringLiteral("когда исход достоверен")});
  ComboBoxStopRule->setToolTip(QStringLiteral(
      "Когда вопросы кончатся — как всегда; когда лидер определён — как только никакие ответы на оставшиеся "
      "свидетельства не выведут вперёд другой исход; когда исход достоверен — как только первый исход достигнет "
      "порога достоверности"));
  ComboBoxQuestionOrder = new QComboBox(course);
  ComboBoxQuestionOrder->setObjectName(QStringLiteral("ComboBoxQuestionOrder"));
  // The item index is cast to and from TQuestionOrder in ShowValues and ReadValues, so the items
  // must stay in the order of its values.
  ComboBoxQuestionOrder->addItems({QStringLiteral("по значимости"), QStringLiteral("по ожидаемой информации")});
  ComboBoxQuestionOrder->setToolTip(QStringLiteral(
      "По значимости — самое значимое свидетельство; по ожидаемой информации — то, ответ на которое больше всего "
      "уменьшит неопределённость в том, какой исход верен"));
  CheckBoxSettleOutcomes = CheckBox(course, "CheckBoxSettleOutcomes",
                                    QStringLiteral("Фиксировать исходы у 0 и 1 (от 0.99999 и до 0.00001)"));
  QLabel* stopLabel = new QLabel(QStringLiteral("&Завершать консультацию:"), course);
  // The buddy receives the focus when the user presses the label's Alt mnemonic, marked by the
  // ampersand in its text.
  stopLabel->setBuddy(ComboBoxStopRule);
  QLabel* orderLabel = new QLabel(QStringLiteral("По&рядок вопросов:"), course);
  orderLabel->setBuddy(ComboBoxQuestionOrder);
  QGridLayout* courseLayout = new QGridLayout(course);
  courseLayout->setContentsMargins(8, 2, 8, 6);
  courseLayout->setVerticalSpacing(2);
  courseLayout->addWidget(stopLabel, 0, 0);
  courseLayout->addWidget(ComboBoxStopRule, 0, 1);
  courseLayout->addWidget(orderLabel, 1, 0);
  courseLayout->addWidget(ComboBoxQuestionOrder, 1, 1);
  courseLayout->addWidget(CheckBoxSettleOutcomes, 2, 0, 1, 2);
  courseLayout->setColumnStretch(1, 1);

  BitBtnOK = Button(this, "BitBtnOK", QStringLiteral("OK"));
  BitBtnOK->setAutoDefault(true);
  BitBtnOK->setDefault(true);
  BitBtnCancel = Button(this, "BitBtnCancel", QStringLiteral("Отмена"));
  BitBtnDefault = Button(this, "BitBtnDefault", QStringLiteral("По умолчанию"));
  BitBtnHelp = Button(this, "BitBtnHelp", QStringLiteral("Справка"));

  ActionAnswerType = new QAction(QStringLiteral("Переключить способ ответа пользователя"), this);
  ActionAnswerType->setObjectName(QStringLiteral("ActionAnswerType"));
  ActionAnswerType->setShortcut(Qt::Key_F8);
  ActionAnswerType->setShortcutContext(Qt::WindowShortcut);
  ActionHelp = new QAction(QStringLiteral("Справка"), this);
  ActionHelp->setObjectName(QStringLiteral("ActionHelp"));
  ActionHelp->setShortcut(Qt::Key_F1);
  ActionHelp->setShortcutContext(Qt::WindowShortcut);
  // The window-wide shortcuts F8 and F1 work only once their actions are added to the dialog.
  addAction(ActionAnswerType);
  addAction(ActionHelp);

  QVBoxLayout* left = new QVBoxLayout;
  left->setSpacing(2);
  left->addWidget(RadioGroupAnswerMethod);
  left->addWidget(RadioGroupResultsFormat);
  left->addWidget(CheckBoxAutoloadCFG);
  left->addWidget(CheckBoxKNBToCFG);
  left->addWidget(CheckBoxShowHints);
  // Takes up the spare height, so the shorter column stays packed at the top instead of spreading
  // out.
  left->addStretch();
  QVBoxLayout* right = new QVBoxLayout;
  right->setSpacing(2);
  right->addWidget(range);
  right->addWidget(classification);
  right->addStretch();
  QHBoxLayout* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  QHBoxLayout* buttons = new QHBoxLayout;
  for (QPushButton* b : {BitBtnOK, BitBtnCancel, BitBtnDefault, BitBtnHelp}) buttons->addWidget(b);
  QVBoxLayout* all = new QVBoxLayout(this);
  all->setContentsMargins(6, 4, 6, 6);
  all->setSpacing(2);
  all->addLayout(columns);
  all->addWidget(course);
  all->addWidget(CheckBoxCheckAssociation);
  all->addWidget(CheckBoxCloseConfirm);
  all->addLayout(buttons);
  // The designed size, or more where the system's font needs it.
  setFixedSize(all->sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));

  // Only these four fields are watched. Check boxes, radio buttons and lists are not read when
  // they change, but together with the fields at the next ReadValues.
  for (QLineEdit* edit : {EditResponseNo, EditResponseYes, EditResultsTrue, EditResultsFalse})
    edit->installEventFilter(this);
  setTabOrder(RadioGroupAnswerMethod, EditResponseNo);
  // The course of a consultation in the order it is shown: below the two columns.
  setTabOrder(EditResultsFalse, ComboBoxStopRule);
  // Each call puts its second widget right after its first, so the calls must follow the chain
  // from one control to the next.
  setTabOrder(ComboBoxStopRule, ComboBoxQuestionOrder);
  setTabOrder(ComboBoxQuestionOrder, CheckBoxSettleOutcomes);
  setTabOrder(CheckBoxSettleOutcomes, CheckBoxCheckAssociation);

  connect(BitBtnOK, &QPushButton::clicked, this, &TFormSettings::BitBtnOKClick);
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtnDefault, &QPushButton::clicked, this, &TFormSettings::BitBtnDefaultClick);
  connect(BitBtnHelp, &QPushButton::clicked, ActionHelp, &QAction::trigger);
  connect(ActionAnswerType, &QAction::triggered, this, &TFormSettings::ActionAnswerTypeExecute);
  connect(ActionHelp, &QAction::triggered, this, &TFormSettings::ActionHelpExecute);

  // Must stay after the controls are created, since ShowValues uses nearly all of them and the
  // pointers start as null.
  ShowValues();
}

bool TFormSettings::Execute(TPreferences& preferences) {
  FormActivate(preferences);
  // The dialog object is reused, so a true left by an earlier OK has to be cleared before each
  // showing.
  acceptedByOK_ = false;
  const int result = dialogs_.Exec(this);
  // Both conditions are needed: an accepted result that did not come through BitBtnOKClick has
  // passed no checks and must not reach the caller's record.
  if (result != QDialog::Accepted || !acceptedByOK_) return false;
  preferences = preferences_;
  return true;
}

// Replaces the whole copy, dropping edits left from an earlier showing that was cancelled. The
// values are not checked here.
void TFormSettings::FormActivate(const TPreferences& preferences) {
  preferences_ = preferences;
  ShowValues();
}

// The copy is the authority: text in a field that was not accepted is overwritten by the last
// accepted value. No slot is connected to the controls' change signals, so filling them starts no
// reading.
void TFormSettings::ShowValues() {
  EditResultsTrue->setText(FormatG(preferences_.resultsTrue));
  EditResultsFalse->setText(FormatG(preferences_.resultsFalse));
  EditResponseNo->setText(FormatG(preferences_.responseNo));
  EditResponseYes->setText(FormatG(preferences_.responseYes));
  LabelResponseUnknown->setText(FormatG(preferences_.responseUnknown));
  SelectItem(answerMethodItems_, preferences_.answerAsCF);
  SelectItem(resultsFormatItems_, preferences_.resultsAsProbabilities);
  // The inverse of the cast in ReadValues: the enum's value is the item's index.
  ComboBoxStopRule->setCurrentIndex(static_cast<int>(preferences_.stopRule));
  ComboBoxQuestionOrder->setCurrentIndex(static_cast<int>(preferences_.questionOrder));
  CheckBoxSettleOutcomes->setChecked(preferences_.settleOutcomes);
  CheckBoxShowHints->setChecked(preferences_.showHints);
  CheckBoxAutoloadCFG->setChecked(preferences_.autoloadCFG);
  CheckBoxResultsDifference->setChecked(preferences_.resultsDifference);
  CheckBoxKNBToCFG->setChecked(preferences_.knbToCFG);
  CheckBoxCheckAssociation->setChecked(preferences_.checkAssociation);
  CheckBoxCloseConfirm->setChecked(preferences_.closeConfirm);
}

void TFormSettings::Refuse(const QString& text, QLineEdit* field) {
  dialogs_.Message(this, text, QStringLiteral("Ошибка!"), QMessageBox::NoIcon);
  // Moving the focus back leaves the field that had it; that is no leaving
  // by the user and reads nothing.
  const bool wasLeaving = leavingField_;
  // The old value is restored rather than set to false because Refuse also runs inside EditExit,
  // where the flag is already true and must stay so until EditExit ends. When called from OK, the
  // flag goes back to false.
  leavingField_ = true;
  field->setFocus(Qt::OtherFocusReason);
  leavingField_ = wasLeaving;
}

// Reads the scale's ends first, then the thresholds, then the choices. Bad entries are treated
// differently: a scale end is silently ignored and keeps its old value, an empty threshold does
// the same, and any other bad threshold is reported and stops the reading.
int TFormSettings::ReadValues(QWidget* nextFocus) {
  // Cancel must work while a field holds a bad entry.
  if (nextFocus != nullptr && nextFocus == BitBtnCancel) return 0;

  int code = 0;
  // Any finite float may be an end of the scale. The string returned by FieldBytes is a temporary
  // that lives until the call is complete, so c_str() stays valid for the parser.
  float value = okb::ParseFloatInRange(FieldBytes(EditResponseNo).c_str(), -FLT_MAX, FLT_MAX, code);
  if (code == okb::kParseOk) preferences_.responseNo = value;
  value = okb::ParseFloatInRange(FieldBytes(EditResponseYes).c_str(), -FLT_MAX, FLT_MAX, code);
  if (code == okb::kParseOk) preferences_.responseYes = value;
  // Computed from the copy after both ends are settled, so an ignored entry counts with its old
  // value. Ends of -5 and 5 give 0; ends of 0 and 1 give 0.5.
  preferences_.responseUnknown = (preferences_.responseYes + preferences_.responseNo) * 0.5f;

  value = okb::ParseFloatInRange(FieldBytes(EditResultsTrue).c_str(), 0.0f, 1.0f, code);
  if (code == okb::kParseOk) {
    // The new value goes straight into the copy; whether it lies above the other threshold is left
    // to CheckValues, so the two fields can be changed one after the other.
    preferences_.resultsTrue = value;
  } else if (code != okb::kParseEmpty) {
    Refuse(QStringLiteral("Пороговое значение вероятности достоверного исхода должно быть числом, "
                          "принадлежащим интервалу  [ 0 ; 1 ]"),
           EditResultsTrue);
    // Stops here, with the scale's ends already stored and everything below still unread.
    return 1;
  }
  value = okb::ParseFloatInRange(FieldBytes(EditResultsFalse).c_str(), 0.0f, 1.0f, code);
  if (code == okb::kParseOk) {
    preferences_.resultsFalse = value;
  } else if (code != okb::kParseEmpty) {
    Refuse(QStringLiteral("Пороговое значение вероятности недостоверного исхода должно быть числом, "
                          "принадлежащим интервалу  [ 0 ; 1 ]"),
           EditResultsFalse);
    return 1;
  }

  // Id 0 is the first radio button, the one SelectItem checks for true.
  preferences_.answerAsCF = answerMethodItems_->checkedId() == 0;
  preferences_.resultsAsProbabilities = resultsFormatItems_->checkedId() == 0;
  preferences_.showHints = CheckBoxShowHints->isChecked();
  preferences_.autoloadCFG = CheckBoxAutoloadCFG->isChecked();
  preferences_.resultsDifference = CheckBoxResultsDifference->isChecked();
  preferences_.knbToCFG = CheckBoxKNBToCFG->isChecked();
  preferences_.checkAssociation = CheckBoxCheckAssociation->isChecked();
  preferences_.closeConfirm = CheckBoxCloseConfirm->isChecked();
  // Valid because the list's items stand in the order of the enum's values.
  preferences_.stopRule = static_cast<TStopRule>(ComboBoxStopRule->currentIndex());
  preferences_.questionOrder = static_cast<TQuestionOrder>(ComboBoxQuestionOrder->currentIndex());
  preferences_.settleOutcomes = CheckBoxSettleOutcomes->isChecked();
  return 0;
}

// Compares values with each other, which ReadValues does not do. Only the first problem found is
// returned.
int TFormSettings::CheckValues() const {
  // Equal thresholds fail too: 0.7 and 0.7 give 1. Written as a negated comparison, the test also
  // rejects a NaN.
  if (!(preferences_.resultsTrue > preferences_.resultsFalse)) return 1;
  // Only the distance counts, so a reversed scale is accepted: no at 5 and yes at -5 are 10 apart.
  // Ends of 1 and 1.00001 are too close and give 2.
  if (!(std::abs(preferences_.responseYes - preferences_.responseNo) > 0.00002f)) return 2;
  return 0;
}

void TFormSettings::EditExit(QWidget* nextFocus) {
  // A message or a focus change made while an exit is being handled can send another FocusOut;
  // without this test the fields would be read again in the middle of the first reading.
  if (leavingField_) return;
  leavingField_ = true;
  // The result is not needed, because ShowValues must follow in either case. If a threshold of 0.9
  // is overwritten with 1.5, the user sees the message, the focus returns to the field and it
  // shows 0.9 again.
  ReadValues(nextFocus);
  ShowValues();
  leavingField_ = false;
}

void TFormSettings::BitBtnOKClick() {
  // Passing BitBtnOK means the target is not Cancel, so the fields are really read. A refusal has
  // already been reported by then, and the dialog just stays open.
  if (ReadValues(BitBtnOK) != 0) {
    ShowValues();
    return;
  }
  // Shows the values as they were understood before they are compared, so the fields match the
  // copy while a message from the checks below is open.
  ShowValues();
  switch (CheckValues()) {
    case 1:
      dialogs_.Message(this,
                       QStringLiteral("Пороговое значение вероятности достоверного исхода должно быть больше, "
                                      "чем значение для недостоверного"),
                       QStringLiteral("Ошибка!"), QMessageBox::NoIcon);
      // The dialog stays open with the entered values in both the copy and the fields, ready to be
      // corrected.
      return;
    case 2:
      dialogs_.Message(this, QStringLiteral("Диапазон изменения коэффициента уверенности должен быть шире"),
                       QStringLiteral("Ошибка!"), QMessageBox::NoIcon);
      return;
    default:
      // Set before accept(), which ends the showing; Execute tests the flag right after that.
      acceptedByOK_ = true;
      accept();
  }
}

// Resets the copy only. The caller's record changes if OK follows, and Cancel still discards the
// defaults.
void TFormSettings::BitBtnDefaultClick() {
  SetDefaultPreferences(preferences_);
  ShowValues();
}

void TFormSettings::ActionAnswerTypeExecute() {
  // Changes the copy as well as the radio button, because the next ShowValues fills the buttons
  // from the copy.
  preferences_.answerAsCF = !preferences_.answerAsCF;
  SelectItem(answerMethodItems_, preferences_.answerAsCF);
}

void TFormSettings::ActionHelpExecute() { okb::ShowHelp(this, dialogs_, kHelpContext); }

bool TFormSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The dialog losing the keyboard (hidden, another window, a pop-up)
    // is no leaving of the field: Esc with a bad entry must close silently.
    if (isVisible() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      // Qt has already switched the focus widget when it sends FocusOut, so this is where the
      // focus is going, or null. ReadValues needs it to recognise Cancel. For a mouse click on OK
      // the exit is skipped, since its message and focus change would come in the middle of the
      // click; reaching OK with Tab still reads the fields here.
      QWidget* next = QApplication::focusWidget();
      // A click on OK reads every field itself.
      if (!(reason == Qt::MouseFocusReason && next == BitBtnOK)) EditExit(next);
    }
  }
  // The event is passed on, so the field still does its own work on losing the focus.
  return QDialog::eventFilter(watched, event);
}

void TFormSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // frameGeometry includes the title bar and borders, so the whole window is centred. In an area
    // of 1920 by 1040 at the origin, a frame of 495 by 274 goes to (959 - 247, 519 - 137), which
    // is (712, 382). This is repeated at each showing, so a position the user dragged the dialog
    // to is not kept.
    move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
}
