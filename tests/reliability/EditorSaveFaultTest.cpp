// The editor's save command into every failing place, plain and protected:
// an error box, the text still marked modified, the previous file and its
// folder as they were.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "EditorMain.h"
#include "KnowledgeBaseCheck.h"
#include "Ostrel.h"
#include "FaultScene.h"
#include "OstrelKNBFile.h"
#include "ProtectedBase.h"
#include "ScriptedUserDialogs.h"
#include "ResultCodes.h"

namespace {

using okb::test::TFault;
using okb::test::TFaultScene;

// Unicode with bare line feeds, as the editor holds it; the file must hold Windows-1251 with CRLF,
// so the expected bytes below are spelled out separately.
const QString kText = QStringLiteral("База\n\nВопрос\n\nИсход,0.5,0,0.9,0.1\n");
const std::string kPrevious = "previous content, byte for byte\r\n";

using okb::test::OpenForEditing;

TEST(EditorSaveFaultTest, FailedSavesShowAnErrorAndLoseNothing) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  struct Kind {
    const char* name;
    QString edit;
    QString read;
  } kinds[] = {{"plain", QString(), QString()},
               {"protected", QStringLiteral("ключ"), QStringLiteral("читать")}};
  // Two kinds by seven faults give 14 scenes, each in a folder named by its number, 0 to 13.
  int scenes = 0;
  int injected = 0;
  int skipped = 0;
  for (const Kind& kind : kinds) {
    for (TFault fault : okb::test::AllFaults()) {
      SCOPED_TRACE(std::string(kind.name) + ", " + okb::test::FaultName(fault));
      TFaultScene scene(fault, root.filePath(QString::number(scenes++)).toStdString(), "base.okb", kPrevious);
      if (scene.Skipped()) {
        EXPECT_TRUE(okb::test::MaySkip(fault)) << scene.SkipReason();
        ++skipped;
        continue;
      }
      TScriptedUserDialogs dialogs;
      // Made anew for each scene, so no SaveSucceeded or text carries over, and declared after
      // dialogs, which it is handed, so that it is destroyed first.
      auto window = std::make_unique<TFormEditor>(dialogs);
      window->show();
      window->RichEditKNBText->setPlainText(kText);
      // The mark is set by hand because both outcomes are judged by it: a finished save must clear
      // it, a failed one must keep it.
      window->RichEditKNBText->document()->setModified(true);
      window->MaskEditEdit->setText(kind.edit);
      window->MaskEditOpen->setText(kind.read);
      // Queued before the command runs, since the save takes its file name from the scripted
      // answers; decodeName turns the path's bytes into the QString needed there.
      dialogs.saveAnswers.push_back(QFile::decodeName(scene.Target().c_str()));
      scene.Arm();
      window->ActionSaveKNB->trigger();
      scene.Disarm();
      ++injected;
      const bool ok = window->SaveSucceeded;
      if (ok) {
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_FALSE(window->RichEditKNBText->document()->isModified());
        // The protected file is opened with the edit password in Windows-1251 bytes, EA EB FE F7
        // for the four letters of ключ, while a plain one is compared as it lies on the disk.
        const std::string back = kind.edit.isEmpty() ? okb::test::ReadBytes(scene.Target())
                                                     : OpenForEditing(scene.Target(), "\xEA\xEB\xFE\xF7");
        EXPECT_EQ(back, "\xC1\xE0\xE7\xE0\r\n\r\n\xC2\xEE\xEF\xF0\xEE\xF1\r\n\r\n"
                        "\xC8\xF1\xF5\xEE\xE4,0.5,0,0.9,0.1\r\n");
      } else {
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка!"));
        EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Не удалось сохранить базу знаний")))
            << dialogs.messages[0].text.toStdString();
        EXPECT_TRUE(window->RichEditKNBText->document()->isModified()) << "the text must stay unsaved";
      }
      EXPECT_EQ(scene.Verify(ok, ok ? okb::test::ReadBytes(scene.Target()) : std::string()), "");
      EXPECT_EQ(dialogs.unscripted, 0);
      // A failed save leaves the text marked modified; the mark is cleared so that the window
      // closes with no unsaved text.
      window->RichEditKNBText->document()->setModified(false);
      window->close();
    }
  }
  // Every scene staged or allowed to be skipped, none lost on the way.
  EXPECT_EQ(injected + skipped, 14);
}

}  // namespace

namespace {

// The check command's temporary file in a folder that cannot take it: the
// check does not run, says why, and leaves nothing behind.
TEST(EditorSaveFaultTest, CheckWithoutRoomForItsTemporaryFileLeavesNothing) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const std::string text = "Base\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n";
  int scenes = 0;
  int injected = 0;
  int skipped = 0;
  // The two faults left out, TargetIsFolder and LineBreakName, lie in the target's name, and the
  // check is given only a folder. A new entry here must raise the 5 at the end.
  for (TFault fault : {TFault::FullDisk, TFault::FullDiskShim, TFault::FileSizeLimit, TFault::ReadOnlyFolder,
                       TFault::MissingParents}) {
    SCOPED_TRACE(okb::test::FaultName(fault));
    TFaultScene scene(fault, root.filePath(QString::number(scenes++)).toStdString(), "base.okb", kPrevious);
    if (scene.Skipped()) {
      EXPECT_TRUE(okb::test::MaySkip(fault)) << scene.SkipReason();
      ++skipped;
      continue;
    }
    TOstrel engine;
    scene.Arm();
    const okb::TCheckResult result =
        okb::CheckKnowledgeBaseText(engine, text, scene.Folder());
    scene.Disarm();
    ++injected;
    EXPECT_FALSE(result.ran);
    EXPECT_FALSE(result.failure.empty());
    // The target is no part of the check, so the scene must match its first snapshot entirely; a
    // temporary file still there would be named as left behind.
    EXPECT_EQ(scene.Verify(false, std::string()), "");
  }
  // Every scene staged or allowed to be skipped, none lost on the way.
  EXPECT_EQ(injected + skipped, 5);
}

}  // namespace
