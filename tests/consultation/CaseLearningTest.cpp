/*
 * Checks how the probabilities of a base are learned from cases with known outcomes. A template,
 * taken from a loaded engine or a list of evidence texts, names the evidences; LearnFromCases
 * counts parsed cases against it into a TLearnedBase, which LearnedBaseText writes as a base the
 * engine can load. FindDisagreements compares written values with the cases, and CrossValidate
 * repeats the learning with part of them held out. The last test replays the training cases
 * through a session and compares the engine with naive Bayes.
 */
#include "CaseLearning.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CaseReplay.h"
#include "ConsultationSession.h"
#include "NumberParsers.h"
#include "Ostrel.h"
#include "TestBases.h"
#include "ResultMatchers.h"

namespace okb {
namespace {

// A small base in the engine's text form: description, evidences and outcomes, parted by empty
// lines. An outcome line holds the prior and then groups of evidence number, P(E|H) and P(E|not
// H), so Грипп starts at 0.5 and has one rule, on №0, with 0.9 and 0.2.
std::vector<std::string> Template() {
  return {
      "Образец для обучения",
      "",
      "Кашель",  // 0
      "Жар",     // 1
      "Сыпь",    // 2
      "",
      "Грипп,0.5,0,0.9,0.2",
      "Корь,0.3,2,0.8,0.1",
      "Ангина,0.2,1,0.7,0.3",
  };
}

// Hard and soft answers on both methods, and missing cells; Ангина has no
// case. Coefficients on the scale -5..5: 5 is 1, 2.5 is 0.75, -5 is 0.
constexpr const char* kCases =
    "case,№0,№1,№2,method,outcome\n"
    "a,5,5,,cf,Грипп\n"
    "b,\"2,5\",-5,,cf,Грипп\n"
    "c,,5,5,cf,Корь\n"
    "d,0.2,,0.6,p,Корь\n";

// alpha is the smoothing weight: an estimate is (sum + alpha) / (count + 2 * alpha), so an
// evidence without answers gets 0.5, and no estimate reaches 0 or 1 while alpha is above 0. The
// preferences supply the scale for cf cells.
TLearnOptions Options(double alpha = 1.0) {
  TLearnOptions o;
  SetDefaultPreferences(o.preferences);
  o.alpha = alpha;
  return o;
}

TCaseFile Parse(const std::string& text) {
  TCaseFile file;
  TCaseFileResult fault = ParseCaseFile(text, file);
  EXPECT_TRUE(fault.Ok()) << fault.Text();
  return file;
}

// Gives a test the template base in an engine and the texts taken from it. The load has to come
// before TemplateOfEngine, and a failed load ends the test in SetUp.
class CaseLearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = folder_.WriteBase("t.okb", Template());
    ASSERT_THAT(engine_.Load(path.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
    texts_ = TemplateOfEngine(engine_);
  }

  test::TTempFolder folder_;
  TOstrel engine_;
  TLearnTemplate texts_;
};

TEST_F(CaseLearningTest, TemplateKeepsTheBaseTextsInWindows1251) {
  ASSERT_EQ(texts_.evidences.size(), 3u);
  EXPECT_EQ(texts_.evidences[1], test::TTempFolder::ToCp1251("Жар"));
  ASSERT_EQ(texts_.outcomes.size(), 3u);
  EXPECT_EQ(texts_.outcomes[2].name, test::TTempFolder::ToCp1251("Ангина"));
  EXPECT_EQ(texts_.description, std::vector<std::string>{test::TTempFolder::ToCp1251("Образец для обучения")});
}

TEST_F(CaseLearningTest, EstimatesMatchHandCounts) {
  // Worked for Грипп and №0 at alpha 1: its two answers sum to 1.75, which gives (1.75 + 1) / (2 +
  // 2) = 2.75 / 4; the other outcomes have one answer of 0.2, which gives (0.2 + 1) / (1 + 2) =
  // 1.2 / 3. An empty cell adds neither to the sum nor to the count.
  struct Case {
    double alpha;
    int outcome;
    int evidence;
    double ifTrue;
    double ifFalse;
  };
  // Грипп: №0 from a (1) and b (0.75), others d (0.2); №1 from a (1), b (0),
  // others c (1); №2 only others, c (1) and d (0.6). Корь mirrors it.
  const Case table[] = {
      {1.0, 0, 0, 2.75 / 4, 1.2 / 3},   {1.0, 0, 1, 2.0 / 4, 2.0 / 3},    {1.0, 0, 2, 0.5, 2.6 / 4},
      {1.0, 1, 0, 1.2 / 3, 2.75 / 4},   {1.0, 1, 1, 2.0 / 3, 2.0 / 4},    {1.0, 1, 2, 2.6 / 4, 0.5},
      {0.5, 0, 0, 2.25 / 3, 0.7 / 2},   {0.5, 1, 2, 2.1 / 3, 0.5},        {0.01, 0, 1, 1.01 / 2.02, 1.01 / 1.02},
  };
  const TCaseFile file = Parse(kCases);
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << ", outcome " << c.outcome << ", №" << c.evidence);
    TLearnedBase learned;
    TCaseFileResult fault;
    ASSERT_TRUE(LearnFromCases(file, texts_, Options(c.alpha), learned, fault)) << fault.Text();
    ASSERT_EQ(learned.outcomes.size(), 3u);
    const TLearnedOutcome& o = learned.outcomes[static_cast<std::size_t>(c.outcome)];
    EXPECT_EQ(o.prior, 0.5f);
    // The learned rules do not follow the written ones: Грипп had a rule on №0 alone and now has
    // three, one of them on №2, which none of its cases answers.
    ASSERT_EQ(o.rules.size(), 3u);
    const TLearnedRule& r = o.rules[static_cast<std::size_t>(c.evidence)];
    EXPECT_EQ(r.evidence, c.evidence);
    EXPECT_EQ(r.ifTrue, static_cast<float>(c.ifTrue));
    EXPECT_EQ(r.ifFalse, static_cast<float>(c.ifFalse));
  }
}

