// The editor's file commands: load, save and close, through the real window.
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "EditorAssist.h"
#include "EditorFixture.h"
#include "OstrelKNBFile.h"
#include "ResultMatchers.h"

namespace {

const QString kError = QStringLiteral("Ошибка!");
const QString kLoadQuestion =
    QStringLiteral("База знаний изменена.\nЖелаете сохранить базу знаний перед загрузкой новой ?");
const QString kCloseQuestion = QStringLiteral("База знаний изменена.\nЖелаете сохранить базу знаний перед выходом ?");
const QString kReadNeedsEdit = QStringLiteral("Вы должны задать пароль на редактирование,\nт.к. задан пароль на чтение.");

}  // namespace

// Adds nothing to the fixture but a suite name. Each test gets a new fixture object, so whatever a
// test leaves in the entries, the queues or the window does not reach the next one; the loops
// inside a test must clear such things themselves.
class EditorFileTest : public EditorFixture {};

TEST_F(EditorFileTest, PlainBaseLoadsWithoutPromptAndSavesTheSameBytes) {
  // Only the case without a final break is saved differently from what was loaded: its last line
  // gains CR LF. Empty lines at the end are kept, neither trimmed nor added to.
  struct Case {
    const char* name;
    std::string bytes;
    std::string saved;  // what saving it at once writes
  } cases[] = {
      {"trailing break", SampleBase(), SampleBase()},
      {"no final break", "a\r\n\r\nq\r\n\r\nH,0.5,0,0.9,0.1", "a\r\n\r\nq\r\n\r\nH,0.5,0,0.9,0.1\r\n"},
      {"empty lines at the end", "a\r\n\r\n\r\n", "a\r\n\r\n\r\n"},
      {"Cyrillic", "\xc1\xe0\xe7\xe0 \xe7\xed\xe0\xed\xe8\xe9\r\n", "\xc1\xe0\xe7\xe0 \xe7\xed\xe0\xed\xe8\xe9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = Path("source.okb");
    const QString target = Path("target.okb");
    WriteBytes(source, c.bytes);
    // Both entries are filled beforehand, so that finding them empty after the load shows that
    // loading cleared them.
    window_->MaskEditEdit->setText(QStringLiteral("old"));
    window_->MaskEditOpen->setText(QStringLiteral("old"));
    Load(source);
    EXPECT_TRUE(dialogs_.dialogs.empty()) << "no password prompt for plain text";
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(window_->MaskEditEdit->text().isEmpty());
    EXPECT_TRUE(window_->MaskEditOpen->text().isEmpty());
    EXPECT_EQ(window_->FileName(), source);
    Save(target);
    EXPECT_TRUE(window_->SaveSucceeded);
    EXPECT_EQ(ReadBytes(target), c.saved);
    EXPECT_TRUE(dialogs_.messages.empty());
  }
  // The window still holds the last case, so this checks that its Windows-1251 bytes were decoded
  // to the right letters.
  EXPECT_EQ(Text(), QStringLiteral("База знаний\n"));
  // front() and back() below must not be called on an empty list.
  ASSERT_FALSE(dialogs_.openRequests.empty());
  EXPECT_EQ(dialogs_.openRequests.front().caption, QStringLiteral("Загрузка базы знаний"));
  EXPECT_EQ(dialogs_.saveRequests.front().caption, QStringLiteral("Сохранение базы знаний"));
  EXPECT_EQ(dialogs_.saveRequests.front().defaultSuffix, QStringLiteral("okb"));
  // The save dialog proposes the loaded file; the next load starts at the saved one.
  EXPECT_EQ(dialogs_.saveRequests.front().selectedFile, Path("source.okb"));
  // The first save request was made right after source.okb was loaded and the last load came after
  // a save to target.okb, which is why the front of one list and the back of the other are
  // compared.
  EXPECT_EQ(dialogs_.openRequests.back().selectedFile, Path("target.okb"));
}

TEST_F(EditorFileTest, LoneLineEndsAreToldOnOpeningAndSavedAsCrLf) {
  // One expected result serves all three cases, since they hold the same lines and differ only in
  // how these end.
  const std::string crlf = "a\r\n\r\nq\r\n\r\nH,0.5,0,0.9,0.1\r\n";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"LF only", "a\n\nq\n\nH,0.5,0,0.9,0.1\n"},
      {"CR only", "a\r\rq\r\rH,0.5,0,0.9,0.1\r"},
      {"one lone LF among CR LF", "a\r\n\r\nq\n\r\nH,0.5,0,0.9,0.1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.messages.clear();
    const QString source = Path("source.okb");
    WriteBytes(source, c.bytes);
    Load(source);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("CR LF"))) << dialogs_.messages[0].text.toStdString();
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Warning);
    // Every kind of line end becomes a single break. In the mixed case "q\n\r\n" gives the end of
    // q and one empty line, just as "q\r\n\r\n" would.
    EXPECT_EQ(Text(), QStringLiteral("a\n\nq\n\nH,0.5,0,0.9,0.1\n"));
    EXPECT_TRUE(Modified()) << "closing must ask, so the file on disk is not left as it is";
    Save(Path("target.okb"));
    EXPECT_EQ(ReadBytes(Path("target.okb")), crlf);
    // This matters for the loop as well: a text still marked modified would bring up the question
    // before the next load and spoil the count of one message.
    EXPECT_FALSE(Modified());
  }
}

