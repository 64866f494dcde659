// The consultation window's protocol, configuration and automatic
// configuration saves into every failing place: an error box, the previous
// file and its folder as they were.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "../support/AssociatedProfile.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "Configuration.h"
#include "FaultScene.h"
#include "MainActions.h"
#include "MainForm.h"
#include "ScriptedUserDialogs.h"

namespace {

using okb::test::TFault;
using okb::test::TFaultScene;

const std::string kPrevious = "[previous]\r\ncontent=byte for byte\r\n";

// Several passes, because handling one event can post others that a single pass might leave
// waiting.
void Pump() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Each scene gets its own window and its own folder under root_, while the copied base and the two
// counters are shared by all the sweeps of a test.
class WindowSaveFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    base_ = root_.filePath(QStringLiteral("car.okb"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OKB_SOURCE_DIR "/examples/car.okb"), base_));
  }

  // Opens a window and loads the base through its own load action. The path is queued before the
  // trigger because the action takes its file name from the scripted dialogs.
  std::unique_ptr<TMainForm> OpenWindow(TScriptedUserDialogs& dialogs, const QString& configFolder) {
    auto window = std::make_unique<TMainForm>(dialogs, configFolder);
    window->show();
    Pump();
    dialogs.openAnswers.push_back(base_);
    window->Actions().ActionLoadKNB->trigger();
    Pump();
    return window;
  }

  // Runs command into every failing place; returns the number of faults.
  int Sweep(const char* fileName, const std::vector<TFault>& faults, bool automatic,
            const std::function<void(TMainForm&, TScriptedUserDialogs&, const QString& target)>& command,
            const char* message) {
    // Each fault ends up either here or in skipped_, which lets the test check the total.
    int injected = 0;
    for (TFault fault : faults) {
      SCOPED_TRACE(std::string(fileName) + ", " + okb::test::FaultName(fault));
      // The number keeps rising from one sweep to the next, so no scene meets files left by an
      // earlier one.
      const QString sceneRoot = root_.filePath(QString::number(scenes_++));
      // In the automatic sweep the scene's own folder serves as the configuration folder, so this
      // path stays unset. Otherwise the configuration lives apart from the target.
      const QString config = automatic ? QString() : sceneRoot + QStringLiteral("/config");
      if (!automatic) okb::test::MarkAssociated(config);
      TFaultScene scene(fault, sceneRoot.toStdString(), fileName, kPrevious,
                        [automatic](const std::string& folder) {
                          // In the automatic sweep the folder to mark belongs to the scene, so it
                          // is marked from this callback, which receives its path.
                          if (automatic) okb::test::MarkAssociated(QString::fromStdString(folder));
                        });
      // A skipped scene is still counted, and it fails the test unless MaySkip allows that fault
      // to be skipped.
      if (scene.Skipped()) {
        EXPECT_TRUE(okb::test::MaySkip(fault)) << scene.SkipReason();
        ++skipped_;
        continue;
      }
      TScriptedUserDialogs dialogs;
      // The window opens and loads its base before the fault is armed, so that the fault meets the
      // command and not the preparation.
      auto window = OpenWindow(dialogs, automatic ? QString::fromStdString(scene.Folder()) : config);
      EXPECT_TRUE(window->Session().KnowledgeBaseLoaded());
      // Drops whatever was shown while opening, since the checks below judge the command's
      // messages alone.
      dialogs.messages.clear();
      scene.Arm();
      command(*window, dialogs, QFile::decodeName(scene.Target().c_str()));
      // Disarmed before the checks, which read the target themselves and must not run into the
      // fault.
      scene.Disarm();
      ++injected;
      // Only errors count: closing may ask for a confirmation first.
      std::vector<TMessageRequest> errors;
      for (const TMessageRequest& m : dialogs.messages) {
        if (m.caption != QStringLiteral("Подтвердите")) errors.push_back(m);
      }
      // The command may succeed or fail here. What counts is that the absence of an error box
      // agrees with the state of the disk, which Verify checks next.
      const bool ok = errors.empty();
      if (!ok) {
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].caption, QStringLiteral("Ошибка!"));
        EXPECT_EQ(errors[0].icon, QMessageBox::Critical);
        // Only the beginning is compared, which leaves room for details after the fixed wording.
        EXPECT_TRUE(errors[0].text.startsWith(QString::fromUtf8(message))) << errors[0].text.toStdString();
      }
      // After a reported success the target's present bytes are passed as the expected content;
      // after an error an empty string is passed, as there is no new content to expect.
      EXPECT_EQ(scene.Verify(ok, ok ? okb::test::ReadBytes(scene.Target()) : std::string()), "");
      EXPECT_EQ(dialogs.unscripted, 0);
      if (window->isVisible()) {
        // The answer is queued only if closing will ask for it.
        if (window->Session().Preferences().closeConfirm) dialogs.messageAnswers.push_back(QMessageBox::Ok);
        // The automatic file goes to the scene only in the automatic sweep,
        // whose command has closed the window already.
        window->close();
      }
    }
    // Skipped scenes are not part of this number; they gather in skipped_ across the sweeps.
    return injected;
  }

  QTemporaryDir root_;
  QString base_;
  int scenes_ = 0;
  int skipped_ = 0;
};

TEST_F(WindowSaveFaultTest, ProtocolConfigurationAndAutosaveLoseNothing) {
  // With skipped_ this must reach 19: the automatic sweep lists five faults, which leaves fourteen
  // for the two sweeps over AllFaults, seven each.
  int injected = 0;
  injected += Sweep("protocol.log", okb::test::AllFaults(), false,
                    [](TMainForm& w, TScriptedUserDialogs& d, const QString& target) {
                      // The target must be queued before the trigger, as the save action asks the
                      // dialogs for a file name.
                      d.saveAnswers.push_back(target);
                      w.Actions().ActionSaveLog->trigger();
                    },
                    "Не удалось сохранить протокол");
  injected += Sweep("settings.cfg", okb::test::AllFaults(), false,
                    [](TMainForm& w, TScriptedUserDialogs& d, const QString& target) {
                      d.saveAnswers.push_back(target);
                      w.Actions().ActionSaveCFG->trigger();
                    },
                    "Не удалось сохранить конфигурацию");
  // The automatic file at close; its folder is made when missing, and its
  // name is fixed.
  injected += Sweep("Ostrel_Autosave.cfg",
                    {TFault::FullDisk, TFault::FullDiskShim, TFault::FileSizeLimit, TFault::ReadOnlyFolder,
                     TFault::TargetIsFolder},
                    true,
                    [](TMainForm& w, TScriptedUserDialogs& d, const QString&) {
                      if (w.Session().Preferences().closeConfirm) d.messageAnswers.push_back(QMessageBox::Ok);
                      // Closing is itself the command here: it writes the automatic file while the
                      // fault is armed, and Sweep then finds the window no longer visible.
                      w.close();
                    },
                    "Не удалось сохранить конфигурацию");
  // Every scene staged or allowed to be skipped, none lost on the way.
  EXPECT_EQ(injected + skipped_, 19);
}

}  // namespace
