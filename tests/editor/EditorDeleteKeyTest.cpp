// Ctrl+Del, the delete command, as its help row says: the selection goes;
// without one, the rest of the word after the caret (in the text).
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "EditorFixture.h"

class EditorDeleteKeyTest : public EditorFixture {};

TEST_F(EditorDeleteKeyTest, CtrlDelDeletesTheSelectionOrTheEndOfTheWord) {
  QApplication::setActiveWindow(window_.get());
  window_->RichEditKNBText->setFocus();
  if (QApplication::focusWidget() != window_->RichEditKNBText) GTEST_SKIP() << "no focus on this platform";
  struct Case {
    const char* name;
    int from;
    int to;  // the selection; from == to: none
    QString expected;
  } cases[] = {
      {"no selection at a word's start", 0, 0, QStringLiteral("beta gamma")},
      {"no selection inside a word", 7, 7, QStringLiteral("alpha bgamma")},
      {"no selection at the end", 16, 16, QStringLiteral("alpha beta gamma")},
      {"a selection", 6, 11, QStringLiteral("alpha gamma")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool byKey : {true, false}) {
      SCOPED_TRACE(byKey ? "the key" : "the command");
      window_->RichEditKNBText->setPlainText(QStringLiteral("alpha beta gamma"));
      QTextCursor caret = window_->RichEditKNBText->textCursor();
      caret.setPosition(c.from);
      caret.setPosition(c.to, QTextCursor::KeepAnchor);
      window_->RichEditKNBText->setTextCursor(caret);
      if (byKey) {
        QTest::keyClick(window_->RichEditKNBText, Qt::Key_Delete, Qt::ControlModifier);
      } else {
        window_->EditDelete->trigger();
      }
      EXPECT_EQ(Text(), c.expected);
    }
  }
}
