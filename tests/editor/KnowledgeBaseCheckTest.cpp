// The check command: the engine's own loader over a temporary file.
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "EditorFixture.h"
#include "KnowledgeBaseCheck.h"

namespace {

// The user's temporary folder, pointed at a folder of the test while it lives.
class TemporaryFolderOverride {
 public:
  // The old value is read in the initializers, before the body overwrites the variable.
  explicit TemporaryFolderOverride(const QString& path) : old_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(path));
  }
  ~TemporaryFolderOverride() {
    if (had_) {
      // Putting back an empty value would leave the variable set, so one that was not set before
      // is removed instead.
      qputenv("TMPDIR", old_);
    } else {
      qunsetenv("TMPDIR");
    }
  }

 private:
  QByteArray old_;
  // Needed because qgetenv() returns an empty array both for an unset variable and for an empty
  // one.
  bool had_;
};

QString FromLines(std::initializer_list<const char*> lines) {
  QString text;
  for (const char* line : lines) text += QString::fromUtf8(line) + QLatin1Char('\n');
  return text;
}

}  // namespace

class KnowledgeBaseCheckTest : public EditorFixture {
 protected:
  void SetUp() override {
    // Goes first, as it checks the temporary folder in which the subfolder is made. The subfolder
    // must exist before the override points the check at it.
    EditorFixture::SetUp();
    ASSERT_TRUE(QDir().mkpath(Temporary()));
    override_ = std::make_unique<TemporaryFolderOverride>(Temporary());
  }
  void TearDown() override {
    // Restores the variable while the folder it names still exists; the base class removes that
    // folder later, when the fixture is destroyed.
    override_.reset();
    EditorFixture::TearDown();
  }
  QString Temporary() const { return Path("tmp"); }
  // Hidden entries are counted, so a leftover file whose name starts with a dot is noticed as
  // well.
  bool TemporaryFolderEmpty() const { return QDir(Temporary()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  std::unique_ptr<TemporaryFolderOverride> override_;
};

TEST_F(KnowledgeBaseCheckTest, ReportsEveryKindOfResult) {
  struct Case {
    const char* name;
    QString text;
    QString message;
    QString caption;
    QMessageBox::Icon icon;
    int caretLine;  // 0: the caret stays
    int caretColumn;
  } cases[] = {
      {"valid", FromLines({"Sample", "", "Q1", "Q2", "Q3", "", "H1,0.3,0,0.9,0.2", "H2,0.5,1,0.4,0.3"}),
       QStringLiteral("Ошибки не обнаружены\n\nВсего свидетельств: 3\nВозможных исходов: 2"),
       QStringLiteral("Проверка закончена"), QMessageBox::NoIcon, 0, 0},
      {"missing evidence", FromLines({"Sample", "", "Q1", "Q2", "", "H1,0.3,0,0.9,0.2", "H2,0.5,2,0.4,0.3"}),
       QStringLiteral("В правиле вывода ссылка на несуществующее свидетельство\n(7 строка, 8 столбец)\n"
                      "Причина: свидетельства с номером «2» нет: номера от 0 до 1"),
       QStringLiteral("Ошибка!"), QMessageBox::Critical, 7, 8},
      {"syntax", FromLines({"Sample", "", "Q1", "", "H1,1.5,0,0.9,0.2"}),
       QStringLiteral("Синтаксическая ошибка\n(5 строка, 4 столбец)\nПричина: априорная вероятность должна быть "
                      "числом от 0 до 1 (дробная часть через точку), а стоит «1.5»"),
       QStringLiteral("Ошибка!"),
       QMessageBox::Critical, 5, 4},
      {"text ends after the evidences", FromLines({"Sample", "", "Q1", ""}),
       QStringLiteral("Синтаксическая ошибка\n(5 строка, 1 столбец)\nПричина: после свидетельств и пустой строки "
                      "ожидался хотя бы один исход, а текст кончился"),
       QStringLiteral("Ошибка!"),
       QMessageBox::Critical, 5, 1},
      {"tab first: not a knowledge base", QStringLiteral("\tSample\n\nQ1\n\nH1,0.3,0,0.9,0.2\n"),
       QStringLiteral("Проверка не произведена из-за ошибки программы"), QStringLiteral("Ошибка!"),
       QMessageBox::Critical, 0, 0},
      // The window's text, then what is missing.
      {"description never closed", FromLines({"Sample", "more"}),
       QStringLiteral("Проверка не произведена из-за ошибки программы\nПричина: описание не закончено: после его "
                      "строк нужна пустая строка, затем свидетельства"),
       QStringLiteral("Ошибка!"), QMessageBox::Critical, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_->RichEditKNBText->setPlainText(c.text);
    // setPlainText() resets the modified flag, so it is set by hand; otherwise the check for an
    // unchanged state below could not pass.
    window_->RichEditKNBText->document()->setModified(true);
    window_->MaskEditEdit->setText(QStringLiteral("e"));
    // A new cursor starts at position 0, so a caret still there afterwards was not moved by the
    // check.
    QTextCursor start(window_->RichEditKNBText->document());
    window_->RichEditKNBText->setTextCursor(start);
    dialogs_.messages.clear();
    window_->ActionCheckKNB->trigger();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, c.message);
    EXPECT_EQ(dialogs_.messages[0].caption, c.caption);
    EXPECT_EQ(dialogs_.messages[0].icon, c.icon);
    const QTextCursor caret = window_->RichEditKNBText->textCursor();
    EXPECT_FALSE(caret.hasSelection());
    if (c.caretLine == 0) {
      EXPECT_EQ(caret.position(), 0);
    } else if (c.caretLine <= window_->RichEditKNBText->document()->blockCount()) {
      // Qt counts blocks and positions from zero, the messages from one.
      EXPECT_EQ(caret.blockNumber() + 1, c.caretLine);
      EXPECT_EQ(caret.positionInBlock() + 1, c.caretColumn);
    }
    // The check changes neither the text, nor its state, nor the passwords.
    EXPECT_EQ(Text(), c.text);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(window_->MaskEditEdit->text(), QStringLiteral("e"));
    EXPECT_TRUE(TemporaryFolderEmpty()) << "the temporary file is gone";
  }
}

TEST_F(KnowledgeBaseCheckTest, CaretOffsetsCountOnePositionPerLineBreak) {
  // Lines of 10 and 20 characters before the fault's line.
  window_->RichEditKNBText->setPlainText(QStringLiteral("0123456789\n01234567890123456789\nfault line here\n"));
  struct Case {
    int line, column, position;
  } cases[] = {
      {1, 1, 0},
      {1, 7, 6},
      {3, 1, 10 + 20 + 2},
      {3, 5, 10 + 20 + 2 + 5 - 1},
      {2, 99, 10 + 1 + 20},  // past the line's end: at its end
      {9, 1, 10 + 20 + 15 + 3},  // past the text: at its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << ":" << c.column);
    window_->PlaceCaret(c.line, c.column);
    EXPECT_EQ(window_->RichEditKNBText->textCursor().position(), c.position);
    EXPECT_FALSE(window_->RichEditKNBText->textCursor().hasSelection());
  }
}

TEST_F(KnowledgeBaseCheckTest, EmptyTextIsNotChecked) {
  EXPECT_FALSE(window_->ActionCheckKNB->isEnabled());
  // Called directly because triggering a disabled action does nothing; the handler must itself
  // cope with an empty text.
  window_->ActionCheckKNBExecute();
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(KnowledgeBaseCheckTest, CharacterOutsideWindows1251StopsTheCheck) {
  window_->RichEditKNBText->setPlainText(QStringLiteral("Sample\n\nQ\u4e2d\n\nH,0.5,0,0.9,0.1\n"));
  window_->ActionCheckKNB->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("(3 строка, 2 столбец)")));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(KnowledgeBaseCheckTest, SuccessfulCheckLeavesTheBaseInTheEngine) {
  window_->RichEditKNBText->setPlainText(QString::fromLatin1(SampleBase().c_str()).remove('\r'));
  window_->ActionCheckKNB->trigger();
  // Asserted first because the counts below dereference it. The sample has two question lines and
  // two outcome lines, H1 and H2, hence 2 and 2.
  ASSERT_NE(window_->Document().Engine().Questions(), nullptr);
  EXPECT_EQ(window_->Document().Engine().Questions()->Count(), 2);
  EXPECT_EQ(window_->Document().Engine().Hypotheses()->Count(), 2);
}
