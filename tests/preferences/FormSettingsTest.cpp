/*
 * Drives the settings dialog through its child widgets, looked up by object name, and compares
 * what they show with the messages raised and the preferences record. Some tests call FormActivate
 * and then the form's own methods directly, without opening the dialog. Others queue a lambda in
 * the scripted dialogs and call Execute; the lambda then plays the user, filling fields and
 * pressing buttons, and its return value serves as the dialog's result. One test shows the form
 * for real, because the order of focus and click events matters there, and a last one outside the
 * fixture measures whether long numbers fit.
 */
#include "FormSettings.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "HelpViewer.h"
#include "ScriptedUserDialogs.h"

namespace {

// These texts are compared character for character, including the doubled space before the
// bracket. The case tables below store their addresses, so a null pointer means that no message is
// expected.
const QString kTrueInterval = QStringLiteral(
    "Пороговое значение вероятности достоверного исхода должно быть числом, принадлежащим интервалу  [ 0 ; 1 ]");
const QString kFalseInterval = QStringLiteral(
    "Пороговое значение вероятности недостоверного исхода должно быть числом, принадлежащим интервалу  [ 0 ; 1 ]");
const QString kOrder = QStringLiteral(
    "Пороговое значение вероятности достоверного исхода должно быть больше, чем значение для недостоверного");
const QString kNarrow = QStringLiteral("Диапазон изменения коэффициента уверенности должен быть шире");

class FormSettingsTest : public ::testing::Test {
 protected:
  FormSettingsTest() : form_(dialogs_) {}

