// The configuration, recent files, preferences and layout commands through
// the real main window, with scripted dialogs and temporary folders.
#include <gtest/gtest.h>

#include "../support/AssociatedProfile.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QListView>
#include <algorithm>

#include "Configuration.h"
#include "Cp1251.h"
#include "FormSettings.h"
#include "IniFile.h"
#include "MainForm.h"
#include "RecentFiles.h"
#include "ScriptedUserDialogs.h"

namespace {

// Section and key names in the configuration file are matched as CP1251 bytes, while the literals
// here are UTF-8, so names must pass through this before reaching TIniFile. Text that cannot be
// converted fails the test.
std::string W(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(okb::Utf8ToCp1251(utf8, out)) << utf8;
  return out;
}

// The order in which switched-off numbers come back is not part of what the tests demand, so both
// sides are compared in ascending order.
std::vector<int> Sorted(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Gives each test its own temporary folder with a copy of the example base and a configuration
// folder beside it. A test may first plant an automatic file with WriteAutosave, then starts the
// program with Open, works through commands and scripted answers, and ends the run with Close to
// have the automatic file written.
class MainFormConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    // The default locale is process-wide state, which is why TearDown puts the C locale back.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    configFolder_ = temp_.filePath("config/Ostrel");  // created by the first save
    base_ = temp_.filePath("car.okb");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OKB_SOURCE_DIR "/examples/car.okb"), base_));
    // A known modification time lets WriteAutosave store a matching one; autoloading compares the
    // two.
    SetTime(base_, kBaseTime);
  }
  void TearDown() override {
    // The window is destroyed while the Russian locale, the scripted dialogs and the temporary
    // folder still exist.
    window_.reset();
    QLocale::setDefault(QLocale::c());
  }

  // Setting a file time needs an open file. A failed ASSERT leaves this helper alone, so the
  // calling test continues, though it is marked as failed.
  static void SetTime(const QString& path, const QDateTime& time) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
  }

  // The returned reference stays valid until window_ is reset or replaced. On a second call the
  // new window would be built before the assignment destroys the old one, so a test that simulates
  // a restart resets window_ first. Events are processed after Start so that tests see the settled
  // state.
  TMainForm& Open(const QStringList& arguments = {}) {
    okb::test::MarkAssociated(configFolder_);
    window_ = std::make_unique<TMainForm>(dialogs_, configFolder_);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->Start(arguments);
    QApplication::processEvents();
    return *window_;
  }
  // Closes the window; with closeConfirm the confirmation is answered OK.
  void Close() {
    // The answer has to be queued before close(), which asks the question while it runs. Without a
    // confirmation nothing is queued, as a leftover answer would go to a later message.
    if (window_->Session().Preferences().closeConfirm) dialogs_.messageAnswers.push_back(QMessageBox::Ok);
    window_->close();
  }
  QString Autosave() const { return okb::AutosaveFileName(configFolder_); }

  // An automatic file as a previous run would have left it.
  void WriteAutosave(bool autoload, const QString& kbName, const QDateTime& kbTime,
                     const std::vector<int>& switchedOff) {
    // Works in two steps: WriteConfiguration stores the preferences, layout and history, then the
    // file is reopened and the base section is added by hand. This allows entries that a real
    // session would not save, such as number 999 or a time that does not match the file.
    TConfiguration c;
    c.preferences.autoloadCFG = autoload;
    // These values differ from the initial ones, where both are true, so a test can tell whether
    // the file was applied.
    c.preferences.answerAsCF = false;
    c.preferences.closeConfirm = false;
    c.layout = TWindowLayout{false, 3, 4, 700, 520, 180, 50, 210, 300};
    c.sortModes.activeSortMode = 3;
    c.history = {"/old/one.okb", "/old/two.okb"};
    ASSERT_TRUE(QDir().mkpath(configFolder_));
    ASSERT_TRUE(okb::WriteConfiguration(Autosave(), true, c));
    okb::TIniFile ini;
    ASSERT_TRUE(ini.Load(QFile::encodeName(Autosave()).toStdString()));
    const std::string section = W("Параметры базы знаний");
    ini.WriteString(section, W("Имя файла"), QFile::encodeName(kbName).toStdString());
    // The time is stored as text to the second, for example 05.03.2024 14:07:08. An invalid time
    // gives an empty entry.
    ini.WriteString(section, W("Время создания файла"),
                    W(kbTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toStdString()));
    int k = 0;
    // Keys are numbered from 1 in list order: {2, 7, 999} is stored under the suffixes 1, 2 and 3.
    for (int n : switchedOff) ini.WriteInteger(section, W("Отключённое свидетельство ") + std::to_string(++k), n);
    ASSERT_TRUE(ini.Save(QFile::encodeName(Autosave()).toStdString()));
  }

  const QDateTime kBaseTime{QDate(2024, 3, 5), QTime(14, 7, 8)};
  QTemporaryDir temp_;
  QString configFolder_;
  QString base_;
  TScriptedUserDialogs dialogs_;
  // Declared last so that it is destroyed before the dialogs it refers to.
  std::unique_ptr<TMainForm> window_;
};

