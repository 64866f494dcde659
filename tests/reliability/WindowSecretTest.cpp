// The consultation window with a read-protected base: the read password,
// typed into the prompt (a wrong one first), reaches neither the protocol,
// nor a saved configuration, nor the automatic one, nor any other file of its
// folders; and no block given back to the heap on the way holds it.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../support/AssociatedProfile.h"

#include <memory>
#include <string>
#include <vector>

#include "DeleteWatch.h"
#include "FaultScene.h"
#include "MainActions.h"
#include "MainForm.h"
#include "OstrelKNBFile.h"
#include "PasswordForm.h"
#include "QtText.h"
#include "ScriptedUserDialogs.h"
#include "ResultMatchers.h"
#include "ScriptedPassword.h"

namespace {

// Builds a base that has both passwords, then takes one main window through loading, running,
// saving the log, saving the configuration and closing. Its dialogs are answered from queues that
// must be filled before the action that asks. The window lives in an inner scope, so it is
// destroyed before the folder is scanned. Both passwords are Cyrillic, so their Windows-1251 and
// UTF-8 bytes differ and each form has to be looked for.
const QString kRead = QStringLiteral("Чтение-секрет-длинный-58");
const QString kEdit = QStringLiteral("Правка-секрет-длинный-13");

std::string Cp(const QString& text) {
  std::string out;
  EXPECT_TRUE(okb::ToCp1251(text, out));
  return out;
}

void Pump() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

TEST(WindowSecretTest, ReadPasswordReachesNoFile) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // The order matters: the container below takes its read password from index 0 and its edit
  // password from index 1, both in Windows-1251.
  const std::vector<std::string> secrets = {Cp(kRead), Cp(kEdit), kRead.toStdString(), kEdit.toStdString()};
  const QString base = root.filePath(QStringLiteral("base.okb"));
  {
    const std::string text = "Base\r\n\r\nFirst\r\nSecond\r\n\r\nH1,0.5,0,0.9,0.1,1,0.8,0.3\r\nH2,0.4,1,0.2,0.7\r\n";
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
    file.SetEditPassword(secrets[1].c_str());
    file.SetReadPassword(secrets[0].c_str());
    file.Save(QFile::encodeName(base).constData());
    ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk));
  }
  const QString config = root.filePath(QStringLiteral("config"));
  okb::test::MarkAssociated(config);

  TScriptedUserDialogs dialogs;
  {
    auto window = std::make_unique<TMainForm>(dialogs, config);
    window->show();
    Pump();
    // Two handlers for two prompts: the edit password goes first as the wrong one, then the read
    // password. Each handler also checks that its prompt opens empty.
    for (const QString& typed : {kEdit, kRead}) {
      dialogs.dialogAnswers.push_back(okb::test::TypePassword(typed));
    }
    {
      okb::test::TDeleteWatch watch(secrets);
      dialogs.openAnswers.push_back(base);
      window->Actions().ActionLoadKNB->trigger();
      Pump();
    }
    EXPECT_EQ(okb::test::TDeleteWatch::Hits(), 0)
        << "a block of " << okb::test::TDeleteWatch::FirstHitSize() << " bytes held a password";
    ASSERT_TRUE(window->Session().KnowledgeBaseLoaded());
    window->Actions().ActionRun->trigger();
    Pump();
    dialogs.saveAnswers.push_back(root.filePath(QStringLiteral("protocol.log")));
    window->Actions().ActionSaveLog->trigger();
    dialogs.saveAnswers.push_back(root.filePath(QStringLiteral("settings.cfg")));
    window->Actions().ActionSaveCFG->trigger();
    // A question that offers a choice and finds no scripted answer gets Cancel and raises
    // unscripted, which must end at 0.
    if (window->Session().Preferences().closeConfirm) dialogs.messageAnswers.push_back(QMessageBox::Ok);
    window->close();
  }
  int scanned = 0;
  QDirIterator files(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    // The base is the test's own input, written before the window existed.
    if (file == base) continue;
    const std::string bytes = okb::test::ReadBytes(QFile::encodeName(file).toStdString());
    for (const std::string& s : secrets) EXPECT_EQ(bytes.find(s), std::string::npos) << file.toStdString();
    ++scanned;
  }
  // The lower bound keeps the loop from passing because it found nothing to scan.
  EXPECT_GE(scanned, 3) << "the protocol and both configurations";
  EXPECT_TRUE(QFile::exists(okb::AutosaveFileName(config)));
  EXPECT_EQ(dialogs.unscripted, 0);
}

}  // namespace
