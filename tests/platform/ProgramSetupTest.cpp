// Each program's start: its name, Qt's texts in Russian, Russian forms where
// the system locale has no language, and the file dialog's columns in them.
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "FileDialogColumns.h"
#include "ProgramSetup.h"

namespace {

class ProgramSetupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    QCoreApplication::setApplicationName(name_);
  }
  const QString name_ = QCoreApplication::applicationName();
};

// The tests run under LC_ALL=C.UTF-8, a locale of no language.
TEST_F(ProgramSetupTest, WithoutALocaleTheProgramsSpeakAndWriteDatesInRussian) {
  ASSERT_EQ(QLocale::system().language(), QLocale::C);
  okb::SetUpProgram(*qApp, QStringLiteral("Ostrel"));
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Ostrel"));
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
  EXPECT_EQ(QLocale().toString(QDate(2026, 12, 25), QLocale::ShortFormat), QStringLiteral("25.12.2026"));
  // Qt's own catalogue and ours, which holds what Qt's leaves in English.
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Перейти к:"));
  EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
            QStringLiteral("Папка"));
  EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "No such text"), QStringLiteral("No such text"));
  // No display name is set, so Qt appends none to the captions: the display
  // name then follows the application's name.
  QCoreApplication::setApplicationName(QStringLiteral("Другое"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Другое"));
}

TEST_F(ProgramSetupTest, FileSizesInRussianUnits) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  struct Case {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0 байт"},        {512, "512 байт"},      {1024, "1 КБ"},          {1536, "1,5 КБ"},
      {1976, "1,93 КБ"},    {102400, "100 КБ"},     {10485760, "10 МБ"},     {5368709120, "5 ГБ"},
  };
  for (const Case& c : cases) EXPECT_EQ(okb::FileSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST_F(ProgramSetupTest, FileDialogShowsSizesAndDatesInTheDefaultLocale) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile file(dir.filePath(QStringLiteral("a.okb")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(1536, 'x'));
  file.close();
  QFileDialog dialog(nullptr, QString(), dir.path());
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  okb::ShowFileColumnsInLocale(dialog);
  dialog.setDirectory(dir.path());
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  const QAbstractItemModel* model = view->model();
  QTRY_COMPARE(model->rowCount(view->rootIndex()), 1);
  const QModelIndex row = model->index(0, 0, view->rootIndex());
  EXPECT_EQ(row.data().toString(), QStringLiteral("a.okb"));
  EXPECT_EQ(row.siblingAtColumn(1).data().toString(), QStringLiteral("1,5 КБ"));
  const QDateTime modified = QFileInfo(file.fileName()).lastModified();
  EXPECT_EQ(row.siblingAtColumn(3).data().toString(), QLocale().toString(modified, QLocale::ShortFormat));
}

}  // namespace
