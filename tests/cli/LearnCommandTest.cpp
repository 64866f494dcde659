// okb learn and okb batch --diff, run in this process with their output
// caught.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "InProcessOkb.h"
#include "Okb.h"
#include "Ostrel.h"
#include "OstrelKNBFile.h"
#include "TestBases.h"
#include "ResultMatchers.h"

namespace okb {
namespace {

using test::TRun;

TRun Okb(std::vector<std::string> args) { return test::RunOkbInProcess(std::move(args)); }

std::string Read(const std::string& path) { return test::ReadWhole(path); }

// Gives each test a template base and a file of solved cases in a folder of its own. The base has
// three evidences and one rule for each of three outcomes; the cases cover only two of these
// outcomes, so that Ангина shows what happens to an outcome nobody has met.
class LearnCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = folder_.WriteBase("m.okb", {"Образец", "", "Кашель", "Жар", "Сыпь", "", "Грипп,0.5,0,0.9,0.2",
                                        "Корь,0.3,2,0.8,0.1", "Ангина,0.2,1,0.7,0.3"});
    std::string csv = "case,№0,№1,№2,outcome\n";
    // Six cases of Грипп: №0 is always yes, №2 always no, and №1 is yes in the odd ones, three of
    // six.
    for (int k = 0; k < 6; ++k) csv += "g" + std::to_string(k) + ",5," + (k % 2 != 0 ? "5" : "-5") + ",-5,Грипп\n";
    // Six cases of Корь: №0 is always no, №1 always yes, and №2 is yes only for k0 and k3, two of
    // six. №0 alone therefore tells the two outcomes apart.
    for (int k = 0; k < 6; ++k) csv += "k" + std::to_string(k) + ",-5,5," + (k % 3 != 0 ? "-5" : "5") + ",Корь\n";
    cases_ = folder_.WriteBytes("c.csv", csv);
  }
  // Only makes the name; nothing is created, so a test can also check that a command wrote no file
  // there.
  std::string Path(const std::string& name) const { return (folder_.Path() / name).string(); }

  test::TTempFolder folder_;
  std::string base_;
  std::string cases_;
};