TEST_F(EditorFileTest, ProtectedBaseAsksForEditPasswordUntilRight) {
  const QString path = Path("protected.okb");
  WriteProtected(path, SampleBase(), "right", "reader");
  window_->MaskEditEdit->setText(QStringLiteral("x"));
  // The answers are used in the order they are queued. The wrong one brings the error message and
  // a second prompt, hence two dialogs but only one message below.
  AnswerPassword(QStringLiteral("wrong"));
  AnswerPassword(QStringLiteral("right"));
  Load(path);
  ASSERT_EQ(dialogs_.dialogs.size(), 2u);
  EXPECT_EQ(dialogs_.dialogs.front(), QStringLiteral("FormEnterPassword"));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Неверный пароль"));
  EXPECT_EQ(dialogs_.messages[0].caption, kError);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Text(), QStringLiteral("Sample base\n\nFirst question\nSecond question\n\nH1,0.3,0,0.9,0.2,1,0.7,0.4\n"
                                   "H2,0.5,1,0.4,0.3\n"));
  EXPECT_FALSE(Modified());
  // The loaded base's passwords are not shown; saving at once writes plain text
  // once the user agrees to drop the protection.
  EXPECT_TRUE(window_->MaskEditEdit->text().isEmpty());
  EXPECT_TRUE(window_->MaskEditOpen->text().isEmpty());
  // Both entries are empty, so this save would drop the protection. The window asks about that
  // first, and Yes lets the plain text be written.
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  Save(Path("plain.okb"));
  EXPECT_EQ(ReadBytes(Path("plain.okb")), SampleBase());
}

TEST_F(EditorFileTest, CancelledPasswordKeepsTextModifiedStateAndEntries) {
  const QString path = Path("protected.okb");
  WriteProtected(path, SampleBase(), "right", nullptr);
  // Typing marks the text as modified, which brings up the question before the load. The password
  // prompt is reached only after that question is answered.
  Type(QStringLiteral("old text"));
  window_->MaskEditEdit->setText(QStringLiteral("e"));
  window_->MaskEditOpen->setText(QStringLiteral("r"));
  dialogs_.messageAnswers.push_back(QMessageBox::No);  // do not save first
  CancelPassword();
  Load(path);
  ASSERT_EQ(dialogs_.messages.size(), 1u) << "the question only; Cancel shows no message";
  EXPECT_EQ(dialogs_.messages[0].text, kLoadQuestion);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Внимание!"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Cancelling the prompt comes before anything is replaced: the text, its modified mark and both
  // password entries are as they were before the load.
  EXPECT_EQ(Text(), QStringLiteral("old text"));
  EXPECT_TRUE(Modified());
  EXPECT_EQ(window_->MaskEditEdit->text(), QStringLiteral("e"));
  EXPECT_EQ(window_->MaskEditOpen->text(), QStringLiteral("r"));
}