TEST_F(MainFormConfigurationTest, AFirstRunLoadsNothingAndItsCloseWritesTheAutomaticFile) {
  TMainForm& w = Open();
  EXPECT_FALSE(w.Session().KnowledgeBaseLoaded());
  EXPECT_TRUE(w.RecentFiles().History().isEmpty());
  EXPECT_FALSE(w.RecentFiles().HistoryEnd()->isVisible());
  // Closing does not delete the window: window_ still owns it, so w can be examined afterwards.
  Close();
  EXPECT_FALSE(w.isVisible());
  ASSERT_EQ(dialogs_.messages.size(), 1u);  // the close confirmation only
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Выйти из программы ?"));

  okb::TIniFile ini;
  ASSERT_TRUE(ini.Load(QFile::encodeName(Autosave()).toStdString()));
  // Autoloading is off by default and is stored as 0. With true as its second argument,
  // ReadConfiguration turns such a file down, so the next start stays empty too.
  EXPECT_EQ(ini.ReadString(W("Настройки"), W("Автозагрузка конфигурации"), "?"), "0");
  EXPECT_FALSE(ini.SectionExists(W("Параметры базы знаний")));
  TConfiguration next;
  EXPECT_FALSE(okb::ReadConfiguration(Autosave(), true, next)) << "the next start again loads nothing";
}

TEST_F(MainFormConfigurationTest, RefusingTheCloseWritesNothing) {
  TMainForm& w = Open();
  dialogs_.messageAnswers.push_back(QMessageBox::Cancel);
  // Calls close() directly because the fixture's Close would queue an OK.
  w.close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(QFile::exists(Autosave()));
}