  // A missing child is reported by name and then returned as null, so a caller that dereferences
  // the result stops there. EXPECT is used because the fatal ASSERT macros need a function
  // returning void.
  template <typename T>
  T* Child(const char* name) {
    T* child = form_.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QLineEdit* Edit(const char* name) { return Child<QLineEdit>(name); }
  QString Label() { return Child<QLabel>("LabelResponseUnknown")->text(); }
  // Joins the group name and the index, so "RadioGroupAnswerMethod" with 1 looks up
  // "RadioGroupAnswerMethodItem1". The temporary string lives until Child returns, which keeps the
  // c_str pointer valid for the lookup.
  QRadioButton* Item(const char* group, int index) {
    return Child<QRadioButton>((std::string(group) + "Item" + std::to_string(index)).c_str());
  }
  // Keeps the order in which messages were raised. Comparing the whole list with a one-element
  // list therefore checks the number of messages as well as the text.
  QStringList Messages() const {
    QStringList texts;
    for (const TMessageRequest& m : dialogs_.messages) texts << m.text;
    return texts;
  }

  // Must stay above form_: members are built in declaration order, and the form's constructor
  // receives this object. Destruction runs in reverse, so the form goes first.
  TScriptedUserDialogs dialogs_;
  TFormSettings form_;
  TPreferences main_;
};

TEST_F(FormSettingsTest, TheDialogHasItsTitleControlsAndSize) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Настройки"));
  // The width and height are lower bounds, since fonts and styles may need more room. Equal
  // minimum and maximum sizes are what make the dialog impossible to resize.
  EXPECT_GE(form_.width(), 489);
  EXPECT_GE(form_.height(), 245);
  EXPECT_EQ(form_.minimumSize(), form_.maximumSize());
  EXPECT_EQ(Child<QGroupBox>("RadioGroupAnswerMethod")->title(),
            QStringLiteral(" Способ ввода ответа пользователя (F8) "));
  EXPECT_EQ(Item("RadioGroupAnswerMethod", 0)->text(), QStringLiteral("Коэффициент уверенности"));
  EXPECT_EQ(Item("RadioGroupAnswerMethod", 1)->text(), QStringLiteral("Вероятность"));
  EXPECT_EQ(Child<QGroupBox>("RadioGroupResultsFormat")->title(), QStringLiteral(" Формат показа результатов "));
  EXPECT_EQ(Item("RadioGroupResultsFormat", 1)->text(), QStringLiteral("Проценты"));
  EXPECT_EQ(Child<QCheckBox>("CheckBoxCheckAssociation")->text(),
            QStringLiteral("Информировать об отсутствии ассоциации с программой файлов \".okb\""));
  EXPECT_EQ(Child<QPushButton>("BitBtnDefault")->text(), QStringLiteral("По умолчанию"));
  EXPECT_TRUE(Child<QPushButton>("BitBtnOK")->isDefault());
  EXPECT_EQ(Child<QAction>("ActionAnswerType")->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_EQ(Child<QAction>("ActionHelp")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_FALSE(form_.windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST_F(FormSettingsTest, ShowingTakesTheMainRecordAndShowsNumbersAsPercentG) {
  main_.resultsTrue = 0.9f;
  main_.resultsFalse = 0.1f;
  // Six significant digits are expected, with an exponent for very small or large values:
  // -0.000012345678 becomes -1.23457e-05 and 1234567 becomes 1.23457e+06.
  main_.responseNo = -0.000012345678f;
  main_.responseYes = 1234567.0f;
  // Deliberately not the midpoint of the two ends, which would be near 617283.5. The label has to
  // show 3.5, so activation displays the stored value without working it out again.
  main_.responseUnknown = 3.5f;
  main_.answerAsCF = false;
  main_.showHints = false;
  form_.FormActivate(main_);
  EXPECT_EQ(Edit("EditResultsTrue")->text(), QStringLiteral("0.9"));
  EXPECT_EQ(Edit("EditResultsFalse")->text(), QStringLiteral("0.1"));
  EXPECT_EQ(Edit("EditResponseNo")->text(), QStringLiteral("-1.23457e-05"));
  EXPECT_EQ(Edit("EditResponseYes")->text(), QStringLiteral("1.23457e+06"));
  EXPECT_EQ(Label(), QStringLiteral("3.5"));
  EXPECT_TRUE(Item("RadioGroupAnswerMethod", 1)->isChecked());
  EXPECT_TRUE(Item("RadioGroupResultsFormat", 0)->isChecked());
  EXPECT_FALSE(Child<QCheckBox>("CheckBoxShowHints")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("CheckBoxCloseConfirm")->isChecked());
}

// Each row starts from a default record, whose thresholds are 1 and 0 and whose scale runs from -5
// to 5. Unreadable text counts as 0, while an empty field, an overflowing number or "nan" brings
// the old value back silently. A readable threshold outside 0 to 1 also brings the old value back,
// but with a message.
TEST_F(FormSettingsTest, LeavingAThresholdFieldReadsAndShowsItAgain) {
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;
    const QString* message;
  } cases[] = {
      {"EditResultsTrue", "0.5", "0.5", nullptr},
      {"EditResultsTrue", "0,5", "0", nullptr},  // the reader stops at the comma
      {"EditResultsTrue", "abc", "0", nullptr},
      {"EditResultsTrue", "", "1", nullptr},     // empty keeps the old value
      {"EditResultsTrue", "2", "1", &kTrueInterval},
      {"EditResultsTrue", "-0.1", "1", &kTrueInterval},
      {"EditResultsFalse", "0.25", "0.25", nullptr},
      {"EditResultsFalse", "1.5", "0", &kFalseInterval},
      {"EditResponseNo", "-10", "-10", nullptr},
      {"EditResponseNo", "", "-5", nullptr},
      {"EditResponseNo", "1e39", "-5", nullptr},  // beyond a float: not taken
      {"EditResponseNo", "nan", "-5", nullptr},
      {"EditResponseYes", "x", "0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
    // The scripted dialogs are shared by all rows, so messages from an earlier row would otherwise
    // be counted again.
    dialogs_.messages.clear();
    form_.FormActivate(TPreferences{});
    Edit(c.field)->setText(QString::fromLatin1(c.typed));
    // The argument decides whether the entry is checked. With BitBtnDefault a 2 is refused with a
    // message; CancelWorksWithABadEntryTyped passes BitBtnCancel with the same 2 and expects
    // silence.
    form_.EditResultsTrueExit(Child<QPushButton>("BitBtnDefault"));
    EXPECT_EQ(Edit(c.field)->text(), QString::fromLatin1(c.shown));
    if (c.message) {
      EXPECT_EQ(Messages(), QStringList{*c.message});
      EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
      EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::NoIcon);
      EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Ok);
    } else {
      EXPECT_TRUE(dialogs_.messages.empty());
    }
  }
}

// The lower end keeps its default of -5, so typing 3 as the upper end gives (3 + -5) / 2 = -1.
// Both the label and the working copy must have it before OK is pressed.
TEST_F(FormSettingsTest, TheMidpointFollowsTheScaleAtOnce) {
  form_.FormActivate(main_);
  Edit("EditResponseYes")->setText("3");
  form_.EditResponseYesExit();
  EXPECT_EQ(Label(), QStringLiteral("-1"));
  EXPECT_EQ(form_.WorkingCopy().responseUnknown, -1);
}

TEST_F(FormSettingsTest, ARefusalUndoesTheOtherControlsToo) {
  form_.FormActivate(main_);
  Child<QCheckBox>("CheckBoxShowHints")->setChecked(false);
  Edit("EditResultsFalse")->setText("7");
  // ReadValues returns 1 for this refusal, as 7 lies outside 0 to 1. ShowValues then repaints from
  // the working copy, which still has the hints switched on, so the cleared check box is ticked
  // again.
  EXPECT_EQ(form_.ReadValues(), 1);
  form_.ShowValues();
  EXPECT_TRUE(Child<QCheckBox>("CheckBoxShowHints")->isChecked());
  EXPECT_EQ(Edit("EditResultsFalse")->text(), QStringLiteral("0"));
}

// The checks run in a fixed order: the 0 to 1 range of the thresholds, then their order, then the
// width of the scale. Equal thresholds such as 0.5 and 0.5 are refused. A scale from -0.00001 to
// 0.00001 is only 0.00002 wide and is too narrow, whereas 5 down to -5 counts by its absolute
// width of 10.
TEST_F(FormSettingsTest, OkChecksTheWholeRecordBeforeGivingItBack) {
  struct Case {
    const char* yes;
    const char* no;
    const char* trueAt;
    const char* falseAt;
    const QString* message;
  } cases[] = {
      {"5", "-5", "0.9", "0.1", nullptr},
      {"-5", "5", "0.9", "0.1", nullptr},  // a reversed scale is a scale
      {"5", "-5", "0.5", "0.5", &kOrder},
      {"5", "-5", "0.1", "0.9", &kOrder},
      {"0.00001", "-0.00001", "1", "0", &kNarrow},
      {"3", "3", "1", "0", &kNarrow},
      {"3", "3", "0", "0", &kOrder},  // thresholds are tested first
      {"5", "-5", "1.5", "0", &kTrueInterval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.yes) + " " + c.no + " " + c.trueAt + " " + c.falseAt);
    // A new form and a new message list for each row keep the expected count of exactly one
    // message valid.
    TScriptedUserDialogs dialogs;
    TFormSettings form(dialogs);
    TPreferences main;
    // Differs from the default, so an accepted dialog that returned a default record instead of
    // the edited one would fail the closeConfirm check below.
    main.closeConfirm = false;
    dialogs.dialogAnswers.push_back([&](QDialog* d) {
      d->findChild<QLineEdit*>("EditResponseYes")->setText(QString::fromLatin1(c.yes));
      d->findChild<QLineEdit*>("EditResponseNo")->setText(QString::fromLatin1(c.no));
      d->findChild<QLineEdit*>("EditResultsTrue")->setText(QString::fromLatin1(c.trueAt));
      d->findChild<QLineEdit*>("EditResultsFalse")->setText(QString::fromLatin1(c.falseAt));
      d->findChild<QCheckBox*>("CheckBoxAutoloadCFG")->setChecked(true);
      // A refused click does not accept the dialog, so result() differs from Accepted and Execute
      // returns false.
      d->findChild<QPushButton*>("BitBtnOK")->click();
      return d->result();
    });
    const bool accepted = form.Execute(main);
    EXPECT_EQ(accepted, c.message == nullptr);
    if (c.message) {
      ASSERT_EQ(dialogs.messages.size(), 1u);
      EXPECT_EQ(dialogs.messages[0].text, *c.message);
      EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка!"));
      EXPECT_FALSE(main.autoloadCFG) << "the main record stays as it was";
      // For the order and width refusals the fields were already read, so the working copy has the
      // ticked box although the main record does not. A range refusal stops the reading itself,
      // hence the exception.
      EXPECT_TRUE(form.WorkingCopy().autoloadCFG || c.message == &kTrueInterval);
    } else {
      EXPECT_TRUE(dialogs.messages.empty());
      EXPECT_TRUE(main.autoloadCFG);
      EXPECT_FALSE(main.closeConfirm);
      // Both accepted rows use the ends 5 and -5 in some order, and (5 + -5) / 2 is 0.
      EXPECT_EQ(main.responseUnknown, 0);
    }
  }
}

TEST_F(FormSettingsTest, CancelWorksWithABadEntryTyped) {
  // 0.75 has an exact float representation, so the final comparison needs no tolerance.
  main_.resultsTrue = 0.75f;
  dialogs_.dialogAnswers.push_back([&](QDialog* d) {
    QLineEdit* field = d->findChild<QLineEdit*>("EditResultsTrue");
    field->setText("2");
    // Leaving the field towards Cancel must not complain about the 2, or the user could not get
    // out of the dialog without correcting it first.
    form_.EditResultsTrueExit(d->findChild<QPushButton*>("BitBtnCancel"));
    d->findChild<QPushButton*>("BitBtnCancel")->click();
    return d->result();
  });
  EXPECT_FALSE(form_.Execute(main_));
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(main_.resultsTrue, 0.75f);
}

TEST_F(FormSettingsTest, DefaultsThenCancelChangeNothingAndTheNextShowingShowsTheMainRecord) {
  main_.responseYes = 7;
  main_.autoloadCFG = true;
  const TPreferences before = main_;
  dialogs_.dialogAnswers.push_back([&](QDialog* d) {
    // The button changes the displayed values at once: 7 becomes 5 and the autoload box is
    // cleared. Rejecting afterwards has to leave the main record alone.
    d->findChild<QPushButton*>("BitBtnDefault")->click();
    EXPECT_EQ(d->findChild<QLineEdit*>("EditResponseYes")->text(), QStringLiteral("5"));
    EXPECT_FALSE(d->findChild<QCheckBox*>("CheckBoxAutoloadCFG")->isChecked());
    d->reject();
    return d->result();
  });
  EXPECT_FALSE(form_.Execute(main_));
  EXPECT_EQ(main_.responseYes, before.responseYes);
  EXPECT_TRUE(main_.autoloadCFG);

  // The same form object is run again. It has to load the main record afresh, or the defaults left
  // from the first run would appear here and OK would store them.
  dialogs_.dialogAnswers.push_back([&](QDialog* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("EditResponseYes")->text(), QStringLiteral("7"));
    EXPECT_TRUE(d->findChild<QCheckBox*>("CheckBoxAutoloadCFG")->isChecked());
    d->findChild<QPushButton*>("BitBtnOK")->click();
    return d->result();
  });
  EXPECT_TRUE(form_.Execute(main_));
  EXPECT_EQ(main_.responseYes, 7);
  EXPECT_EQ(dialogs_.dialogs, (std::vector<QString>{"FormSettings", "FormSettings"}));
}

TEST_F(FormSettingsTest, F8TurnsTheAnswerMethodOver) {
  form_.FormActivate(main_);
  QAction* f8 = Child<QAction>("ActionAnswerType");
  // The working copy changes together with the radio buttons, without OK. Starting from the
  // certainty factor, two triggers lead back to it.
  f8->trigger();
  EXPECT_FALSE(form_.WorkingCopy().answerAsCF);
  EXPECT_TRUE(Item("RadioGroupAnswerMethod", 1)->isChecked());
  f8->trigger();
  EXPECT_TRUE(form_.WorkingCopy().answerAsCF);
  EXPECT_TRUE(Item("RadioGroupAnswerMethod", 0)->isChecked());
}

// The help button and the F1 action are both tried, one with a file present and one with a path
// that does not exist, which must produce one message.
TEST_F(FormSettingsTest, HelpOpensTheHelpFile) {
  QTemporaryDir folder;
  const QString help = folder.filePath("Ostrel.hlp");
  QFile file(help);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body><a name=\"context-2\"></a>Настройки</body></html>");
  // Closing writes buffered data to disk, so the viewer finds the complete page.
  file.close();
  okb::SetHelpFilePathForTests(help);
  Child<QPushButton>("BitBtnHelp")->click();
  EXPECT_TRUE(dialogs_.messages.empty());
  ASSERT_NE(okb::HelpWindowForTests(), nullptr);
  EXPECT_TRUE(okb::HelpWindowForTests()->isVisible());
  // The help window does not belong to the fixture, so it is closed here rather than left visible
  // for later tests.
  okb::HelpWindowForTests()->close();