TEST_F(CaseLearningTest, AnOutcomeNoCaseNamesKeepsItsWrittenLine) {
  TLearnedBase learned;
  TCaseFileResult fault;
  ASSERT_TRUE(LearnFromCases(Parse(kCases), texts_, Options(), learned, fault));
  EXPECT_EQ(learned.outcomes[2].cases, 0);
  // Empty rules mark an outcome with nothing learned, whose line is then taken from the template.
  // The line ends on both sides of the text searched for below make it match the whole line, prior
  // included.
  EXPECT_TRUE(learned.outcomes[2].rules.empty());
  const std::string text = LearnedBaseText(texts_, learned);
  EXPECT_NE(text.find("\r\n" + test::TTempFolder::ToCp1251("Ангина") + ",0.2,1,0.7,0.3\r\n"), std::string::npos) << text;
}

TEST_F(CaseLearningTest, LearnedBaseReloadsToTheValuesComputed) {
  TLearnedBase learned;
  TCaseFileResult fault;
  // An alpha of 0.37 gives values without a short decimal form, such as (1.75 + 0.37) / (2 +
  // 0.74), so text cut to a few digits would not read back to the same float.
  ASSERT_TRUE(LearnFromCases(Parse(kCases), texts_, Options(0.37), learned, fault));
  const std::string path = folder_.WriteBytes("learned.okb", LearnedBaseText(texts_, learned));
  TOstrel reloaded;
  const okb::TResult loaded = reloaded.Load(path.c_str(), nullptr);
  ASSERT_THAT(loaded, okb::test::IsResult(okb::kOk)) << loaded.line << ":" << loaded.column;
  EXPECT_EQ(reloaded.DescriptionLineList(), texts_.description);
  std::size_t h = 0;
  for (const THypotheses* o = reloaded.Hypotheses()->FirstItem(); o != nullptr; o = THypothesesList::NextOf(o), ++h) {
    ASSERT_LT(h, learned.outcomes.size());
    const TLearnedOutcome& want = learned.outcomes[h];
    EXPECT_EQ(o->Name, want.name);
    // This outcome has its line from the template, so there are no learned values to compare;
    // continue still advances h, in the loop header.
    if (want.rules.empty()) continue;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(o->Prior), std::bit_cast<std::uint32_t>(want.prior));
    std::size_t k = 0;
    for (const TEvidence& entry : o->Rules) {
      const TEvidence* e = &entry;
      ASSERT_LT(k, want.rules.size());
      EXPECT_EQ(e->Question->Number, want.rules[k].evidence);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(e->ProbIfTrue), std::bit_cast<std::uint32_t>(want.rules[k].ifTrue));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(e->ProbIfFalse), std::bit_cast<std::uint32_t>(want.rules[k].ifFalse));
      ++k;
    }
    // Catches rules lost in writing, which the loop over the reloaded rules cannot notice.
    EXPECT_EQ(k, want.rules.size());
  }
  EXPECT_EQ(h, 3u);
}

