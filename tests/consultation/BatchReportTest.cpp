// The batch reports as their readers take them: a terminal that must not
// run what a case file holds, a spreadsheet that must not run a cell, a
// CSV whose figures can be rebuilt, and an HTML page whose per-outcome
// figures come before its long tables.
#include "BatchReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace okb {
namespace {

TCaseResult Result(const std::string& name, const std::string& top, const std::string& truth, float p) {
  TCaseResult r;
  r.name = name;
  r.row = 2;
  r.top = top;
  r.topProbability = 0.9f;
  r.second = "R2";  // names of outcomes are Windows-1251
  r.secondProbability = 0.05f;
  r.hasTruth = true;
  r.truth = truth;
  r.trueProbability = p;
  r.trueRank = top == truth ? 1 : 2;
  r.answered = 2;
  return r;
}

TEST(BatchReportTest, ControlCharactersAreShownNotWritten) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Кашель", "Кашель"},
      {"a\x1b]0;title\x07z", "a\\x1B]0;title\\x07z"},   // retitles the window
      {"\x1b[2J\x1b[H", "\\x1B[2J\\x1B[H"},               // clears the screen
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"del\x7f", "del\\x7F"},
      {"c1\xc2\x9b" "31m", "c1\\u009B31m"},               // the one-byte CSI
      {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},
      {"bad\xff\xd0", "bad\\xFF\\xD0"},                    // no UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ShownControls(c.text), c.shown);
  }
  const TBatchHeading heading{"b.okb", "c.csv", 2, 2, 1.0f, false};
  TCaseResult refused;
  refused.name = "x\x1b[2J";
  refused.refused = true;
  refused.reason = "ответ «\x1b]0;t\x07» вне шкалы";
  const std::vector<TCaseResult> results = {Result("y\x1b[H", "A", "A", 0.9f), refused};
  const std::string text = BatchText(heading, results, Summarize(results, {"A"}));
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("1. y\\x1B[H (строка 2)"), std::string::npos) << text;
  EXPECT_NE(text.find("отвергнут: ответ «\\x1B]0;t\\x07» вне шкалы"), std::string::npos) << text;
}

