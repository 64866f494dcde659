// The "Случаи" menu driven as a user would: choose a case file, read the
// summary, confirm, undo; the disagreements list and its places.
#include "CaseLearningMenu.h"

#include <QAction>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "Cp1251.h"
#include "EditorFixture.h"
#include "LocationDock.h"

namespace {

// Gives the Windows-1251 bytes a base file holds for a UTF-8 literal; the case CSV skips this step
// and stays UTF-8.
std::string Cp1251(const std::string& utf8) {
  std::string out;
  okb::Utf8ToCp1251(utf8, out);
  return out;
}

// The tests count on this layout: blocks 2 to 4 are evidences №0 to №2, blocks 6 to 8 the
// outcomes. Ангина is in no case, so it stands for an outcome with nothing to learn from.
const std::string kBase = Cp1251(
    "Образец\r\n\r\nКашель\r\nЖар\r\nСыпь\r\n\r\n"
    "Грипп,0.5,0,0.9,0.2\r\nКорь,0.3,2,0.8,0.1\r\nАнгина,0.2,1,0.7,0.3\r\n");

// Each test starts with the base loaded and the case file on disk. Answers for the dialogs are
// queued in dialogs_ before a command runs, and the messages it showed are read back afterwards.
class CaseLearningMenuTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    WriteBytes(Path("base.okb"), kBase);
    std::string csv = "case,№0,№1,№2,outcome\n";
    // Six cases per outcome, with 5 for yes and -5 for no. №1 is yes in 3 of 6 Грипп cases, №2 in
    // 2 of 6 Корь cases (k0 and k3); changing these patterns changes the learned numbers expected
    // below.
    for (int k = 0; k < 6; ++k) csv += "g" + std::to_string(k) + ",5," + (k % 2 != 0 ? "5" : "-5") + ",-5,Грипп\n";
    for (int k = 0; k < 6; ++k) csv += "k" + std::to_string(k) + ",-5,5," + (k % 3 != 0 ? "-5" : "5") + ",Корь\n";
    WriteBytes(Path("cases.csv"), csv);
    Load(Path("base.okb"));
    menu_ = window_->Cases;
    ASSERT_NE(menu_, nullptr);
  }
  QString Line(int block) const { return window_->RichEditKNBText->document()->findBlockByNumber(block).text(); }

  TCaseLearningMenu* menu_ = nullptr;
};

TEST_F(CaseLearningMenuTest, LearningIsOneUndoableEditAfterASummary) {
  const QString before = Text();
  dialogs_.openAnswers.push_back(Path("cases.csv"));
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  menu_->ActionLearnFromCases->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  const TMessageRequest& summary = dialogs_.messages[0];
  EXPECT_EQ(summary.caption, QStringLiteral("Обучение по случаям"));
  EXPECT_EQ(summary.buttons, QMessageBox::Yes | QMessageBox::No);
  // Changed are Грипп's №0 and Корь's №2; added are the two missing rules of each. The one changed
  // prior is Корь's, 0.3 to 0.5, as Грипп already has 0.5.
  for (const char* part : {"(случаев: 12)", "Правил изменится: 2", "Правил добавится: 4", "Правил уберётся: 0",
                           "Априорных вероятностей изменится: 1",
                           "Наибольшее изменение: «Корь», свидетельство №2: 0.8 → 0.375",
                           "останутся как написаны: «Ангина»"}) {
    EXPECT_TRUE(summary.text.contains(QString::fromUtf8(part))) << part << "\n" << summary.text.toStdString();
  }
  EXPECT_EQ(Line(0), QStringLiteral("Образец"));
  // Each probability is (yes + 1) / (cases + 2): №0 gives 7/8 = 0.875 for Грипп and 1/8 = 0.125
  // for the others, №2 gives 1/8 and 3/8 = 0.375.
  EXPECT_EQ(Line(6), QStringLiteral("Грипп,0.5,0,0.875,0.125,1,0.5,0.875,2,0.125,0.375"));
  EXPECT_EQ(Line(8), QStringLiteral("Ангина,0.2,1,0.7,0.3"));
  EXPECT_TRUE(Modified());
  EXPECT_EQ(window_->RichEditKNBText->textCursor().blockNumber(), 6);

  window_->EditUndo->trigger();
  EXPECT_EQ(Text(), before) << "one undo takes the whole learning back";
}

TEST_F(CaseLearningMenuTest, SayingNoOrAFaultyFileLeavesTheText) {
  const QString before = Text();
  dialogs_.openAnswers.push_back(Path("cases.csv"));
  dialogs_.messageAnswers.push_back(QMessageBox::No);
  EXPECT_FALSE(menu_->ActionLearnFromCasesExecute());
  EXPECT_EQ(Text(), before);

  // The base ends at №2. Row a leaves its №5 cell empty and is passed over; the fault is placed at
  // row b, the first to fill it.
  WriteBytes(Path("bad.csv"), "case,№0,№5,outcome\na,5,,Грипп\nb,-5,5,Корь\n");
  dialogs_.openAnswers.push_back(Path("bad.csv"));
  dialogs_.messageAnswers.push_back(QMessageBox::Ok);
  EXPECT_FALSE(menu_->ActionLearnFromCasesExecute());
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  // Message 0 is the summary declined above; the faulty file brings an error in place of a second
  // summary.
  EXPECT_EQ(dialogs_.messages[1].icon, QMessageBox::Critical);
  EXPECT_TRUE(dialogs_.messages[1].text.contains(QStringLiteral("строка 3, столбец 3: свидетельства №5 нет")))
      << dialogs_.messages[1].text.toStdString();
  EXPECT_EQ(Text(), before);
  EXPECT_FALSE(Modified());

  dialogs_.openAnswers.push_back(QString());  // cancelled
  EXPECT_FALSE(menu_->ActionLearnFromCasesExecute());
  EXPECT_EQ(dialogs_.messages.size(), 2u);
}

TEST_F(CaseLearningMenuTest, DisagreementsListTakesTheCaretToTheRule) {
  dialogs_.openAnswers.push_back(Path("cases.csv"));
  ASSERT_TRUE(menu_->ActionCaseDisagreementsExecute());
  const TLocationDock* dock = menu_->DockDisagreements;
  EXPECT_TRUE(dock->isVisible());
  // Грипп's №0 (0.9 against 0.875) and Корь's prior (0.3 against 0.5) differ too, yet get no row.
  ASSERT_EQ(dock->Count(), 2);
  // Корь's P(№2|Корь), written 0.8 at line 8, column 12.
  EXPECT_EQ(dock->Row(0).line, 8);
  EXPECT_EQ(dock->Row(0).column, 12);
  EXPECT_TRUE(dock->Row(0).text.startsWith(QStringLiteral("«Корь», №2, P(E|H): написано 0.8, по случаям 0.375")))
      << dock->Row(0).text.toStdString();
  EXPECT_TRUE(dock->Row(0).text.endsWith(QStringLiteral(" — Сыпь")));
  EXPECT_EQ(dock->Row(1).line, 9);
  EXPECT_EQ(dock->Row(1).text, QStringLiteral("Исход «Ангина» не встречается ни в одном случае"));
  QListView* list = dock->List();
  emit list->activated(list->model()->index(0, 0));
  EXPECT_EQ(window_->RichEditKNBText->textCursor().blockNumber(), 7);
  EXPECT_EQ(window_->RichEditKNBText->textCursor().positionInBlock(), 11);
}

}  // namespace
