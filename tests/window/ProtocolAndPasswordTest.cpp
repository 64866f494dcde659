// The window's protocol command and the read-password dialogue, driven end
// to end through the scripted dialogs.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"
#include "../support/ProtectedBase.h"

#include <memory>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "HelpViewer.h"
#include "MainForm.h"
#include "OstrelKNBFile.h"
#include "PasswordForm.h"
#include "ScriptedUserDialogs.h"
#include "ResultMatchers.h"
#include "ScriptedPassword.h"

namespace {

using okb::test::BaseBytes;
using okb::test::Cp1251;

// Long enough to wrap at the window widths used below, and free of line breaks, so the number of
// protocol lines it takes depends only on the width of the memo.
const std::string kLongLine =
    "Длинная строка описания, которую поле описания обязательно перенесёт на несколько строк, если окно "
    "узкое: в ней много слов, и каждое слово стоит на своём месте, чтобы переносы были видны.";

// Description, questions and outcomes are separated by empty strings, so none of the three parts
// may contain an empty line. An outcome row gives its name, the starting value 0.5, then a number
// and two probabilities for each question. The two rows mirror each other (0.999,0.001 against
// 0.001,0.999), so the same answers drive the outcomes apart, from 0.50000 each to 1.00000 and
// 0.00000.
const std::vector<std::string> kBase = {
    "База для протокола",
    kLongLine,
    "",
    "Первый вопрос",
    "Второй вопрос",
    "",
    "Верный исход,0.5,0,0.999,0.001,1,0.999,0.001",
    "Неверный исход,0.5,0,0.001,0.999,1,0.001,0.999",
};

using okb::test::WriteProtected;

// Each test gets its own directory, scripted dialogs and shown window. Answers to dialogs are
// queued before the action that opens them, and the requests recorded in dialogs_ are checked
// afterwards.
class ProtocolAndPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The profile is marked before the window is built on the same path, so the window finds the
    // mark already there.
    okb::test::MarkAssociated(dir_.filePath(QStringLiteral("config")));
    window_ = std::make_unique<TMainForm>(dialogs_, dir_.filePath(QStringLiteral("config")));
    window_->resize(900, 600);
    window_->show();
    Pump();
  }

  // Handling one event may post another, so the queue is run several times. This is a fixed number
  // of passes, not a wait for a condition; tests that depend on window activation use qWaitFor
  // instead.
  static void Pump() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  // Returns a value, so it can only use EXPECT: a failed open is recorded and the test goes on.
  // The QFile closes as it leaves scope, so the bytes are written out before the caller uses the
  // path.
  QString Write(const QString& name, const std::string& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  // The path has to be queued before the trigger, because the open dialog is answered while the
  // action runs. For a protected base the password handlers must be queued before this call as
  // well.
  void Load(const QString& path) {
    dialogs_.openAnswers.push_back(path);
    window_->Actions().ActionLoadKNB->trigger();
    Pump();
  }

  void Answer(const QString& text) {
    window_->Control<QLineEdit>("EditAsk")->setText(text);
    QTest::keyClick(window_->Control<QLineEdit>("EditAsk"), Qt::Key_Return);
    Pump();
  }

  // Saves the protocol under name and returns its lines (UTF-8 for reading),
  // checking that every line ends in CR LF.
  QStringList SaveProtocol(const QString& name) {
    const QString path = dir_.filePath(name);
    dialogs_.saveAnswers.push_back(path);
    window_->Actions().ActionSaveLog->trigger();
    QString written = path;
    // A name without a suffix is expected on disk with .log added: "before" is read back from
    // before.log, while "waiting.log" keeps its name.
    if (QFileInfo(path).suffix().isEmpty()) written += QStringLiteral(".log");
    QFile file(written);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << written.toStdString();
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // Equal counts mean that no LF stands without a CR before it.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    QString text = QString::fromStdString(okb::Cp1251ToUtf8(bytes.toStdString()));
    // Dropping the final CR LF keeps split from adding an empty last element: "a", CR LF, "b", CR
    // LF gives two lines, not three. Tests that count from the end rely on this.
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
  }

  static TScriptedUserDialogs::DialogHandler Type(const QString& password) { return okb::test::TypePassword(password); }

  QTemporaryDir dir_;
  TScriptedUserDialogs dialogs_;
  // Declared last and therefore destroyed first, while the dialogs and the directory it was built
  // with still exist.
  std::unique_ptr<TMainForm> window_;
};

