// The explanations against numbers worked out by hand from the revision
// formula, and, over random bases and answer scripts, against what the
// consultation itself then does.
#include "Explanation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CFormat.h"
#include "ConsultationSession.h"
#include "ListRows.h"
#include "TestBases.h"

namespace okb {
namespace {

using test::TTempFolder;

// Loads a base straight into an engine, for cases that choose which evidence
// is answered.
class TEngineFixture {
 public:
  // A constructor cannot use gtest's fatal assertions, so the load code is kept and each test
  // asserts Loaded() before it touches the engine.
  explicit TEngineFixture(const std::vector<std::string>& lines) {
    const std::string path = folder_.WriteBase("base.okb", lines);
    code_ = engine_.Load(path.c_str(), nullptr).code;
  }
  bool Loaded() const { return code_ == 0; }
  TOstrel& Engine() { return engine_; }

  // Numbers count the evidence lines of the base from zero, so in WhyBase number 0 is "Первое" and
  // number 1 is "Второе".
  TQuestion* Question(std::int32_t number) { return engine_.Questions()->FindByNumber(number); }
  // The tests spell names in UTF-8 while the loaded base holds them in CP1251, so the name is
  // converted before the comparison. The first match in list order wins. An unknown name gives
  // null, which callers that dereference the result at once do not check for.
  THypotheses* Outcome(const std::string& utf8Name) {
    const std::string name = TTempFolder::ToCp1251(utf8Name);
    for (THypotheses* h = engine_.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      if (h->Name == name) return h;
    }
    return nullptr;
  }
  // Asks and answers evidence number as the consultation program does.
  void Answer(std::int32_t number, float answer, bool asCertainty) {
    // The number must exist in the base, as the result is used unchecked. ApplyAnswer takes no
    // question, so the current one has to be set first. The significances are brought up to date
    // last, because they depend on the probabilities the answer has just moved.
    TQuestion* q = Question(number);
    q->State = Used;
    engine_.SetCurrentQuestion(q);
    engine_.ApplyAnswer(answer, asCertainty);
    engine_.UpdateSignificance();
  }