  okb::SetHelpFilePathForTests(folder.filePath("missing.hlp"));
  Child<QAction>("ActionHelp")->trigger();
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  // The path was set outside the fixture and would otherwise keep pointing into the temporary
  // folder after that folder is deleted.
  okb::SetHelpFilePathForTests(QString());
}

// Through real focus changes of a shown dialog.
TEST_F(FormSettingsTest, TabbingOutRefusesAndClickingCancelDoesNot) {
  form_.FormActivate(main_);
  form_.show();
  // Keyboard focus goes to widgets of the active window, so the wait has to succeed before the
  // focus checks mean anything.
  QApplication::setActiveWindow(&form_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  QLineEdit* field = Edit("EditResultsTrue");
  field->setFocus(Qt::OtherFocusReason);
  field->setText("2");
  QTest::keyClick(field, Qt::Key_Tab);
  EXPECT_EQ(Messages(), QStringList{kTrueInterval});
  EXPECT_EQ(field->text(), QStringLiteral("1"));
  // Tab has already asked for the next control, yet the focus must be back on the refused field,
  // which shows its old value of 1 again.
  EXPECT_EQ(QApplication::focusWidget(), field);

  dialogs_.messages.clear();
  field->setText("2");
  // Pressing the mouse on the button can take the focus from the field before the click arrives.
  // That exit must stay silent, or a message would come between the press and the cancel.
  QTest::mouseClick(Child<QPushButton>("BitBtnCancel"), Qt::LeftButton);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_FALSE(form_.isVisible());
  EXPECT_EQ(form_.result(), QDialog::Rejected);

  // Enter presses OK: a refusal is told once, and the focus goes to its field.
  form_.show();
  QApplication::setActiveWindow(&form_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  QLineEdit* other = Edit("EditResultsFalse");
  other->setFocus(Qt::OtherFocusReason);
  // The bad value goes into the field that does not have the focus, so it is found when OK reads
  // the fields and not by leaving a field. One message is expected, not one from each route.
  field->setText("2");
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_EQ(Messages(), QStringList{kTrueInterval});
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_TRUE(form_.isVisible());
  dialogs_.messages.clear();
  form_.reject();

  // Esc with a bad entry closes silently as well.
  form_.show();
  QApplication::setActiveWindow(&form_);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  field->setFocus(Qt::OtherFocusReason);
  field->setText("2");
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_FALSE(form_.isVisible());
}

}  // namespace

namespace {

// Large and long values show whole in the number fields and the midpoint.
TEST(FormSettingsSizeTest, LargeValuesShowWhole) {
  // The rows produce long texts: -3.40282e+38 and -0.000123457 have twelve characters each. The
  // thresholds are long as well, but stay in range and in order.
  struct Case {
    float no;
    float yes;
  } cases[] = {{-5, 5}, {100000000.0f, 100000008.0f}, {-3.40282e38f, 3.40282e38f}, {-0.000123457f, 1.23457e-30f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yes);
    TScriptedUserDialogs dialogs;
    TFormSettings form(dialogs);
    TPreferences main;
    main.responseNo = c.no;
    main.responseYes = c.yes;
    main.resultsFalse = 0.000123457f;
    main.resultsTrue = 0.999877f;
    dialogs.dialogAnswers.push_back([](QDialog* d) {
      // The widgets must be shown and their pending events handled first, since contentsRect has
      // its final width only after the layout has run.
      d->show();
      QCoreApplication::processEvents();
      for (const char* name : {"EditResponseNo", "EditResponseYes", "EditResultsTrue", "EditResultsFalse"}) {
        const auto* field = d->findChild<QLineEdit*>(QString::fromLatin1(name));
        // Four pixels are held back so that the text does not fill the edit field right up to its
        // frame; the label below gets no such allowance.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->contentsRect().width() - 4)
            << name << " " << field->text().toStdString();
      }
      const auto* midpoint = d->findChild<QLabel*>(QStringLiteral("LabelResponseUnknown"));
      EXPECT_LE(midpoint->fontMetrics().horizontalAdvance(midpoint->text()), midpoint->contentsRect().width())
          << midpoint->text().toStdString();
      d->hide();
      return int(QDialog::Rejected);
    });
    form.Execute(main);
  }
}

}  // namespace
