/*
 * Exercises the prompt that offers to make the program the handler of .okb files, and the checks
 * that decide when to show it. A temporary folder stands in for the desktop's data and
 * configuration folders, so registration writes real files there and IsAssociated reads them back.
 * The usual path is to script the user's answers in dialogs_, call a check, then compare the
 * recorded dialogs, the preference and the association on disk. Answers must be queued before the
 * call, because the prompt runs and closes inside it. The help file path and the once-per-run mark
 * live outside the fixture, so the tests that depend on them set them first.
 */
#include "FormAssociation.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "HelpViewer.h"
#include "Preferences.h"
#include "ScriptedUserDialogs.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// GoogleTest builds a new fixture object for each test, so the folder, the preferences and the
// scripted dialogs start fresh. Within one test they are shared, which is why the table test
// clears them between its rows.
class FormAssociationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The desktop's record read and written directly: the tools have tests
    // of their own.
    context_.dataHome = dir_.path() + QStringLiteral("/data");
    // SetUp names this folder but does not create it. FailedRegistrationIsReported relies on that
    // to put a plain file at the same path.
    context_.configHome = dir_.path() + QStringLiteral("/config");
    context_.runDesktopTools = false;
    context_.executablePath = dir_.path() + QStringLiteral("/bin/Ostrel");
    ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/bin")));
    // A real program file has to stand at the path, since MovedExecutableIsOfferedAgain renames it
    // later. QFile::copy does not overwrite, which is no hindrance in a fresh folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), context_.executablePath));
    // The defaults leave checkAssociation on. The tests that expect a prompt without setting the
    // preference themselves depend on it.
    SetDefaultPreferences(preferences_);
  }

  // Registers without going through the prompt. A failed ASSERT leaves only this helper, so the
  // calling test goes on with the failure recorded.
  void Associate() {
    QString error;
    ASSERT_TRUE(okb::RegisterAssociation(context_, error)) << error.toStdString();
  }

  QTemporaryDir dir_;
  okb::TAssociationContext context_;
  TPreferences preferences_;
  TScriptedUserDialogs dialogs_;
};

TEST_F(FormAssociationTest, PromptShowsItsTexts) {
  TFormAssociation prompt(dialogs_);
  EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Предупреждение!"));
  EXPECT_EQ(prompt.Label1->text(),
            QStringLiteral("   Тип файлов \".okb\" (базы знаний) не ассоциирован с программой \"Ostrel + 2.0\"   "
                           "(возможно,   другая   программа использует файлы этого типа)."));
  EXPECT_EQ(prompt.Label2->text(),
            QStringLiteral("   Сделать программу  \"Ostrel\"  запускаемой по умолчанию при обращении к файлам \".okb\" ?"));
  EXPECT_EQ(prompt.Label3->text(), QStringLiteral("(Данную установку можно позднее изменить в окне настройки предпочтений)"));
  EXPECT_EQ(prompt.CheckBoxCheckAssociation->text(),
            QStringLiteral("Информировать об отсутствии ассоциации с программой файлов \".okb\""));
  // The prompt is built without the preferences, so the tick is its own starting state.
  EXPECT_TRUE(prompt.CheckBoxCheckAssociation->isChecked());
  EXPECT_EQ(prompt.BitBtnYes->text(), QStringLiteral("Да"));
  EXPECT_EQ(prompt.BitBtn2->text(), QStringLiteral("Нет"));
  EXPECT_EQ(prompt.BitBtn1->text(), QStringLiteral("Справка"));
  EXPECT_EQ(prompt.ActionHelp->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(prompt.Label1->font().bold());
  EXPECT_TRUE(prompt.Label1->wordWrap());
  // Only lower bounds are checked for the size, which leaves room for fonts that need more. Equal
  // minimum and maximum sizes then mean that the user cannot resize the prompt.
  EXPECT_GE(prompt.width(), 426);
  EXPECT_GE(prompt.height(), 153);
  EXPECT_EQ(prompt.minimumSize(), prompt.maximumSize());
  // The object name matters as well as the member: the scripted answers in the table test reach
  // the check box by this name.
  EXPECT_EQ(prompt.findChild<QCheckBox*>(QStringLiteral("CheckBoxCheckAssociation")), prompt.CheckBoxCheckAssociation);
}

TEST_F(FormAssociationTest, ButtonsCloseOrNot) {
  TFormAssociation prompt(dialogs_);
  QSignalSpy finished(&prompt, &QDialog::finished);
  // Help does not close the prompt; a missing help file is reported.
  okb::SetHelpFilePathForTests(dir_.path() + QStringLiteral("/missing.hlp"));
  prompt.BitBtn1->click();
  EXPECT_EQ(finished.count(), 0);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));

  // The prompt was not opened with exec, but a button still ends it through QDialog, which emits
  // finished with the result code. A second click therefore emits it again, and the spy holds one
  // entry per click.
  prompt.BitBtnYes->click();
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
  prompt.BitBtn2->click();
  ASSERT_EQ(finished.count(), 2);
  EXPECT_EQ(finished[1][0].toInt(), QDialog::Rejected);
}

TEST_F(FormAssociationTest, HelpOpensContextThree) {
  const QString help = dir_.path() + QStringLiteral("/Ostrel.hlp");
  QFile file(help);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body><h1 id=\"context-2\">2</h1><h1 id=\"context-3\">Ассоциация</h1></body></html>");
  // Closing flushes the buffered text to disk before the help viewer reads the file.
  file.close();
  okb::SetHelpFilePathForTests(help);
  TFormAssociation prompt(dialogs_);
  prompt.ActionHelp->trigger();
  EXPECT_TRUE(dialogs_.messages.empty());
  ASSERT_NE(okb::HelpWindowForTests(), nullptr);
  // The window is reached through a global function and not owned by the fixture, so it is closed
  // here and not left open for later tests.
  okb::HelpWindowForTests()->close();
}