TEST(ProbabilityTextTest, ReadsBackToTheSameFloat) {
  std::mt19937 random(7);
  // Draws bit patterns, not values. The bits of non-negative floats sort like the floats
  // themselves, so this range covers exactly the floats from 0 to 1, and very small ones, which a
  // uniform draw of values would hardly meet, come up often.
  std::uniform_int_distribution<std::uint32_t> bits(0, std::bit_cast<std::uint32_t>(1.0f));
  for (int k = 0; k < 200000; ++k) {
    const float value = std::bit_cast<float>(bits(random));
    const std::string text = ProbabilityText(value);
    int code = 0;
    const float back = ParseFloatInRange(text.c_str(), 0.0f, 1.0f, code);
    ASSERT_EQ(code, kParseOk) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text;
  }
}

TEST_F(CaseLearningTest, FaultsNameRowAndColumn) {
  // The texts have to parse, since Parse reports a fault of its own; what fails is their match
  // with the template or the options. The 1.5 refused under p would be a good coefficient on the
  // scale -5..5. Faults of the file as a whole, and alpha 0, have row and column 0.
  struct Case {
    const char* cases;
    double alpha;
    std::int32_t row;
    std::int32_t column;
    const char* words;
  };
  const Case table[] = {
      {"case,№0\na,5\nb,-5\n", 1, 0, 0, "нет столбца outcome"},
      {"case,№0,outcome\na,5,Грипп\nb,-5,\n", 1, 3, 3, "не указан исход"},
      {"case,№0,№7,outcome\na,5,1,Грипп\nb,-5,,Корь\n", 1, 2, 3, "свидетельства №7 нет"},
      {"case,№0,outcome\na,5,Грипп\nb,-5,Чума\n", 1, 3, 3, "исхода «Чума» нет в базе-образце"},
      {"case,№0,outcome\na,5,Грипп\nb,-5,Грипп\n", 1, 0, 0, "одного исхода"},
      {"case,№0,outcome\na,9,Грипп\nb,-5,Корь\n", 1, 2, 2, "вне шкалы"},
      {"case,№0,method,outcome\na,1.5,p,Грипп\nb,-5,cf,Корь\n", 1, 2, 2, "вне пределов 0 … 1"},
      {"case,№0,outcome\na,,Грипп\nb,,Корь\n", 1, 0, 0, "нет ни одного ответа"},
      {"case,№0,outcome\na,5,Грипп\nb,-5,Корь\n", 0, 0, 0, "больше 0"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.cases);
    TLearnedBase learned;
    learned.cases = -1;
    TCaseFileResult fault;
    EXPECT_FALSE(LearnFromCases(Parse(c.cases), texts_, Options(c.alpha), learned, fault));
    EXPECT_EQ(fault.code, TCaseCode::kMismatch) << CaseCodeName(fault.code);
    EXPECT_EQ(fault.line, c.row);
    EXPECT_EQ(fault.column, c.column);
    EXPECT_NE(fault.reason.find(c.words), std::string::npos) << fault.reason;
    EXPECT_EQ(learned.cases, -1);
  }
}

TEST(EvidenceTextsTest, ReadsUtf8AndWindows1251AndNamesFaultyLines) {
  TLearnTemplate t;
  TCaseFileResult fault;
  ASSERT_TRUE(ParseEvidenceTexts("Кашель\r\nЖар\n", "Описание", t, fault));
  EXPECT_EQ(t.evidences, (std::vector<std::string>{test::TTempFolder::ToCp1251("Кашель"), test::TTempFolder::ToCp1251("Жар")}));
  ASSERT_TRUE(ParseEvidenceTexts(test::TTempFolder::ToCp1251("Кашель\r\nЖар"), "", t, fault));
  EXPECT_EQ(t.evidences[1], test::TTempFolder::ToCp1251("Жар"));
  EXPECT_TRUE(t.description.empty());

  struct Case {
    std::string bytes;
    std::int32_t row;
  };
  // An empty line between evidences is refused, as empty lines part the sections of a base. The
  // euro sign exists in Windows-1251 but ≠ does not, so that line cannot be converted. Empty input
  // has no line to name, hence row 0.
  const Case faults[] = {{"a\n\nb\n", 2}, {"a\nb\tc\n", 2}, {"a\n€ ≠\n", 2}, {"", 0}, {"a\n" + std::string(1023, 'x'), 2}};
  for (const Case& c : faults) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    EXPECT_FALSE(ParseEvidenceTexts(c.bytes, "", t, fault));
    EXPECT_EQ(fault.line, c.row) << fault.Text();
  }
}