TEST_F(MainFormConfigurationTest, AutoloadReopensAnUnchangedBaseWithItsEvidencesSwitchedOff) {
  WriteAutosave(true, base_, kBaseTime, {2, 7, 999});
  TMainForm& w = Open();
  ASSERT_TRUE(w.Session().KnowledgeBaseLoaded());
  // 999 is stored in the file but is missing from the session afterwards; such a number is dropped
  // without a message.
  EXPECT_EQ(Sorted(w.Session().SwitchedOffNumbers()), (std::vector<int>{2, 7}));
  EXPECT_EQ(w.CurrentFileName(), base_);
  // The stored history, then the reopened base at its head.
  EXPECT_EQ(w.RecentFiles().History(), (QStringList{base_, "/old/one.okb", "/old/two.okb"}));
  EXPECT_EQ(w.RecentFiles().HistoryItem(0)->text(), QStringLiteral("&1 ") + base_);
  EXPECT_FALSE(w.Session().Preferences().answerAsCF);
  EXPECT_EQ(w.Session().ActiveSortMode(), 3);
  EXPECT_TRUE(w.Control<QButtonGroup>("activeSortButtons")->button(1)->isChecked());
  // The stored size counts at start, the stored position does not.
  EXPECT_EQ(w.size(), QSize(700, 520));
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MainFormConfigurationTest, AModifiedBaseIsNotReopenedButItsNameBecomesCurrent) {
  WriteAutosave(true, base_, kBaseTime, {2});
  // One minute is enough to make the stored time differ from the file's. The base then stays
  // closed and out of the history, and its name is merely kept as the current one.
  SetTime(base_, kBaseTime.addSecs(60));
  TMainForm& w = Open();
  EXPECT_FALSE(w.Session().KnowledgeBaseLoaded());
  EXPECT_EQ(w.CurrentFileName(), base_);
  EXPECT_EQ(w.RecentFiles().History(), (QStringList{"/old/one.okb", "/old/two.okb"}));
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(MainFormConfigurationTest, WithAutoloadingOffTheStartKeepsTheInitialValues) {
  // The file does contain answerAsCF = false and two history entries, so the checks below show
  // that none of it is taken over when autoloading is off.
  WriteAutosave(false, base_, kBaseTime, {});
  TMainForm& w = Open();
  EXPECT_FALSE(w.Session().KnowledgeBaseLoaded());
  EXPECT_TRUE(w.Session().Preferences().answerAsCF);
  EXPECT_TRUE(w.RecentFiles().History().isEmpty());
  EXPECT_TRUE(w.CurrentFileName().isEmpty());
}

TEST_F(MainFormConfigurationTest, ABaseOnTheCommandLineLoadsFirstAndTheFileGivesNoBase) {
  const QString other = temp_.filePath("other.okb");
  ASSERT_TRUE(QFile::copy(base_, other));
  // The file names a different base and switches off number 1. Neither may reach the base given on
  // the command line, but the stored history still applies.
  WriteAutosave(true, other, QDateTime(), {1});
  TMainForm& w = Open({base_});
  ASSERT_TRUE(w.Session().KnowledgeBaseLoaded());
  EXPECT_EQ(QFile::decodeName(w.Session().FileName().c_str()), base_);
  EXPECT_TRUE(w.Session().SwitchedOffNumbers().empty());
  // The stored history replaces what the command-line load put there.
  EXPECT_EQ(w.RecentFiles().History(), (QStringList{"/old/one.okb", "/old/two.okb"}));
}

TEST_F(MainFormConfigurationTest, SavingAndLoadingByCommand) {
  TMainForm& w = Open({base_});
  ASSERT_TRUE(w.Session().KnowledgeBaseLoaded());
  w.Session().SwitchOffNumbers({4, 1});
  const QString named = temp_.filePath("mine");
  dialogs_.saveAnswers.push_back(named);
  w.Actions().ActionSaveCFG->trigger();
  ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs_.saveRequests[0].caption, QStringLiteral("Сохранение конфигурации"));
  // The proposed name is that of the base without its extension, so car.okb suggests car. The
  // answer "mine" has no extension either, and the default suffix turns it into mine.cfg.
  EXPECT_EQ(dialogs_.saveRequests[0].selectedFile, temp_.filePath("car"));
  EXPECT_EQ(dialogs_.saveRequests[0].defaultSuffix, QStringLiteral("cfg"));
  TConfiguration saved;
  ASSERT_TRUE(okb::ReadConfiguration(named + ".cfg", false, saved));
  ASSERT_TRUE(saved.knowledgeBase.has_value());
  EXPECT_EQ(saved.knowledgeBase->fileName, base_);
  EXPECT_EQ(Sorted(saved.knowledgeBase->disabledNumbers), (std::vector<int>{1, 4}));
  EXPECT_EQ(saved.history, QStringList{base_});

  // A second window loads it by command: the base comes back with its
  // evidences switched off, and a normal window goes to its stored place.
  Close();
  // The first window must be gone before Open builds the next. Its automatic file has autoloading
  // off, so the new window starts without a base and whatever appears later comes from the
  // command.
  window_.reset();
  TMainForm& again = Open();
  saved.layout = TWindowLayout{false, 40, 50, 640, 480, 196, 45, 193, 346};
  saved.preferences.answerAsCF = false;
  saved.preferences.knbToCFG = false;  // governs saving only
  ASSERT_TRUE(okb::WriteConfiguration(named + ".cfg", false, saved));
  dialogs_.openAnswers.push_back(named + ".cfg");
  again.Actions().ActionLoadCFG->trigger();
  EXPECT_EQ(dialogs_.openRequests.back().caption, QStringLiteral("Загрузка конфигурации"));
  ASSERT_TRUE(again.Session().KnowledgeBaseLoaded());
  EXPECT_EQ(Sorted(again.Session().SwitchedOffNumbers()), (std::vector<int>{1, 4}));
  EXPECT_FALSE(again.Session().Preferences().answerAsCF);
  EXPECT_EQ(again.Control<QLabel>("LabelAnswerHint1")->text(),
            QStringLiteral("Вводите вероятность истинности свидетельства"));
  // Loading by command applies the stored position as well as the size, unlike a start, which uses
  // the size alone.
  EXPECT_EQ(again.pos(), QPoint(40, 50));
  EXPECT_EQ(again.size(), QSize(640, 480));

  // A cancelled dialog does nothing.
  again.Actions().ActionLoadCFG->trigger();
  // No answer was queued for this second load, and the scripted dialogs treat that as a cancel.
  EXPECT_TRUE(again.Session().KnowledgeBaseLoaded());
}

