// The consultation window's texts stay whole at its default and smallest
// sizes in the fonts in use: the description strip, the answer hints, the
// asked question and the answer field.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"

#include <memory>

#include "MainForm.h"
#include "ScriptedUserDialogs.h"

namespace {

using okb::test::BaseBytes;

void Pump() {
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

// Whole lines a text control shows below its top margin.
double VisibleLines(const QPlainTextEdit* edit) {
  const double room = edit->viewport()->height() - edit->document()->documentMargin();
  return room / edit->fontMetrics().lineSpacing();
}

// The label's text fits its rectangle: its width and, wrapped, its height.
bool Whole(const QLabel* label) {
  if (label->wordWrap()) return label->heightForWidth(label->width()) <= label->height();
  return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width();
}

TEST(MainFormSizesTest, TextsStayWholeAtTheDefaultAndTheSmallestSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath(QStringLiteral("config"));
  okb::test::MarkAssociated(config);
  const QString base = dir.filePath(QStringLiteral("base.okb"));
  {
    QFile file(base);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string bytes = BaseBytes({"Первая строка описания", "Вторая строка описания",
                                         "Третья строка описания", "Четвёртая строка описания", "",
                                         "Вопрос, который задаёт программа", "", "Исход,0.5,0,0.9,0.1"});
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  TScriptedUserDialogs dialogs;
  TMainForm window(dialogs, config);
  window.show();
  Pump();
  dialogs.openAnswers.push_back(base);
  window.Actions().ActionLoadKNB->trigger();
  window.Actions().ActionRun->trigger();
  Pump();
  ASSERT_TRUE(window.Control<QLineEdit>("EditAsk")->isEnabled());

  struct Case {
    const char* name;
    QSize size;
    bool hintOnOneLine;  // where there is room the first hint is not broken
  } cases[] = {{"default", QSize(630, 470), false}, {"smallest", QSize(1, 1), false},
               {"large", QSize(1000, 700), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.resize(c.size);
    Pump();
    // Three whole lines of the description and no part of a fourth.
    EXPECT_GE(VisibleLines(window.Control<QPlainTextEdit>("MemoDescription")), 3.0);
    EXPECT_LT(VisibleLines(window.Control<QPlainTextEdit>("MemoDescription")), 3.25);
    // The asked evidence: its number and its text.
    EXPECT_GE(VisibleLines(window.Control<QPlainTextEdit>("MemoLog")), 2.0);
    for (const QLabel* hint :
         {window.Control<QLabel>("LabelAnswerHint1"), window.Control<QLabel>("LabelAnswerHint2")}) {
      EXPECT_TRUE(Whole(hint)) << hint->text().toStdString() << " in " << hint->width() << "x" << hint->height();
    }
    if (c.hintOnOneLine) {
      const QLabel* hint = window.Control<QLabel>("LabelAnswerHint1");
      EXPECT_LT(hint->heightForWidth(hint->width()), 2 * hint->fontMetrics().lineSpacing());
    }
    EXPECT_GE(window.Control<QLineEdit>("EditAsk")->width(), window.Control<QLineEdit>("EditAsk")->minimumWidth());
    EXPECT_GE(window.Control<QLineEdit>("EditAsk")->height(),
              window.Control<QLineEdit>("EditAsk")->minimumSizeHint().height());
    EXPECT_GE(window.Control<QPushButton>("BitBtnEnter")->width(),
              window.Control<QPushButton>("BitBtnEnter")->minimumSizeHint().width());
    // The answers given stay in sight: two rows of their list at least, also
    // when long rows bring the sideways scroll bar.
    EXPECT_TRUE(window.Control<QListView>("ListBoxUsed")->isVisible());
    const QScrollBar* bar = window.Control<QListView>("ListBoxUsed")->horizontalScrollBar();
    const int rows = window.Control<QListView>("ListBoxUsed")->viewport()->height() -
                     (bar->isVisible() ? 0 : bar->sizeHint().height());
    EXPECT_GE(rows, 2 * window.Control<QListView>("ListBoxUsed")->fontMetrics().lineSpacing())
        << window.Control<QListView>("ListBoxUsed")->height() << " at " << window.width() << "x" << window.height()
        << " row " << window.Control<QListView>("ListBoxUsed")->sizeHintForRow(0);
  }
}

// Lines the text control's text takes at its present width.
int TextLines(const QPlainTextEdit* edit) {
  const qreal width = edit->viewport()->width() - 2 * edit->document()->documentMargin();
  int lines = 0;
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
    QTextLayout layout(block.text(), edit->font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
  }
  return lines;
}

// An evidence whose text wraps in a narrow window is still read whole there:
// the query area grows by the lines it needs rather than hide them.
TEST(MainFormSizesTest, ALongQuestionStaysWholeAtTheSmallestSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath(QStringLiteral("config"));
  okb::test::MarkAssociated(config);
  const QString base = dir.filePath(QStringLiteral("long.okb"));
  {
    QFile file(base);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string bytes =
        BaseBytes({"Описание", "", "Появляется сообщение о том, что загрузочное устройство не найдено, и компьютер ждёт",
                   "", "Исход,0.5,0,0.9,0.1"});
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  TScriptedUserDialogs dialogs;
  TMainForm window(dialogs, config);
  window.show();
  Pump();
  dialogs.openAnswers.push_back(base);
  window.Actions().ActionLoadKNB->trigger();
  window.Actions().ActionRun->trigger();
  Pump();
  ASSERT_TRUE(window.Control<QLineEdit>("EditAsk")->isEnabled());
  for (const QSize size : {QSize(1, 1), QSize(760, 560), QSize(1, 1)}) {
    SCOPED_TRACE(size.width());
    window.resize(size);
    Pump();
    const int lines = TextLines(window.Control<QPlainTextEdit>("MemoLog"));
    if (size.width() == 1) {
      ASSERT_GE(lines, 3) << "the question must wrap at the smallest width";
    }
    EXPECT_GE(VisibleLines(window.Control<QPlainTextEdit>("MemoLog")), lines);
    EXPECT_GE(window.Control<QLineEdit>("EditAsk")->height(),
              window.Control<QLineEdit>("EditAsk")->minimumSizeHint().height());
    EXPECT_GE(window.Control<QPushButton>("BitBtnEnter")->width(),
              window.Control<QPushButton>("BitBtnEnter")->minimumSizeHint().width());
  }
}

}  // namespace
