// The editor's password strip at the window's smallest and usual widths:
// both labels whole beside their entries.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolBar>
#include <QLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include "EditorFixture.h"

namespace {

class EditorSizesTest : public EditorFixture {};

TEST_F(EditorSizesTest, PasswordLabelsShowWholeAtEveryWidth) {
  window_->show();
  for (const QSize size : {QSize(1, 1), QSize(620, 425), QSize(900, 600)}) {
    SCOPED_TRACE(size.width());
    window_->resize(size);
    QCoreApplication::processEvents();
    for (const QLabel* label : {window_->Label2, window_->Label3}) {
      const QString text = label->text().remove(QLatin1Char('&'));
      EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width())
          << text.toStdString();
    }
    for (const QLineEdit* entry : {window_->MaskEditEdit, window_->MaskEditOpen}) {
      EXPECT_TRUE(window_->rect().contains(entry->mapTo(window_.get(), entry->rect().bottomRight())));
    }
  }
}

// A long base at the smallest width: the caret label stays on the tool bar
// (not in its overflow menu) and shows its text whole.
TEST_F(EditorSizesTest, CaretLabelStaysWholeOnALongBaseAtTheSmallestWidth) {
  QString text;
  for (int i = 0; i < 240005; ++i) text += QStringLiteral("x\n");
  text += QString(450, QLatin1Char('y'));  // as long as the lines of a 47 MB base
  window_->RichEditKNBText->setPlainText(text);
  QTextCursor end(window_->RichEditKNBText->document());
  end.movePosition(QTextCursor::End);
  window_->RichEditKNBText->setTextCursor(end);
  window_->show();
  window_->resize(window_->minimumSize());
  QCoreApplication::processEvents();
  QLabel* label = window_->LabelInfo;
  EXPECT_EQ(label->text(), QStringLiteral("( 240006 строка, 451 столбец )"));
  EXPECT_TRUE(label->isVisible()) << "moved into the tool bar's overflow";
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
  for (QToolButton* button : window_->ToolBar1->findChildren<QToolButton*>()) {
    if (button->isVisible()) {
      EXPECT_EQ(button->size(), QSize(25, 25));
    }
  }
}

}  // namespace
