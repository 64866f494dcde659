// The window's case commands, driven end to end through the scripted
// dialogs: a consultation saved as a case and opened in another window gives
// the same lists and query area; a file of several cases offers a choice; a
// case of another base changes nothing.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"

#include <memory>
#include <string>
#include <vector>

#include "CaseFile.h"
#include "MainForm.h"
#include "MainFormCases.h"
#include "ScriptedUserDialogs.h"

namespace {

using okb::test::BaseBytes;

// Runs two main windows on one small base, with user choices fed from scripted queues. The fixture
// writes the base to a temporary directory and loads it in both windows, saved_ and replayed_,
// each with its own dialogs object. A test queues the replies first, then triggers an action,
// pumps events, and reads the requests the dialogs recorded together with the window's session.
// Open works on replayed_ only, so saved_ can serve as the reference for a replay. The base has
// four evidences, numbered from 0 to 3 in the case files, and three outcomes.
const std::vector<std::string> kBase = {
    "База для случаев",
    "",
    "Жар",
    "Кашель",
    "Боль в горле",
    "Насморк",
    "",
    "Грипп,0.3,0,0.9,0.2,1,0.7,0.4",
    "Простуда,0.4,3,0.9,0.3,2,0.6,0.3",
    "Ангина,0.1,2,0.95,0.1,0,0.8,0.3",
};

class CaseCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The base must exist before the windows are made, since Window queues base_ as the file to
    // load.
    base_ = Write(QStringLiteral("cases.okb"), BaseBytes(kBase));
    saved_ = Window(dialogs_);
    replayed_ = Window(otherDialogs_);
  }

  // The profile is marked before the form is constructed, because the form receives that directory
  // in its constructor. Both windows use the same directory.
  std::unique_ptr<TMainForm> Window(TScriptedUserDialogs& dialogs) {
    const QString config = dir_.filePath(QStringLiteral("config"));
    okb::test::MarkAssociated(config);
    auto window = std::make_unique<TMainForm>(dialogs, config);
    window->resize(900, 600);
    window->show();
    // The reply is queued before the trigger, as the file dialog asks for it while the action
    // runs.
    dialogs.openAnswers.push_back(base_);
    window->Actions().ActionLoadKNB->trigger();
    Pump();
    return window;
  }

  static void Pump() {
    // Handling one event can post another, so several rounds are made to let such follow-ups run
    // before the test looks at the window.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  // Truncating lets a test write the same name again with other content. The QFile closes on
  // return, so the bytes are on disk before a window reads them.
  QString Write(const QString& name, const std::string& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  static QAction* Action(TMainForm& window, const char* name) {
    return window.findChild<QAction*>(QLatin1String(name));
  }

  // Enters the answer as a user would, by text and Return. How the number is read depends on the
  // window's current input mode, so a question must be open and the mode set beforehand.
  static void Answer(TMainForm& window, const QString& text) {
    window.Control<QLineEdit>("EditAsk")->setText(text);
    QTest::keyClick(window.Control<QLineEdit>("EditAsk"), Qt::Key_Return);
    Pump();
  }

  void Open(const QString& path) {
    otherDialogs_.openAnswers.push_back(path);
    Action(*replayed_, "ActionOpenCase")->trigger();
    Pump();
  }

  // Members are destroyed in reverse order: the windows go first, then the dialogs they were given
  // by reference, and the directory with their files last.
  QTemporaryDir dir_;
  QString base_;
  TScriptedUserDialogs dialogs_;
  TScriptedUserDialogs otherDialogs_;
  std::unique_ptr<TMainForm> saved_;
  std::unique_ptr<TMainForm> replayed_;
};

TEST_F(CaseCommandsTest, ASavedCaseOpensAsTheConsultationThatWasSaved) {
  // The commands stand in the file menu and follow the loaded base.
  QAction* save = Action(*saved_, "ActionSaveCase");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(saved_->Control<QMenu>("MenuFile")->actions().contains(save));
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(save->text(), QStringLiteral("Сохранить с&лучай..."));

  saved_->Actions().ActionRun->trigger();
  Pump();
  Answer(*saved_, QStringLiteral("4"));
  // The first answer is entered before this switch and the next two after it, so the saved case
  // holds answers from both input modes.
  saved_->ActionPToKExecute();
  Answer(*saved_, QStringLiteral("0.2"));
  Answer(*saved_, QStringLiteral("0.65"));
  // Switching off an evidence gives the case something besides answers to carry over; the list of
  // nonactive rows compared below depends on it.
  saved_->Session().SwitchOffNumbers({3});
  Pump();

  // The path is given without an ending, and the file is then looked for with ".csv": the default
  // suffix has to be applied on the way.
  const QString path = dir_.filePath(QStringLiteral("saved"));
  dialogs_.saveAnswers.push_back(path);
  save->trigger();
  ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs_.saveRequests[0].caption, QStringLiteral("Сохранение случая"));
  EXPECT_EQ(dialogs_.saveRequests[0].defaultSuffix, QStringLiteral("csv"));
  QFile file(path + QStringLiteral(".csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The base line must be the very first in the file, with the digest of the base as it is on
  // disk.
  EXPECT_TRUE(bytes.startsWith("# base: cases.okb sha256:" +
                               QByteArray::fromStdString(okb::FileDigest(QFile::encodeName(base_).toStdString()))));

  Open(path + QStringLiteral(".csv"));
  // The second window has no answers yet and holds the same base, so opening needs neither a
  // confirmation nor an error.
  EXPECT_TRUE(otherDialogs_.messages.empty());
  const auto& a = saved_->Session();
  const auto& b = replayed_->Session();
  // replayed_ was never started with ActionRun, so opening the case must itself bring the
  // consultation to the same point, lists and state included.
  EXPECT_EQ(b.ProcessedRows(), a.ProcessedRows());
  EXPECT_EQ(b.ResultRows(), a.ResultRows());
  EXPECT_EQ(b.ActiveRows(), a.ActiveRows());
  EXPECT_EQ(b.NonactiveRows(), a.NonactiveRows());
  EXPECT_EQ(replayed_->Control<QPlainTextEdit>("MemoLog")->toPlainText(),
            saved_->Control<QPlainTextEdit>("MemoLog")->toPlainText());
  EXPECT_EQ(b.State(), a.State());
  // For the protocol only the number of lines is compared, not their text.
  EXPECT_EQ(replayed_->ProtocolLines().size(), saved_->ProtocolLines().size());
}

TEST_F(CaseCommandsTest, AFileOfSeveralCasesOffersAChoice) {
  // An empty cell is no answer: первый, in row 2, has one answer, and второй, in row 3, has two.
  // The file has no base line and is still accepted.
  const QString path = Write(QStringLiteral("two.csv"), "case,№0,№2\nпервый,5,\nвторой,-5,3\n");
  otherDialogs_.dialogAnswers.push_back([](QDialog* dialog) {
    // The cast relies on the choice being the only dialog shown; the recorded name is checked
    // after Open.
    auto* choice = static_cast<TFormChooseCase*>(dialog);
    EXPECT_EQ(choice->ListBoxCases->count(), 2);
    // The list shows the row in the file, with the heading as row 1, so index 1 reads as row 3.
    EXPECT_EQ(choice->ListBoxCases->item(1)->text(), QStringLiteral("Строка 3: второй (ответов: 2)"));
    choice->ListBoxCases->setCurrentRow(1);
    return static_cast<int>(QDialog::Accepted);
  });
  Open(path);
  ASSERT_EQ(otherDialogs_.dialogs, std::vector<QString>{QStringLiteral("FormChooseCase")});
  ASSERT_EQ(replayed_->Session().ProcessedRows().size(), 2u);
  // Session rows are in windows-1251, so the expected text is converted. The -5 tells the second
  // case from the first, which has 5 for the same evidence.
  EXPECT_NE(replayed_->Session().ProcessedRows()[0].find(okb::test::Cp1251("КУ (-5)")), std::string::npos);

  // Saving never proposes the file opened, which holds other cases.
  otherDialogs_.saveAnswers.push_back(QString());
  Action(*replayed_, "ActionSaveCase")->trigger();
  ASSERT_EQ(otherDialogs_.saveRequests.size(), 1u);
  EXPECT_EQ(otherDialogs_.saveRequests[0].selectedFile, QStringLiteral("cases-случай.csv"));

  // Opening over answers asks first; No keeps them.
  otherDialogs_.dialogAnswers.push_back([](QDialog* dialog) {
    static_cast<TFormChooseCase*>(dialog)->ListBoxCases->setCurrentRow(0);
    return static_cast<int>(QDialog::Accepted);
  });
  // Picking a case is not enough to replace answers already given: with No, the two rows of the
  // earlier case stay.
  otherDialogs_.messageAnswers.push_back(QMessageBox::No);
  Open(path);
  ASSERT_EQ(otherDialogs_.messages.size(), 1u);
  EXPECT_EQ(otherDialogs_.messages[0].caption, QStringLiteral("Подтвердите"));
  EXPECT_EQ(replayed_->Session().ProcessedRows().size(), 2u);
  otherDialogs_.dialogAnswers.push_back([](QDialog* dialog) {
    static_cast<TFormChooseCase*>(dialog)->ListBoxCases->setCurrentRow(0);
    return static_cast<int>(QDialog::Accepted);
  });
  otherDialogs_.messageAnswers.push_back(QMessageBox::Yes);
  Open(path);
  // The first case has one answer, so going from two rows to one shows that the old answers were
  // replaced; added to them, they would make three.
  EXPECT_EQ(replayed_->Session().ProcessedRows().size(), 1u);

  // Cancelling the choice replays nothing.
  const std::vector<std::string> before = replayed_->Session().ProcessedRows();
  // No message reply is queued here, since a rejected choice ends the command and leaves the rows
  // as they were.
  otherDialogs_.dialogAnswers.push_back([](QDialog*) { return static_cast<int>(QDialog::Rejected); });
  Open(path);
  EXPECT_EQ(replayed_->Session().ProcessedRows(), before);
}

TEST_F(CaseCommandsTest, ACaseOfAnotherBaseIsRefusedAndChangesNothing) {
  replayed_->Actions().ActionRun->trigger();
  Pump();
  // One answer is given first, so that "changes nothing" is tested on a consultation with
  // something to lose.
  Answer(*replayed_, QStringLiteral("2"));
  const std::vector<std::string> rows = replayed_->Session().ResultRows();
  const QString memo = replayed_->Control<QPlainTextEdit>("MemoLog")->toPlainText();
  struct Case {
    std::string bytes;
    const char* part;
  };
  // The first file names another base and digest and is refused at that line. The second has no
  // base line but answers evidence 7, while the base ends at 3; the message points at the answer
  // in row 2, column 3, not at the heading above it.
  const Case cases[] = {
      {"# base: other.okb sha256:" + std::string(64, '1') + "\ncase,0\nx,5\n", "строка 1: случай записан для другой базы знаний («other.okb»)"},
      {"case,0,7\nx,5,1\n", "строка 2, столбец 3: свидетельства №7 нет в базе знаний"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    // Messages add up over the loop, so they are cleared to let each file be checked for exactly
    // one.
    otherDialogs_.messages.clear();
    Open(Write(QStringLiteral("bad.csv"), c.bytes));
    // A single message also means that a faulty file is reported without first asking whether to
    // replace the answers.
    ASSERT_EQ(otherDialogs_.messages.size(), 1u);
    EXPECT_EQ(otherDialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
    EXPECT_EQ(otherDialogs_.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(otherDialogs_.messages[0].text.contains(QString::fromUtf8(c.part))) << otherDialogs_.messages[0].text.toStdString();
    EXPECT_EQ(replayed_->Session().ResultRows(), rows);
    EXPECT_EQ(replayed_->Control<QPlainTextEdit>("MemoLog")->toPlainText(), memo);
  }
}

// A large file is read under a wait cursor and a progress dialog whose
// «Отмена» stops the reading without a word and changes nothing; read to
// its end, the choice of its cases follows.
TEST_F(CaseCommandsTest, ALargeFileIsReadWithProgressAndCanBeCancelled) {
  // Each row added below is 6 bytes, so 3 MiB takes about 524,000 cases, enough for the reading to
  // run under the progress dialog.
  std::string bytes = "case,№0,№3\n";
  while (bytes.size() < (3u << 20)) bytes += ",5,-5\n";
  const QString path = Write(QStringLiteral("many.csv"), bytes);
  // The file is opened twice: cancelled, it must lead to no choice dialog; read to its end, to
  // exactly one.
  struct Case {
    bool cancel;
    std::size_t choices;
  } cases[] = {{true, 0}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancel);
    // The timer's function writes these by reference, so it has to run before this turn of the
    // loop ends; Open processes events and gives it the chance.
    bool waitCursor = false;
    bool progressShown = false;
    const std::size_t dialogsBefore = otherDialogs_.dialogs.size();
    // Runs inside the reading, from the progress dialog's own event loop.
    QTimer::singleShot(0, replayed_.get(), [&] {
      // If the reading handled no events, the timer would fire only in Pump, after the dialog had
      // gone, and progressShown would stay false.
      auto* progress = replayed_->findChild<QProgressDialog*>(QStringLiteral("ProgressCaseFile"));
      progressShown = progress != nullptr;
      waitCursor = QApplication::overrideCursor() != nullptr &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      if (progress != nullptr && c.cancel) progress->cancel();
    });
    // Queued for both turns, but only the full reading uses it, to reject the choice so that no
    // case is replayed.
    otherDialogs_.dialogAnswers.push_back([](QDialog*) { return static_cast<int>(QDialog::Rejected); });
    Open(path);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(waitCursor);
    // The override cursor must be taken back on both ways out, after a cancel and after a full
    // reading.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(otherDialogs_.messages.empty());
    // The dialogs recorded so far are subtracted, because the list keeps growing over the turns.
    EXPECT_EQ(otherDialogs_.dialogs.size() - dialogsBefore, c.choices);
    EXPECT_TRUE(replayed_->Session().ProcessedRows().empty());
    // After a cancel the queued rejection is still unused; left in place, it would add a second
    // reply to the next turn.
    if (c.cancel) otherDialogs_.dialogAnswers.clear();
  }
}

}  // namespace
