// The editor's password strip at the window's smallest and usual widths:
// both labels whole beside their entries.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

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

}  // namespace