TEST_F(MainFormConfigurationTest, RecentFilesReopenAndAFailedOneKeepsItsPlace) {
  TMainForm& w = Open();
  const QString other = temp_.filePath("other.okb");
  ASSERT_TRUE(QFile::copy(base_, other));
  for (const QString& name : {base_, other}) {
    dialogs_.openAnswers.push_back(name);
    w.Actions().ActionLoadKNB->trigger();
  }
  // The newest file comes first, so after opening the base and then the copy, item 1 is the base.
  EXPECT_EQ(w.RecentFiles().History(), (QStringList{other, base_}));
  EXPECT_TRUE(w.RecentFiles().HistoryEnd()->isVisible());
  EXPECT_EQ(w.RecentFiles().HistoryItem(1)->text(), QStringLiteral("&2 ") + base_);
  EXPECT_FALSE(w.RecentFiles().HistoryItem(2)->isVisible());

  // Reopening moves an entry to the head instead of adding it twice: {other, base} becomes {base,
  // other}.
  w.RecentFiles().HistoryItem(1)->trigger();
  EXPECT_EQ(w.RecentFiles().History(), (QStringList{base_, other}));
  EXPECT_EQ(QFile::decodeName(w.Session().FileName().c_str()), base_);

  ASSERT_TRUE(QFile::remove(other));
  // The deleted copy is now item 1. Its load fails, which leaves the order and the loaded base
  // alone but still makes its name the current one.
  w.RecentFiles().HistoryItem(1)->trigger();
  EXPECT_EQ(dialogs_.messages.size(), 1u);  // the load's own error message
  EXPECT_EQ(w.RecentFiles().History(), (QStringList{base_, other}));
  EXPECT_EQ(w.CurrentFileName(), other);
  // The loaded base is what a configuration stores.
  ASSERT_TRUE(w.CurrentConfiguration().knowledgeBase.has_value());
  // The current name and the loaded base differ at this point. The configuration takes the name
  // from the session, so it cannot record a base that never loaded.
  EXPECT_EQ(w.CurrentConfiguration().knowledgeBase->fileName, base_);
}

