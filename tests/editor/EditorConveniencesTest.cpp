// What every editor offers beside the window's own commands: the file and its
// modified mark in the status bar, saving to the same file, redo, go to line
// and back, a question before saving a text the loader refuses, and the
// focus kept over the save dialog.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>

#include "EditorAssist.h"
#include "EditorFixture.h"
#include "EditorNavigation.h"
#include "GoToLineDialog.h"

namespace {

int CaretLine(const TFormEditor& window) { return window.RichEditKNBText->textCursor().blockNumber() + 1; }

}  // namespace

// The tests script every dialog beforehand: an answer is pushed to the queue in dialogs_, then the
// action that will ask is triggered, and the recorded requests and messages are counted
// afterwards. An answer pushed too late, or one left over, would go to the wrong question.
class EditorConveniencesTest : public EditorFixture {
 protected:
  void SetUp() override {
    // The base comes first, since the lines below already use the window_ it prepares.
    EditorFixture::SetUp();
    // Shortcuts reach the active window only.
    QApplication::setActiveWindow(window_.get());
    window_->RichEditKNBText->setFocus();
  }
  // Sends only the first combination of the sequence, so a shortcut of several strokes would lose
  // the rest. The event is aimed at the text itself, whichever widget has the focus.
  void Key(QKeySequence keys) {
    const QKeyCombination combination = keys[0];
    QTest::keyClick(window_->RichEditKNBText, combination.key(), combination.keyboardModifiers());
  }
};

TEST_F(EditorConveniencesTest, StatusBarNamesTheFileAndMarksItModified) {
  EXPECT_EQ(window_->LabelFile->text(), QStringLiteral("Новая база знаний"));
  Type(QStringLiteral("x"));
  EXPECT_EQ(window_->LabelFile->text(), QStringLiteral("Новая база знаний (изменён)"));
  const QString path = Path("car.okb");
  WriteBytes(path, SampleBase());
  // Loading over modified text asks whether to save it. The answer has to be waiting before Load
  // runs.
  dialogs_.messageAnswers.push_back(QMessageBox::No);  // do not save the typed text
  Load(path);
  EXPECT_EQ(window_->LabelFile->text(), QStringLiteral("car.okb"));
  // The label has room for the bare name only; the full path is in the tool tip.
  EXPECT_EQ(window_->LabelFile->toolTip(), path);
  Type(QStringLiteral("y"));
  EXPECT_EQ(window_->LabelFile->text(), QStringLiteral("car.okb (изменён)"));
  window_->ActionQuickSave->trigger();
  EXPECT_EQ(window_->LabelFile->text(), QStringLiteral("car.okb"));
}

TEST_F(EditorConveniencesTest, QuickSaveWritesTheFileItCameFrom) {
  // A text without a file: the save dialog names one.
  Type(QStringLiteral("first"));
  dialogs_.saveAnswers.push_back(Path("new.okb"));
  Key(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
  // The typed text has no final line break, yet the file has one: saving ends the last line with
  // CR LF.
  EXPECT_EQ(ReadBytes(Path("new.okb")), "first\r\n");

  // Afterwards Ctrl+S writes the same file without asking.
  Type(QStringLiteral(" second"));
  Key(QKeySequence(Qt::CTRL | Qt::Key_S));
  // The count covers the whole test. It is still 1 after the second Ctrl+S, so no second dialog
  // was opened.
  EXPECT_EQ(dialogs_.saveRequests.size(), 1u);
  EXPECT_EQ(ReadBytes(Path("new.okb")), "first second\r\n");
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(window_->SaveSucceeded);

  // A file that is gone is named again.
  QFile::remove(Path("new.okb"));
  Type(QStringLiteral("!"));
  // An empty file name stands for a cancelled save dialog. The count below rises from 1 to 2,
  // which shows that the dialog did open for the removed file, and the cancel then counts as a
  // save that did not succeed.
  dialogs_.saveAnswers.push_back(QString());
  window_->ActionQuickSave->trigger();
  EXPECT_EQ(dialogs_.saveRequests.size(), 2u);
  EXPECT_FALSE(window_->SaveSucceeded);
}

TEST_F(EditorConveniencesTest, QuickSaveOfAProtectedBaseAsksForItsPasswords) {
  const QString path = Path("protected.okb");
  WriteProtected(path, SampleBase(), "edit", nullptr);
  AnswerPassword(QStringLiteral("edit"));
  Load(path);
  // Taken after loading and before the refused save, so that any write at all would show in the
  // comparison below.
  const std::string before = ReadBytes(path);
  Type(QStringLiteral("x"));
  window_->ActionQuickSave->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("Введите пароли"))) << dialogs_.messages[0].text.toStdString();
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(window_->SaveSucceeded);
  EXPECT_EQ(ReadBytes(path), before) << "never written as plain text by a quick save";
  // The refusal leads the user to the entry to fill in, so the password can be typed at once.
  EXPECT_EQ(QApplication::focusWidget(), window_->MaskEditEdit);

  window_->MaskEditEdit->setText(QStringLiteral("edit"));
  window_->ActionQuickSave->trigger();
  EXPECT_TRUE(window_->SaveSucceeded);
  // The sample begins with another letter, so a leading x proves that the edited text was written,
  // and opening it with the same password proves that the protection was kept.
  EXPECT_EQ(OpenProtected(path, "edit").substr(0, 1), "x");
  EXPECT_TRUE(dialogs_.saveRequests.empty());
}