TEST_F(EditorFileTest, LoadFailuresAreReportedAndKeepTheText) {
  const QString damaged = Path("damaged.okb");
  WriteProtected(damaged, SampleBase(), "e", nullptr);
  std::string bytes = ReadBytes(damaged);
  // Flipping one bit always changes the byte, whatever it was, and leaves the length of the file
  // as it is. The file must be longer than five bytes for the index to be valid.
  bytes[bytes.size() - 6] = static_cast<char>(bytes[bytes.size() - 6] ^ 0x10);  // inside the coded stream
  WriteBytes(damaged, bytes);
  WriteBytes(Path("empty.okb"), "");
  WriteBytes(Path("linefeed.okb"), "\nabc");

  struct Case {
    const char* file;
    QString message;
  } cases[] = {
      {"empty.okb", QStringLiteral("Ошибка при открытии файла базы знаний:\nфайл имеет неправильный формат")},
      {"linefeed.okb", QStringLiteral("Ошибка при открытии файла базы знаний:\nфайл имеет неправильный формат")},
      {"damaged.okb",
       QStringLiteral("Ошибка при открытии файла базы знаний:\nфайл повреждён или имеет неправильный формат")},
      // The window's text, then the reason okb gives for the same file.
      {"missing.okb", QStringLiteral("Ошибка при открытии файла базы знаний:\nфайл не найден")},
      {"folder.okb", QStringLiteral("Ошибка при открытии файла базы знаний:\nэто папка, а не файл")},
      {"/dev/zero", QStringLiteral("Ошибка при открытии файла базы знаний:\nэто устройство, а не обычный файл")},
  };
  // Made before the loop, so that the name leads to a folder; missing.okb is never created.
  ASSERT_TRUE(QDir().mkpath(Path("folder.okb")));
  Type(QStringLiteral("kept"));
  // Without this the question about unsaved text would come before each load, and the single
  // message expected below would not be the failure alone.
  window_->RichEditKNBText->document()->setModified(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs_.messages.clear();
    // A name beginning with a slash is used as it stands; the others are looked up in the test's
    // folder.
    Load(c.file[0] == '/' ? QString::fromUtf8(c.file) : Path(c.file));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, c.message);
    EXPECT_EQ(dialogs_.messages[0].caption, kError);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Text(), QStringLiteral("kept"));
  }
  // This holds for the damaged protected base too: it is refused before any password is asked for.
  EXPECT_TRUE(dialogs_.dialogs.empty());
}

TEST_F(EditorFileTest, ModifiedTextQuestionBeforeLoad) {
  const QString path = Path("base.okb");
  WriteBytes(path, SampleBase());
  Type(QStringLiteral("draft"));

  // Cancel: nothing happens, no file dialog.
  dialogs_.messageAnswers.push_back(QMessageBox::Cancel);
  // The command is triggered directly, with no open answer queued, because the open dialog must
  // not be reached.
  window_->ActionLoadKNB->trigger();
  EXPECT_TRUE(dialogs_.openRequests.empty());

  // Yes, then the save dialog is cancelled: the load stops.
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  // The question is answered with Yes, but the empty name cancels the save dialog. The text is
  // then still unsaved, so going on with the load would lose it.
  dialogs_.saveAnswers.push_back(QString());
  window_->ActionLoadKNB->trigger();
  EXPECT_FALSE(window_->SaveSucceeded);
  EXPECT_TRUE(dialogs_.openRequests.empty());

  // Yes, with a read password only: refused, and the load stops.
  window_->MaskEditOpen->setText(QStringLiteral("r"));
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  window_->ActionLoadKNB->trigger();
  EXPECT_EQ(LastMessage(), kReadNeedsEdit);
  EXPECT_TRUE(dialogs_.openRequests.empty());
  // With the read password left in its entry, the next Yes would be refused in the same way.
  window_->MaskEditOpen->clear();

  // Yes, saved: the load goes on.
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  dialogs_.saveAnswers.push_back(Path("draft.okb"));
  // All three answers are queued before the trigger. The question, the save dialog and the open
  // dialog each have their own queue, so only the order within one queue matters.
  dialogs_.openAnswers.push_back(path);
  window_->ActionLoadKNB->trigger();
  EXPECT_EQ(ReadBytes(Path("draft.okb")), "draft\r\n");
  EXPECT_TRUE(Text().startsWith(QStringLiteral("Sample base\n\nFirst question\n")));
  EXPECT_FALSE(Modified());

  // Cancelling the open dialog keeps the name the dialog proposes.
  dialogs_.openAnswers.push_back(QString());
  window_->ActionLoadKNB->trigger();
  EXPECT_EQ(window_->FileName(), path);
}

