// The help window beside the programs' own windows: usable from a modal
// dialog, never keeping the program alive, captioned with the program's name.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include "HelpViewer.h"
#include "ScriptedUserDialogs.h"

namespace {

class HelpViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("Program.hlp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><p>Слово слово слово слово</p>"
               "<h2><a name=\"context-2\">Предпочтения</a></h2><p>Текст</p></body></html>");
    file.close();
    okb::SetHelpFilePathForTests(path);
  }
  void TearDown() override {
    if (QWidget* help = okb::HelpWindowForTests()) help->close();
    QCoreApplication::processEvents();
    okb::SetHelpFilePathForTests(QString());
  }

  static QTextBrowser* Help() { return qobject_cast<QTextBrowser*>(okb::HelpWindowForTests()); }

  QTemporaryDir dir_;
  TScriptedUserDialogs dialogs_;
};

// Opened from a modal dialog, the help takes the mouse while the dialog is
// open; a window the dialog blocks would drop the double click.
TEST_F(HelpViewerTest, HelpFromAModalDialogTakesTheMouse) {
  QDialog modal;
  modal.setObjectName(QStringLiteral("Modal"));
  modal.setModal(true);
  bool selected = false;
  bool shown = false;
  QTimer::singleShot(0, &modal, [&] {
    shown = okb::ShowHelp(&modal, dialogs_, 2);
    if (QTextBrowser* help = Help()) {
      help->verticalScrollBar()->setValue(0);
      // The click goes to the window once the window system shows it.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(help));
      // Through the window system, where a modal dialog's blocking acts.
      const QPoint at = help->viewport()->mapTo(help, QPoint(20, 12));
      QTest::mouseDClick(help->windowHandle(), Qt::LeftButton, {}, at);
      selected = help->textCursor().hasSelection();
    }
    modal.reject();
  });
  modal.exec();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(selected);
  EXPECT_TRUE(dialogs_.messages.empty());
}

// Closing the last of the program's windows ends it, the help still open.
TEST_F(HelpViewerTest, AnOpenHelpWindowDoesNotOutliveTheMainWindow) {
  auto* main = new QMainWindow;
  main->setAttribute(Qt::WA_DeleteOnClose);
  main->show();
  ASSERT_TRUE(okb::ShowHelp(main, dialogs_, 0));
  ASSERT_NE(Help(), nullptr);
  ASSERT_TRUE(Help()->isVisible());
  // The program's own loop ends when its last window closes; a help window
  // that kept it would leave it running into the time limit.
  QTimer::singleShot(0, main, [main] { main->close(); });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
  limit.start(3000);
  EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(HelpViewerTest, CaptionNamesTheProgramWithTheDashOfTheOtherCaptions) {
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
  QWidget parent;
  ASSERT_TRUE(okb::ShowHelp(&parent, dialogs_, 0));
  EXPECT_EQ(Help()->windowTitle(), QStringLiteral("Справка — Ostrel"));
  QCoreApplication::setApplicationName(name);
}

}  // namespace

namespace {

// A program run from the build folder finds its help beside itself; an
// installed one in <prefix>/share/ostrel, where the package puts it.
TEST(HelpFileForTest, BesideTheProgramFirstThenTheSharedDataFolder) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QString bin = prefix.filePath(QStringLiteral("bin"));
  ASSERT_TRUE(QDir().mkpath(bin));
  ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("share/ostrel"))));
  const QString installed = prefix.filePath(QStringLiteral("share/ostrel/Ostrel.hlp"));
  EXPECT_EQ(okb::HelpFileFor(bin + QStringLiteral("/Ostrel")), installed);
  QFile beside(bin + QStringLiteral("/Ostrel.hlp"));
  ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
  beside.close();
  EXPECT_EQ(okb::HelpFileFor(bin + QStringLiteral("/Ostrel")), bin + QStringLiteral("/Ostrel.hlp"));
  EXPECT_EQ(okb::HelpFileFor(bin + QStringLiteral("/OKBEditor")),
            prefix.filePath(QStringLiteral("share/ostrel/OKBEditor.hlp")));
}

}  // namespace