TEST_F(EditorConveniencesTest, KeysOfEveryEditorWork) {
  // EditRedo stands twice because it answers to two shortcuts. The loop asks whether the action's
  // list contains the keys, so an action may have more of them than are named here.
  struct Case {
    const char* action;
    QKeySequence keys;
  } cases[] = {
      {"ActionLoadKNB", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"ActionQuickSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"EditRedo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
      {"EditRedo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {"EditGoToLine", QKeySequence(Qt::CTRL | Qt::Key_G)},
      {"EditGoBack", QKeySequence(Qt::ALT | Qt::Key_Left)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto* action = window_->findChild<QAction*>(QLatin1String(c.action));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->shortcuts().contains(c.keys));
  }

  Type(QStringLiteral("abc"));
  // Redo is enabled only while something undone is waiting: not after typing, yes after Ctrl+Z,
  // and no longer once Ctrl+Y has brought the text back.
  EXPECT_FALSE(window_->EditRedo->isEnabled());
  Key(QKeySequence(Qt::CTRL | Qt::Key_Z));
  EXPECT_EQ(Text(), QString());
  EXPECT_TRUE(window_->EditRedo->isEnabled());
  Key(QKeySequence(Qt::CTRL | Qt::Key_Y));
  EXPECT_EQ(Text(), QStringLiteral("abc"));
  EXPECT_FALSE(window_->EditRedo->isEnabled());
}

TEST_F(EditorConveniencesTest, GoToLineAndBackAfterJumps) {
  window_->RichEditKNBText->setPlainText(QStringLiteral("one\ntwo\nthree\nfour\nfive\n"));
  EXPECT_FALSE(window_->Navigation->EditGoBack->isEnabled());
  QTextCursor caret = window_->RichEditKNBText->textCursor();
  // Position 2 is inside "one", before its last letter. It is not a line start, so the last Back
  // can be seen to restore the exact place and not just the line.
  caret.setPosition(2);
  window_->RichEditKNBText->setTextCursor(caret);

  // The function runs in place of showing the dialog and returns its result code. The cast is
  // unchecked and relies on the go to line dialog being the one opened next.
  dialogs_.dialogAnswers.push_back([](QDialog* dialog) {
    auto* form = static_cast<TGoToLineDialog*>(dialog);
    EXPECT_EQ(form->SpinBoxLine->minimum(), 1);
    // The text ends in a line break, so the document holds six blocks, the last one empty. The
    // dialog offers only the five lines that have text.
    EXPECT_EQ(form->SpinBoxLine->maximum(), 5);
    EXPECT_EQ(form->SpinBoxLine->value(), 1) << "the caret's line is proposed";
    form->SpinBoxLine->setValue(4);
    return int{QDialog::Accepted};
  });
  Key(QKeySequence(Qt::CTRL | Qt::Key_G));
  EXPECT_EQ(CaretLine(*window_), 4);
  EXPECT_EQ(window_->RichEditKNBText->textCursor().positionInBlock(), 0);

  // A jump to a place the window puts the caret on (a fault, a warning).
  window_->PlaceCaret(2, 3);
  EXPECT_EQ(CaretLine(*window_), 2);

  // Back walks the jumps in reverse, and follows edits made since.
  window_->RichEditKNBText->textCursor().insertText(QStringLiteral("zero\n"));
  // The first jump target, the start of "four", was at position 14. Five characters were inserted
  // before it, so it is now at 19, on line five. A remembered line number would have led to
  // "three" instead.
  Key(QKeySequence(Qt::ALT | Qt::Key_Left));
  EXPECT_EQ(CaretLine(*window_), 5) << "line four, pushed down by the inserted line";
  Key(QKeySequence(Qt::ALT | Qt::Key_Left));
  // The insertion came after this place, so it did not move.
  EXPECT_EQ(window_->RichEditKNBText->textCursor().position(), 2);
  EXPECT_FALSE(window_->Navigation->EditGoBack->isEnabled());
  EXPECT_FALSE(window_->Navigation->EditGoBackExecute());

  // Cancelled: the caret stays.
  dialogs_.dialogAnswers.push_back([](QDialog*) { return int{QDialog::Rejected}; });
  window_->Navigation->EditGoToLine->trigger();
  EXPECT_EQ(window_->RichEditKNBText->textCursor().position(), 2);
}

TEST_F(EditorConveniencesTest, SavingATextWithAFaultAsksFirst) {
  window_->Assist->ActionCheckBeforeSaving->setChecked(true);
  // The faulty text differs from the correct one only in its last line: "H,0.5,0,0.9" lacks the
  // final number of "H,0.5,0,0.9,0.1". The answer is used only where asked is true.
  struct Case {
    const char* name;
    QString text;
    bool asked;
    QMessageBox::StandardButton answer;
    bool written;
  } cases[] = {
      {"a correct base", QStringLiteral("Base\n\nQ\n\nH,0.5,0,0.9,0.1\n"), false, QMessageBox::NoButton, true},
      {"a fault, No", QStringLiteral("Base\n\nQ\n\nH,0.5,0,0.9\n"), true, QMessageBox::No, false},
      {"a fault, Yes", QStringLiteral("Base\n\nQ\n\nH,0.5,0,0.9\n"), true, QMessageBox::Yes, true},
      {"no description", QStringLiteral("Base"), true, QMessageBox::No, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.messages.clear();
    // A file written by an earlier case would make the check for an unwritten one fail.
    QFile::remove(Path("saved.okb"));
    window_->RichEditKNBText->setPlainText(c.text);
    if (c.asked) dialogs_.messageAnswers.push_back(c.answer);
    // A file name is queued only where the save dialog will be reached. One left unused would be
    // taken by a later case.
    if (!c.asked || c.answer == QMessageBox::Yes) dialogs_.saveAnswers.push_back(Path("saved.okb"));
    window_->ActionSaveKNB->trigger();
    ASSERT_EQ(dialogs_.messages.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Подтвердите"));
      EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
      // No is the default, so pressing Enter by habit does not save a faulty text.
      EXPECT_EQ(dialogs_.messages[0].defaultButton, QMessageBox::No);
    }
    EXPECT_EQ(QFile::exists(Path("saved.okb")), c.written);
    EXPECT_EQ(window_->SaveSucceeded, c.written);
  }
  // Refused for a fault with a place, the caret stands on it.
  window_->RichEditKNBText->setPlainText(QStringLiteral("Base\n\nQ\n\nH,0.5,0,0.9\n"));
  dialogs_.messageAnswers.push_back(QMessageBox::No);
  window_->ActionSaveKNB->trigger();
  EXPECT_TRUE(dialogs_.messages.back().text.startsWith(QStringLiteral("Синтаксическая ошибка\n(5 строка")))
      << dialogs_.messages.back().text.toStdString();
  EXPECT_EQ(CaretLine(*window_), 5);

  // Switched off, the question is not asked; the switch is kept.
  window_->Assist->ActionCheckBeforeSaving->setChecked(false);
  dialogs_.messages.clear();
  dialogs_.saveAnswers.push_back(Path("saved.okb"));
  window_->ActionSaveKNB->trigger();
  EXPECT_TRUE(dialogs_.messages.empty());
  // The last case of the loop removed this file and wrote none, and the refused save above wrote
  // none either, so its presence comes from this save. The text is still the faulty one.
  EXPECT_TRUE(QFile::exists(Path("saved.okb")));
}

TEST_F(EditorConveniencesTest, MenusOpenByKeyInALatinLayoutAndAltNeverTypes) {
  Type(QStringLiteral("text"));
  // Each of the three menus is reached by two different letters, so each stands here twice.
  struct Case {
    Qt::Key key;
    const char* menu;
  } cases[] = {{Qt::Key_F, "File1"}, {Qt::Key_A, "File1"}, {Qt::Key_P, "Edit1"},
               {Qt::Key_G, "Edit1"}, {Qt::Key_H, "Help1"}, {Qt::Key_C, "Help1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    QTest::keyClick(window_->RichEditKNBText, c.key, Qt::AltModifier);
    auto* menu = window_->findChild<QMenu*>(QLatin1String(c.menu));
    ASSERT_NE(menu, nullptr);
    // The menu may appear only after further events are handled, so the test waits for it, and
    // below for its closing too. An open menu would take the next key itself.
    EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
    menu->close();
    EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
  }
  // Alt+Q is not among the menu keys above. The text is compared once, at the end, and so answers
  // for all the Alt keys sent before as well.
  QTest::keyClick(window_->RichEditKNBText, Qt::Key_Q, Qt::AltModifier);
  EXPECT_EQ(Text(), QStringLiteral("text")) << "no Alt+letter ends up in the base";
}

TEST_F(EditorConveniencesTest, ShiftF10OpensTheContextMenuAtTheCaret) {
  Type(QStringLiteral("text"));
  QTest::keyClick(window_->RichEditKNBText, Qt::Key_F10, Qt::ShiftModifier);
  QWidget* popup = nullptr;
  // The condition also stores the popup it finds, for use after the wait. If none came, the cast
  // below gives null, as it does for a popup that is not a menu, and the assertion stops the test.
  EXPECT_TRUE(QTest::qWaitFor([&popup] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 2000));
  auto* menu = qobject_cast<QMenu*>(popup);
  ASSERT_NE(menu, nullptr);
  QStringList names;
  for (QAction* action : menu->actions()) names << action->objectName();
  EXPECT_TRUE(names.contains(QStringLiteral("EditPaste")));
  menu->close();
}

TEST_F(EditorConveniencesTest, PasteTakesTheClipboardsTextAndAnEmptyOneIsNothing) {
  Type(QStringLiteral("ab"));
  QGuiApplication::clipboard()->clear();
  Key(QKeySequence(Qt::CTRL | Qt::Key_V));
  window_->EditPaste->trigger();
  EXPECT_EQ(Text(), QStringLiteral("ab"));
  // Formatted text arrives as its plain text.
  auto* data = new QMimeData;
  data->setHtml(QStringLiteral("<b>x</b>"));
  data->setText(QStringLiteral("x"));
  // The clipboard takes ownership of the data, so it must not be deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  Key(QKeySequence(Qt::CTRL | Qt::Key_V));
  window_->EditPaste->trigger();
  // Ctrl+V and the command each add one x to "ab".
  EXPECT_EQ(Text(), QStringLiteral("abxx"));
  QGuiApplication::clipboard()->clear();
}

namespace {

// A save dialog that, like the real one with its overwrite question, takes
// the focus away and does not give it back.
class FocusTakingDialogs : public TScriptedUserDialogs {
 public:
  // The helper widget becomes active, takes the focus and is deleted at once, before the scripted
  // answer is returned. The editor thus has to get the focus back by itself.
  QString SaveFileName(QWidget* parent, const TFileRequest& request) override {
    auto* other = new QLineEdit;
    other->show();
    QApplication::setActiveWindow(other);
    other->setFocus();
    delete other;
    return TScriptedUserDialogs::SaveFileName(parent, request);
  }
};

}  // namespace

TEST(EditorSaveFocusTest, TheFocusComesBackAfterTheSaveDialog) {
  QTemporaryDir folder;
  // Declared before the window that is given it, so that it is destroyed after the window.
  FocusTakingDialogs dialogs;
  TFormEditor window(dialogs);
  // "text" is not a correct base. With the check on, a question would come for which no answer is
  // queued.
  window.Assist->ActionCheckBeforeSaving->setChecked(false);
  window.show();
  QApplication::setActiveWindow(&window);
  window.RichEditKNBText->setFocus();
  window.RichEditKNBText->insertPlainText(QStringLiteral("text"));
  dialogs.saveAnswers.push_back(folder.filePath(QStringLiteral("saved.okb")));
  window.ActionSaveKNB->trigger();
  ASSERT_TRUE(window.SaveSucceeded);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::focusWidget(), window.RichEditKNBText);
  window.RichEditKNBText->document()->setModified(false);
}