TEST_F(EditorFileTest, SaveWritesPlainOrProtectedByTheEntries) {
  Type(QStringLiteral("Описание\n\nВопрос\n\nИсход,0.5,0,0.9,0.1\n"));
  // The text in Windows-1251, one byte for each letter, with CR LF for every line break: the first
  // letter О is the byte ce.
  const std::string expected = "\xce\xef\xe8\xf1\xe0\xed\xe8\xe5\r\n\r\n\xc2\xee\xef\xf0\xee\xf1\r\n\r\n"
                               "\xc8\xf1\xf5\xee\xe4,0.5,0,0.9,0.1\r\n";

  Save(Path("plain.okb"));
  EXPECT_TRUE(window_->SaveSucceeded);
  EXPECT_FALSE(Modified());
  EXPECT_EQ(ReadBytes(Path("plain.okb")), expected);

  // An edit password alone: a protected base that opens for consultation freely.
  window_->MaskEditEdit->setText(QStringLiteral("пароль"));
  Save(Path("edit.okb"));
  const std::string editBytes = ReadBytes(Path("edit.okb"));
  // Stops the test here if nothing was written, since the first byte is read next.
  ASSERT_FALSE(editBytes.empty());
  // The cast matters: where char is signed, the first byte of the plain text, ce, would be -50 and
  // pass as less than 10.
  EXPECT_LT(static_cast<unsigned char>(editBytes[0]), 10u) << "a protected container";
  // The password is given as the Windows-1251 bytes of the word typed into the entry, which shows
  // in which encoding the window hands it on.
  EXPECT_EQ(OpenProtected(Path("edit.okb"), "\xef\xe0\xf0\xee\xeb\xfc"), expected);
  {
    TOstrel engine;
    EXPECT_THAT(engine.Load(QFile::encodeName(Path("edit.okb")).constData(), nullptr).code, okb::test::IsResult(okb::kOk));
  }

  // Both passwords: consultation now needs the read password.
  window_->MaskEditOpen->setText(QStringLiteral("read"));
  Save(Path("both.okb"));
  EXPECT_EQ(OpenProtected(Path("both.okb"), "\xef\xe0\xf0\xee\xeb\xfc"), expected);
  {
    TOstrel engine;
    const QByteArray name = QFile::encodeName(Path("both.okb"));
    // Without a password the engine reports that the read password is needed. The same engine
    // object then has to be used for the second call, which gives the password but no file name.
    EXPECT_THAT(engine.Load(name.constData(), nullptr).code, okb::test::IsResult(okb::kReadPasswordNeeded));
    // As after the read-password prompt: the held bytes are read again.
    EXPECT_THAT(engine.Load(nullptr, "read").code, okb::test::IsResult(okb::kOk));
  }
  EXPECT_TRUE(dialogs_.messages.empty());
  // The entries keep the passwords for the next save.
  EXPECT_EQ(window_->MaskEditOpen->text(), QStringLiteral("read"));
}

