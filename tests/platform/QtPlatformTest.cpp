#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "PasswordForm.h"
#include "QtText.h"

namespace {

TEST(QtTextTest, ConvertsBothWaysAndNamesTheFirstUnrepresentableCharacter) {
  EXPECT_EQ(okb::FromCp1251("\xC4\xE0"), QStringLiteral("Да"));
  std::string out;
  ASSERT_TRUE(okb::ToCp1251(QStringLiteral("Нет"), out));
  EXPECT_EQ(out, "\xCD\xE5\xF2");
  qsizetype bad = -1;
  EXPECT_FALSE(okb::ToCp1251(QStringLiteral("Да \u4E2D"), out, &bad));
  EXPECT_EQ(bad, 3);
}

TEST(PasswordFormTest, OkWithAnEmptyEntryKeepsTheDialogOpen) {
  TFormEnterPassword form(TFormEnterPassword::Kind::Read);
  form.show();
  form.Clear();
  QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.result(), 0);
  QTest::keyClicks(form.MaskEditPassword, QStringLiteral("s3cret"));
  EXPECT_EQ(form.MaskEditPassword->echoMode(), QLineEdit::Password);
  QTest::keyClick(form.MaskEditPassword, Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Password(), QStringLiteral("s3cret"));
  form.Clear();
  EXPECT_TRUE(form.Password().isEmpty());
}

TEST(PasswordFormTest, EscapeCancelsWhateverWasTyped) {
  TFormEnterPassword form(TFormEnterPassword::Kind::Edit);
  form.show();
  QTest::keyClicks(form.MaskEditPassword, QStringLiteral("abc"));
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Введите пароль"));
}

}  // namespace