TEST(BatchReportTest, CsvCellsNeverRunAsFormulas) {
  struct Case {
    std::string text;
    std::string cell;
  } cases[] = {
      {"Кашель", "Кашель"},
      {"=1+2", "\"'=1+2\""},
      {"+7", "\"'+7\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\t=1", "\"'\t=1\""},
      {"\r=1", "\"'\r=1\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"a,b", "\"a,b\""},
      {"a\x1b[2Jb", "\"a\x1b[2Jb\""},  // a control byte only inside quotes
      {"a\nb", "\"a\nb\""},
      {"a=b", "a=b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(CsvCell(c.text), c.cell);
  }
  const std::vector<TCaseResult> results = {Result("=cmd|' /C calc'!A0", "A", "A", 0.9f)};
  const std::string csv = BatchCsv({}, results, Summarize(results, {"A"}));
  EXPECT_NE(csv.find("\r\n\"'=cmd|' /C calc'!A0\",2,0,"), std::string::npos) << csv;
}

// Reads the outcome_probability column back and takes the mean -ln p with
// the report's own floor.
double LogLossOfCsv(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  double sum = 0;
  int count = 0;
  while (std::getline(in, line) && line[0] != '#') {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    sum += -std::log(std::max(std::strtod(cells.at(7).c_str(), nullptr), kLogLossFloor));
    ++count;
  }
  return sum / count;
}

TEST(BatchReportTest, CsvProbabilitiesRebuildTheLogLoss) {
  const std::vector<TCaseResult> results = {Result("a", "A", "A", 0.123456789f), Result("b", "A", "B", 1.234e-6f),
                                            Result("c", "A", "B", 0.0f), Result("d", "B", "B", 0.999999f)};
  const TBatchSummary s = Summarize(results, {"A", "B"});
  const std::string csv = BatchCsv({}, results, s);
  EXPECT_NEAR(LogLossOfCsv(csv), s.logLoss, 1e-9 * s.logLoss) << csv;
  // The settled 0 is named, with what it counts as, in every report.
  EXPECT_EQ(s.settledAtZero, 1);
  EXPECT_NE(csv.find("# log_loss counts outcome_probability 0 as 1e-15; such cases: 1\r\n"), std::string::npos) << csv;
  const TBatchHeading heading{"b.okb", "c.csv", 2, 2, 1.0f, false};
  for (const std::string& report : {BatchText(heading, results, s), BatchHtml(heading, results, s)}) {
    EXPECT_NE(report.find("вероятностью 0 считается в ней как p = 10⁻¹⁵"), std::string::npos);
    EXPECT_NE(report.find("таких случаев: 1"), std::string::npos);
  }
}

TEST(BatchReportTest, HtmlShowsPerOutcomeFiguresBeforeTheCases) {
  // A: 3 cases, 2 found; B: 1 case, found; C is never named.
  const std::vector<TCaseResult> results = {Result("a1", "A", "A", 0.9f), Result("a2", "A", "A", 0.9f),
                                            Result("a3", "B", "A", 0.2f), Result("b1", "B", "B", 0.9f)};
  const TBatchHeading heading{"b.okb", "c.csv", 5, 3, 1.0f, false};
  const std::string html = BatchHtml(heading, results, Summarize(results, {"A", "B", "C"}));
  const std::size_t outcomes = html.find("<h2>По исходам</h2>");
  const std::size_t confusion = html.find("<h2>Таблица ошибок</h2>");
  const std::size_t cases = html.find("<h2>Случаи</h2>");
  ASSERT_NE(outcomes, std::string::npos);
  EXPECT_LT(outcomes, confusion);
  EXPECT_LT(confusion, cases);
  // Recall 2/3 and precision 2/2 for A; recall 1/1, precision 1/2 for B.
  EXPECT_NE(html.find("<td>A</td><td class=\"n\">3</td><td class=\"n\">2</td><td class=\"n\">2</td>"
                      "<td class=\"n\">0.667</td><td class=\"n\">1.000</td>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<td>B</td><td class=\"n\">1</td><td class=\"n\">2</td><td class=\"n\">1</td>"
                      "<td class=\"n\">1.000</td><td class=\"n\">0.500</td>"),
            std::string::npos);
  EXPECT_EQ(html.find("<td>C</td>"), std::string::npos);
  EXPECT_NE(html.find("<th title=\"B\">2. B</th>"), std::string::npos);
  // The runner-up and the answers against the evidences that can be asked.
  EXPECT_NE(html.find("<td>R2</td><td class=\"n\">0.05000</td>"), std::string::npos);
  EXPECT_NE(html.find("ответов 2 из 5"), std::string::npos);
}

TEST(BatchReportTest, ConfusionTablesShowTheMostNamedOutcomesWithANote) {
  std::vector<TCaseResult> results;
  std::vector<std::string> names;
  for (int k = 0; k < 1000; ++k) names.push_back("O" + std::to_string(k));
  // 50 outcomes named; O7 in three cases, the others in one or two.
  for (int k = 0; k < 50; ++k) results.push_back(Result("c", names[k * 3], names[k * 3], 0.9f));
  results.push_back(Result("d", names[7], names[7], 0.9f));
  results.push_back(Result("e", names[7], names[7], 0.9f));
  const TBatchSummary s = Summarize(results, names);
  const TBatchHeading heading{"b.okb", "c.csv", 2, 1000, 1.0f, false};
  for (const std::string& report : {BatchText(heading, results, s), BatchHtml(heading, results, s)}) {
    EXPECT_NE(report.find("Показаны 40 исходов из 51, названных в случаях"), std::string::npos) << report.substr(0, 3000);
    EXPECT_NE(report.find("O7"), std::string::npos);
    EXPECT_EQ(report.find("O1 "), std::string::npos);  // never named
  }
  const std::string html = BatchHtml(heading, results, s);
  std::size_t rows = 0;
  const std::size_t end = html.find("<h2>Случаи</h2>");
  for (std::size_t at = html.find("<tr><th>", html.find("<h2>Таблица ошибок</h2>")); at < end;
       at = html.find("<tr><th>", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 41u);  // the heading and 40 outcomes
}

}  // namespace
}  // namespace okb