TEST(EvidenceTextsTest, OutcomesComeFromTheCasesInOrderOfAppearance) {
  TLearnTemplate t;
  TCaseFileResult fault;
  ASSERT_TRUE(ParseEvidenceTexts("Кашель\nЖар\n", "", t, fault));
  TLearnedBase learned;
  const TCaseFile file = Parse("case,№1,outcome\na,5,Корь\nb,-5,Грипп\nc,5,Корь\n");
  // A subset without Грипп still learns its line, at prior 0, so that every
  // fold of one file writes the same outcomes.
  const std::vector<std::size_t> subset = {0, 2, 1};
  ASSERT_TRUE(LearnFromCases(file, t, Options(), learned, fault, &subset)) << fault.Text();
  ASSERT_EQ(learned.outcomes.size(), 2u);
  EXPECT_EQ(learned.outcomes[0].name, test::TTempFolder::ToCp1251("Корь"));
  // The prior is the plain share of the cases, without alpha: 2 of 3. Smoothed like a rule it
  // would be (2 + 1) / (3 + 2) = 0.6.
  EXPECT_EQ(learned.outcomes[0].prior, static_cast<float>(2.0 / 3));
  ASSERT_EQ(learned.outcomes[1].rules.size(), 1u);
  EXPECT_EQ(learned.outcomes[1].rules[0].evidence, 1);
  // The one answer of Грипп, -5, is 0 on the scale, hence (0 + 1) / (1 + 2).
  EXPECT_EQ(learned.outcomes[1].rules[0].ifTrue, static_cast<float>(1.0 / 3));
  const std::vector<std::size_t> without = {0, 2};
  EXPECT_FALSE(LearnFromCases(file, t, Options(), learned, fault, &without));
  EXPECT_NE(fault.reason.find("одного исхода"), std::string::npos);

  // A quoted cell may hold a comma, but in a base the comma separates the fields of an outcome
  // line, so this name would break the line apart.
  EXPECT_FALSE(LearnFromCases(Parse("case,№0,outcome\na,5,\"Корь, тяжёлая\"\nb,-5,Грипп\n"), t, Options(), learned, fault));
  EXPECT_EQ(fault.line, 2);
  EXPECT_NE(fault.reason.find("запятая"), std::string::npos);
}

TEST_F(CaseLearningTest, DisagreementsAreTheWrittenValuesOutsideTheCasesInterval) {
  // Грипп's cases all cough and Корь's never show a rash: Корь's written
  // P(№2|Корь) 0.8 lies far above the cases' interval; the other three
  // written values of Грипп and Корь lie inside theirs.
  std::string text = "case,№0,№2,outcome\n";
  for (int k = 0; k < 10; ++k) text += "g" + std::to_string(k) + ",5,-5,Грипп\n";
  for (int k = 0; k < 10; ++k) text += "k" + std::to_string(k) + ",-5,-5,Корь\n";
  TDisagreements found;
  TCaseFileResult fault;
  ASSERT_TRUE(FindDisagreements(Parse(text), texts_, Options(), found, fault)) << fault.Text();
  ASSERT_EQ(found.items.size(), 1u);
  const TDisagreement& d = found.items[0];
  // outcome is a position in the base and entry a position among the rules of that outcome, so
  // entry 0 goes with №2 here.
  EXPECT_EQ(d.outcome, 1);
  EXPECT_EQ(d.entry, 0);
  EXPECT_EQ(d.evidence, 2);
  EXPECT_TRUE(d.ifTrue);
  EXPECT_EQ(d.written, 0.8f);
  EXPECT_EQ(d.cases, 10);
  // (0 + 1) / (10 + 2): the estimate is smoothed like a learned value, so it is above 0 although
  // the lower bound is 0.
  EXPECT_NEAR(d.estimate, 1.0 / 12, 1e-6);
  EXPECT_NEAR(d.low, 0.0, 1e-9);
  EXPECT_NEAR(d.high, 0.2775, 1e-3);
  // Measured from the nearer end of the interval, not from the estimate: 0.8 - 0.2775 = 0.5225.
  EXPECT_NEAR(d.distance, 0.8 - d.high, 1e-6);
  // Two rules with two values each, №0 of Грипп and №2 of Корь; the rule of Ангина is left out, as
  // no case ends there.
  EXPECT_EQ(found.checked, 4);
  EXPECT_EQ(found.untouchedOutcomes, std::vector<std::int32_t>{2});
  EXPECT_EQ(found.untouchedEvidences, std::vector<std::int32_t>{1});
  const std::string lines = DisagreementsText(texts_, found, [](const TDisagreement& x) {
    return "h" + std::to_string(x.outcome) + "k" + std::to_string(x.entry);
  });
  EXPECT_NE(lines.find("h1k0: «Корь», №2, P(E|H): написано 0.8"), std::string::npos) << lines;
  EXPECT_NE(lines.find("«Ангина» не встречается"), std::string::npos) << lines;
}