TEST_F(MainFormConfigurationTest, ThePreferencesDialogPutsItsRecordIntoForce) {
  TMainForm& w = Open();
  dialogs_.dialogAnswers.push_back([](QDialog* d) {
    EXPECT_EQ(d->objectName(), QStringLiteral("FormSettings"));
    d->findChild<QRadioButton*>("RadioGroupAnswerMethodItem1")->setChecked(true);
    d->findChild<QCheckBox*>("CheckBoxCloseConfirm")->setChecked(false);
    d->findChild<QPushButton*>("BitBtnOK")->click();
    return d->result();
  });
  w.Actions().ActionSettings->trigger();
  EXPECT_FALSE(w.Session().Preferences().answerAsCF);
  EXPECT_FALSE(w.Session().Preferences().closeConfirm);
  EXPECT_EQ(w.Control<QLabel>("LabelAnswerHint2")->text(), QStringLiteral("(число от 0 до 1)"));

  // The default for the answer method is the certainty factor, so had the cancelled dialog taken
  // effect, answerAsCF would be true again.
  dialogs_.dialogAnswers.push_back([](QDialog* d) {
    d->findChild<QPushButton*>("BitBtnDefault")->click();
    d->reject();
    return d->result();
  });
  w.Actions().ActionSettings->trigger();
  EXPECT_FALSE(w.Session().Preferences().answerAsCF);
  // Zero means that no request came up without a queued answer.
  EXPECT_EQ(dialogs_.unscripted, 0);
}

TEST_F(MainFormConfigurationTest, TheResetCommandGivesTheDefaultLayout) {
  // The stored layout of 700 by 520 gives the reset something to change, and with no base name
  // nothing is reopened. Maximizing next checks that the reset also returns the window to its
  // normal state.
  WriteAutosave(true, QString(), QDateTime(), {});
  TMainForm& w = Open();
  w.showMaximized();
  QApplication::processEvents();
  w.Actions().ActionResetMainForm->trigger();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_FALSE(w.isMaximized());
  EXPECT_EQ(w.size(), QSize(630, 470));
  const QRect area = w.screen()->availableGeometry();
  // The window is centred in the usable screen area: with 1920 pixels starting at 0, x is (1920 -
  // 630) / 2 = 645.
  EXPECT_EQ(w.x(), area.x() + (area.width() - 630) / 2);
  EXPECT_EQ(w.y(), area.y() + (area.height() - 470) / 2);
  // The evidence area never gets smaller than its controls need.
  const int evidenceArea = std::max(196, w.Control<QWidget>("PanelQuestions")->minimumSizeHint().height());
  EXPECT_EQ(w.Control<QWidget>("PanelQuestions")->height(), evidenceArea);
  EXPECT_EQ(w.Control<QPlainTextEdit>("MemoLog")->height(), 45);
  EXPECT_EQ(w.Control<QListView>("ListBoxResult")->width(), 193);
  EXPECT_EQ(w.Control<QListView>("ListBoxActive")->width(), 346);
  EXPECT_EQ(w.Session().ActiveSortMode(), 3) << "the sort orders stay";
  const TWindowLayout saved = w.CurrentWindowLayout();
  // The layout reports the height really in use, which exceeds 196 when the controls need more.
  EXPECT_EQ(saved.questionsHeight, evidenceArea);
  EXPECT_EQ(saved.resultWidth, 193);
}

TEST_F(MainFormConfigurationTest, AnAutomaticFileThatCannotBeWrittenIsReportedAndTheProgramCloses) {
  // A file where the configuration folder should be.
  QFile blocker(temp_.filePath("config"));
  // An ordinary file now occupies the name "config", so the folder config/Ostrel cannot be created
  // and the save at closing must fail.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TMainForm& w = Open();
  Close();
  EXPECT_FALSE(w.isVisible());
  // The first message is the close confirmation and the second the write error. The error must not
  // keep the window open, or the program could not be left at all.
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(dialogs_.messages[1].caption, QStringLiteral("Ошибка!"));
  EXPECT_EQ(dialogs_.messages[1].icon, QMessageBox::Critical);
  EXPECT_TRUE(dialogs_.messages[1].text.contains(QStringLiteral("Ostrel_Autosave.cfg")));
}

}  // namespace
