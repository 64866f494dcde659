#include "BatchRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <string>

#include "BatchReport.h"
#include "CaseReplay.h"
#include "Cp1251.h"
#include "TestBases.h"
#include "ResultCodes.h"

namespace okb {
namespace {

// Two outcomes, one evidence each: every figure below is worked out by hand
// (to the seven digits the single-precision arithmetic keeps).
//   E0 at the priors: X = 0.45 / 0.55 = 0.8181818, Y = 0.1 / 0.5 = 0.2, so
//   0.6181818; E1: X = 0.24 / 0.45 = 0.5333333, Y = 0.09 / 0.58 = 0.1551724,
//   so 0.3781609: E0 is asked first.
//   Yes to E0 gives H1 = X = 0.8181818, no gives Z = 0.05 / 0.45 = 0.1111111.
//   Yes to E1 gives H2 = 0.5333333, no gives Z = 0.06 / 0.55 = 0.1090909.
const std::vector<std::string> kBase = {
    "Проверка метрик", "", "E0", "E1", "", "H1,0.5,0,0.9,0.2", "H2,0.3,1,0.8,0.3",
};

// Answers are certainty coefficients, where 5 is a certain yes and -5 a certain no. An empty cell
// leaves its evidence unanswered, which is why the last case counts one answer and H2 keeps its
// prior.
const char kCases[] =
    "case,№0,№1,outcome\n"
    "верный,5,-5,H1\n"       // H1 0.8181818 on top: right
    "неверный,-5,5,H1\n"     // H2 0.5333333 on top; H1 0.1111111 second
    "неполный,5,,H2\n";      // H1 0.8181818 on top; H2 stays at 0.3, second

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.WriteBase("metrics.okb", kBase);
    SetDefaultPreferences(options_.preferences);
  }
  TEngineLoader Loader() const {
    return [this](TOstrel& engine) {
      return engine.Load(path_.c_str(), nullptr).code == okb::kOk;
    };
  }
  TCaseFile Cases(const std::string& text) const {
    TCaseFile file;
    TCaseFileResult fault = ParseCaseFile(text, file);
    EXPECT_TRUE(fault.Ok()) << fault.Text();
    return file;
  }

  test::TTempFolder folder_;
  std::string path_;
  TBatchOptions options_;
  std::vector<TCaseResult> results_;
  TBatchSummary summary_;
};

TEST_F(BatchRunTest, FiguresMatchTheHandWorkedOnes) {
  ASSERT_TRUE(RunBatch(Loader(), Cases(kCases), options_, results_, summary_));
  ASSERT_EQ(results_.size(), 3u);
  struct Expected {
    const char* top;
    float topP;
    float trueP;
    std::int32_t rank;
    std::int32_t answered;
  };
  const Expected expected[] = {
      {"H1", 0.8181818f, 0.8181818f, 1, 2},
      {"H2", 0.5333333f, 0.1111111f, 2, 2},
      {"H1", 0.8181818f, 0.3f, 2, 1},
  };
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const TCaseResult& r = results_[k];
    EXPECT_FALSE(r.refused);
    // Rows count from 1 and the header takes the first, so case k stands on row k + 2.
    EXPECT_EQ(r.row, static_cast<std::int32_t>(k + 2));
    EXPECT_EQ(r.top, expected[k].top);
    EXPECT_NEAR(r.topProbability, expected[k].topP, 1e-6);
    EXPECT_TRUE(r.hasTruth);
    EXPECT_NEAR(r.trueProbability, expected[k].trueP, 1e-6);
    EXPECT_EQ(r.trueRank, expected[k].rank);
    EXPECT_EQ(r.answered, expected[k].answered);
    EXPECT_EQ(r.reliableAfter, -1);  // nothing reaches 1
  }
  EXPECT_NEAR(results_[0].secondProbability, 0.1090909f, 1e-6);
  EXPECT_EQ(summary_.cases, 3);
  EXPECT_EQ(summary_.withTruth, 3);
  EXPECT_EQ(summary_.top1, 1);
  // With two outcomes in the base the true one ranks second at worst, so all three cases are
  // within the first three; only the first case has it on top.
  EXPECT_EQ(summary_.top3, 3);
  // ((1 - 0.8181818)^2 + (1 - 0.1111111)^2 + (1 - 0.3)^2) / 3
  EXPECT_NEAR(summary_.brier, (0.0330579 + 0.7901235 + 0.49) / 3, 1e-6);
  // (-ln 0.8181818 - ln 0.1111111 - ln 0.3) / 3
  EXPECT_NEAR(summary_.logLoss, (0.2006707 + 2.1972246 + 1.2039728) / 3, 1e-6);
  EXPECT_NEAR(summary_.meanAnswered, 5.0 / 3, 1e-9);
  EXPECT_EQ(summary_.reachedReliable, 0);
  // Three cases give three different pairs of true and top outcome. H2 is never both, so that pair
  // is absent from the map rather than present with a zero.
  const std::map<std::pair<std::string, std::string>, std::int32_t> confusion = {
      {{"H1", "H1"}, 1}, {{"H1", "H2"}, 1}, {{"H2", "H1"}, 1}};
  EXPECT_EQ(summary_.confusion, confusion);
  EXPECT_EQ(summary_.outcomes, (std::vector<std::string>{"H1", "H2"}));
}