 private:
  // Declared before the engine, so the folder is destroyed after it.
  TTempFolder folder_;
  TOstrel engine_;
  // Starts at a value other than 0, the one code Loaded() accepts.
  std::int32_t code_ = -1;
};

// A: prior 0.5, E0 with b 0.9, d 0.2. D: prior 0.4, E0 with b 0.2, d 0.6.
// B: E0 with b = d. C: no rule on E0.
std::vector<std::string> WhyBase() {
  // The layout is a title, a blank line, the evidences, a blank line, then the outcomes. An
  // outcome line gives name, prior and triples of evidence number, b and d. The second evidence
  // exists so that C can have a rule that is not on E0.
  return {"Почему", "", "Первое", "Второе", "", "A,0.5,0,0.9,0.2",
          "B,0.2,0,0.5,0.5", "C,0.3,1,0.6,0.3", "D,0.4,0,0.2,0.6"};
}

TEST(ExplanationTest, WhyTableGivesEachAnswersRevisionByHand) {
  TEngineFixture base(WhyBase());
  ASSERT_TRUE(base.Loaded());
  // A: X = .45/(.45+.1) = 9/11, Z = .05/(.05+.4) = 1/9. D: X = .08/(.08+.36)
  // = 2/11, Z = .32/(.32+.24) = 4/7. A probability of 0.5 takes the mean of
  // X and Z; a coefficient at the midpoint leaves the probability as it is.
  struct Case {
    // The prefix a or d names the outcome the expected figures belong to. B needs none, since it
    // is expected to stay at its prior in both cases.
    bool asCertainty;
    float aYes, aUnknown, aNo;
    float dYes, dUnknown, dNo;
  };
  // The two cases differ in the middle column alone. For A an answer of 0.5 as a probability gives
  // (0.81818 + 0.11111) / 2 = 0.46465, below the prior of 0.5, while the coefficient at the
  // midpoint gives back 0.5 itself. For D the same pair is 0.37662 and 0.4.
  const Case cases[] = {
      {false, 9.0f / 11, (9.0 / 11 + 1.0 / 9) / 2, 1.0f / 9, 2.0f / 11, (2.0 / 11 + 4.0 / 7) / 2, 4.0f / 7},
      {true, 9.0f / 11, 0.5f, 1.0f / 9, 2.0f / 11, 0.4f, 4.0f / 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asCertainty ? "coefficients" : "probabilities");
    TPreferences preferences;
    SetDefaultPreferences(preferences);
    preferences.answerAsCF = c.asCertainty;
    // Zero is the midpoint of the coefficient scale, which the expected figures for "unknown" rest
    // on.
    preferences.responseUnknown = 0.0f;
    const TWhyExplanation why = ExplainQuestion(base.Engine(), preferences, base.Question(0));
    // Fatal, because the rows are indexed below. B keeps its row although it cannot move: having a
    // rule on the evidence is what puts it here, and C has none.
    ASSERT_EQ(why.rows.size(), 3u);
    EXPECT_EQ(why.unmoved, 1);  // C
    // Largest swing first: A (9/11 - 1/9), D (4/7 - 2/11), B (none).
    EXPECT_EQ(why.rows[0].outcome, base.Outcome("A"));
    EXPECT_EQ(why.rows[1].outcome, base.Outcome("D"));
    EXPECT_EQ(why.rows[2].outcome, base.Outcome("B"));
    EXPECT_FLOAT_EQ(why.rows[0].now, 0.5f);
    EXPECT_FLOAT_EQ(why.rows[0].ifYes, c.aYes);
    EXPECT_FLOAT_EQ(why.rows[0].ifUnknown, c.aUnknown);
    EXPECT_FLOAT_EQ(why.rows[0].ifNo, c.aNo);
    EXPECT_FLOAT_EQ(why.rows[1].ifYes, c.dYes);
    EXPECT_FLOAT_EQ(why.rows[1].ifUnknown, c.dUnknown);
    EXPECT_FLOAT_EQ(why.rows[1].ifNo, c.dNo);
    // The swing is the distance between the yes and no columns: 0.70707 for A and 0.38961 for D,
    // hence A before D.
    EXPECT_FLOAT_EQ(why.rows[0].swing, 9.0f / 11 - 1.0f / 9);
    // With b = d the revision gives back the prior: .2 * .5 / (.2 * .5 + .8 * .5) = 0.2. The
    // comparison is exact, so even a rounding error in the last bit would fail here.
    for (const float p : {why.rows[2].ifYes, why.rows[2].ifUnknown, why.rows[2].ifNo}) EXPECT_EQ(p, 0.2f);
  }
}

// S: prior 0.5, E0 with b 1, d 0 (settles on any sure answer), E1 with b 0.9,
// d 0.2. N: prior 0.4, no rule on E0, E1 with b 0.8, d 0.4.
std::vector<std::string> LedgerBase() {
  // S has no rule on the third evidence and N has none on the first, so each outcome meets an
  // answer that does not concern it. No test here answers the third evidence.
  return {"Книга", "", "Первое", "Второе", "Третье", "", "S,0.5,0,1,0,1,0.9,0.2", "N,0.4,1,0.8,0.4,2,0.7,0.1"};
}

// Once an answer settles S, no later answer can move it: the why table leaves
// it out and counts it among the outcomes the answer will not change.
TEST(ExplanationTest, WhyTableAfterASettlingAnswer) {
  TEngineFixture base(LedgerBase());
  ASSERT_TRUE(base.Loaded());
  // With b 1 and d 0 a sure yes gives S the value .5 / (.5 + 0) = 1.
  base.Answer(0, 1.0f, false);
  // The rest of the test makes sense only if S is exactly 1 here, so this is checked before
  // anything is explained.
  ASSERT_EQ(base.Outcome("S")->Probability, 1.0f);
  TPreferences preferences;
  SetDefaultPreferences(preferences);
  preferences.answerAsCF = false;
  preferences.responseUnknown = 0.0f;
  const TWhyExplanation why = ExplainQuestion(base.Engine(), preferences, base.Question(1));
  ASSERT_EQ(why.rows.size(), 1u);
  EXPECT_EQ(why.rows[0].outcome, base.Outcome("N"));
  EXPECT_EQ(why.unmoved, 1);  // S
  // N, untouched by E0: X = .32/(.32+.24) = 4/7, Z = .08/(.08+.36) = 2/11.
  EXPECT_FLOAT_EQ(why.rows[0].now, 0.4f);
  EXPECT_FLOAT_EQ(why.rows[0].ifYes, 4.0f / 7);
  EXPECT_FLOAT_EQ(why.rows[0].ifNo, 2.0f / 11);
  const TExplanationTable table = WhyTable(why, preferences);
  ASSERT_EQ(table.cells.size(), 1u);
  // The outcome's name stands in the last of the seven columns.
  EXPECT_EQ(table.cells[0][6], "N");
  ASSERT_EQ(table.footer.size(), 1u);
  // Searching backwards from position 0 can match at the very start alone, so this tests a prefix.
  // The list that follows the bracket is left unchecked.
  EXPECT_EQ(table.footer[0].rfind(TTempFolder::ToCp1251("Исходов, которые этот ответ не изменит: 1 ("), 0), 0u)
      << table.footer[0];
}

TEST(ExplanationTest, LedgerByHand) {
  // N after E1 answered 0.75 as a probability: X = .32/(.32+.24) = 4/7,
  // Z = .08/(.08+.36) = 2/11, 0.75 X + 0.25 Z. As a coefficient: f = .56,
  // c (1 + 2 (a - .5)(b/f - 1)) = .4 (1 + .5 (.8/.56 - 1)) = 0.4857143.
  // S after E1 alone at 0.75: X = 9/11, Z = 1/9.
  const double nByProbability = 0.75 * 4.0 / 7 + 0.25 * 2.0 / 11;
  // The doubles are narrowed to float where they are compared. In figures, N is 0.47403 by
  // probability and 0.48571 by coefficient, and S is 0.64141, far enough apart that a mix-up of
  // the methods would show.
  const double nByCoefficient = 0.4 * (1 + 0.5 * (0.8 / 0.56 - 1));
  const double sByProbability = 0.75 * 9.0 / 11 + 0.25 / 9;

  {
    SCOPED_TRACE("settled by the first answer; no rule on it for N");
    TEngineFixture base(LedgerBase());
    ASSERT_TRUE(base.Loaded());
    // The order matters: S has to be settled before E1 is answered for the second step to be noted
    // as already settled.
    base.Answer(0, 1.0f, false);
    base.Answer(1, 0.75f, false);
    const TLedger s = ExplainOutcome(base.Engine(), *base.Outcome("S"));
    // A ledger has one step for each answer given, including those that leave the outcome where it
    // was, so the step index matches the order of the answers.
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.prior, 0.5f);
    EXPECT_EQ(s.steps[0].before, 0.5f);
    EXPECT_EQ(s.steps[0].after, 1.0f);
    // The sign tells which end was reached: 1 for certain, -1 for impossible, 0 for an outcome
    // still open.
    EXPECT_EQ(s.steps[0].settled, 1);
    EXPECT_EQ(s.steps[1].note, TLedgerNote::AlreadySettled);
    EXPECT_EQ(s.steps[1].after, 1.0f);
    const TLedger n = ExplainOutcome(base.Engine(), *base.Outcome("N"));
    EXPECT_EQ(n.steps[0].note, TLedgerNote::NoRule);
    // A step without a rule carries the probability through, so the next step starts from the
    // prior of 0.4.
    EXPECT_EQ(n.steps[0].after, 0.4f);
    EXPECT_EQ(n.steps[1].note, TLedgerNote::Moved);
    EXPECT_FLOAT_EQ(n.steps[1].after, static_cast<float>(nByProbability));
    // The ledger works the figure out again from the prior, and the result must equal what the
    // engine holds exactly, not merely within rounding.
    EXPECT_EQ(n.Final(), base.Outcome("N")->Probability);
  }
  {
    SCOPED_TRACE("the settling answer withdrawn");
    TEngineFixture base(LedgerBase());
    ASSERT_TRUE(base.Loaded());
    base.Answer(0, 1.0f, false);
    base.Answer(1, 0.75f, false);
    // Clearing Kept marks the step for removal, and WithdrawAnswers then acts on the marks. The
    // first item is the answer to E0, the one that settled S.
    base.Engine().Steps()->FirstItem()->Kept = 0;
    base.Engine().WithdrawAnswers();
    const TLedger s = ExplainOutcome(base.Engine(), *base.Outcome("S"));
    // With E0 gone, S is revised from its prior by E1 alone, as if the settling answer had never
    // been given: 0.5 becomes 0.64141.
    ASSERT_EQ(s.steps.size(), 1u);
    EXPECT_EQ(s.steps[0].settled, 0);
    EXPECT_FLOAT_EQ(s.Final(), static_cast<float>(sByProbability));
    EXPECT_EQ(s.Final(), base.Outcome("S")->Probability);
  }
  {
    SCOPED_TRACE("the method switched between answers; settled to impossible");
    TEngineFixture base(LedgerBase());
    ASSERT_TRUE(base.Loaded());
    // A sure no gives S the value 0 / (0 + .5) = 0, the other end at which an outcome settles.
    base.Answer(0, 0.0f, false);
    // The engine takes the answer on a range of 0 to 1 for either method. The flag decides which
    // formula revises the probability, and 0.75 is not a value on the coefficient scale.
    base.Answer(1, 0.75f, true);
    const TLedger s = ExplainOutcome(base.Engine(), *base.Outcome("S"));
    EXPECT_EQ(s.steps[0].after, 0.0f);
    EXPECT_EQ(s.steps[0].settled, -1);
    const TLedger n = ExplainOutcome(base.Engine(), *base.Outcome("N"));
    EXPECT_FLOAT_EQ(n.Final(), static_cast<float>(nByCoefficient));
    EXPECT_EQ(n.Final(), base.Outcome("N")->Probability);
    TPreferences preferences;
    SetDefaultPreferences(preferences);
    preferences.responseUnknown = 0.0f;
    const TExplanationTable table = LedgerTable(n, preferences);
    ASSERT_EQ(table.cells.size(), 3u);  // the prior, two answers
    // Each row shows its answer by the method it was given with, whatever method the preferences
    // now name.
    EXPECT_EQ(table.cells[1][1], "P (0.00000)");
    // The answer is turned back into a value on the scale of the preferences: 0.75 of the way from
    // -5 to 5 is 2.5.
    EXPECT_EQ(table.cells[2][1], TTempFolder::ToCp1251("КУ (2.5)"));
    EXPECT_EQ(table.cells[2][4], "");  // moved: no note
    EXPECT_EQ(table.cells[1][4], TTempFolder::ToCp1251("нет правила с этим свидетельством"));
  }
}

TEST(ExplanationTest, WhatIfByHand) {
  // A: prior 0.5, E0 with b 0.9, d 0.2 (yes raises), E1 with b 0.2, d 0.6
  // (no raises). Both in favour multiply the odds 1 by 4.5 and by 2: 0.9;
  // both against by 1/8 and 1/3: 1/25 = 0.04.
  TEngineFixture base({"Что", "", "Первое", "Второе", "", "A,0.5,0,0.9,0.2,1,0.2,0.6"});
  ASSERT_TRUE(base.Loaded());
  TPreferences preferences;
  SetDefaultPreferences(preferences);
  preferences.answerAsCF = false;
  // The null stands for no question being asked at the moment. The test over random bases passes
  // the session's asked question here.
  const TWhatIf whatIf = ExplainWhatIf(base.Engine(), preferences, *base.Outcome("A"), nullptr);
  EXPECT_FALSE(whatIf.settled);
  ASSERT_EQ(whatIf.rows.size(), 2u);
  // Rows come by the largest possible rise. E0 can add 0.31818 and E1 at most 2/3 - 1/2 = 0.16667.
  EXPECT_EQ(whatIf.rows[0].question, base.Question(0));  // rises by 9/11 - 1/2
  EXPECT_FLOAT_EQ(whatIf.rows[0].ifYes, 9.0f / 11);
  EXPECT_FLOAT_EQ(whatIf.rows[0].ifNo, 1.0f / 9);
  EXPECT_FLOAT_EQ(whatIf.rows[1].ifYes, 0.25f);    // .1 / (.1 + .3)
  EXPECT_FLOAT_EQ(whatIf.rows[1].ifNo, 2.0f / 3);  // .4 / (.4 + .2)
  // The best case takes for each evidence the answer that favours A, yes on E0 and no on E1, so
  // the odds of 1 become 9 and the probability 9/10. The worst case takes the opposite answers.
  EXPECT_FLOAT_EQ(whatIf.best, 0.9f);
  EXPECT_FLOAT_EQ(whatIf.worst, 0.04f);

  // Switched off, E1 is not asked: only E0 counts, and the line says so.
  base.Question(1)->State = Nonactive;
  const TWhatIf off = ExplainWhatIf(base.Engine(), preferences, *base.Outcome("A"), nullptr);
  // The evidence switched off loses its row and its share in both bounds, which fall back to the
  // two answers to E0.
  ASSERT_EQ(off.rows.size(), 1u);
  EXPECT_EQ(off.switchedOff, 1);
  EXPECT_FLOAT_EQ(off.best, 9.0f / 11);
  EXPECT_FLOAT_EQ(off.worst, 1.0f / 9);

  // Settled: nothing left to change.
  TEngineFixture sure({"Что", "", "Первое", "", "A,0.5,0,1,0"});
  ASSERT_TRUE(sure.Loaded());
  // b 1 and d 0 bring A to exactly 1, after which the best figure is the present one and no row is
  // left to show.
  sure.Answer(0, 1.0f, false);
  const TWhatIf settled = ExplainWhatIf(sure.Engine(), preferences, *sure.Outcome("A"), nullptr);
  EXPECT_TRUE(settled.settled);
  EXPECT_TRUE(settled.rows.empty());
  EXPECT_EQ(settled.best, 1.0f);
}

TEST(ExplanationTest, WhyTableShowsTheTermsTheSignificanceSums) {
  // A (0.5; b .9, d .2): X = 9/11, Y = .1 / (.1 + .4) = 0.2. D (0.4; b .2,
  // d .6): X = 2/11, Y = .24 / (.24 + .24) = 0.5. B: b = d gives 0. The
  // significance is their sum, 0.93636, not the swings' 1.09596.
  TEngineFixture base(WhyBase());
  ASSERT_TRUE(base.Loaded());
  TPreferences preferences;
  SetDefaultPreferences(preferences);
  const TWhyExplanation why = ExplainQuestion(base.Engine(), preferences, base.Question(0));
  ASSERT_EQ(why.rows.size(), 3u);
  EXPECT_FLOAT_EQ(why.rows[0].term, 9.0f / 11 - 0.2f);
  EXPECT_FLOAT_EQ(why.rows[1].term, 0.5f - 2.0f / 11);
  EXPECT_EQ(why.rows[2].term, 0.0f);
  // Added up in row order, in float. The terms have to give the significance and the swings must
  // not, so that a table showing one in place of the other would fail.
  float terms = 0.0f;
  float swings = 0.0f;
  for (const TWhyRow& row : why.rows) {
    terms += row.term;
    swings += row.swing;
  }
  // Nothing has been answered, so this is the significance as loading the base left it.
  EXPECT_FLOAT_EQ(terms, base.Question(0)->Significance);
  // The gap is about 0.16, well beyond rounding.
  EXPECT_GT(std::fabs(swings - base.Question(0)->Significance), 0.1f);
  const TExplanationTable table = WhyTable(why, preferences);
  ASSERT_EQ(table.columns.size(), 7u);
  EXPECT_EQ(table.columns[5], TTempFolder::ToCp1251("Вклад"));
  EXPECT_EQ(table.cells[0][5], "0.61818");
  EXPECT_EQ(table.cells[1][5], "0.31818");
}

TEST(ExplanationTest, ReliableMeansTheThresholdOfThePreferences) {
  // S after E1 answered 1 as a probability: 9/11 = 0.818, not settled. With
  // the threshold at 0.8 it is reliable, as the result list marks it.
  TEngineFixture base(LedgerBase());
  ASSERT_TRUE(base.Loaded());
  base.Answer(1, 1.0f, false);
  // The ledger is taken once and used with both thresholds. Reliability depends on the preferences
  // and is decided when the tables are made, unlike settled, which stays 0 in both cases.
  const TLedger s = ExplainOutcome(base.Engine(), *base.Outcome("S"));
  ASSERT_EQ(s.steps.size(), 1u);
  EXPECT_EQ(s.steps[0].settled, 0);
  TPreferences preferences;
  SetDefaultPreferences(preferences);
  // True if any of the lines contains the text, given in UTF-8 and converted to the CP1251 of the
  // tables.
  const auto has = [](const std::vector<std::string>& lines, const char* utf8) {
    const std::string text = TTempFolder::ToCp1251(utf8);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // The outcome stands at 0.818, below a threshold of 1 and above one of 0.8, so the second case
  // alone earns the mark, the note and the sentence.
  struct Case {
    float resultsTrue;
    char mark;
    const char* note;
    bool reliable;
  } cases[] = {{1.0f, ' ', "", false}, {0.8f, '+', "исход стал достоверным", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resultsTrue);
    preferences.resultsTrue = c.resultsTrue;
    EXPECT_EQ(OutcomeMark(s.Final(), preferences), c.mark);
    const TExplanationTable ledger = LedgerTable(s, preferences);
    // Row 0 is the prior, so row 1 belongs to the single answer.
    EXPECT_EQ(ledger.cells[1][4], TTempFolder::ToCp1251(c.note));
    EXPECT_EQ(has(ledger.footer, "Исход достоверный"), c.reliable);
    const TExplanationTable whatIf =
        WhatIfTable(ExplainWhatIf(base.Engine(), preferences, *base.Outcome("S"), nullptr), preferences);
    EXPECT_EQ(has(whatIf.intro, "Исход достоверный"), c.reliable);
  }
}

TEST(ExplanationTest, ChartTakesTheLikeliestOutcomesEqualOnesByName) {
  TEngineFixture base({"График", "", "Первое", "", "В,0.3,0,0.9,0.2", "Б,0.3,0,0.9,0.2", "Г,0.7,0,0.9,0.2",
                       "А,0.1,0,0.9,0.2"});
  ASSERT_TRUE(base.Loaded());
  // Б and В tie at 0.3 and stand in the base in the reverse of their name order, so a selection
  // that merely kept the file's order would fail.
  const std::vector<const THypotheses*> top = TopOutcomes(base.Engine(), 3);
  const std::vector<const THypotheses*> expected = {base.Outcome("Г"), base.Outcome("Б"), base.Outcome("В")};
  EXPECT_EQ(top, expected);
  // Asking for more outcomes than the base has gives those there are.
  EXPECT_EQ(TopOutcomes(base.Engine(), 9).size(), 4u);
  // Answered after the choice was made: the history follows the outcomes picked above, whose
  // pointers stay valid through the answer.
  base.Answer(0, 1.0f, false);
  TPreferences preferences;
  SetDefaultPreferences(preferences);
  const TProbabilityHistory history = ProbabilityHistory(base.Engine(), preferences, top);
  ASSERT_EQ(history.stepTexts.size(), 1u);
  EXPECT_EQ(history.stepTexts[0], TTempFolder::ToCp1251("Первое"));
  EXPECT_EQ(history.stepAnswers[0], "P (1.00000)");
  // Г: .63 / (.63 + .06) = 0.9130435.
  EXPECT_EQ(history.series[0].values.front(), 0.7f);
  EXPECT_FLOAT_EQ(history.series[0].values.back(), 0.63f / 0.69f);
}

TEST(ExplanationTest, TablesReadAsPlainTextWithTheLongTextLast) {
  TExplanationTable table;
  table.title = "T";
  table.intro = {"i"};
  table.columns = {"a", "bbb", "name"};
  // Columns are padded to their widest entry, heading included, and parted by two spaces. "333"
  // makes the first three wide, so "1" is followed by four spaces, and the empty cell in the
  // second row leaves seven before "x". The last column gets no padding.
  table.cells = {{"1", "2", "long text"}, {"333", "", "x"}};
  table.footer = {"f"};
  const std::vector<std::string> expected = {"T", "i", "a    bbb  name", "1    2    long text", "333       x", "f"};
  EXPECT_EQ(TableLines(table), expected);
}

// ---- Over random bases and answer scripts ----

struct TSnapshot {
  // Addresses are kept beside the values so that a changed order shows even between entries with
  // equal figures. Probabilities go in as bits, which tells apart floats that compare equal, such
  // as 0 and -0.
  std::vector<std::uint64_t> outcomes;   // address, probability bits, counter
  std::vector<std::uint64_t> questions;  // address, state, significance bits
  std::vector<std::uint64_t> steps;      // evidence, kept, answer bits, method
  const void* current = nullptr;
  std::vector<std::vector<std::string>> rows;
  TConsultationState state = TConsultationState::Empty;
  std::int32_t answers = 0;
  // The defaulted comparison covers each member, so a field added here is compared without further
  // work.
  bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snap(const TConsultationSession& session) {
  TSnapshot s;
  const TOstrel& e = session.Engine();
  for (const THypotheses* h = e.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    s.outcomes.push_back(reinterpret_cast<std::uintptr_t>(h));
    s.outcomes.push_back(std::bit_cast<std::uint32_t>(h->Probability));
    s.outcomes.push_back(static_cast<std::uint32_t>(h->Remaining));
  }
  for (const TQuestion* q = e.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    s.questions.push_back(reinterpret_cast<std::uintptr_t>(q));
    s.questions.push_back(static_cast<std::uint64_t>(q->State));
    s.questions.push_back(std::bit_cast<std::uint32_t>(q->Significance));
  }
  for (const TConsultationStep* p = e.Steps()->FirstItem(); p != nullptr; p = TConsultationStepsList::NextOf(p)) {
    s.steps.push_back(reinterpret_cast<std::uintptr_t>(p->Question));
    s.steps.push_back(static_cast<std::uint32_t>(p->Kept));
    s.steps.push_back(std::bit_cast<std::uint32_t>(p->Answer));
    s.steps.push_back(p->AsCertainty);
  }
  s.current = e.CurrentQuestion();
  // The texts the session shows are compared as well as the engine's figures, since an explanation
  // could leave the engine alone and still disturb a list or a label.
  s.rows = {session.ResultRows(), session.ActiveRows(), session.NonactiveRows(), session.ProcessedRows(),
            session.QueryLines(), {session.AnswerText(), session.ActiveCountLabel(), session.NonactiveCountLabel()}};
  s.state = session.State();
  s.answers = session.AnswerCount();
  return s;
}

std::vector<std::string> RandomBase(std::mt19937& random) {
  std::uniform_int_distribution<int> evidences(1, 8);
  std::uniform_int_distribution<int> outcomes(1, 7);
  std::uniform_int_distribution<int> rules(1, 4);
  std::uniform_int_distribution<int> hundredth(0, 100);
  std::uniform_int_distribution<int> rare(0, 9);
  // One draw in ten is forced to exactly 0 or 1, so that outcomes settle often. The others are
  // hundredths, from 0.00 to 1.00 inclusive.
  const auto value = [&]() {
    if (rare(random) == 0) return std::string(rare(random) < 5 ? "0" : "1");
    return FormatC("%.2f", hundredth(random) / 100.0);
  };
  std::vector<std::string> lines = {"Случайная база", ""};
  const int nE = evidences(random);
  for (int i = 0; i < nE; ++i) lines.push_back("Свидетельство " + std::to_string(i));
  lines.push_back("");
  const int nH = outcomes(random);
  std::uniform_int_distribution<int> which(0, nE - 1);
  // Names run modulo 5, so with seven outcomes the last two share the names of the first two.
  for (int h = 0; h < nH; ++h) {
    // Some names repeat: equal names sort by probability.
    std::string line = "Исход " + std::to_string(h % 5) + "," + value();
    // The evidence is drawn afresh for each rule, so one outcome may have several rules on the
    // same evidence.
    const int n = rules(random);
    for (int r = 0; r < n; ++r) {
      // Held in a variable so that one rule in ten can repeat it as d, giving a rule that moves
      // nothing.
      const std::string b = value();
      line += "," + std::to_string(which(random)) + "," + b + "," + (rare(random) == 0 ? b : value());
    }
    lines.push_back(line);
  }
  return lines;
}

// Every explanation of the session as it stands, checked for its own
// properties; none may change anything.
void ExplainEverything(TConsultationSession& session) {
  const TSnapshot before = Snap(session);
  const TOstrel& engine = session.Engine();
  for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    const TLedger ledger = ExplainOutcome(engine, *h);
    // Compared as bits, because the ledger claims to retrace the engine's own arithmetic. A failed
    // assertion leaves this function only, so the caller has to look for it.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(ledger.Final()), std::bit_cast<std::uint32_t>(h->Probability))
        << "ledger of " << h->Name;
    const TWhatIf whatIf = ExplainWhatIf(engine, session.Preferences(), *h, session.AskedQuestion());
    // Equality is allowed: a settled outcome, or one with no evidence left to ask, has its best
    // and worst at the present figure.
    EXPECT_GE(whatIf.best, whatIf.now);
    EXPECT_LE(whatIf.worst, whatIf.now);
    (void)LedgerTable(session, *h);
    (void)WhatIfTable(session, *h);
  }
  (void)WhyTable(session);
  // Eight is more than the seven outcomes RandomBase can make, so the chart here covers every
  // outcome.
  const auto top = TopOutcomes(engine, 8);
  const TProbabilityHistory history = ProbabilityHistory(engine, session.Preferences(), top);
  for (const TProbabilitySeries& series : history.series) {
    // One value for the prior and one after each processed answer.
    ASSERT_EQ(series.values.size(), session.ProcessedRows().size() + 1);
    EXPECT_EQ(series.values.back(), series.outcome->Probability);
  }
  EXPECT_TRUE(Snap(session) == before) << "an explanation changed the session";
}

TEST(ExplanationTest, OverRandomBasesAndScriptsTheFiguresAreTheConsultations) {
  // The fixed seed makes a failing round repeatable with the same standard library. The
  // distributions, unlike the generator, may draw differently in another one.
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> percent(0, 99);
  // Pairs of the "no" and "yes" ends. The fourth runs downwards, from 1 to -1, to check that
  // nothing takes the "no" end for the smaller.
  const std::pair<float, float> scales[] = {{-5, 5}, {0, 10}, {-1, 1}, {1, -1}, {0, 100}};
  TTempFolder folder;
  int whyChecks = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<std::string> lines = RandomBase(random);
    // The file is written over in each round, so the session has to be opened after this.
    const std::string path = folder.WriteBase("random.okb", lines);
    TConsultationSession session;
    TPreferences preferences;
    SetDefaultPreferences(preferences);
    const auto scale = scales[percent(random) % 5];
    preferences.responseNo = scale.first;
    preferences.responseYes = scale.second;
    preferences.answerAsCF = percent(random) < 50;
    preferences.resultsAsProbabilities = percent(random) < 70;
    session.SetPreferences(preferences);
    const TLoadResult loaded = session.Open(path);
    // The message quotes the line that would not load. Line numbers count from 1, and 0 is guarded
    // against so that the index stays in range.
    ASSERT_TRUE(loaded.Ok()) << loaded.code << " line " << loaded.line << ":" << loaded.column << "\n" << lines[loaded.line > 0 ? loaded.line - 1 : 0];
    session.SetResultSortMode(percent(random) < 50 ? kSortByName : kSortByValue);
    session.Run();
    for (int action = 0; action < 40; ++action) {
      // Due work is done first, so that the explanations and the choice below see the session with
      // its next question already chosen.
      if (session.IsDue()) session.Idle();
      ExplainEverything(session);
      // A fatal failure inside ExplainEverything returns from that function alone. Without this
      // test the loop would go on with a session already known to be wrong.
      if (::testing::Test::HasFatalFailure()) return;
      const int dice = percent(random);
      if (session.State() == TConsultationState::Waiting) {
        // Seven actions in ten are answers. The rest switch the method, withdraw, switch off or
        // switch on. A branch whose list is empty passes the throw on to the next: a 80 with
        // nothing processed tries to switch an evidence off.
        if (dice < 70) {
          // Taken before the answer is given, since accepting it moves the probabilities the
          // forecast starts from.
          const TWhyExplanation why =
              ExplainQuestion(session.Engine(), session.Preferences(), session.AskedQuestion());
          const TPreferences& p = session.Preferences();
          const int choice = percent(random) % 4;  // yes, unknown, no, another value
          std::string text;
          if (choice == 0) text = p.answerAsCF ? FormatC("%g", static_cast<double>(p.responseYes)) : "1";
          if (choice == 1) text = p.answerAsCF ? FormatC("%g", static_cast<double>(p.responseUnknown)) : "0.5";
          if (choice == 2) text = p.answerAsCF ? FormatC("%g", static_cast<double>(p.responseNo)) : "0";
          if (choice == 3) {
            // The ends are put in order because the scale may run downwards. On the scale from 1
            // to -1, a u of 1/3 gives -1 + 2/3 = -0.333.
            const float lo = std::min(p.responseNo, p.responseYes);
            const float hi = std::max(p.responseNo, p.responseYes);
            const double u = percent(random) / 99.0;
            text = p.answerAsCF ? FormatC("%g", lo + u * (hi - lo)) : FormatC("%g", u);
          }
          // The probabilities of the outcomes the why table leaves out, in list order. These are
          // the ones it promises the answer will not move.
          std::vector<std::uint32_t> untouched;
          const TOstrel& e = session.Engine();
          for (const THypotheses* h = e.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
            bool listed = false;
            for (const TWhyRow& row : why.rows) listed |= row.outcome == h;
            if (!listed) untouched.push_back(std::bit_cast<std::uint32_t>(h->Probability));
          }
          ASSERT_EQ(session.AcceptAnswer(text), TAnswerResult::Accepted) << text;
          // A value between the three has no column to compare with, so it serves for the check of
          // the unlisted outcomes alone.
          if (choice < 3) {
            ++whyChecks;
            for (const TWhyRow& row : why.rows) {
              const float expected = choice == 0 ? row.ifYes : choice == 1 ? row.ifUnknown : row.ifNo;
              ASSERT_EQ(std::bit_cast<std::uint32_t>(row.outcome->Probability), std::bit_cast<std::uint32_t>(expected))
                  << "answer " << text << " for " << row.outcome->Name;
            }
          }
          // The saved values are matched by position, which relies on the unlisted outcomes
          // keeping their order among themselves when the answer rearranges the list.
          std::size_t k = 0;
          for (const THypotheses* h = e.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
            bool listed = false;
            for (const TWhyRow& row : why.rows) listed |= row.outcome == h;
            if (!listed) {
              EXPECT_EQ(std::bit_cast<std::uint32_t>(h->Probability), untouched[k]);
              ++k;
            }
          }
        } else if (dice < 78) {
          session.SwitchAnswerMethod();
        } else if (dice < 86 && !session.ProcessedRows().empty()) {
          session.Withdraw({percent(random) % static_cast<int>(session.ProcessedRows().size())});
        } else if (dice < 93 && !session.ActiveRows().empty()) {
          session.SwitchOff({percent(random) % static_cast<int>(session.ActiveRows().size())});
        } else if (!session.NonactiveRows().empty()) {
          session.SwitchOn({0});
        }
      } else if (session.State() == TConsultationState::Finished) {
        // Half the time a finished consultation is taken up again by withdrawing an answer, which
        // tests the explanations after a restart. Otherwise, or with nothing to withdraw, the
        // round ends.
        if (dice < 50 && !session.ProcessedRows().empty()) {
          session.Withdraw({percent(random) % static_cast<int>(session.ProcessedRows().size())});
        } else {
          break;
        }
      }
    }
  }
  EXPECT_GT(whyChecks, 300);  // the yes / unknown / no columns were really compared
}

}  // namespace
}  // namespace okb