// Saves the protocol in four states of one window: loaded, waiting for an answer, finished and
// reset. The order matters, since each state is reached from the one before.
TEST_F(ProtocolAndPasswordTest, ProtocolFollowsTheStateOfTheConsultation) {
  Load(Write(QStringLiteral("protocol.okb"), BaseBytes(kBase)));
  const QString label = QStringLiteral("Файл  \"protocol.okb\"  (свидетельств: 2, исходов: 2)");

  // Before the run: no line about finishing, no processed evidences, priors.
  QStringList lines = SaveProtocol(QStringLiteral("before"));
  ASSERT_GE(lines.size(), 10);
  EXPECT_EQ(lines[0], QStringLiteral("Протокол консультации с Ostrel"));
  // Only the brackets are checked, so the text between them may vary.
  EXPECT_TRUE(lines[1].startsWith(QLatin1Char('(')) && lines[1].endsWith(QLatin1Char(')')));
  EXPECT_EQ(lines[2], QString());
  EXPECT_EQ(lines[3], QStringLiteral("-----------------------"));
  EXPECT_EQ(lines[4], QStringLiteral("База знаний:"));
  EXPECT_EQ(lines[5], label);
  EXPECT_EQ(lines[6], QString());
  EXPECT_EQ(lines[7], QStringLiteral("База для протокола"));
  const QStringList tail = {QString(),
                            QStringLiteral("-----------------------"),
                            QStringLiteral("Ни одно свидетельство не было обработано"),
                            QString(),
                            QStringLiteral("-----------------------"),
                            QStringLiteral("Результат консультации:"),
                            QStringLiteral("  (0.50000)  Верный исход"),
                            QStringLiteral("  (0.50000)  Неверный исход")};
  // Compared from the end, because the wrapped description above makes the index of these lines
  // depend on the window width.
  EXPECT_EQ(lines.mid(lines.size() - tail.size()), tail);
  EXPECT_EQ(dialogs_.saveRequests.back().caption, QStringLiteral("Сохранение протокола"));
  EXPECT_EQ(dialogs_.saveRequests.back().defaultSuffix, QStringLiteral("log"));

  // Waiting: not finished, the asked evidence not listed.
  window_->Actions().ActionRun->trigger();
  Pump();
  lines = SaveProtocol(QStringLiteral("waiting.log"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Консультация не была завершена")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Ни одно свидетельство не было обработано")));

  // Finished: every answer with its number, method and value; the marks.
  Answer(QStringLiteral("5"));
  // Stops as soon as the answer field is disabled. The limit of three keeps the test from looping
  // forever if the run does not finish; the assertion after it then reports the failure.
  for (int i = 0; i < 3 && window_->Control<QLineEdit>("EditAsk")->isEnabled(); ++i) Answer(QStringLiteral("5"));
  ASSERT_TRUE(
      window_->Control<QPlainTextEdit>("MemoLog")->toPlainText().startsWith(QStringLiteral("Все данные обработаны.")));
  lines = SaveProtocol(QStringLiteral("finished.log"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Консультация завершена")));
  const qsizetype processed = lines.indexOf(QStringLiteral("Обработанные свидетельства:"));
  ASSERT_GE(processed, 0);
  // Only the beginning is compared, which leaves open which question was asked first.
  EXPECT_TRUE(lines[processed + 1].startsWith(QStringLiteral("   1) КУ (5) ")));
  // The sign takes the place of the first of the two leading spaces that the undecided outcomes
  // had before the run.
  EXPECT_TRUE(lines.contains(QStringLiteral("+ (1.00000)  Верный исход")));
  EXPECT_TRUE(lines.contains(QStringLiteral("- (0.00000)  Неверный исход")));

  // After a reset: again no line about finishing and nothing processed.
  window_->Actions().ActionRun->trigger();
  Pump();
  lines = SaveProtocol(QStringLiteral("reset.log"));
  EXPECT_FALSE(lines.contains(QStringLiteral("Консультация завершена")));
  EXPECT_FALSE(lines.contains(QStringLiteral("Консультация не была завершена")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Ни одно свидетельство не было обработано")));
  EXPECT_EQ(dialogs_.messages.size(), 0u);
}

// Saves one base at two window widths. The protocol must follow the line breaks of the memo at
// that moment, without losing or adding characters.
TEST_F(ProtocolAndPasswordTest, DescriptionLinesAreTheMemosWrappedLines) {
  Load(Write(QStringLiteral("wrap.okb"), BaseBytes(kBase)));
  const QString longLine = QString::fromStdString(kLongLine);
  auto descriptionOf = [&](const QStringList& lines) {
    const qsizetype end = lines.indexOf(QString(), 7);
    return lines.mid(7, end - 7);
  };

  window_->resize(640, 600);
  // The new size has to reach the memo's layout before the protocol is saved.
  Pump();
  const QStringList narrow = descriptionOf(SaveProtocol(QStringLiteral("narrow.log")));
  window_->resize(1600, 600);
  Pump();
  const QStringList wide = descriptionOf(SaveProtocol(QStringLiteral("wide.log")));

  // More than two lines means the long line was broken at least once, since the short first line
  // takes only one.
  ASSERT_GT(narrow.size(), 2);
  EXPECT_LT(wide.size(), narrow.size());
  EXPECT_EQ(narrow.first(), QStringLiteral("База для протокола"));
  // The wrapped pieces give back the line, broken where the memo breaks it.
  EXPECT_EQ(narrow.mid(1).join(QString()), longLine);
  // Joining with nothing in between gives the original only if each piece keeps the space at which
  // it was broken.
  EXPECT_EQ(wide.mid(1).join(QString()), longLine);
}

TEST_F(ProtocolAndPasswordTest, ProtocolThatCannotBeWrittenIsReported) {
  Load(Write(QStringLiteral("protocol.okb"), BaseBytes(kBase)));
  // The folder is never created, so the file cannot be opened for writing. SaveProtocol is not
  // used here because it expects to read the file back.
  const QString path = dir_.filePath(QStringLiteral("missing-folder/protocol.log"));
  dialogs_.saveAnswers.push_back(path);
  window_->Actions().ActionSaveLog->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(path));
  EXPECT_FALSE(QFile::exists(path));
  // The consultation goes on unchanged.
  EXPECT_TRUE(window_->Actions().ActionRun->isEnabled());
}

// Three prompts are answered in queue order: two wrong passwords, each followed by one message,
// then the right one.
TEST_F(ProtocolAndPasswordTest, WrongPasswordIsAskedAgainWithoutReadingTheFileAgain) {
  const QString path = dir_.filePath(QStringLiteral("protected.okb"));
  // The edit password comes first and the read password second; the prompt is answered with the
  // second.
  ASSERT_TRUE(WriteProtected(path, BaseBytes(kBase), "edit-secret", "read-secret"));

  dialogs_.dialogAnswers.push_back([&](QDialog* dialog) {
    // The file is gone after the first prompt: every later try must use the
    // bytes read at the start.
    EXPECT_TRUE(QFile::remove(path));
    return Type(QStringLiteral("wrong"))(dialog);
  });
  dialogs_.dialogAnswers.push_back(Type(QStringLiteral("still wrong")));
  dialogs_.dialogAnswers.push_back(Type(QStringLiteral("read-secret")));
  Load(path);

  EXPECT_EQ(dialogs_.dialogs.size(), 3u);
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  for (const TMessageRequest& m : dialogs_.messages) {
    EXPECT_EQ(m.text, QStringLiteral("Неверный пароль"));
    EXPECT_EQ(m.caption, QStringLiteral("Ошибка!"));
  }
  // Name and counts show that the base was loaded from the bytes in memory, as the file no longer
  // exists by now.
  EXPECT_EQ(window_->Control<QLabel>("LabelKNBNums")->text(),
            QStringLiteral("Файл  \"protected.okb\"  (свидетельств: 2, исходов: 2)"));
  EXPECT_EQ(window_->findChild<QListView*>(QStringLiteral("ListBoxActive"))->model()->rowCount(), 2);
}

// A character Windows-1251 lacks can match no password: the prompt says so,
// in the words the editor uses, and asks again.
TEST_F(ProtocolAndPasswordTest, APasswordWindows1251CannotHoldIsToldAndAskedAgain) {
  const QString path = dir_.filePath(QStringLiteral("protected.okb"));
  ASSERT_TRUE(WriteProtected(path, BaseBytes(kBase), "edit-secret", "read-secret"));
  // This character has no code in Windows-1251, so the password cannot be turned into bytes to
  // compare.
  dialogs_.dialogAnswers.push_back(Type(QStringLiteral("\u4e2d")));
  dialogs_.dialogAnswers.push_back(Type(QStringLiteral("read-secret")));
  Load(path);
  EXPECT_EQ(dialogs_.dialogs.size(), 2u);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.startsWith(
      QStringLiteral("Пароль содержит символ, который нельзя записать в кодировке Windows-1251.")))
      << dialogs_.messages[0].text.toStdString();
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
  EXPECT_EQ(window_->findChild<QListView*>(QStringLiteral("ListBoxActive"))->model()->rowCount(), 2);
}

// F1 in the modal prompt opens the help at its passwords, and Esc closes the
// help again; the prompt then goes on as before.
TEST_F(ProtocolAndPasswordTest, F1InThePasswordPromptShowsTheHelpOnPasswords) {
  okb::SetHelpFilePathForTests(QStringLiteral(OKB_BINARY_DIR "/bin/Ostrel.hlp"));
  const QString path = dir_.filePath(QStringLiteral("protected.okb"));
  ASSERT_TRUE(WriteProtected(path, BaseBytes(kBase), "edit-secret", "read-secret"));
  // Filled in by the handler while Load runs and checked after it returns.
  QString topLine;
  bool closedByEsc = false;
  // The handler stands in for the modal loop: it shows the form, drives it and returns the result
  // code itself. The cast is unchecked, so the first dialog to appear must be the password form.
  dialogs_.dialogAnswers.push_back([&](QDialog* dialog) {
    auto* form = static_cast<TFormEnterPassword*>(dialog);
    form->show();
    form->activateWindow();
    // Key and focus handling depend on the active window, and activation arrives asynchronously,
    // so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([form] { return QApplication::activeWindow() == form; }));
    form->MaskEditPassword->setFocus();
    QTest::keyClick(form->MaskEditPassword, Qt::Key_F1);
    Pump();
    auto* help = qobject_cast<QTextBrowser*>(okb::HelpWindowForTests());
    EXPECT_NE(help, nullptr);
    // EXPECT does not stop the handler, so the pointer is tested again before it is used.
    if (help != nullptr) {
      EXPECT_TRUE(help->isVisible());
      // The text block at the top left corner of the view shows which section the help was
      // scrolled to.
      topLine = help->cursorForPosition(QPoint(4, 4)).block().text();
      help->activateWindow();
      EXPECT_TRUE(QTest::qWaitFor([help] { return QApplication::activeWindow() == help; }));
      QTest::keyClick(help, Qt::Key_Escape);
      Pump();
      // Closing may either destroy the window or only hide it, and both count. The window is asked
      // for again because the help pointer may no longer be valid after the events have run.
      closedByEsc = okb::HelpWindowForTests() == nullptr || !okb::HelpWindowForTests()->isVisible();
    }
    form->MaskEditPassword->setText(QStringLiteral("read-secret"));
    form->hide();
    return static_cast<int>(QDialog::Accepted);
  });
  Load(path);
  okb::SetHelpFilePathForTests(QString());
  EXPECT_EQ(topLine, QStringLiteral("Защищённые базы знаний и пароли"));
  EXPECT_TRUE(closedByEsc);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(window_->CurrentFileName(), path);
}

TEST_F(ProtocolAndPasswordTest, CancelledPasswordPromptKeepsThePreviousBaseSilently) {
  Load(Write(QStringLiteral("plain.okb"), BaseBytes(kBase)));
  const QString label = window_->Control<QLabel>("LabelKNBNums")->text();
  const QString path = dir_.filePath(QStringLiteral("protected.okb"));
  // This base has one question and one outcome, so the label would differ in its counts as well as
  // its file name if it replaced the first.
  ASSERT_TRUE(WriteProtected(path, BaseBytes({"Другая", "", "Вопрос", "", "Исход,0.5,0,0.9,0.1"}), "e", "r"));

  dialogs_.dialogAnswers.push_back([](QDialog*) { return static_cast<int>(QDialog::Rejected); });
  Load(path);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(window_->Control<QLabel>("LabelKNBNums")->text(), label);
  EXPECT_EQ(window_->CurrentFileName(), dir_.filePath(QStringLiteral("plain.okb")));
}

// The path comes from the arguments of Start, so no answer is queued for an open dialog, only one
// for the password prompt.
TEST_F(ProtocolAndPasswordTest, CommandLineBaseWithAReadPasswordAsksAtStart) {
  const QString path = dir_.filePath(QStringLiteral("start.okb"));
  ASSERT_TRUE(WriteProtected(path, BaseBytes(kBase), "e", "r"));
  dialogs_.dialogAnswers.push_back(Type(QStringLiteral("r")));
  window_->Start({path});
  EXPECT_EQ(dialogs_.dialogs.size(), 1u);
  EXPECT_EQ(window_->Control<QLabel>("LabelKNBNums")->text(),
            QStringLiteral("Файл  \"start.okb\"  (свидетельств: 2, исходов: 2)"));

  // A missing file at start: the message, and the window opens without a base.
  TScriptedUserDialogs dialogs;
  TMainForm other(dialogs, dir_.filePath(QStringLiteral("config")));
  other.Start({dir_.filePath(QStringLiteral("nothing.okb"))});
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Ошибка при открытии файла базы знаний"));
  EXPECT_FALSE(other.Actions().ActionRun->isEnabled());
}

// Works on the session directly, without a window. The first Open reports that a password is
// needed, and OpenWithPassword then continues on the same object without being given the path
// again. Equal description, evidence and result rows show that both example files hold the same
// base.
TEST(ProtectedExampleTest, OpensWithTheDocumentedReadPasswordAndMatchesThePlainOne) {
  okb::TConsultationSession plain;
  ASSERT_THAT(plain.Open(OKB_SOURCE_DIR "/examples/car.okb").code, okb::test::IsResult(okb::kOk));
  okb::TConsultationSession protectedBase;
  ASSERT_THAT(protectedBase.Open(OKB_SOURCE_DIR "/examples/car-protected.okb").code, okb::test::IsResult(okb::kReadPasswordNeeded));
  ASSERT_THAT(protectedBase.OpenWithPassword("ostrel-read").code, okb::test::IsResult(okb::kOk));
  EXPECT_EQ(protectedBase.DescriptionLines(), plain.DescriptionLines());
  EXPECT_EQ(protectedBase.ActiveRows(), plain.ActiveRows());
  EXPECT_EQ(protectedBase.ResultRows(), plain.ResultRows());
}

// Writes examples/car-protected.okb from examples/car.okb; run by hand with
// --gtest_also_run_disabled_tests when car.okb changes.
TEST(ProtectedExampleTest, DISABLED_WriteProtectedExample) {
  QFile plain(QStringLiteral(OKB_SOURCE_DIR "/examples/car.okb"));
  ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
  ASSERT_TRUE(WriteProtected(QStringLiteral(OKB_SOURCE_DIR "/examples/car-protected.okb"),
                             plain.readAll().toStdString(), "ostrel-edit", "ostrel-read"));
}

}  // namespace