TEST_F(CaseLearningTest, DisagreementsAreOrderedByDistance) {
  // The cases of an outcome fill one column, that of its own rule. Eight answers of 0 stand
  // against 0.9 written for Грипп and 0.7 for Ангина, so Грипп is further out; the 0.75 from "2,5"
  // is close to the 0.8 of Корь.
  std::string text = "case,№0,№1,№2,outcome\n";
  for (int k = 0; k < 8; ++k) text += "g" + std::to_string(k) + ",-5,,,Грипп\n";
  for (int k = 0; k < 8; ++k) text += "k" + std::to_string(k) + ",,,\"2,5\",Корь\n";
  for (int k = 0; k < 8; ++k) text += "a" + std::to_string(k) + ",,-5,,Ангина\n";
  TDisagreements found;
  TCaseFileResult fault;
  ASSERT_TRUE(FindDisagreements(Parse(text), texts_, Options(), found, fault)) << fault.Text();
  ASSERT_GE(found.items.size(), 2u);
  for (std::size_t k = 1; k < found.items.size(); ++k) EXPECT_GE(found.items[k - 1].distance, found.items[k].distance);
  EXPECT_EQ(found.items[0].outcome, 0);  // 0.9 written, no case of Грипп coughs
}

TEST_F(CaseLearningTest, FoldsHoldOutEveryKthCaseAndCountOutcomesTheyLack) {
  // Case k is in fold k mod 3; Ангина's only case (4) is in fold 2, whose
  // training part then lacks it.
  const TCaseFile file = Parse(
      "case,№0,№1,№2,outcome\n"
      "a,5,-5,-5,Грипп\nb,-5,5,5,Корь\nc,4,-4,-5,Грипп\nd,-5,4,5,Корь\ne,-5,5,-5,Ангина\nf,5,-5,-4,Грипп\n");
  TBatchOptions batch;
  SetDefaultPreferences(batch.preferences);
  int loads = 0;
  // CrossValidate hands over the learned base as text and leaves it to the caller how an engine
  // gets it, here through a file. The counter shows that a fold is loaded once, not once per
  // held-out case.
  const TTextLoader load = [&](TOstrel& engine, const std::string& text) {
    ++loads;
    const std::string path = folder_.WriteBytes("fold.okb", text);
    return engine.Load(path.c_str(), nullptr).code == okb::kOk;
  };
  std::vector<TCaseResult> results;
  TBatchSummary summary;
  std::vector<TFoldResult> folds;
  TCaseFileResult fault;
  ASSERT_TRUE(CrossValidate(file, texts_, Options(), batch, 3, load, results, summary, folds, fault)) << fault.Text();
  EXPECT_EQ(loads, 3);
  ASSERT_EQ(results.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(results[k].name, std::string(1, static_cast<char>('a' + k)));
  EXPECT_EQ(summary.cases, 6);
  EXPECT_EQ(summary.withTruth, 6);
  ASSERT_EQ(folds.size(), 3u);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(folds[static_cast<std::size_t>(f)].fold, f + 1);
    EXPECT_EQ(folds[static_cast<std::size_t>(f)].summary.cases, 2);
    EXPECT_EQ(folds[static_cast<std::size_t>(f)].untrained, f == 1 ? 1 : 0);
  }
  // Seven folds for six cases would leave one empty, and a single fold would leave nothing to
  // learn from.
  EXPECT_FALSE(CrossValidate(file, texts_, Options(), batch, 7, load, results, summary, folds, fault));
  EXPECT_FALSE(CrossValidate(file, texts_, Options(), batch, 1, load, results, summary, folds, fault));
}

