/*
 * Checks the Qt side of the programs through real widgets: text conversion to and from
 * Windows-1251, the password prompt, and message box width. The prompt is shown without a modal
 * loop, so simulated clicks and keys run in line and the tests read its result directly. The
 * message box blocks its caller, so a timer queued beforehand measures and closes it from inside
 * its own loop.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "PasswordForm.h"
#include "QtText.h"
#include "UserDialogs.h"

namespace {

TEST(QtTextTest, ConvertsBothWaysAndNamesTheFirstUnrepresentableCharacter) {
  EXPECT_EQ(okb::FromCp1251("\xC4\xE0"), QStringLiteral("Да"));
  std::string out;
  ASSERT_TRUE(okb::ToCp1251(QStringLiteral("Нет"), out));
  EXPECT_EQ(out, "\xCD\xE5\xF2");
  qsizetype bad = -1;
  EXPECT_FALSE(okb::ToCp1251(QStringLiteral("Да \u4E2D"), out, &bad));
  // The position counts from 0 in the QString: two letters and a space take 0 to 2, so the
  // ideograph is at 3.
  EXPECT_EQ(bad, 3);
}

TEST(PasswordFormTest, OkWithAnEmptyEntryKeepsTheDialogOpen) {
  TFormEnterPassword form(TFormEnterPassword::Kind::Read);
  form.show();
  form.Clear();
  QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  // 0 is also the value of QDialog::Rejected, so it takes the visibility check above to tell a
  // prompt still open from one cancelled.
  EXPECT_EQ(form.result(), 0);
  QTest::keyClicks(form.MaskEditPassword, QStringLiteral("s3cret"));
  EXPECT_EQ(form.MaskEditPassword->echoMode(), QLineEdit::Password);
  // Return typed in the entry must accept the prompt just as a click on the button would.
  QTest::keyClick(form.MaskEditPassword, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Password(), QStringLiteral("s3cret"));
  // Clear must also drop an accepted password, so that it does not stay in the entry after use.
  form.Clear();
  EXPECT_TRUE(form.Password().isEmpty());
}

// The prompt's text shows whole in the font in use, within the prompt, and
// the entry and buttons below it keep their room.
TEST(PasswordFormTest, PromptTextIsWholeForBothKinds) {
  for (TFormEnterPassword::Kind kind : {TFormEnterPassword::Kind::Read, TFormEnterPassword::Kind::Edit}) {
    TFormEnterPassword form(kind);
    form.show();
    QCoreApplication::processEvents();
    const QLabel* label = form.Label1;
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_GE(label->height(), label->fontMetrics().height());
    for (const QWidget* widget : std::initializer_list<const QWidget*>{label, form.MaskEditPassword, form.BitBtn1,
                                                                        form.BitBtn2}) {
      // Geometry is relative to the form, so this catches a child pushed past the form's edge by a
      // tall or wide font.
      EXPECT_TRUE(form.rect().contains(widget->geometry())) << widget->objectName().toStdString();
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << widget->objectName().toStdString();
    }
    EXPECT_GE(form.width(), 253);
    EXPECT_GE(form.height(), 96);
  }
}

TEST(PasswordFormTest, EscapeCancelsWhateverWasTyped) {
  TFormEnterPassword form(TFormEnterPassword::Kind::Edit);
  form.show();
  QTest::keyClicks(form.MaskEditPassword, QStringLiteral("abc"));
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Введите пароль"));
}

// A message box with a short text is at least as wide as its bold caption
// beside a title bar's icon and buttons.
TEST(MessageBoxTest, IsWideEnoughForItsCaption) {
  struct Case {
    const char* text;
    const char* caption;
  } cases[] = {{"Ошибок нет", "Проверка базы знаний закончена"}, {"Да", "Подтвердите"}, {"Ок", "Ошибка!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TQtUserDialogs dialogs;
    int width = 0;
    int caption = 0;
    // Message returns only once the box is closed, so this must be queued before the call. The
    // zero timer fires when the box's loop starts, and done() then lets Message return.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      QFont bold = box->font();
      bold.setBold(true);
      caption = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
      width = box->width();
      box->done(QMessageBox::Ok);
    });
    dialogs.Message(nullptr, QString::fromUtf8(c.text), QString::fromUtf8(c.caption), QMessageBox::Information);
    // The allowance grows with the font: at a font height of 16 pixels the box must be 64 pixels
    // wider than its caption.
    EXPECT_GE(width, caption + 4 * QFontMetrics(QApplication::font()).height());
  }
}

}  // namespace