// Four outcomes, so that a true outcome can stand third and fourth, and A and
// B alike, so that a tie is exact:
//   A (0.4, E0: b 0.9, d 0.2): yes gives .36 / (.36 + .12) = 0.75, no gives
//   .04 / (.04 + .48) = 0.0769231. B the same on E1. C (0.2, b = d) stays
//   0.2. D (0.1, E1: b 0.6, d 0.3): yes gives .06 / (.06 + .27) = 0.1818182,
//   no gives .04 / (.04 + .63) = 0.0597015.
// An outcome level with one listed before it stands below it, as the lists
// show them: B ties A and is second, never "right".
TEST_F(BatchRunTest, FourOutcomesATieARefusedRowByHand) {
  path_ = folder_.WriteBase("four.okb", {"Четыре исхода", "", "E0", "E1", "", "A,0.4,0,0.9,0.2",
                                         "B,0.4,1,0.9,0.2", "C,0.2,0,0.5,0.5", "D,0.1,1,0.6,0.3"});
  ASSERT_TRUE(RunBatch(Loader(),
                       Cases("case,0,1,outcome\n"
                             "верный,5,-5,A\n"
                             "ничья,5,5,B\n"
                             "третий,5,5,C\n"
                             "четвёртый,5,5,D\n"
                             "вне шкалы,7,,A\n"),
                       options_, results_, summary_));
  ASSERT_EQ(results_.size(), 5u);
  struct Expected {
    float trueP;
    std::int32_t rank;
  };
  const Expected expected[] = {{0.75f, 1}, {0.75f, 2}, {0.2f, 3}, {0.1818182f, 4}};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(results_[k].name);
    EXPECT_FALSE(results_[k].refused) << results_[k].reason;
    EXPECT_EQ(results_[k].top, "A");
    EXPECT_NEAR(results_[k].topProbability, 0.75f, 1e-6);
    EXPECT_NEAR(results_[k].trueProbability, expected[k].trueP, 1e-6);
    EXPECT_EQ(results_[k].trueRank, expected[k].rank);
    EXPECT_EQ(results_[k].answered, 2);
  }
  EXPECT_TRUE(results_[4].refused);
  EXPECT_EQ(summary_.cases, 5);
  EXPECT_EQ(summary_.refused, 1);
  EXPECT_EQ(summary_.withTruth, 4);
  EXPECT_EQ(summary_.top1, 1);
  EXPECT_EQ(summary_.top3, 3);
  // Eight answers over the four cases that ran; the refused one asked none.
  EXPECT_NEAR(summary_.meanAnswered, 2.0, 1e-9);
  // ((1 - .75)^2 * 2 + (1 - .2)^2 + (1 - .1818182)^2) / 4
  EXPECT_NEAR(summary_.brier, (0.0625 * 2 + 0.64 + 0.6694215) / 4, 1e-6);
  const std::map<std::pair<std::string, std::string>, std::int32_t> confusion = {
      {{"A", "A"}, 1}, {{"B", "A"}, 1}, {{"C", "A"}, 1}, {{"D", "A"}, 1}};
  EXPECT_EQ(summary_.confusion, confusion);
  const std::string text = BatchText({"four.okb", "c.csv", 2, 4, 1.0f, false}, results_, summary_);
  const std::size_t tie = text.find("2. ничья (строка 3)\n   лучший исход: A ");
  ASSERT_NE(tie, std::string::npos) << text;
  const std::string line = text.substr(tie, text.find("; ответов", tie) - tie);
  EXPECT_NE(line.find(" — неверно"), std::string::npos) << line;
  EXPECT_NE(text.find("Истинный исход первым: 1 из 4 (25.0 %)\n"
                      "Истинный исход среди первых трёх: 3 из 4 (75.0 %)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Ответов в среднем: 2.00\n"), std::string::npos) << text;
}

