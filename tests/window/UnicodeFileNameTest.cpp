// A knowledge base whose file name holds characters Windows-1251 lacks: the
// window shows the name itself, the protocol names the characters by their
// code points, and the configuration says once which names it cannot keep.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Configuration.h"
#include "Cp1251.h"
#include "MainForm.h"
#include "ScriptedUserDialogs.h"

namespace {

using okb::test::BaseBytes;

// The last row is the single outcome and "Вопрос" the single question, which gives the counts
// "свидетельств: 1, исходов: 1" that the label and the protocol line are compared with.
const std::vector<std::string> kBase = {"База", "", "Вопрос", "", "Исход,0.5,0,0.9,0.1"};

class UnicodeFileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    config_ = dir_.filePath(QStringLiteral("config"));
    okb::test::MarkAssociated(config_);
    window_ = std::make_unique<TMainForm>(dialogs_, config_);
  }

  // EXPECT_TRUE rather than ASSERT_TRUE, because the ASSERT macros return without a value and
  // cannot stand in a function that returns a path. The file is closed as the function returns, so
  // its bytes are on disk before Load hands the path on.
  QString Write(const QString& name) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string bytes = BaseBytes(kBase);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  void Load(const QString& path) {
    // The path is queued before the trigger, since the load action takes it from the scripted open
    // dialog while trigger() runs.
    dialogs_.openAnswers.push_back(path);
    window_->Actions().ActionLoadKNB->trigger();
  }

  QTemporaryDir dir_;
  QString config_;
  TScriptedUserDialogs dialogs_;
  // Declared last so that it is destroyed first, while the dialogs it was given and the temporary
  // directory still exist.
  std::unique_ptr<TMainForm> window_;
};

TEST_F(UnicodeFileNameTest, LabelShowsTheNameAndTheProtocolItsCodePoints) {
  struct Case {
    const char* name;
    const char* protocol;  // the name as the protocol's label line holds it, in UTF-8
  } cases[] = {
      {"日本.okb", "<U+65E5><U+672C>.okb"},
      {"Café база.okb", "Caf<U+00E9> база.okb"},
      {"обычная.okb", "обычная.okb"},
  };
  // One window takes all three cases. The second mixes both kinds: é is missing from Windows-1251
  // and becomes <U+00E9>, while the Cyrillic next to it stays. The third fits whole, so the label
  // and the protocol agree.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Write(QString::fromUtf8(c.name)));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(window_->Control<QLabel>("LabelKNBNums")->text(),
              QStringLiteral("Файл  \"%1\"  (свидетельств: 1, исходов: 1)").arg(QString::fromUtf8(c.name)));
    const std::string line = std::string("Файл  \"") + c.protocol + "\"  (свидетельств: 1, исходов: 1)";
    const std::vector<std::string> protocol = window_->ProtocolLines();
    std::vector<std::string> utf8;
    // The protocol is held in Windows-1251 and the expected line in UTF-8, so the lines are
    // converted before the search.
    for (const std::string& l : protocol) utf8.push_back(okb::Cp1251ToUtf8(l));
    EXPECT_NE(std::find(utf8.begin(), utf8.end(), line), utf8.end()) << line;
  }
}

TEST_F(UnicodeFileNameTest, ConfigurationKeepsWhatItCanAndSaysOnceWhatNot) {
  const QString kept = Write(QStringLiteral("обычная.okb"));
  const QString lost = Write(QStringLiteral("日本-один-раз.okb"));
  Load(kept);
  Load(lost);
  // The second pass saves the same state again: the file must read back the same, and the count
  // after the loop shows that the second save added no message.
  for (int close = 0; close < 2; ++close) {
    SCOPED_TRACE(close);
    ASSERT_TRUE(window_->SaveConfiguration());
    TConfiguration read;
    // The automatic file is taken only with autoloading on; read the named way.
    ASSERT_TRUE(okb::ReadConfiguration(okb::AutosaveFileName(config_), false, read));
    EXPECT_EQ(read.history, QStringList{kept});
    // The base loaded last is the one whose name cannot be kept, so the configuration names no
    // base at all, and the history above holds just the other path.
    EXPECT_FALSE(read.knowledgeBase.has_value());
  }
  // ASSERT, because the lines below index messages[0].
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Внимание!"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(lost)) << dialogs_.messages[0].text.toStdString();
  EXPECT_FALSE(dialogs_.messages[0].text.contains(kept));
}

}  // namespace
