// The editor keeps its passwords out of what it writes and wipes its own
// copies: the saved protected file and its folder hold no password in either
// encoding, and no block given back to the heap during a save or a load
// holds one (DeleteWatch.h).
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeleteWatch.h"
#include "EditorMain.h"
#include "FaultScene.h"
#include "PasswordForm.h"
#include "QtText.h"
#include "ScriptedUserDialogs.h"
#include "ScriptedPassword.h"

namespace {

const QString kEdit = QStringLiteral("Правка-ключ-длинный-71");
const QString kRead = QStringLiteral("Чтение-ключ-длинный-29");

std::string Cp(const QString& text) {
  std::string out;
  EXPECT_TRUE(okb::ToCp1251(text, out));
  return out;
}

class EditorSecretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    secrets_ = {Cp(kEdit), Cp(kRead), kEdit.toStdString(), kRead.toStdString()};
    window_ = std::make_unique<TFormEditor>(dialogs_);
    window_->show();
  }
  void TearDown() override {
    EXPECT_EQ(dialogs_.unscripted, 0);
    window_->RichEditKNBText->document()->setModified(false);
    window_->close();
  }

  std::string LeaksInFolder() const {
    std::string leaks;
    const QDir dir(folder_.path());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
      const std::string bytes = okb::test::ReadBytes(QFile::encodeName(dir.filePath(name)).toStdString());
      for (const std::string& s : secrets_) {
        if (bytes.find(s) != std::string::npos) leaks += name.toStdString() + " holds a password; ";
      }
    }
    return leaks;
  }

  QTemporaryDir folder_;
  std::vector<std::string> secrets_;
  TScriptedUserDialogs dialogs_;
  std::unique_ptr<TFormEditor> window_;
};

TEST_F(EditorSecretTest, SaveAndLoadLeaveNoPasswordBehind) {
  const QString path = folder_.filePath(QStringLiteral("base.okb"));
  window_->RichEditKNBText->setPlainText(QStringLiteral("База\n\nВопрос\n\nИсход,0.5,0,0.9,0.1\n"));
  window_->MaskEditEdit->setText(kEdit);
  window_->MaskEditOpen->setText(kRead);
  dialogs_.saveAnswers.push_back(path);
  {
    okb::test::TDeleteWatch watch(secrets_);
    window_->ActionSaveKNB->trigger();
  }
  ASSERT_TRUE(window_->SaveSucceeded);
  EXPECT_EQ(okb::test::TDeleteWatch::Hits(), 0)
      << "saving gave back a block of " << okb::test::TDeleteWatch::FirstHitSize() << " bytes with a password";
  EXPECT_EQ(LeaksInFolder(), "");

  // Loading it again through the prompt, a wrong password first.
  window_->RichEditKNBText->document()->setModified(false);
  for (const QString& typed : {kRead, kEdit}) {
    dialogs_.dialogAnswers.push_back(okb::test::TypePassword(typed));
  }
  dialogs_.openAnswers.push_back(path);
  {
    okb::test::TDeleteWatch watch(secrets_);
    window_->ActionLoadKNB->trigger();
  }
  EXPECT_EQ(window_->RichEditKNBText->toPlainText(), QStringLiteral("База\n\nВопрос\n\nИсход,0.5,0,0.9,0.1\n"));
  EXPECT_EQ(okb::test::TDeleteWatch::Hits(), 0)
      << "loading gave back a block of " << okb::test::TDeleteWatch::FirstHitSize() << " bytes with a password";
  EXPECT_EQ(LeaksInFolder(), "");
}

TEST_F(EditorSecretTest, RefusedPasswordLeavesNoCopyBehind) {
  // A password with a sign Windows-1251 lacks at its end: refused, and its
  // converted beginning must not stay in freed memory.
  const QString refused = kEdit + QChar(0x2713);
  window_->RichEditKNBText->setPlainText(QStringLiteral("База\n"));
  window_->MaskEditEdit->setText(refused);
  {
    okb::test::TDeleteWatch watch(secrets_);
    window_->ActionSaveKNB->trigger();
  }
  EXPECT_FALSE(window_->SaveSucceeded);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(okb::test::TDeleteWatch::Hits(), 0)
      << "a block of " << okb::test::TDeleteWatch::FirstHitSize() << " bytes held the refused password";
}

}  // namespace