// Each row runs a single case that leaves E1 without a column. The count of answers shows whether
// a missing evidence was put to the engine as unknown, and reliableAfter is the number of answers
// given when an outcome first reached the mark: 0 if a prior already did, -1 if none ever did.
TEST_F(BatchRunTest, OptionsChangeWhatIsAskedAndWhenAnOutcomeIsReliable) {
  struct Case {
    const char* what;
    bool missingUnknown;
    float reliable;
    TCaseMethod method;
    const char* cases;
    std::int32_t answered;
    std::int32_t reliableAfter;
    float trueP;
  };
  const Case cases[] = {
      // "Don't know" to E1 is an answer: asked and counted, H2 unchanged.
      {"unknown answers", true, 1.0f, TCaseMethod::Certainty, "case,0,outcome\nx,5,H2\n", 2, -1, 0.3f},
      {"skipped", false, 1.0f, TCaseMethod::Certainty, "case,0,outcome\nx,5,H2\n", 1, -1, 0.3f},
      // 0.8181818 passes a mark of 0.8 at the first answer; a prior of 0.5
      // passes 0.5 before any.
      {"lower mark", false, 0.8f, TCaseMethod::Certainty, "case,0,outcome\nx,5,H1\n", 1, 1, 0.8181818f},
      {"mark at the prior", false, 0.5f, TCaseMethod::Certainty, "case,0,outcome\nx,5,H1\n", 1, 0, 0.8181818f},
      // A probability of 1 is the same certain yes; the row's own method wins.
      {"probabilities", false, 1.0f, TCaseMethod::Probability, "case,0,outcome\nx,1,H1\n", 1, -1, 0.8181818f},
      {"row's method", false, 1.0f, TCaseMethod::Probability, "case,0,outcome,method\nx,5,H1,cf\n", 1, -1, 0.8181818f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three options are set on each pass, because options_ lives through the loop and a value
    // from the row before would otherwise carry over.
    options_.missingUnknown = c.missingUnknown;
    options_.reliable = c.reliable;
    options_.method = c.method;
    ASSERT_TRUE(RunBatch(Loader(), Cases(c.cases), options_, results_, summary_));
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_FALSE(results_[0].refused) << results_[0].reason;
    EXPECT_EQ(results_[0].answered, c.answered);
    EXPECT_EQ(results_[0].reliableAfter, c.reliableAfter);
    EXPECT_NEAR(results_[0].trueProbability, c.trueP, 1e-6);
  }
}

// Refused cases keep their place among the results, so four rows give four entries. The second
// fails on an outcome the base lacks and the third on an answer off the scale. Of the two that run
// only the first names a true outcome, hence withTruth is 1.
TEST_F(BatchRunTest, AFaultyCaseIsRefusedByNameAndTheRestRun) {
  ASSERT_TRUE(RunBatch(Loader(),
                       Cases("case,0,1,outcome\nхороший,5,,H1\nбез исхода,5,,H3\nвне шкалы,7,,H1\nбез свидетельства,,1,\n"),
                       options_, results_, summary_));
  ASSERT_EQ(results_.size(), 4u);
  EXPECT_FALSE(results_[0].refused);
  EXPECT_EQ(results_[1].reason, "строка 3, столбец 4: исхода «H3» нет в базе знаний");
  EXPECT_EQ(results_[2].reason, "строка 4, столбец 2: ответ «7» вне шкалы коэффициентов уверенности -5 … 5");
  // A case without a true outcome runs, and counts in no accuracy.
  EXPECT_FALSE(results_[3].refused);
  EXPECT_FALSE(results_[3].hasTruth);
  EXPECT_EQ(summary_.refused, 2);
  EXPECT_EQ(summary_.withTruth, 1);
  EXPECT_EQ(summary_.top1, 1);
  const std::string text = BatchText({"metrics.okb", "c.csv", 2, 2, 1.0f, false}, results_, summary_);
  EXPECT_NE(text.find("отвергнут: строка 3, столбец 4: исхода «H3» нет в базе знаний"), std::string::npos) << text;
}

// A case the batch refuses is the case a replay refuses, for the same
// reason: both go through one check.
TEST_F(BatchRunTest, RefusesWhatAReplayRefusesWithTheSameWords) {
  const std::string base = folder_.WriteBase("unaskable.okb", {"", "E0", "E1", "E2", "", "H1,0.5,0,0.9,0.2,2,0.5,0.5",
                                                               "H2,0.3,1,0.8,0.3"});
  const char* const faulty[] = {
      "case,0,outcome\nx,5,H9\n",         // no such outcome
      "case,7\nx,5\n",                    // no such evidence
      "case,2\nx,5\n",                    // one no rule makes significant
      "case,0\nx,7\n",                    // off the scale
      "case,0,method\nx,1.5,p\n",         // not a probability
      "case,0,off\nx,5,9\n",              // switches off what is not there
      "case,0,off\nx,5,2\n",              // switches off what is never asked
      "case,0,1\nx,5,5\n",                // passes both
  };
  TConsultationSession session;
  ASSERT_TRUE(session.Open(base).Ok());
  const TEngineLoader load = [&base](TOstrel& engine) {
    return engine.Load(base.c_str(), nullptr).code == okb::kOk;
  };
  for (const char* text : faulty) {
    SCOPED_TRACE(text);
    const TCaseFile file = Cases(text);
    TCaseFileResult fault;
    const bool replayable = CheckCase(session, file.cases[0], fault);
    ASSERT_TRUE(RunBatch(load, file, options_, results_, summary_));
    EXPECT_EQ(results_[0].refused, !replayable);
    EXPECT_EQ(results_[0].reason, replayable ? std::string() : fault.Text());
  }
}

TEST_F(BatchRunTest, ThreadsGiveTheResultsOfOneInFileOrder) {
  std::string text = "case,0,1,outcome\n";
  const char* rows[] = {"5,-5,H1", "-5,5,H1", "5,,H2", "2,3,H2", "-1,,H1", ",4,H2", "0,0,H1"};
  for (int k = 0; k < 2000; ++k) text += "c" + std::to_string(k) + "," + rows[k % 7] + "\n";
  const TCaseFile file = Cases(text);
  options_.threads = 1;
  std::vector<TCaseResult> one;
  ASSERT_TRUE(RunBatch(Loader(), file, options_, one, summary_));
  options_.threads = 4;
  ASSERT_TRUE(RunBatch(Loader(), file, options_, results_, summary_));
  ASSERT_EQ(results_.size(), one.size());
  for (std::size_t k = 0; k < one.size(); ++k) {
    ASSERT_EQ(results_[k].name, one[k].name);
    ASSERT_EQ(results_[k].top, one[k].top);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(results_[k].trueProbability), std::bit_cast<std::uint32_t>(one[k].trueProbability));
    ASSERT_EQ(results_[k].answered, one[k].answered);
  }

  // Helpers that cannot load the base (a read password) leave their parts
  // to the first engine, which runs them too.
  std::atomic<int> loads{0};
  const TEngineLoader onlyOnce = [this, &loads](TOstrel& engine) {
    return loads++ == 0 && Loader()(engine);
  };
  ASSERT_TRUE(RunBatch(onlyOnce, file, options_, results_, summary_));
  EXPECT_EQ(loads.load(), 4);
  ASSERT_EQ(results_.size(), one.size());
  for (std::size_t k = 0; k < one.size(); ++k) {
    ASSERT_EQ(results_[k].name, one[k].name);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(results_[k].trueProbability), std::bit_cast<std::uint32_t>(one[k].trueProbability));
  }
}

