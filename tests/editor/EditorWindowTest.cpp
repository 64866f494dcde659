// The editor window's layout, commands and the states that follow the text.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QToolBar>

#include "EditorFixture.h"
#include "HelpViewer.h"

class EditorWindowTest : public EditorFixture {};

// The first column is the action's object name, which findChild() uses for the lookup, so renaming
// an action object breaks this test even if the user sees no difference. ASSERT_NE stops at a
// missing action because the lines after it dereference the pointer.
TEST_F(EditorWindowTest, ActionsHaveTheirCaptionsHintsAndShortcuts) {
  struct Case {
    const char* name;
    QString caption;
    QString hint;
    QKeySequence shortcut;
    bool image;
  } cases[] = {
      {"ActionLoadKNB", QStringLiteral("&Загрузить базу знаний..."), QStringLiteral("Загрузить базу знаний из файла"),
       QKeySequence(Qt::Key_F2), true},
      {"ActionSaveKNB", QStringLiteral("&Сохранить базу знаний..."), QStringLiteral("Сохранить базу знаний в файле"),
       QKeySequence(Qt::Key_F4), true},
      {"ActionCheckKNB", QStringLiteral("&Проверить базу знаний..."), QStringLiteral("Проверить базу знаний"),
       QKeySequence(Qt::Key_F3), true},
      {"ActionUserGuide", QStringLiteral("&Руководство пользователя"), QStringLiteral("Руководство пользователя"),
       QKeySequence(Qt::Key_F1), true},
      {"EditCopy", QStringLiteral("&Копировать"), QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C), true},
      {"EditCut", QStringLiteral("&Вырезать"), QStringLiteral("Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X), true},
      {"EditDelete", QStringLiteral("О&чистить"), QStringLiteral("Очистить"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
       true},
      {"EditPaste", QStringLiteral("Вст&авить"), QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V), true},
      {"EditSelectAll", QStringLiteral("В&ыделить всё"), QStringLiteral("Выделить всё"),
       QKeySequence(Qt::CTRL | Qt::Key_A), false},
      {"EditUndo", QStringLiteral("&Отмена"), QStringLiteral("Отмена"), QKeySequence(Qt::ALT | Qt::Key_Backspace), true},
      {"EditFind", QStringLiteral("&Найти..."), QStringLiteral("Найти"), QKeySequence(Qt::CTRL | Qt::Key_F), true},
      {"EditReplace", QStringLiteral("&Заменить..."), QStringLiteral("Заменить"), QKeySequence(Qt::CTRL | Qt::Key_H),
       true},
      {"ActionClose", QStringLiteral("В&ыход"), QString(), QKeySequence(), false},
      {"HelpAbout1", QStringLiteral("&О программе..."), QString(), QKeySequence(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* action = window_->findChild<QAction*>(QString::fromLatin1(c.name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), c.caption);
    // An empty hint means the tool tip is not compared: Qt derives one from the caption when none
    // is set, so toolTip() would not be empty for ActionClose or HelpAbout1.
    if (!c.hint.isEmpty()) {
      EXPECT_EQ(action->toolTip(), c.hint);
      EXPECT_EQ(action->statusTip(), c.hint);
    }
    EXPECT_EQ(action->shortcut(), c.shortcut);
    // Compared in both directions: an action listed without an image, such as EditSelectAll, fails
    // if it gains one.
    EXPECT_EQ(!action->icon().isNull(), c.image);
    if (c.image) {
      // A QIcon made from a file name can be non-null although nothing can be drawn from it, so a
      // pixmap is requested to prove that the image loads.
      EXPECT_FALSE(action->icon().pixmap(20, 20).isNull()) << "the SVG image renders";
    }
  }
}

// Menus and tool bar are compared as one string of object names with "-" for a separator, so a
// moved, added or dropped entry shows up as a readable difference. The menu count is asserted
// first because the entries are then reached by index.
TEST_F(EditorWindowTest, MenusToolBarAndControlsAreLaidOutAsTheUserExpects) {
  auto names = [](const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return out;
  };
  const QList<QAction*> menus = window_->menuBar()->actions();
  ASSERT_EQ(menus.size(), 4);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("&Файл"));
  EXPECT_EQ(menus[1]->text(), QStringLiteral("&Правка"));
  EXPECT_EQ(menus[2]->text(), QStringLiteral("&Справка"));
  // Our own, after the window's menus.
  EXPECT_EQ(menus[3]->text(), QStringLiteral("С&лучаи"));
  EXPECT_EQ(names(menus[3]->menu()->actions()).join(' '), QStringLiteral("ActionLearnFromCases ActionCaseDisagreements"));
  // The commands every editor has (save to the same file, redo, go to line,
  // back) stand beside the window's own, which keep their order.
  EXPECT_EQ(names(menus[0]->menu()->actions()).join(' '),
            QStringLiteral("ActionLoadKNB ActionSaveKNB ActionQuickSave - ActionCheckBeforeSaving - ActionClose"));
  EXPECT_EQ(names(menus[1]->menu()->actions()).join(' '),
            QStringLiteral("EditUndo EditRedo - EditCut EditCopy EditPaste - EditDelete EditSelectAll - EditFind "
                           "EditReplace EditGoToLine EditGoBack - ActionCheckKNB"));
  EXPECT_EQ(names(menus[2]->menu()->actions()).join(' '), QStringLiteral("ActionUserGuide HelpAbout1"));
  EXPECT_EQ(names(window_->PopupMenuEdit->actions()).join(' '),
            QStringLiteral("EditUndo - EditCut EditCopy EditPaste - EditDelete EditSelectAll"));
  QStringList tools = names(window_->ToolBar1->actions());
  tools.removeLast();  // the caret label
  EXPECT_EQ(tools.join(' '), QStringLiteral("ActionLoadKNB ActionSaveKNB - EditUndo - EditCut EditCopy EditPaste - "
                                            "EditFind EditReplace - ActionCheckKNB - ActionUserGuide -"));

  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Редактор баз знаний для Ostrel 2.0 +"));
  // Holds only while nothing has resized the window: SetUp() just shows it, so this is the initial
  // size.
  EXPECT_EQ(window_->size(), QSize(620, 425));
  EXPECT_EQ(window_->minimumSize(), QSize(512, 300));
  EXPECT_EQ(window_->LabelInfo->toolTip(), QStringLiteral("Позиция курсора"));
  // The ampersand only marks the keyboard mnemonic, so it is removed and the mnemonic letter can
  // change without failing the test.
  EXPECT_EQ(window_->Label2->text().remove('&'), QStringLiteral("Пароль на редактирование"));
  EXPECT_EQ(window_->Label3->text().remove('&'), QStringLiteral("Пароль на чтение"));
  for (QLineEdit* entry : {window_->MaskEditEdit, window_->MaskEditOpen}) {
    EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
    // The property takes a character code, and 42 is the asterisk, so typed passwords show as
    // asterisks.
    EXPECT_EQ(entry->styleSheet(), QStringLiteral("lineedit-password-character: 42"));
    EXPECT_EQ(entry->width(), 121);
  }
  EXPECT_EQ(window_->RichEditKNBText->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(window_->RichEditKNBText->tabChangesFocus());
  // Columns line up: narrow and wide letters, Latin and Cyrillic, take the
  // same room. (Some monospaced fonts do not declare themselves fixed-pitch.)
  const QFontMetrics metrics(window_->RichEditKNBText->font());
  // Each letter is measured against "i", which is narrow in a proportional font: there "W" would
  // come out wider and fail. The letter's code is printed because a Cyrillic letter may be
  // unreadable in the test log.
  for (const QChar letter : QStringLiteral("WШлl.")) {
    EXPECT_EQ(metrics.horizontalAdvance(letter), metrics.horizontalAdvance(QLatin1Char('i'))) << int{letter.unicode()};
  }
}

// One continuous session in which each step starts from the text, selection and clipboard left by
// the step before, so steps cannot be reordered or removed on their own.
TEST_F(EditorWindowTest, CaretLabelAndActionStatesFollowTheText) {
  QPlainTextEdit* text = window_->RichEditKNBText;
  // Line and column are shown counting from one, so an empty text reads 1 and 1.
  EXPECT_EQ(window_->LabelInfo->text(), QStringLiteral("( 1 строка, 1 столбец )"));
  EXPECT_FALSE(window_->ActionCheckKNB->isEnabled());
  EXPECT_FALSE(window_->EditUndo->isEnabled());
  EXPECT_FALSE(window_->EditCopy->isEnabled());
  EXPECT_FALSE(window_->EditCut->isEnabled());

  Type(QStringLiteral("first\nsecond"));
  EXPECT_EQ(window_->LabelInfo->text(), QStringLiteral("( 2 строка, 7 столбец )"));
  EXPECT_TRUE(window_->ActionCheckKNB->isEnabled());
  EXPECT_TRUE(window_->EditUndo->isEnabled());
  // Text alone does not enable Copy; it takes a selection, which is made next.
  EXPECT_FALSE(window_->EditCopy->isEnabled());

  QTextCursor caret = text->textCursor();
  caret.setPosition(1);
  // Selects positions 1 to 3, the "ir" of "first". The label follows the moving end of the
  // selection, not its anchor: position 3 is column 4.
  caret.setPosition(3, QTextCursor::KeepAnchor);
  text->setTextCursor(caret);
  EXPECT_EQ(window_->LabelInfo->text(), QStringLiteral("( 1 строка, 4 столбец )"));
  EXPECT_TRUE(window_->EditCopy->isEnabled());
  EXPECT_TRUE(window_->EditCut->isEnabled());

  window_->EditCut->trigger();
  EXPECT_EQ(Text(), QStringLiteral("fst\nsecond"));
  // Cutting removed the selection, so Cut goes off again. The caret is left between "f" and "st",
  // which is why the paste restores "first" exactly.
  EXPECT_FALSE(window_->EditCut->isEnabled());
  window_->EditPaste->trigger();
  EXPECT_EQ(Text(), QStringLiteral("first\nsecond"));
  window_->EditSelectAll->trigger();
  window_->EditDelete->trigger();
  EXPECT_TRUE(Text().isEmpty());
  EXPECT_FALSE(window_->ActionCheckKNB->isEnabled());
  // Undo steps back through the edits until there is nothing left to undo.
  for (int i = 0; i < 20 && window_->EditUndo->isEnabled(); ++i) window_->EditUndo->trigger();
  // The window began empty, so undoing all the edits ends at an empty text again. The limit of 20
  // rounds keeps the loop from running forever if Undo never became disabled.
  EXPECT_TRUE(Text().isEmpty());
  EXPECT_FALSE(window_->EditUndo->isEnabled());

  // Loading clears the undo history.
  Type(QStringLiteral("abc"));
  WriteBytes(Path("b.okb"), "x\r\n");
  // Typing "abc" left the text modified, so the load first asks about it; No discards the text and
  // lets the load go on. The answer must be queued before Load(), which triggers the command at
  // once.
  dialogs_.messageAnswers.push_back(QMessageBox::No);
  Load(Path("b.okb"));
  EXPECT_FALSE(window_->EditUndo->isEnabled());
}

TEST_F(EditorWindowTest, EditActionsWorkOnTheFocusedPasswordEntry) {
  // Qt reports a focus widget only within the active window, so the window is activated before the
  // entry is given the focus.
  QApplication::setActiveWindow(window_.get());
  Type(QStringLiteral("text"));
  window_->MaskEditEdit->setFocus();
  // Without real focus the actions would have no entry to act on and the checks below would mean
  // nothing, so the test is skipped, not failed.
  if (QApplication::focusWidget() != window_->MaskEditEdit) GTEST_SKIP() << "no focus on this platform";
  window_->MaskEditEdit->setText(QStringLiteral("secret"));
  window_->EditSelectAll->trigger();
  EXPECT_EQ(window_->MaskEditEdit->selectedText(), QStringLiteral("secret"));
  EXPECT_FALSE(window_->EditCopy->isEnabled()) << "a password is never copied";
  window_->EditDelete->trigger();
  EXPECT_TRUE(window_->MaskEditEdit->text().isEmpty());
  // The untouched text proves that Select All and Delete went to the focused entry and not to the
  // main control.
  EXPECT_EQ(Text(), QStringLiteral("text"));
}

TEST_F(EditorWindowTest, UserGuideOpensTheHelpFile) {
  // The path is kept outside the window and would carry over into later tests, so the last line of
  // this test sets it again.
  okb::SetHelpFilePathForTests(QStringLiteral(OKB_BINARY_DIR "/bin/OKBEditor.hlp"));
  window_->ActionUserGuide->trigger();
  EXPECT_TRUE(dialogs_.messages.empty());
  // The cast gives null both when no help window was opened and when it is of another class; the
  // assertion below covers both.
  auto* help = qobject_cast<QTextBrowser*>(okb::HelpWindowForTests());
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("Проверка базы знаний")));
  help->close();
  okb::SetHelpFilePathForTests(QString());
}

TEST_F(EditorWindowTest, AboutShowsTheEditorsAboutBoxModally) {
  // The callback stands in for the user while the dialog exists, so the label has to be examined
  // inside it. It returns an int, which rules out ASSERT macros, as they return nothing; hence
  // EXPECT and the check for an empty list.
  dialogs_.dialogAnswers.push_back([](QDialog* dialog) {
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>(QStringLiteral("ProductName"));
    EXPECT_EQ(labels.size(), 1);
    if (!labels.isEmpty()) {
      EXPECT_EQ(labels.front()->text(), QStringLiteral("\"Редактор  баз  знаний\""));
    }
    return int(QDialog::Accepted);
  });
  window_->HelpAbout1->trigger();
  // The dialog is recorded only if it went through the scripted dialogs, so this also shows that
  // the command used them and opened exactly one.
  ASSERT_EQ(dialogs_.dialogs.size(), 1u);
  EXPECT_EQ(dialogs_.dialogs[0], QStringLiteral("AboutBox"));
}