TEST_F(LearnCommandTest, WritesABaseThatLoadsAndKeepsTheTemplateTexts) {
  TRun run = Okb({"learn", cases_, "--base", base_, "-o", Path("out.okb"), "--alpha", "0.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Two outcomes with cases times three evidences make the 6 rules; Ангина, without a case, adds
  // none to this figure.
  EXPECT_NE(run.out.find("Обучено по случаям: 12; исходов 3, правил 6, α = 0.5"), std::string::npos) << run.out;
  // Грипп had a rule for №0 and Корь one for №2, which are changed; the other four pairs are new.
  EXPECT_NE(run.out.find("правил изменено 2, добавлено 4, убрано 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Исход «Ангина» не встречается в случаях"), std::string::npos) << run.out;
  const std::string text = Read(Path("out.okb"));
  // Грипп: №0 always yes in its 6 cases, never in Корь's: (6 + 0.5) / 7.
  EXPECT_NE(text.find(test::TTempFolder::ToCp1251("Грипп,0.5,0,0.9285714,0.071428575,")), std::string::npos) << text;
  // rfind from position 0 finds the text only at the very start, so the description and the
  // evidences must open the file unchanged, in Windows-1251 with CRLF line ends.
  EXPECT_EQ(text.rfind(test::TTempFolder::ToCp1251("Образец\r\n\r\nКашель\r\nЖар\r\nСыпь\r\n\r\n"), 0), 0u);
  run = Okb({"check", Path("out.okb")});
  EXPECT_EQ(run.status, 0) << run.err;
  // Ангина stays in the base although no case names it.
  EXPECT_NE(run.out.find("Возможных исходов: 3"), std::string::npos);
}

TEST_F(LearnCommandTest, LearnsFromEvidenceTextsWithTheCasesOutcomes) {
  const std::string texts = folder_.WriteBytes("e.txt", "Кашель\nЖар\nСыпь\n");
  TRun run = Okb({"learn", cases_, "--texts", texts, "-o", Path("t.okb")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = Read(Path("t.okb"));
  // Without a template there is no description to keep, so one is made from the name of the case
  // file, without its folder.
  EXPECT_EQ(text.rfind(test::TTempFolder::ToCp1251("Обучена по случаям «c.csv»\r\n\r\nКашель\r\n"), 0), 0u) << text;
  // The prior comes from the cases, 6 of 12 = 0.5, not the 0.3 of the fixture's base, which this
  // command is not given.
  EXPECT_NE(text.find(test::TTempFolder::ToCp1251("\r\nКорь,0.5,0,")), std::string::npos);
  EXPECT_EQ(Okb({"check", Path("t.okb")}).status, 0);
}

TEST_F(LearnCommandTest, FoldsReportTheBatchFiguresAndOneRowPerFold) {
  TRun run = Okb({"learn", cases_, "--base", base_, "--folds", "3", "--report", Path("f.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Итого: случаев 12, отвергнуто 0, с истинным исходом 12"), std::string::npos) << run.out;
  // №0 separates the outcomes in every case, so a base learned on the other folds still ranks the
  // true one first.
  EXPECT_NE(run.out.find("Истинный исход первым: 12 из 12"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Логарифмическая потеря"), std::string::npos);
  EXPECT_EQ(run.out.find("1. g0"), std::string::npos) << "no row per case on the terminal";
  // Twelve cases in three folds make four in each.
  for (const char* row : {"Часть 1: случаев 4,", "Часть 2: случаев 4,", "Часть 3: случаев 4,"}) {
    EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
  }
  const std::string csv = Read(Path("f.csv"));
  EXPECT_NE(csv.find("g0,2,0,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("# fold 3, cases 4,"), std::string::npos) << csv;
  EXPECT_FALSE(std::ifstream(Path("out.okb")).good());

  run = Okb({"learn", cases_, "--base", base_, "--folds", "3", "--report", Path("f.html")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string html = Read(Path("f.html"));
  const std::size_t folds = html.find("<h2>По частям</h2>");
  ASSERT_NE(folds, std::string::npos);
  // The rows of the cases come first, then the table of folds, which belongs inside the page's
  // body.
  EXPECT_LT(html.find("<td>g0</td>"), folds);
  EXPECT_LT(folds, html.find("</body>"));
}

TEST_F(LearnCommandTest, DiffNamesTheEntryAndWhatTheCasesSay) {
  // Neither --alpha nor an output is given: the template is only compared with the cases.
  TRun run = Okb({"learn", cases_, "--base", base_, "--diff"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Корь's P(№2|Корь) is written 0.8; two of its six cases have a rash.
  EXPECT_NE(run.out.find(base_ + ":8:12: «Корь», №2, P(E|H): написано 0.8, по случаям 0.375 (случаев: 6,"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Исход «Ангина» не встречается ни в одном случае"), std::string::npos) << run.out;

  // batch makes the same comparison beside its usual run, and its page gets a section for it.
  run = Okb({"batch", base_, cases_, "--diff", "--report", Path("b.html")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Расхождения со случаями:"), std::string::npos);
  const std::string html = Read(Path("b.html"));
  const std::size_t section = html.find("<h2>Расхождения со случаями</h2>");
  ASSERT_NE(section, std::string::npos);
  EXPECT_LT(section, html.find("</body>"));
  EXPECT_NE(html.find("<td>Корь</td><td>№2 Сыпь</td>"), std::string::npos);

  // Cases without true outcomes run, but have nothing to say about the rules.
  const std::string unsolved = folder_.WriteBytes("u.csv", "case,№0\na,5\n");
  run = Okb({"batch", base_, unsolved, "--diff"});
  // The status comes from the comparison alone; the totals of the run are still printed, as
  // checked below.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("okb: --diff: файл случаев «" + unsolved + "»: в файле нет столбца outcome"), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("Итого: случаев 1"), std::string::npos);
}

TEST_F(LearnCommandTest, EveryInputFaultIsOneLineWithItsPlaceAndStatus) {
  const std::string noOutcome = folder_.WriteBytes("n.csv", "case,№0\na,5\nb,-5\n");
  const std::string unknown = folder_.WriteBytes("u.csv", "case,№0,№9,outcome\na,5,,Грипп\nb,-5,5,Корь\n");
  // The only evidence is number 0, so the rule's 4 names none; after "Грипп,0.5," it stands in
  // column 11.
  const std::string broken = folder_.WriteBase("broken.okb", {"Образец", "", "Кашель", "", "Грипп,0.5,4,0.9,0.2"});
  const std::string badTexts = folder_.WriteBytes("bad.txt", "Кашель\n\nЖар\n");
  // Protected with an edit password only: anyone may consult it, nobody
  // without the password may read its text.
  const std::string locked = Path("locked.okb");
  {
    const std::string text = Read(base_);
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
    file.SetEditPassword("edit");
    file.Save(locked.c_str());
    // Stops here if the container was not written; otherwise the locked row of the table would
    // fail for another reason.
    ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk));
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 1 goes with faults in what a file holds or lets be read, status 2 with parameters that
  // are wrong, missing or do not fit together. Thirteen folds belong to the second kind, being
  // more than the 12 cases. Naming the template or the case file as the output is refused as well,
  // since writing would replace an input.
  const Case table[] = {
      {{"learn", noOutcome, "--base", base_, "-o", Path("x.okb")}, 1, "нет столбца outcome"},
      {{"learn", unknown, "--base", base_, "-o", Path("x.okb")}, 1, "«" + unknown + "»: строка 3, столбец 3: свидетельства №9 нет"},
      {{"learn", cases_, "--base", broken, "-o", Path("x.okb")}, 1,
       "«" + broken + "»: строка 5, столбец 11: в правиле вывода ссылка на несуществующее свидетельство"},
      {{"learn", cases_, "--texts", badTexts, "-o", Path("x.okb")}, 1, "«" + badTexts + "»: строка 2: пустая строка"},
      {{"learn", cases_, "--base", locked, "-o", Path("x.okb")}, 1, "«" + locked + "» защищена"},
      {{"learn", cases_, "--base", base_, "--folds", "1"}, 2, "--folds ждёт целое число от 2"},
      {{"learn", cases_, "--base", base_, "--folds", "13"}, 2, "всего 12 случаев"},
      {{"learn", cases_, "--base", base_, "-o", base_}, 2, "это база-образец --base"},
      {{"learn", cases_, "--base", base_, "-o", cases_}, 2, "это файл случаев"},
      {{"learn", cases_, "--base", base_, "--alpha", "0", "-o", Path("x.okb")}, 2, "--alpha ждёт число больше 0"},
      {{"learn", cases_, "-o", Path("x.okb")}, 2, "нужен один из параметров --base"},
      {{"learn", cases_, "--base", base_}, 2, "нужен ровно один из параметров"},
      {{"learn", cases_, "--texts", badTexts, "--diff"}, 2, "--diff сравнивает случаи с базой"},
      {{"learn", cases_, "--base", base_, "--diff", "--report", Path("d.csv")}, 2, "страница .html"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.message);
    const TRun run = Okb(c.args);
    EXPECT_EQ(run.status, c.status);
    // The message is a part of the error text, so the rows need not repeat the whole line.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.status == 1) {
      // The first line end is also the last character, so there is exactly one line. Rows with
      // status 2 are not held to this.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
  }
  // The rows that name an output of their own share x.okb, so one look after the loop shows that
  // none of them wrote it.
  EXPECT_FALSE(std::ifstream(Path("x.okb")).good());
  // Compared byte for byte, because one row gave this very file as the output.
  EXPECT_EQ(Read(base_), test::TTempFolder::ToCp1251("Образец\r\n\r\nКашель\r\nЖар\r\nСыпь\r\n\r\nГрипп,0.5,0,0.9,0.2\r\n"
                                                     "Корь,0.3,2,0.8,0.1\r\nАнгина,0.2,1,0.7,0.3\r\n"));
}

}  // namespace
}  // namespace okb