// "верный": after «да» to E0, H1 is fixed at 0.8181818 and H2 can reach
// 0.5333333 at most: decided after one answer, E1 left unasked.
// "неверный": H1 at 0.1111111, H2 at 0.3 can still fall to 0.1090909: both
// are asked. "неполный" has nothing left after E0: an ordinary end.
TEST_F(BatchRunTest, TheDecidedStopEndsCasesEarlyWithTheSameTopOutcome) {
  const TCaseFile file = Cases(kCases);
  ASSERT_TRUE(RunBatch(Loader(), file, options_, results_, summary_));
  const std::vector<TCaseResult> full = results_;
  options_.preferences.stopRule = TStopRule::Decided;
  options_.trackTop = true;
  ASSERT_TRUE(RunBatch(Loader(), file, options_, results_, summary_));
  ASSERT_EQ(results_.size(), 3u);
  const std::int32_t answered[] = {1, 2, 1};
  const bool stopped[] = {true, false, false};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(results_[k].name);
    EXPECT_EQ(results_[k].top, full[k].top);
    EXPECT_EQ(results_[k].answered, answered[k]);
    EXPECT_EQ(results_[k].stopped, stopped[k]);
    // The course: the priors, then one entry per answer, the last as ranked.
    ASSERT_EQ(results_[k].topAfter.size(), static_cast<std::size_t>(answered[k]) + 1);
    EXPECT_EQ(results_[k].topAfter.front(), results_[k].truth == "H1" ? 1 : 0);  // H1 0.5 leads at the priors
    EXPECT_EQ(results_[k].topAfter.back(), results_[k].trueRank == 1 ? 1 : 0);
  }
  EXPECT_EQ(summary_.stopped, 1);
  EXPECT_DOUBLE_EQ(summary_.meanToStop, 1.0);
  EXPECT_TRUE(full[0].topAfter.empty());  // only when asked for
}

