// The consultation window as a user meets it: its command keys wherever the
// focus is, and the order of the dialogs of its start.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"
#include "../support/ProtectedBase.h"

#include <memory>
#include <string>
#include <vector>

#include "FormAssociation.h"
#include "MainForm.h"
#include "PasswordForm.h"
#include "RowListModel.h"
#include "ScriptedUserDialogs.h"

namespace {

using okb::test::BaseBytes;

const std::vector<std::string> kBase = {
    "База для клавиш",
    "",
    "Первый вопрос",
    "Второй вопрос",
    "",
    "Исход А,0.5,0,0.9,0.1,1,0.8,0.3",
    "Исход Б,0.3,1,0.2,0.7",
};

void Pump() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const std::string& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return path;
}

int UsedRows(const TMainForm& window) { return window.Control<QListView>("ListBoxUsed")->model()->rowCount(); }

class MainFormKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    okb::test::MarkAssociated(dir_.filePath(QStringLiteral("config")));
    window_ = std::make_unique<TMainForm>(dialogs_, dir_.filePath(QStringLiteral("config")));
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    Pump();
    dialogs_.openAnswers.push_back(WriteFile(dir_, QStringLiteral("keys.okb"), BaseBytes(kBase)));
    window_->Actions().ActionLoadKNB->trigger();
    window_->Actions().ActionRun->trigger();
    Pump();
  }

  void Answer(const QString& text) {
    window_->Control<QLineEdit>("EditAsk")->setText(text);
    QTest::keyClick(window_->Control<QLineEdit>("EditAsk"), Qt::Key_Return);
    Pump();
  }

  QTemporaryDir dir_;
  TScriptedUserDialogs dialogs_;
  std::unique_ptr<TMainForm> window_;
};

// Ctrl+Z withdraws the selected answer from every part of the window, the
// answer field included, whose own undo would otherwise take the key.
TEST_F(MainFormKeyboardTest, CtrlZWithdrawsWhereverTheFocusIs) {
  struct Case {
    const char* focus;
  };
  const Case cases[] = {{"EditAsk"}, {"MemoDescription"}, {"ListBoxActive"}, {"ListBoxUsed"}, {"MemoLog"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    Answer(QStringLiteral("5"));
    ASSERT_EQ(UsedRows(*window_), 1);
    ASSERT_TRUE(window_->Actions().ActionUndo->isEnabled());
    auto* target = window_->findChild<QWidget*>(QLatin1String(c.focus));
    ASSERT_NE(target, nullptr);
    target->setFocus();
    // The answer field has been typed into: its own undo has something to undo.
    window_->Control<QLineEdit>("EditAsk")->setText(QStringLiteral("3"));
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(UsedRows(*window_), 0);
    EXPECT_TRUE(
        window_->Control<QPlainTextEdit>("MemoLog")->toPlainText().startsWith(QStringLiteral("(1) Свидетельство:")));
  }
}

// With nothing to withdraw the key stays the field's own.
TEST_F(MainFormKeyboardTest, CtrlZUndoesTheFieldWhileNothingCanBeWithdrawn) {
  ASSERT_FALSE(window_->Actions().ActionUndo->isEnabled());
  window_->Control<QLineEdit>("EditAsk")->setFocus();
  window_->Control<QLineEdit>("EditAsk")->selectAll();
  QTest::keyClicks(window_->Control<QLineEdit>("EditAsk"), QStringLiteral("4"));
  ASSERT_EQ(window_->Control<QLineEdit>("EditAsk")->text(), QStringLiteral("4"));
  QTest::keyClick(window_->Control<QLineEdit>("EditAsk"), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(window_->Control<QLineEdit>("EditAsk")->text(), QStringLiteral("0"));
  EXPECT_EQ(UsedRows(*window_), 0);
}

// Dialogs that let the event loop run while they are open, as modal ones do,
// and keep one record of everything asked in order.
class TModalLoopDialogs : public TScriptedUserDialogs {
 public:
  using TUserDialogs::Message;
  QMessageBox::StandardButton Message(QWidget* parent, const TMessageRequest& request) override {
    order.push_back(QStringLiteral("message: ") + request.text);
    Pump();
    return TScriptedUserDialogs::Message(parent, request);
  }
  int Exec(QDialog* dialog) override {
    order.push_back(dialog->objectName());
    Pump();
    return TScriptedUserDialogs::Exec(dialog);
  }
  QStringList order;
};

// The association prompt waits for the start-up load, its messages and its
// password prompt, and then comes once.
TEST(MainFormStartTest, AssociationPromptComesAfterTheStartUpDialogs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString protectedBase = dir.filePath(QStringLiteral("locked.okb"));
  ASSERT_TRUE(okb::test::WriteProtected(protectedBase, BaseBytes(kBase), "e", "r"));
  struct Case {
    const char* name;
    QString argument;
    QStringList before;  // what the start-up load asks, in order
  };
  const Case cases[] = {
      {"missing base", dir.filePath(QStringLiteral("none.okb")),
       {QStringLiteral("message: Ошибка при открытии файла базы знаний")}},
      {"password, wrong and then cancelled", protectedBase,
       {QStringLiteral("FormEnterPassword"), QStringLiteral("message: Неверный пароль"),
        QStringLiteral("FormEnterPassword")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    okb::RearmAssociationCheckAtFirstIdleForTests();
    TModalLoopDialogs dialogs;
    // A wrong password first, then every dialog cancelled (the association
    // prompt's "Нет" included).
    dialogs.dialogAnswers.push_back([](QDialog* dialog) {
      auto* form = qobject_cast<TFormEnterPassword*>(dialog);
      if (form == nullptr) return int(QDialog::Rejected);
      form->MaskEditPassword->setText(QStringLiteral("wrong"));
      return int(QDialog::Accepted);
    });
    for (int i = 0; i < 2; ++i) dialogs.dialogAnswers.push_back([](QDialog*) { return int(QDialog::Rejected); });
    dialogs.messageAnswers.push_back(QMessageBox::Ok);
    TMainForm window(dialogs, dir.filePath(QStringLiteral("config-%1").arg(c.before.size())));
    window.show();
    window.Start({c.argument});
    Pump();
    QStringList expected = c.before;
    expected << QStringLiteral("FormAssociation");
    EXPECT_EQ(dialogs.order.join(QStringLiteral(" | ")).toStdString(),
              expected.join(QStringLiteral(" | ")).toStdString());
  }
}

}  // namespace