// With answers of full certainty and a tiny alpha, each answer multiplies
// an outcome's odds by the counts' likelihood ratio, so a consultation on a
// training case ends at the naive Bayes posterior of each outcome against
// the rest: with settling off, as that option promises, and with it on as
// well, for cases chosen so that no probability comes near the bounds at
// which the engine settles an outcome.
TEST(CaseLearningPropertyTest, ConsultationOnATrainingCaseIsNaiveBayes) {
  test::TTempFolder folder;
  TLearnTemplate texts;
  TCaseFileResult fault;
  ASSERT_TRUE(ParseEvidenceTexts("Первое\nВторое\nТретье\n", "Свойство", texts, fault));
  const char* names[] = {"Альфа", "Бета", "Гамма"};
  std::string csv = "case,№0,№1,№2,method,outcome\n";
  int row = 0;
  for (int h = 0; h < 3; ++h) {
    // pattern holds the three answers as bits, №0 the highest, so 4 is yes, no, no. An outcome
    // gets 8 + 2 = 10 cases. Having every pattern keeps the counts off their extremes: Альфа says
    // yes to №0 in 4 + 2 = 6 of 10, the others in 6 + 4 = 10 of 20, so the estimates are near 0.6
    // and 0.5.
    for (int pattern = 0; pattern < 8; ++pattern) {
      // Every pattern once, the outcome's favourite twice more.
      const int repeats = pattern == (h == 0 ? 7 : h == 1 ? 4 : 3) ? 3 : 1;
      for (int r = 0; r < repeats; ++r) {
        csv += "c" + std::to_string(row++);
        for (int e = 0; e < 3; ++e) csv += (pattern >> (2 - e) & 1) != 0 ? ",1" : ",0";
        csv += std::string(",p,") + names[h] + "\n";
      }
    }
  }
  const TCaseFile file = Parse(csv);
  constexpr double kAlpha = 1e-6;
  TLearnedBase learned;
  ASSERT_TRUE(LearnFromCases(file, texts, Options(kAlpha), learned, fault)) << fault.Text();
  const std::string path = folder.WriteBytes("nb.okb", LearnedBaseText(texts, learned));

  for (const bool settle : {false, true}) {
  for (const TCase& c : file.cases) {
    SCOPED_TRACE(testing::Message() << c.name << (settle ? ", settling on" : ", settling off"));
    // A new session for each case keeps answers from carrying over. The preferences go in before
    // Open, and the check after it confirms that the engine took the setting.
    TConsultationSession session;
    TPreferences preferences = session.Preferences();
    preferences.settleOutcomes = settle;
    session.SetPreferences(preferences);
    ASSERT_TRUE(session.Open(path).Ok());
    ASSERT_EQ(session.Engine().SettleOutcomes(), settle);
    ASSERT_TRUE(ReplayCase(session, c, fault)) << fault.Text();
    std::vector<int> answer;
    // Position e is evidence e here because the columns are №0, №1, №2 and no cell is empty; a gap
    // would shift the answers against the rules below.
    for (const TCaseAnswer& a : c.answers) answer.push_back(a.text == "1" ? 1 : 0);
    for (const THypotheses* h = session.Engine().Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      const TLearnedOutcome* o = nullptr;
      for (const TLearnedOutcome& x : learned.outcomes) {
        if (x.name == h->Name) o = &x;
      }
      ASSERT_NE(o, nullptr);
      // Two products are kept, for the outcome and for the rest, starting from 10 / 30 and 20 /
      // 30. For Альфа and three yes answers they end at 1/3 * 0.6^3 = 0.072 and 2/3 * 0.5^3 =
      // 0.0833, a posterior of about 0.464.
      double yes = static_cast<double>(o->cases) / learned.cases;
      double no = 1 - yes;
      for (std::size_t e = 0; e < 3; ++e) {
        const TLearnedRule& r = o->rules[e];
        // Recomputed in double from the sums, since the stored ifTrue is already rounded to float.
        const double ifTrue = (r.sum + kAlpha) / (r.cases + 2 * kAlpha);
        const double ifFalse = (r.sumOther + kAlpha) / (r.casesOther + 2 * kAlpha);
        yes *= answer[e] != 0 ? ifTrue : 1 - ifTrue;
        no *= answer[e] != 0 ? ifFalse : 1 - ifFalse;
      }
      const double posterior = yes / (yes + no);
      // If the cases are changed so that a posterior comes near 0 or 1, this fails first and shows
      // that the comparison with settling on has lost its ground.
      ASSERT_GT(posterior, 0.001);
      ASSERT_LT(posterior, 0.999);
      EXPECT_NEAR(h->Probability, posterior, 2e-6) << Cp1251ToUtf8(h->Name);
    }
  }
  }
}

}  // namespace
}  // namespace okb
