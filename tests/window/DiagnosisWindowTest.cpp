// The course of a consultation in the real window: the three preferences
// through the dialog, a stop with its message, the skip command and the why
// window under either question order.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"
#include "ConsultationSession.h"
#include "ExplanationWindows.h"
#include "MainForm.h"
#include "MainFormFixture.h"
#include "QtText.h"
#include "ScriptedUserDialogs.h"

namespace {

// Drives the real main window through consultations on a base with two outcomes, and checks both
// what the widgets show and what the session holds. SetUp loads that base, SetRules scripts a
// reply to the preferences dialog, and Answer types into the question field as a user would. The
// session is read through a const reference, so the tests change it only by way of the window.
// Pump follows the triggers and key presses so that the window can catch up before the checks.
class DiagnosisWindowTest : public okb::test::TMainFormFixture {
 protected:
  void SetUp() override {
    TMainFormFixture::SetUp();
    // X and Y from 0.5; E0 tells them apart strongly, E1 weakly.
    Load(WriteBase(QStringLiteral("two.okb"), {"Две стороны", "", "Первое", "Второе", "",
                                                "X,0.5,0,0.9,0.1,1,0.7,0.3", "Y,0.5,0,0.1,0.9,1,0.3,0.7"}));
  }
  // The reply has to be queued before the action is triggered, because it is used when the dialog
  // opens. The numbers are combo box rows: SetRules(1, 1, false) gives TStopRule::Decided and
  // TQuestionOrder::Information.
  void SetRules(int stop, int order, bool settle) {
    dialogs_.dialogAnswers.push_back([=](QDialog* d) {
      d->findChild<QComboBox*>("ComboBoxStopRule")->setCurrentIndex(stop);
      d->findChild<QComboBox*>("ComboBoxQuestionOrder")->setCurrentIndex(order);
      d->findChild<QCheckBox*>("CheckBoxSettleOutcomes")->setChecked(settle);
      d->findChild<QPushButton*>("BitBtnOK")->click();
      return d->result();
    });
    window_->Actions().ActionSettings->trigger();
    Pump();
  }
  void Answer(const QString& text) {
    window_->Control<QLineEdit>("EditAsk")->setText(text);
    QTest::keyClick(window_->Control<QLineEdit>("EditAsk"), Qt::Key_Return);
    Pump();
  }
  const okb::TConsultationSession& Session() { return window_->Session(); }
};

TEST_F(DiagnosisWindowTest, ThePreferencesDialogSetsTheRulesAndAStopSaysWhy) {
  SetRules(1, 1, false);
  EXPECT_EQ(Session().Preferences().stopRule, TStopRule::Decided);
  EXPECT_EQ(Session().Preferences().questionOrder, TQuestionOrder::Information);
  EXPECT_FALSE(Session().Preferences().settleOutcomes);
  // The next showing shows them again.
  dialogs_.dialogAnswers.push_back([](QDialog* d) {
    // These checks run while the dialog is open. Rejecting it leaves the rules set above in force
    // for the run that follows.
    EXPECT_EQ(d->findChild<QComboBox*>("ComboBoxStopRule")->currentIndex(), 1);
    EXPECT_EQ(d->findChild<QComboBox*>("ComboBoxQuestionOrder")->currentIndex(), 1);
    EXPECT_FALSE(d->findChild<QCheckBox*>("CheckBoxSettleOutcomes")->isChecked());
    d->reject();
    return d->result();
  });
  window_->Actions().ActionSettings->trigger();
  Pump();

  window_->Actions().ActionRun->trigger();
  Pump();
  ASSERT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  Answer(QStringLiteral("5"));  // a full «да» to the strong evidence decides it
  // By Bayes' rule a full yes to E0 takes X from 0.5 to 0.45 / (0.45 + 0.05) = 0.9 and Y to 0.1,
  // so the consultation ends with E1 still unasked.
  EXPECT_FALSE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  EXPECT_FALSE(window_->Actions().ActionSkip->isEnabled());
  EXPECT_TRUE(window_->Control<QPlainTextEdit>("MemoLog")->toPlainText().startsWith(QStringLiteral("Лидер определён")))
      << window_->Control<QPlainTextEdit>("MemoLog")->toPlainText().toStdString();
  EXPECT_EQ(Session().StopReason(), okb::TStopReason::Decided);
}

TEST_F(DiagnosisWindowTest, TheSkipKeySwitchesTheAskedEvidenceOff) {
  EXPECT_TRUE(window_->Control<QMenu>("MenuConsultation")->actions().contains(window_->Actions().ActionSkip));
  EXPECT_TRUE(window_->Control<QLineEdit>("EditAsk")->actions().contains(window_->Actions().ActionSkip));
  EXPECT_FALSE(window_->Actions().ActionSkip->isEnabled());
  window_->Actions().ActionRun->trigger();
  Pump();
  ASSERT_TRUE(window_->Actions().ActionSkip->isEnabled());
  // The pointer is kept to identify the question after the skip; the nonactive list must hold this
  // same object.
  const TQuestion* first = Session().AskedQuestion();
  ASSERT_NE(first, nullptr);
  QTest::keyClick(window_->Control<QLineEdit>("EditAsk"), Qt::Key_P, Qt::ControlModifier);
  Pump();
  ASSERT_EQ(Session().NonactiveList().items.size(), 1u);
  EXPECT_EQ(Session().NonactiveList().items[0], first);
  // The base has two pieces of evidence, so one is left to ask after the first is switched off.
  ASSERT_NE(Session().AskedQuestion(), nullptr);
  EXPECT_NE(Session().AskedQuestion(), first);
  EXPECT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  // A skip is not an answer, so no row may count as processed.
  EXPECT_TRUE(Session().ProcessedRows().empty());
}

TEST_F(DiagnosisWindowTest, TheWhyWindowExplainsTheRuleThatChose) {
  for (const int order : {0, 1}) {
    SCOPED_TRACE(order);
    SetRules(0, order, true);
    window_->Actions().ActionRun->trigger();  // starts, or resets then starts
    Pump();
    // A disabled field means the trigger above only reset a finished consultation, so a second one
    // is needed to start it.
    if (!window_->Control<QLineEdit>("EditAsk")->isEnabled()) {
      window_->Actions().ActionRun->trigger();
      Pump();
    }
    ASSERT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
    TExplanationCommands& e = window_->Explanations();
    e.ActionExplainQuestion->trigger();
    Pump();
    const QLabel* intro = e.Window(TExplanationKind::Why)->findChild<QLabel*>("LabelIntro");
    ASSERT_NE(intro, nullptr);
    // Comparing with the order checks both ways: this sentence must appear for order 1 and be
    // absent for order 0.
    EXPECT_EQ(intro->text().contains(QStringLiteral("Выбрано по ожидаемой информации")), order == 1)
        << intro->text().toStdString();
    EXPECT_EQ(intro->text().contains(QStringLiteral("Задаётся самое значимое свидетельство")), order == 0);
    EXPECT_TRUE(intro->text().contains(QStringLiteral("сумма столбца «Вклад»"))) << "what is summed stays said";
    // Leaves no running consultation behind, so the next order starts from the priors.
    window_->Actions().ActionRun->trigger();  // reset
    Pump();
  }
}

}  // namespace