TEST_F(FormAssociationTest, CheckShowsThePromptAndCarriesTheCheckBoxBack) {
  struct Case {
    const char* name;
    bool checkAssociation;  // before
    bool associated;        // before
    bool untick;            // the user clears the check box
    int result;             // how the prompt closes
    bool shown;
    bool checkAfter;
    bool associatedAfter;
  };
  // The button and the check box act independently. In "untick and Yes" the preference starts
  // true, the box is cleared and the prompt is accepted, so the files become associated while
  // checkAfter is false.
  const Case cases[] = {
      {"check off", false, false, false, QDialog::Accepted, false, false, false},
      {"already associated", true, true, false, QDialog::Accepted, false, true, true},
      {"Yes registers", true, false, false, QDialog::Accepted, true, true, true},
      {"No, check kept", true, false, false, QDialog::Rejected, true, true, false},
      {"untick and No", true, false, true, QDialog::Rejected, true, false, false},
      {"untick and Yes", true, false, true, QDialog::Accepted, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder, so a registration made by an earlier row must go. Without this,
    // "Yes registers" would start out associated by the row before it and show no prompt. The
    // result is ignored because the first row has no file to remove.
    QFile::remove(context_.configHome + QStringLiteral("/mimeapps.list"));
    // A row that shows no prompt leaves its scripted answer unused. Starting with a new object
    // keeps that answer from being taken by the next row.
    dialogs_ = TScriptedUserDialogs();
    if (c.associated) Associate();
    preferences_.checkAssociation = c.checkAssociation;
    bool boxWasChecked = false;
    // The answer runs while CheckAssociation is still on the stack, so capturing the row and
    // boxWasChecked by reference is sound.
    dialogs_.dialogAnswers.push_back([&](QDialog* dialog) {
      auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxCheckAssociation"));
      boxWasChecked = box->isChecked();
      if (c.untick) box->setChecked(false);
      return c.result;
    });
    // The return value says whether the prompt was shown, not what the user chose: the rows closed
    // with No also expect true.
    EXPECT_EQ(okb::CheckAssociation(preferences_, dialogs_, nullptr, context_), c.shown);
    EXPECT_EQ(dialogs_.dialogs.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(dialogs_.dialogs[0], QStringLiteral("FormAssociation"));
      EXPECT_TRUE(boxWasChecked);
    }
    EXPECT_EQ(preferences_.checkAssociation, c.checkAfter);
    EXPECT_EQ(okb::IsAssociated(context_), c.associatedAfter);
    EXPECT_TRUE(dialogs_.messages.empty());
  }
}

TEST_F(FormAssociationTest, FirstIdleCheckRunsOncePerRun) {
  // The mark that the check has run outlasts a fixture, so it is reset here and the test does not
  // depend on which tests ran before.
  okb::RearmAssociationCheckAtFirstIdleForTests();
  dialogs_.dialogAnswers.push_back([](QDialog*) { return int(QDialog::Rejected); });
  EXPECT_TRUE(okb::CheckAssociationAtFirstIdle(preferences_, dialogs_, nullptr, context_));
  // Still missing and still checked, but the run has had its check.
  EXPECT_FALSE(okb::CheckAssociationAtFirstIdle(preferences_, dialogs_, nullptr, context_));
  EXPECT_EQ(dialogs_.dialogs.size(), 1u);
  EXPECT_EQ(dialogs_.unscripted, 0);

  // A new start checks again; once registered, it shows nothing.
  okb::RearmAssociationCheckAtFirstIdleForTests();
  Associate();
  EXPECT_FALSE(okb::CheckAssociationAtFirstIdle(preferences_, dialogs_, nullptr, context_));
  EXPECT_EQ(dialogs_.dialogs.size(), 1u);
}

TEST_F(FormAssociationTest, MovedExecutableIsOfferedAgain) {
  Associate();
  ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/elsewhere")));
  ASSERT_TRUE(QFile::rename(context_.executablePath, dir_.path() + QStringLiteral("/elsewhere/Ostrel")));
  // The registration still names the old path while the context now gives the new one. That
  // mismatch alone makes IsAssociated false, and accepting the prompt registers the new path.
  context_.executablePath = dir_.path() + QStringLiteral("/elsewhere/Ostrel");
  EXPECT_FALSE(okb::IsAssociated(context_));
  dialogs_.dialogAnswers.push_back([](QDialog*) { return int(QDialog::Accepted); });
  EXPECT_TRUE(okb::CheckAssociation(preferences_, dialogs_, nullptr, context_));
  EXPECT_TRUE(okb::IsAssociated(context_));
}

TEST_F(FormAssociationTest, FailedRegistrationIsReported) {
  // The configuration folder cannot be made: its place is taken by a file.
  QFile blocker(dir_.path() + QStringLiteral("/config"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  dialogs_.dialogAnswers.push_back([](QDialog*) { return int(QDialog::Accepted); });
  // Two answers are needed, one for the prompt and one for the error box that follows it. The call
  // still returns true, because the prompt was shown even though the registration failed.
  dialogs_.messageAnswers.push_back(QMessageBox::Ok);
  EXPECT_TRUE(okb::CheckAssociation(preferences_, dialogs_, nullptr, context_));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral(".okb")));
}

}  // namespace