TEST_F(EditorFileTest, RefusedSavesLeaveTheTextModifiedAndWriteNothing) {
  struct Case {
    const char* name;
    QString text;
    QString edit;
    QString read;
    QString message;  // a prefix of it
    bool asksForFile;
  } cases[] = {
      {"read password without edit password", QStringLiteral("abc"), QString(), QStringLiteral("r"), kReadNeedsEdit,
       false},
      {"character outside Windows-1251", QStringLiteral("first\nab\u4e2dc"), QString(), QString(),
       QStringLiteral("Текст содержит символ, который нельзя записать в кодировке Windows-1251\n(2 строка, 3 столбец)"),
       false},
      {"edit password outside Windows-1251", QStringLiteral("abc"), QStringLiteral("p\u00e5ss"), QString(),
       QStringLiteral("Пароль на редактирование содержит символ"), false},
      {"read password outside Windows-1251", QStringLiteral("abc"), QStringLiteral("e"), QStringLiteral("\u03c0"),
       QStringLiteral("Пароль на чтение содержит символ"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the text of the case before, since the last check of the loop compares the whole
    // text.
    window_->RichEditKNBText->clear();
    Type(c.text);
    window_->MaskEditEdit->setText(c.edit);
    window_->MaskEditOpen->setText(c.read);
    dialogs_.messages.clear();
    dialogs_.saveRequests.clear();
    window_->ActionSaveKNB->trigger();
    EXPECT_FALSE(window_->SaveSucceeded);
    EXPECT_TRUE(Modified());
    EXPECT_TRUE(dialogs_.saveRequests.empty()) << "refused before the save dialog";
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_TRUE(dialogs_.messages[0].text.startsWith(c.message)) << dialogs_.messages[0].text.toStdString();
    EXPECT_EQ(dialogs_.messages[0].caption, kError);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Text(), c.text);
  }
  // Looked at once, after all the cases: none of the refused saves left a file behind.
  EXPECT_TRUE(QDir(folder_.path()).isEmpty());
}

TEST_F(EditorFileTest, UnrepresentableCharacterPutsTheCaretOnIt) {
  Type(QStringLiteral("first\nab\u2603c"));
  window_->ActionSaveKNB->trigger();
  const QTextCursor caret = window_->RichEditKNBText->textCursor();
  EXPECT_EQ(caret.blockNumber(), 1);
  EXPECT_EQ(caret.positionInBlock(), 2);
}

TEST_F(EditorFileTest, FailedWriteIsReportedAndKeepsState) {
  // The parent folder does not exist, so the file cannot be created.
  const QString target = Path("no-such-folder/base.okb");
  Type(QStringLiteral("text"));
  // The empty password takes the way of a plain save and "secret" that of a protected one; both
  // must report the failure alike.
  for (const char* edit : {"", "secret"}) {
    SCOPED_TRACE(edit);
    window_->MaskEditEdit->setText(QString::fromUtf8(edit));
    dialogs_.messages.clear();
    Save(target);
    EXPECT_FALSE(window_->SaveSucceeded);
    EXPECT_TRUE(Modified());
    EXPECT_TRUE(window_->FileName().isEmpty()) << "the name of a failed save is not taken";
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].caption, kError);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(dialogs_.messages[0].text.startsWith(QStringLiteral("Не удалось сохранить базу знаний в файле\n")));
    EXPECT_TRUE(dialogs_.messages[0].text.contains(QDir::toNativeSeparators(target)));
    EXPECT_TRUE(dialogs_.messages[0].text.endsWith(QStringLiteral("Папка не найдена.")))
        << dialogs_.messages[0].text.toStdString();
  }
  // The close question then offers the save again; a failing save keeps the window.
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  dialogs_.saveAnswers.push_back(target);
  // close() returns false when the window refuses to close. The entry still holds "secret" from
  // the loop, so it is the protected save that fails here.
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(EditorFileTest, ClosePaths) {
  // The answer is queued only for a modified text. closes and writes are separate because
  // answering No closes the window without writing a file.
  struct Case {
    const char* name;
    bool modified;
    QMessageBox::StandardButton answer;
    QString saveAnswer;  // empty: the save dialog is cancelled
    bool closes;
    bool writes;
  } cases[] = {
      {"unmodified closes at once", false, QMessageBox::NoButton, QString(), true, false},
      {"No closes without saving", true, QMessageBox::No, QString(), true, false},
      {"Cancel stays open", true, QMessageBox::Cancel, QString(), false, false},
      {"Yes and a cancelled save dialog stay open", true, QMessageBox::Yes, QString(), false, false},
      {"Yes and a save close", true, QMessageBox::Yes, QStringLiteral("closed.okb"), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a window of its own, as the one before may be closed or hold modified
    // text. The new window is built before the old one is destroyed, so for a moment both exist.
    window_ = std::make_unique<TFormEditor>(dialogs_);
    // The setting is made again for the new window. "x" is not a correct base, so with the check
    // on a second question would come before the save.
    window_->Assist->ActionCheckBeforeSaving->setChecked(false);
    window_->show();
    dialogs_.messages.clear();
    QFile::remove(Path("closed.okb"));
    if (c.modified) Type(QStringLiteral("x"));
    if (c.modified) dialogs_.messageAnswers.push_back(c.answer);
    // saveAnswer serves only as a mark: empty cancels the dialog, anything else saves to
    // closed.okb. No answer is queued unless Yes leads to the save dialog.
    if (c.answer == QMessageBox::Yes) dialogs_.saveAnswers.push_back(c.saveAnswer.isEmpty() ? QString() : Path("closed.okb"));
    EXPECT_EQ(window_->close(), c.closes);
    EXPECT_EQ(window_->isVisible(), !c.closes);
    EXPECT_EQ(QFile::exists(Path("closed.okb")), c.writes);
    if (c.modified) {
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_EQ(dialogs_.messages[0].text, kCloseQuestion);
      EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Внимание!"));
      if (!c.closes) {
        EXPECT_TRUE(Modified());
      }
    } else {
      EXPECT_TRUE(dialogs_.messages.empty());
    }
  }
  // The exit command goes the same way.
  window_ = std::make_unique<TFormEditor>(dialogs_);
  window_->Assist->ActionCheckBeforeSaving->setChecked(false);
  window_->show();
  Type(QStringLiteral("y"));
  dialogs_.messageAnswers.push_back(QMessageBox::Cancel);
  // Cancel is the answer that tells the two ways apart: a command that skipped the question would
  // close the window.
  window_->ActionClose->trigger();
  EXPECT_TRUE(window_->isVisible());
}