TEST(BatchReportTest, TheCurveCountsEachCaseAsItEndedAndThePlotDrawsEveryLine) {
  std::vector<TCaseResult> results(4);
  results[0].hasTruth = true;
  results[0].topAfter = {0, 1, 1};
  results[1].hasTruth = true;
  results[1].topAfter = {0, 0};
  results[2].refused = true;  // not counted
  results[3].hasTruth = false;
  EXPECT_EQ(TopShareCurve(results), (std::vector<double>{0.0, 0.5, 0.5}));
  EXPECT_TRUE(TopShareCurve({}).empty());

  const std::string svg = TopSharePlot({{"по значимости", {0.0, 0.5, 1.0}}, {"<&>", {1.0, 1.0}}});
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  std::size_t lines = 0;
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u);
  EXPECT_NE(svg.find("&lt;&amp;&gt;"), std::string::npos);
  EXPECT_EQ(svg.find("<&>"), std::string::npos);
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  // 0 answers at the left edge, all cases on top at the top edge.
  EXPECT_NE(svg.find("points=\"56.0,256.0 296.0,136.0 536.0,16.0\""), std::string::npos) << svg;
}

TEST_F(BatchRunTest, ReportsHoldEveryCaseAndNoOutsideScripts) {
  ASSERT_TRUE(RunBatch(Loader(), Cases("case,0,1,outcome\n\"<b>&\",5,-5,H1\n"), options_, results_, summary_));
  const TBatchHeading heading{"metrics.okb", "c.csv", 2, 2, 1.0f, false};
  const std::string html = BatchHtml(heading, results_, summary_);
  EXPECT_NE(html.find("<td>&lt;b&gt;&amp;</td>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);
  const std::string csv = BatchCsv(heading, results_, summary_);

  // Large counts keep their columns apart.
  TBatchSummary many;
  many.outcomes = {"H1", "H2"};
  many.confusion = {{{"H1", "H1"}, 12345}, {{"H1", "H2"}, 678}};
  const std::string text = BatchText(heading, {}, many);
  EXPECT_NE(text.find("\n   1   12345   678\n   2       .     .\n"), std::string::npos) << text;
  EXPECT_NE(csv.find("<b>&,2,0,H1,0.818181753,1,H1,0.818181753,1,2,,\r\n"), std::string::npos) << csv;
}

}  // namespace
}  // namespace okb
