// Saves the editor refuses or asks about: an empty text, which would give a
// file the editor could not open again, and a protected base about to be
// saved as plain text.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "EditorFixture.h"

namespace {

const QString kEmpty =
    QStringLiteral("Текст базы знаний пуст.\nПустой файл нельзя загрузить, поэтому он не сохраняется.");
const QString kDropProtection =
    QStringLiteral("База знаний была защищена паролем,\nа поле пароля на редактирование пусто.\n"
                   "Сохранить её открытым текстом, без защиты?");

}  // namespace

class EditorSaveGuardTest : public EditorFixture {
 protected:
  // Runs the save command; the save dialog, when it comes, answers path.
  void SaveExpectingDialog(bool expected, const QString& path) {
    dialogs_.saveRequests.clear();
    if (expected) dialogs_.saveAnswers.push_back(path);
    window_->ActionSaveKNB->trigger();
    EXPECT_EQ(dialogs_.saveRequests.size(), expected ? 1u : 0u);
  }
};

TEST_F(EditorSaveGuardTest, EmptyTextIsRefusedAndTheCloseStops) {
  Type(QStringLiteral("x"));
  window_->RichEditKNBText->selectAll();
  window_->RichEditKNBText->textCursor().removeSelectedText();
  ASSERT_TRUE(window_->RichEditKNBText->document()->isEmpty());
  ASSERT_TRUE(Modified());

  SaveExpectingDialog(false, QString());
  EXPECT_FALSE(window_->SaveSucceeded);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, kEmpty);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(QDir(folder_.path()).isEmpty());

  // "Save before closing?" Yes: the refused save keeps the window open.
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(LastMessage(), kEmpty);
}

TEST_F(EditorSaveGuardTest, ProtectedBaseAsksBeforeItIsSavedAsPlainText) {
  const QString secured = Path("secured.okb");
  const QString plain = Path("plain.okb");
  WriteProtected(secured, SampleBase(), "right", nullptr);
  AnswerPassword(QStringLiteral("right"));
  Load(secured);
  ASSERT_FALSE(Text().isEmpty());

  // No: nothing is asked for or written, and a pending close stops.
  dialogs_.messageAnswers.push_back(QMessageBox::No);
  SaveExpectingDialog(false, QString());
  EXPECT_FALSE(window_->SaveSucceeded);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, kDropProtection);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Подтвердите"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(OpenProtected(secured, "right"), SampleBase());

  // An edit password typed anew: saved protected, nothing asked.
  window_->MaskEditEdit->setText(QStringLiteral("again"));
  SaveExpectingDialog(true, secured);
  EXPECT_TRUE(window_->SaveSucceeded);
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(OpenProtected(secured, "again"), SampleBase());

  // Still protected, so emptying the entry asks again; Yes saves plain text.
  window_->MaskEditEdit->clear();
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  SaveExpectingDialog(true, plain);
  EXPECT_TRUE(window_->SaveSucceeded);
  EXPECT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(ReadBytes(plain), SampleBase());

  // Plain now: the next save asks nothing, and neither does a plain base.
  SaveExpectingDialog(true, plain);
  Load(plain);
  SaveExpectingDialog(true, plain);
  EXPECT_EQ(dialogs_.messages.size(), 2u);
}

// A plain file that starts with a control character (other than a line's
// end) is taken for a protected one when opened: it is not written as plain
// text; protected, it opens again.
TEST_F(EditorSaveGuardTest, TextStartingWithAControlCharacterIsNotSavedAsPlainText) {
  struct Case {
    QString text;
    bool plainRefused;
  } cases[] = {
      {QStringLiteral("\tSample\n\nQ1\n\nH1,0.3,0,0.9,0.2\n"), true},
      {QStringLiteral("\x01Sample\n"), true},
      {QStringLiteral("\x1fSample\n"), true},
      {QStringLiteral("\nQ1\n\nH1,0.3,0,0.9,0.2\n"), false},
      {QStringLiteral(" Sample\n"), false},
  };
  const QString file = Path("base.okb");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.text[0].unicode()});
    for (const bool protect : {false, true}) {
      SCOPED_TRACE(protect ? "protected" : "plain");
      window_->RichEditKNBText->setPlainText(c.text);
      window_->RichEditKNBText->document()->setModified(true);
      window_->MaskEditEdit->setText(protect ? QStringLiteral("edit") : QString());
      dialogs_.messages.clear();
      QFile::remove(file);
      // The case before was saved protected: dropping that is asked, and agreed.
      if (!protect && !c.plainRefused) dialogs_.messageAnswers.push_back(QMessageBox::Yes);
      const bool refused = c.plainRefused && !protect;
      SaveExpectingDialog(!refused, file);
      EXPECT_EQ(window_->SaveSucceeded, !refused);
      if (refused) {
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_TRUE(dialogs_.messages[0].text.startsWith(QStringLiteral("Текст начинается с управляющего символа")));
        EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(Modified());
        EXPECT_EQ(window_->RichEditKNBText->textCursor().position(), 0);
        continue;
      }
      // What was written opens again with the same text.
      window_->RichEditKNBText->clear();
      if (protect) AnswerPassword(QStringLiteral("edit"));
      Load(file);
      EXPECT_EQ(Text(), c.text);
    }
  }
}
