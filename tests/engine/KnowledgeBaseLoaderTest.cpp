/*
 * Feeds small hand-made knowledge-base texts to the engine's loader and checks the model, result
 * code, line, column and fault kind that come back. A text consists of description lines, an empty
 * line, evidence lines, an empty line, then outcome lines holding a name, a prior and triples of
 * evidence number, P(E|H) and P(E|not H). Tests share a fixture that owns a scratch folder and an
 * engine, and table-driven tests use a new engine where state from an earlier case could matter. A
 * call to Load with a null name works on the file the engine already has, which the reload and
 * password tests depend on. Later tests cover what a failed load leaves standing, size limits,
 * large generated bases and password-protected containers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Inference.h"
#include "KnowledgeBaseFiles.h"
#include "NumberParsers.h"
#include "Ostrel.h"
#include "ResultCodes.h"
#include "ResultMatchers.h"

using okbtest::Join;
using okbtest::LoadText;
using okbtest::OutcomeAt;
using okbtest::QuestionAt;
using okbtest::SampleLines;

namespace {

// GoogleTest builds a new fixture for each test, so no base, fault or file carries over between
// tests. Within one test the engine is kept across calls to Load, and several tests rely on that
// to see what a second load changes.
class LoaderTest : public testing::Test {
 protected:
  okb::TResult Load(const std::string& text) { return LoadText(engine, folder, text); }

  // Members are destroyed in reverse order of declaration, so the engine, with any file it still
  // uses, goes before the folder. Keep the folder declared first.
  okbtest::TempFolder folder;
  TOstrel engine;
};

TEST_F(LoaderTest, SampleBaseBuildsTheModel) {
  const auto r = Load(Join(SampleLines()));
  ASSERT_THAT(r.code, okb::test::IsResult(okb::kOk));
  EXPECT_EQ(engine.DescriptionLines(), 1);
  // The length 12 is needed to keep the embedded zero: 11 characters plus one zero byte that ends
  // the line. Without it the std::string would stop at 11 characters and the comparison would
  // fail.
  EXPECT_EQ(engine.Description(), std::string("Sample base\0", 12));
  EXPECT_EQ(engine.DescriptionLineList(), std::vector<std::string>{"Sample base"});
  // The counts are asserted rather than expected, because the lines below dereference the items at
  // those positions and must not run on a shorter list.
  ASSERT_EQ(engine.Questions()->Count(), 2);
  EXPECT_EQ(QuestionAt(engine, 0)->Text, "First question");
  // Evidence numbers start at 0 and follow file order, so the second evidence line carries number
  // 1, the number by which outcome lines refer to it.
  EXPECT_EQ(QuestionAt(engine, 1)->Number, 1);
  EXPECT_EQ(QuestionAt(engine, 0)->State, Active);
  EXPECT_EQ(QuestionAt(engine, 1)->State, Active);
  ASSERT_EQ(engine.Hypotheses()->Count(), 2);
  THypotheses* h1 = OutcomeAt(engine, 0);
  EXPECT_EQ(h1->Name, "H1");
  EXPECT_EQ(h1->Prior, 0.3f);
  EXPECT_EQ(h1->Probability, 0.3f);
  // The count starts one above the number of rules: H1 has two rules and 3 remaining. Remaining
  // and RemainingAtStart agree here because no question has been answered yet.
  EXPECT_EQ(h1->Remaining, 3);
  EXPECT_EQ(h1->RemainingAtStart, 3);
  ASSERT_EQ(h1->Rules.Count(), 2);
  TEvidence* second = h1->Rules.ItemAt(1);
  EXPECT_EQ(second->Question->Number, 1);
  // Compares pointers, not contents: a rule must refer to the very question object in the engine's
  // list, so that a change of state there is seen through the rule.
  EXPECT_EQ(second->Question, QuestionAt(engine, 1));
  EXPECT_EQ(second->ProbIfTrue, 0.7f);
  EXPECT_EQ(second->ProbIfFalse, 0.4f);
  EXPECT_EQ(OutcomeAt(engine, 1)->Remaining, 2);
  // The list of steps exists as soon as a base is loaded, though it is empty, and no question is
  // current until SelectNextQuestion is called.
  ASSERT_NE(engine.Steps(), nullptr);
  EXPECT_EQ(engine.Steps()->Count(), 0);
  EXPECT_EQ(engine.CurrentQuestion(), nullptr);
  EXPECT_EQ(engine.File().Purpose(), 1);
}

struct FaultCase {
  const char* what;
  std::string text;
  // The numbers in the table are result codes: 0 is a good load, 1 an unreadable description, 3 an
  // unknown evidence and 4 a syntax fault. Codes from 100 come from the container, before the text
  // is parsed.
  std::int32_t code;
  std::int32_t line;  // 0: not checked
  // Counted in bytes from 1, and names the start of the field at fault, not the offending byte. In
  // "H2,0.5,2,0.4,0.3" the name and its comma fill columns 1 to 3 and the prior with its comma 4
  // to 7, so evidence number 2 is reported at column 8.
  std::int32_t column;
};

std::string SampleWithLine7(const std::string& line7) {
  auto lines = SampleLines();
  lines[6] = line7;
  return Join(lines);
}

TEST_F(LoaderTest, FaultsReportCodeLineAndColumn) {
  const std::string head = "Sample base\r\n\r\nFirst question\r\nSecond question\r\n\r\n";
  const std::string h1 = "H1,0.3,0,0.9,0.2,1,0.7,0.4\r\n";
  const FaultCase cases[] = {
      {"missing evidence 2", SampleWithLine7("H2,0.5,2,0.4,0.3"), 3, 7, 8},
      {"evidence -1", SampleWithLine7("H2,0.5,-1,0.4,0.3"), 3, 7, 8},
      {"empty evidence number", SampleWithLine7("H2,0.5,,0.4,0.3"), 3, 7, 8},
      {"letters as evidence number", SampleWithLine7("H2,0.5,abc,0.4,0.3"), 0, 0, 0},
      {"prior above 1", SampleWithLine7("H2,1.5,1,0.4,0.3"), 4, 7, 4},
      {"prior below 0", SampleWithLine7("H2,-0.5,1,0.4,0.3"), 4, 7, 4},
      {"prior not a number", SampleWithLine7("H2,nan,1,0.4,0.3"), 4, 7, 4},
      {"line ends after the prior's comma", SampleWithLine7("H2,0.5,"), 4, 7, 8},
      {"prior without comma", SampleWithLine7("H2,0.5"), 4, 7, 4},
      {"name only", SampleWithLine7("H2"), 4, 7, 1},
      {"P(E|H) ends the line", SampleWithLine7("H2,0.5,1,0.4"), 4, 7, 10},
      {"P(E|not H) empty", SampleWithLine7("H2,0.5,1,0.4,"), 4, 7, 14},
      {"P(E|not H) above 1", SampleWithLine7("H2,0.5,1,0.4,1.2"), 4, 7, 14},
      {"P(E|H) above 1", SampleWithLine7("H2,0.5,1,1.4,0.3"), 4, 7, 10},
      {"trailing comma", SampleWithLine7("H2,0.5,1,0.4,0.3,"), 4, 7, 18},
      {"letters as probability", SampleWithLine7("H2,0.5,1,abc,0.3xyz"), 0, 0, 0},
      {"tab in the number field", SampleWithLine7("H2,0.5,1\t,0.4,0.3"), 4, 7, 8},
      {"Cyrillic name counts bytes", SampleWithLine7("\xC3\xE8\xEF\xEE\xF2\xE5\xE7\xE0,0.5,7,0.4,0.3"), 3, 7, 14},
      {"empty line after the last outcome", Join(SampleLines()) + "\r\n", 4, 8, 1},
      {"empty line between outcomes", head + h1 + "\r\nH2,0.5,1,0.4,0.3\r\n", 4, 7, 1},
      {"last outcome without line end", head + h1 + "H2,0.5,1,0.4,0.3", 0, 0, 0},
      {"CR as the last byte", head + h1 + "H2,0.5,1,0.4,0.3\r", 0, 0, 0},
      {"text ends after the evidences", head, 4, 6, 1},
      {"lone outcome cut after the prior", head + "H1,0.3", 4, 6, 4},
      // The text ending inside a line is as much a fault as a line ending
      // there: the outcome is not silently dropped.
      {"second outcome cut before its entries", head + h1 + "H2,0.5", 4, 7, 4},
      {"second outcome cut after its name", head + h1 + "H2", 4, 7, 1},
      {"a final zero byte after the last line", Join(SampleLines()) + std::string(1, '\0'), 0, 0, 0},
      // A control byte is reported on its own line, in the field it stands in.
      {"tab after the last probability", SampleWithLine7("H2,0.5,1,0.4,0.3\t") + "H3,0.5,1,0.4,0.3\r\n", 4, 7, 14},
      {"tab inside a name", SampleWithLine7("H\t2,0.5,1,0.4,0.3"), 4, 7, 1},
      {"tab in an evidence", "D\r\n\r\nFirst\tquestion\r\n\r\nH,0.5,0,0.9,0.2\r\n", 4, 3, 1},
      {"lone LF in an evidence", "D\r\n\r\nFirst\nquestion\r\n\r\nH,0.5,0,0.9,0.2\r\n", 4, 3, 1},
      {"evidences not closed", "D\r\n\r\nFirst question\r\n", 4, 4, 1},
      {"tab in the description", "D\tx\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.2\r\n", 1, 0, 0},
      {"lone LF in the description", "D\nx\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.2\r\n", 1, 0, 0},
      {"Unix line ends", "D\n\nQ\n\nH,0.5,0,0.9,0.2\n", 1, 0, 0},
      {"description not closed", "Sample base\r\n", 1, 0, 0},
      {"empty file: the container refuses it", "", okb::kNotAKnowledgeBase, 0, 0},
      {"text starting with a tab", "\tD\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.2\r\n", okb::kNotAKnowledgeBase, 0, 0},
      {"no evidences", "D\r\n\r\n\r\nH,0.5,0,0.9,0.2\r\n", 3, 4, 7},
      {"empty description", "\r\nQ\r\n\r\nH,0.5,0,0.9,0.2\r\n", 0, 0, 0},
      {"empty name", "D\r\n\r\nQ\r\n\r\n,0.5,0,0.9,0.2\r\n", 0, 0, 0},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each case, so the code can't depend on a base or fault left by the case
    // before. The file name is reused and its content replaced.
    TOstrel fresh;
    const std::string file = folder.Write("case.okb", c.text);
    const okb::TResult r = fresh.Load(file.c_str(), nullptr);
    EXPECT_EQ(r.code, c.code);
    // A code of the container's (from 100) names no place in the text: 0.
    if (c.line != 0 || c.code >= okb::kOpenFailed) {
      EXPECT_EQ(r.line, c.line);
      EXPECT_EQ(r.column, c.column);
    }
  }
}

TEST_F(LoaderTest, NumbersReadTheirLongestPrefix) {
  // Each field shows one part of the rule. Spaces around 0.5 are skipped, "abc" as an evidence
  // number reads as 0, "0.5xyz" reads as 0.5, and "abc" as a probability reads as 0.0. The load
  // succeeds because the values so read are in range and evidence 0 exists. A tab in a field, or
  // "nan" as the prior, is refused instead, as the fault table shows.
  ASSERT_THAT(Load(SampleWithLine7("H2, 0.5 ,abc,0.5xyz,abc")).code, okb::test::IsResult(okb::kOk));
  TEvidence* entry = OutcomeAt(engine, 1)->Rules.FirstItem();
  EXPECT_EQ(OutcomeAt(engine, 1)->Prior, 0.5f);
  EXPECT_EQ(entry->Question->Number, 0);
  EXPECT_EQ(entry->ProbIfTrue, 0.5f);
  EXPECT_EQ(entry->ProbIfFalse, 0.0f);
}

// A control byte that more text follows is a fault where it stands, with its
// reason, never the silent end of the outcomes (which dropped the rest of
// the text) nor a fault reported on the next line.
TEST_F(LoaderTest, ControlByteInsideTheOutcomesIsAFaultOnItsLine) {
  struct Case {
    const char* what;
    std::string text;
    std::int32_t line, column;
    okb::TLoadFaultKind kind;
  } cases[] = {
      {"lone LF between outcomes", "D\r\n\r\nQ0\r\nQ1\r\n\r\nH1,0.3,0,0.9,0.2\nH2,0.5,1,0.4,0.3\r\n", 6, 14,
       okb::TLoadFaultKind::ControlCharacter},
      {"tab opening a line after an outcome", "D\r\n\r\nQ0\r\n\r\nH1,0.3,0,0.9,0.2\r\n\tanything at all", 6, 1,
       okb::TLoadFaultKind::ControlCharacter},
      {"text ends after a name", "D\r\n\r\nQ0\r\n\r\nH1,0.3,0,0.9,0.2\r\n\xC8\xF1\xF5\xEE\xE4,0.1", 6, 7,
       okb::TLoadFaultKind::CutOff},
      {"decimal comma", "D\r\n\r\nQ0\r\n\r\nH1,0,3,0,0.9,0.2\r\n", 5, 6, okb::TLoadFaultKind::UnknownEvidence},
      {"a line ends after P(E|H)", "D\r\n\r\nQ0\r\n\r\nH1,0.3,0,0.9\r\n", 5, 10, okb::TLoadFaultKind::IfTrueNotEnded},
      {"empty line after the outcomes", "D\r\n\r\nQ0\r\n\r\nH1,0.3,0,0.9,0.2\r\n\r\n", 6, 1, okb::TLoadFaultKind::EmptyLine},
      {"no outcome", "D\r\n\r\nQ0\r\n\r\n", 5, 1, okb::TLoadFaultKind::NoOutcome},
      {"evidence line with a tab", "D\r\n\r\nQ\t0\r\n\r\nH1,0.3,0,0.9,0.2\r\n", 3, 1, okb::TLoadFaultKind::EvidenceLine},
  };
  // The cases run on the same engine, so the kind checked must be set anew by each load. In the
  // decimal comma case "H1,0,3,0,0.9,0.2" the prior reads as 0 and the 3 becomes the evidence
  // number, at column 6; only evidence 0 exists, so the kind is UnknownEvidence and not one about
  // the prior.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = Load(c.text);
    EXPECT_THAT(result.code, ::testing::Not(okb::test::IsResult(okb::kOk)));
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.column, c.column);
    EXPECT_EQ(engine.LastLoadFault().kind, c.kind);
  }
  // A good load forgets the last fault.
  ASSERT_THAT(Load("D\r\n\r\nQ0\r\n\r\nH1,0.3,0,0.9,0.2\r\n").code, okb::test::IsResult(okb::kOk));
  // Relies on the loop above having left a fault behind: its last case ends with EvidenceLine,
  // which this successful load must clear.
  EXPECT_EQ(engine.LastLoadFault().kind, okb::TLoadFaultKind::None);
}

TEST_F(LoaderTest, DescriptionAreaLimit) {
  // Characters plus one byte per line: 10,238 fit, 10,239 do not.
  struct Case {
    // One description line per entry, given by its length. The pairs straddle the limit: 5000 +
    // 5236 + 2 = 10,238 loads, while one more character in the last line makes 10,239 and fails.
    // Splitting the text over more lines therefore leaves less room for characters.
    std::vector<std::size_t> lengths;
    std::int32_t code;
  } cases[] = {
      {{10237}, 0}, {{10238}, 1}, {{5000, 5236}, 0}, {{5000, 5237}, 1}, {{1, 1, 10233}, 0},
      {{1, 1, 10234}, 1}, {{20000}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lengths.back() << " in line " << c.lengths.size());
    std::string text;
    std::size_t bytes = 0;
    for (std::size_t n : c.lengths) {
      text += std::string(n, 'd') + "\r\n";
      // Counts the one byte a line costs in the stored description, not the two bytes of CR LF it
      // has in the file. The total must equal the size of Description() after a good load.
      bytes += n + 1;
    }
    text += "\r\nQ\r\n\r\nH,0.5,0,0.9,0.2\r\n";
    TOstrel fresh;
    const auto r = LoadText(fresh, folder, text);
    EXPECT_EQ(r.code, c.code);
    if (c.code == okb::kOk) {
      EXPECT_EQ(fresh.Description().size(), bytes);
      EXPECT_EQ(fresh.DescriptionLines(), static_cast<std::int32_t>(c.lengths.size()));
      EXPECT_EQ(fresh.DescriptionLineList().back(), std::string(c.lengths.back(), 'd'));
    }
  }
}

TEST_F(LoaderTest, EvidenceAndFieldLengthLimits) {
  auto r = Load("D\r\n\r\n" + std::string(1022, 'q') + "\r\n\r\nH,0.5,0,0.9,0.2\r\n");
  EXPECT_THAT(r.code, okb::test::IsResult(okb::kOk));
  EXPECT_EQ(QuestionAt(engine, 0)->Text.size(), 1022u);
  r = Load("D\r\n\r\nQ\r\n" + std::string(1023, 'q') + "\r\n\r\nH,0.5,0,0.9,0.2\r\n");
  EXPECT_THAT(r.code, okb::test::IsResult(okb::kSyntaxFault));
  EXPECT_EQ(r.line, 4);
  EXPECT_EQ(r.column, 1);

  // An outcome field holds 1,023 characters.
  r = Load("D\r\n\r\nQ\r\n\r\n" + std::string(1023, 'n') + ",0.5,0,0.9,0.2\r\n");
  EXPECT_THAT(r.code, okb::test::IsResult(okb::kOk));
  EXPECT_EQ(OutcomeAt(engine, 0)->Name.size(), 1023u);
  r = Load("D\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.2\r\n" + std::string(1024, 'n') + ",0.5,0,0.9,0.2\r\n");
  EXPECT_THAT(r.code, okb::test::IsResult(okb::kSyntaxFault));
  EXPECT_EQ(r.line, 6);
  EXPECT_EQ(r.column, 1);
  // "0." and 1,021 digits make a field of exactly 1,023 characters, so the limit holds for numbers
  // as well as names. One more digit is refused at column 13, where the last probability begins
  // after "H,0.5,0,0.9,". The value itself, about 0.11, is in range both times, so length alone
  // decides.
  r = Load("D\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0." + std::string(1021, '1') + "\r\n");
  EXPECT_THAT(r.code, okb::test::IsResult(okb::kOk));
  r = Load("D\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0." + std::string(1022, '1') + "\r\n");
  EXPECT_THAT(r.code, okb::test::IsResult(okb::kSyntaxFault));
  EXPECT_EQ(r.column, 13);
}

// After a complete outcome, a fragment cut off by the end mark ends the
// section however long it is; a too-long field ended by a line end, or one
// that no outcome precedes, is a fault.
TEST_F(LoaderTest, FragmentAfterTheLastOutcome) {
  const std::string head = "D\r\n\r\nQ\r\n\r\n";
  const std::string outcome = "H,0.5,0,0.9,0.2\r\n";
  // One character over the 1,023 an outcome field can hold.
  const std::string longName(1024, 'n');
  const struct {
    const char* what;
    std::string text;
    std::int32_t code, line, column;
    // Compared only when the load succeeds. That is the case of a zero byte and 0x1A after a
    // complete outcome: they end the text without being a fragment, and the one outcome before
    // them is kept.
    int outcomes;
  } cases[] = {
      // A fragment after the last outcome is refused where it begins, as it
      // is with a line end after it: nothing of the text is dropped unsaid.
      {"short name, end of data", head + outcome + "nnn", 4, 6, 1, 0},
      {"too-long name, end of data", head + outcome + longName, 4, 6, 1, 0},
      {"too-long name, end-mark byte", head + outcome + longName + '\t', 4, 6, 1, 0},
      {"too-long prior, end of data", head + outcome + "n," + std::string(1024, '0'), 4, 6, 3, 0},
      {"end-mark bytes only", head + outcome + std::string("\0\x1A", 2), 0, 0, 0, 1},
      {"too-long name, line end", head + outcome + longName + "\r\n", 4, 6, 1, 0},
      {"too-long prior, line end", head + outcome + "n," + std::string(1024, '0') + "\r\n", 4, 6, 3, 0},
      {"too-long name, no outcome before", head + longName, 4, 5, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Load(c.text);
    EXPECT_EQ(r.code, c.code);
    if (c.code != okb::kOk) {
      EXPECT_EQ(r.line, c.line);
      EXPECT_EQ(r.column, c.column);
    } else {
      EXPECT_EQ(engine.Hypotheses()->Count(), c.outcomes);
    }
  }
}

TEST_F(LoaderTest, InitialSignificanceAndStates) {
  // Evidence 0 is used by A alone, evidence 1 by none, evidence 2 by both outcomes with 0.5 and
  // 0.5, and evidence 3 by B alone with equal probabilities of 0.8.
  const std::string text = okbtest::Lines({"D", "", "Plain", "Never referred to", "Half and half",
                                           "Equal but informative", "", "A,0.5,0,0.9,0.2,2,0.5,0.5",
                                           "B,0.5,3,0.8,0.8,2,0.5,0.5"});
  ASSERT_THAT(Load(text).code, okb::test::IsResult(okb::kOk));
  // The expected number is 0.45 / 0.55 - 0.2, from A's prior 0.5 and its 0.9 and 0.2: 0.5 * 0.9
  // over 0.5 * 0.9 + 0.5 * 0.2, less P(E|not H). In the same way evidence 3 gives 0.4 / 0.8 = 0.5,
  // which is 0.3 away from 0.8, and evidence 2 gives 0.5 - 0.5 = 0. That is why equal
  // probabilities can still leave a question active, while a sum of zero makes it Ignored.
  EXPECT_FLOAT_EQ(QuestionAt(engine, 0)->Significance, 0.6181818f);
  EXPECT_EQ(QuestionAt(engine, 0)->State, Active);
  EXPECT_EQ(QuestionAt(engine, 1)->State, Ignored);
  EXPECT_EQ(QuestionAt(engine, 1)->Significance, 0.0f);
  EXPECT_EQ(QuestionAt(engine, 2)->State, Ignored);
  EXPECT_EQ(QuestionAt(engine, 2)->Significance, 0.0f);
  EXPECT_EQ(QuestionAt(engine, 3)->State, Active);
  EXPECT_FLOAT_EQ(QuestionAt(engine, 3)->Significance, 0.3f);
}

TEST_F(LoaderTest, ZeroDenominatorsLoadWithoutNaN) {
  // Priors and probabilities of 0 and 1 are combined so that prior * P(E|H) + (1 - prior) *
  // P(E|not H) becomes 0: A has 0 * 0 + 1 * 0 for evidence 0, B has 1 * 0 + 0 * 0, and C has 0 * 1
  // + 1 * 0.
  const std::string text = okbtest::Lines(
      {"D", "", "Q0", "Q1", "Q2", "", "A,0,0,0,0,1,0.5,1,2,0,0", "B,1,0,0,0,1,1,0,2,0,1",
       "C,0,0,1,0,1,0,1"});
  ASSERT_THAT(Load(text).code, okb::test::IsResult(okb::kOk));
  for (auto* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    // One NaN or infinite term would spoil the whole sum of its evidence, so checking the sums
    // covers each entry that feeds them.
    EXPECT_TRUE(std::isfinite(q->Significance)) << q->Text;
    EXPECT_GE(q->Significance, 0.0f);
  }
}

TEST_F(LoaderTest, FailedLoadKeepsThePreviousBase) {
  ASSERT_THAT(Load(Join(SampleLines())).code, okb::test::IsResult(okb::kOk));
  // Puts the consultation in the middle of its course, with one answer applied, so that a load
  // which rebuilt or reset anything would show in the step count, the current question or the
  // probability.
  engine.SelectNextQuestion();
  ASSERT_NE(engine.CurrentQuestion(), nullptr);
  engine.ApplyAnswer(1.0f, false);
  engine.UpdateSignificance();
  TQuestionsList* questions = engine.Questions();
  THypothesesList* hypotheses = engine.Hypotheses();
  TConsultationStepsList* steps = engine.Steps();
  TQuestion* current = engine.CurrentQuestion();
  const float probability = OutcomeAt(engine, 0)->Probability;

  // A fault after the description: the description is already the new one.
  auto r = Load("New description\r\nSecond line\r\n\r\nQ\r\n\r\nH,0.5,1,0.9,0.2\r\n");
  // The new text has a single evidence, number 0, and its outcome asks for 1. The parser has then
  // passed the description and the evidences, which shows that the description is replaced before
  // the outcomes are checked but the lists are not.
  EXPECT_THAT(r.code, okb::test::IsResult(okb::kUnknownEvidence));
  EXPECT_EQ(engine.DescriptionLines(), 2);
  EXPECT_EQ(engine.DescriptionLineList()[1], "Second line");
  // A fault inside the description leaves it as it was.
  r = Load("Broken\tdescription\r\n\r\n");
  EXPECT_THAT(r.code, okb::test::IsResult(okb::kDescriptionUnreadable));
  EXPECT_EQ(engine.DescriptionLines(), 2);
  // A container fault changes nothing, and names no place in the text.
  r = engine.Load(folder.Path("missing.okb").c_str(), nullptr);
  EXPECT_EQ(r.code, okb::kOpenFailed);
  EXPECT_EQ(r.line, 0);
  EXPECT_EQ(r.column, 0);
  EXPECT_EQ(engine.DescriptionLines(), 2);

  // Same addresses, not merely equal contents: callers may hold these pointers across a failed
  // load. The probability is compared exactly because nothing may have recomputed it.
  EXPECT_EQ(engine.Questions(), questions);
  EXPECT_EQ(engine.Hypotheses(), hypotheses);
  EXPECT_EQ(engine.Steps(), steps);
  EXPECT_EQ(engine.CurrentQuestion(), current);
  EXPECT_EQ(engine.Steps()->Count(), 1);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, probability);
  // And the consultation goes on.
  engine.SelectNextQuestion();
  ASSERT_NE(engine.CurrentQuestion(), nullptr);
  EXPECT_NE(engine.CurrentQuestion(), current);
  engine.ApplyAnswer(0.0f, false);
  EXPECT_EQ(engine.Steps()->Count(), 2);
  // The restart takes both answers back, so H1 returns to its prior of 0.3.
  EXPECT_EQ(engine.RestartConsultation(), 0);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, 0.3f);
}

TEST_F(LoaderTest, ReloadWithoutNameReadsTheSameBytesAgain) {
  ASSERT_THAT(Load(Join(SampleLines())).code, okb::test::IsResult(okb::kOk));
  engine.SelectNextQuestion();
  engine.ApplyAnswer(1.0f, false);
  // With no file name the engine rereads the base it has, and the load counts as a new one: the
  // answer given above is forgotten, the steps are empty and H1 is back at its prior.
  ASSERT_THAT(engine.Load(nullptr, nullptr).code, okb::test::IsResult(okb::kOk));
  EXPECT_EQ(engine.Steps()->Count(), 0);
  EXPECT_EQ(engine.Hypotheses()->Count(), 2);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, 0.3f);
}

TEST_F(LoaderTest, LargeBaseLoads) {
  // 100,000 evidences, each with an outcome of its own.
  std::string text = "Large\r\n\r\n";
  const int n = 100000;
  for (int i = 0; i < n; ++i) text += "Question " + std::to_string(i) + "\r\n";
  text += "\r\n";
  for (int i = 0; i < n; ++i) {
    // The second entry steps by 7, which shares no factor with 100,000, so every evidence is
    // referred to once by its own outcome and once more by this entry. For outcomes 0 and 50,000
    // both entries name the same evidence (50,000 * 7 % 100,000 = 50,000), so a repeated evidence
    // in one outcome has to load too.
    text += "Outcome " + std::to_string(i) + ",0.5," + std::to_string(i) + ",0.9,0.2," +
            std::to_string((i * 7) % n) + ",0.3,0.6\r\n";
  }
  ASSERT_THAT(Load(text).code, okb::test::IsResult(okb::kOk));
  EXPECT_EQ(engine.Questions()->Count(), n);
  EXPECT_EQ(engine.Hypotheses()->Count(), n);
  // Checked before the sort, while the list is still in file order. After it the last item may be
  // another one, so only the counts are compared, to show that sorting loses no item.
  EXPECT_EQ(engine.Questions()->Last()->Number, n - 1);
  engine.Questions()->Sort(3);
  engine.Hypotheses()->Sort(1);
  EXPECT_EQ(engine.Questions()->Count(), n);
  engine.SelectNextQuestion();
  ASSERT_NE(engine.CurrentQuestion(), nullptr);
}

TEST_F(LoaderTest, ManyOutcomesSettleInTheirOrder) {
  // Thousands of outcomes on a few evidences, so that every evidence's sum
  // takes terms from all over the file and a sum made in another order would
  // differ in its last bits; probabilities of four decimals are read field
  // by field, the others on the quick path. Enough outcomes for a thread of
  // their own, and a number that leaves the last few to the reader. The sums
  // expected are made here in the file's order from the values as the
  // parser reads them.
  const int evidences = 97;
  const int outcomes = 20011;
  // A fixed seed gives the same text on each run, so a mismatch can be reproduced.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t below) {
    // The product wraps around modulo 2 to the 32, which is well defined for an unsigned type. The
    // low 8 bits are dropped because in such a generator they repeat after a short period.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  auto probability = [&next] {
    const std::uint32_t places = 1 + next(4);
    std::uint32_t scale = 1;
    for (std::uint32_t i = 0; i < places; ++i) scale *= 10;
    std::string digits = std::to_string(next(scale));
    // Pads with leading zeros so that the number drawn keeps its count of places: 7 with three
    // places becomes "0.007", not "0.7".
    digits.insert(0, places - digits.size(), '0');
    return "0." + digits;
  };
  // Uses the parser's own conversion, since a value rounded differently in its last bit would
  // break the exact comparison of the sums.
  auto read = [](const std::string& text) {
    int code = 0;
    return okb::ParseFloatInRange(text.c_str(), 0.0f, 1.0f, code);
  };
  std::string text = "Many\r\n\r\n";
  for (int i = 0; i < evidences; ++i) text += "E" + std::to_string(i) + "\r\n";
  text += "\r\n";
  std::vector<float> sums(evidences, 0.0f);
  for (int h = 0; h < outcomes; ++h) {
    const std::string prior = probability();
    text += "H" + std::to_string(h) + "," + prior;
    const std::uint32_t entries = 1 + next(6);
    for (std::uint32_t k = 0; k < entries; ++k) {
      const std::uint32_t number = next(evidences);
      const std::string ifTrue = probability();
      const std::string ifFalse = probability();
      text += "," + std::to_string(number) + "," + ifTrue + "," + ifFalse;
      // The terms are added as float and in the order they are written to the text. Float addition
      // depends on order, so collecting them per evidence afterwards or summing in double would
      // give other last bits.
      sums[number] += okb::DiscriminationTerm(read(ifTrue), read(ifFalse), read(prior));
    }
    text += "\r\n";
  }
  ASSERT_THAT(Load(text).code, okb::test::IsResult(okb::kOk));
  ASSERT_EQ(engine.Hypotheses()->Count(), outcomes);
  for (int i = 0; i < evidences; ++i) {
    const TQuestion* q = QuestionAt(engine, i);
    // Exact equality is intended. A tolerance would hide terms added in another order, which is
    // what this test is there to detect.
    EXPECT_EQ(q->Significance, sums[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(q->State, sums[static_cast<std::size_t>(i)] > 0.0f ? Active : Ignored) << i;
  }
  for (THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    for (TEvidence& e : h->Rules) {
      ASSERT_NE(e.Question, nullptr);
      // Every rule must point at the question that the list itself finds under that number, not at
      // a copy or at an object from an interim stage of the load.
      ASSERT_EQ(engine.Questions()->FindByNumber(e.Question->Number), e.Question);
    }
  }

  // A fault in the last outcome, long after the first ones were settled,
  // is reported where it stands and leaves the base loaded before.
  const okb::TResult r = Load(text + "Last,0.5,0,0.5,0.5," + std::to_string(evidences) + ",0.1,0.2\r\n");
  EXPECT_EQ(r.code, okb::kUnknownEvidence);
  EXPECT_EQ(r.line, 2 + evidences + 1 + outcomes + 1);
  EXPECT_EQ(engine.Hypotheses()->Count(), outcomes);
  EXPECT_EQ(QuestionAt(engine, 0)->Significance, sums[0]);
}

}  // namespace

namespace {

TEST_F(LoaderTest, ProtectedBaseAsksForItsReadPassword) {
  const std::string file = okbtest::WriteProtected(folder, Join(SampleLines()), "\xEA\xEB\xFE\xF7");
  const okb::TResult asked = engine.Load(file.c_str(), nullptr);
  EXPECT_EQ(asked.code, okb::kReadPasswordNeeded);
  EXPECT_EQ(asked.line, 0);
  EXPECT_EQ(asked.column, 0);
  EXPECT_EQ(engine.Questions(), nullptr);
  // A null name retries the container opened above, so a wrong password must leave its bytes in
  // place for the next attempt. Until the right one is given there are no questions at all.
  EXPECT_EQ(engine.Load(nullptr, "wrong").code, okb::kWrongPassword);
  EXPECT_EQ(engine.Questions(), nullptr);
  ASSERT_THAT(engine.Load(nullptr, "\xEA\xEB\xFE\xF7").code, okb::test::IsResult(okb::kOk));
  EXPECT_EQ(engine.Hypotheses()->Count(), 2);
  EXPECT_EQ(engine.DescriptionLineList(), std::vector<std::string>{"Sample base"});
  const float significance = QuestionAt(engine, 0)->Significance;
  TOstrel plain;
  ASSERT_THAT(LoadText(plain, folder, Join(SampleLines())).code, okb::test::IsResult(okb::kOk));
  // The protected and the plain form of the same text must yield the same numbers, bit for bit.
  EXPECT_EQ(QuestionAt(plain, 0)->Significance, significance);
}

// The file object keeps no read password once it has been compared, whether
// it matched or not; a reload of the loaded base needs none.
TEST_F(LoaderTest, ReadPasswordIsNotKeptAfterItIsCompared) {
  const char kRead[] = "\xEA\xEB\xFE\xF7";
  const std::string file = okbtest::WriteProtected(folder, Join(SampleLines()), kRead);
  ASSERT_EQ(engine.Load(file.c_str(), nullptr).code, okb::kReadPasswordNeeded);
  ASSERT_EQ(engine.Load(nullptr, "wrong").code, okb::kWrongPassword);
  EXPECT_TRUE(engine.File().ReadPassword().Empty());
  ASSERT_EQ(engine.Load(nullptr, kRead).code, okb::kOk);
  EXPECT_TRUE(engine.File().ReadPassword().Empty());
  EXPECT_EQ(engine.Load(nullptr, nullptr).code, okb::kOk);
  EXPECT_EQ(engine.Hypotheses()->Count(), 2);
}

TEST_F(LoaderTest, ProtectedBaseReportsFaultsLikeThePlainOne) {
  const std::string text = SampleWithLine7("H2,0.5,2,0.4,0.3");
  for (const char* password : {"", "read"}) {
    SCOPED_TRACE(password);
    TOstrel fresh;
    const std::string file = okbtest::WriteProtected(folder, text, password);
    okb::TResult r = fresh.Load(file.c_str(), nullptr);
    if (*password != '\0') {
      EXPECT_EQ(r.code, okb::kReadPasswordNeeded);
      r = fresh.Load(nullptr, password);
    }
    EXPECT_THAT(r, okb::test::IsResult(okb::kUnknownEvidence));
    EXPECT_EQ(r.line, 7);
    EXPECT_EQ(r.column, 8);
  }
}

// Load gives the code, line, column and reason in one result; the reason is
// the one LastLoadFault keeps.
TEST_F(LoaderTest, LoadGivesCodePlaceAndReasonInOneResult) {
  struct Case {
    const char* name;
    std::string text;
    okb::ResultCode code;
    std::int32_t line, column;
    okb::TLoadFaultKind kind;
  };
  const std::string head = "Sample base\r\n\r\nFirst question\r\nSecond question\r\n\r\n";
  const Case cases[] = {
      {"sound", Join(SampleLines()), okb::kOk, 0, 0, okb::TLoadFaultKind::None},
      {"unknown evidence", head + "H1,0.3,7,0.9,0.2\r\n", okb::kUnknownEvidence, 6, 8,
       okb::TLoadFaultKind::UnknownEvidence},
      {"prior above 1", head + "H1,1.5,0,0.9,0.2\r\n", okb::kSyntaxFault, 6, 4,
       okb::TLoadFaultKind::PriorNotANumber},
      {"not a base", std::string("\x1F binary"), okb::kNotAKnowledgeBase, 0, 0, okb::TLoadFaultKind::None},
  };
  // The cases share one engine, and their order matters: the container fault comes straight after
  // a syntax fault and must report the kind None, both in the result and in LastLoadFault, instead
  // of the kind left from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.Write("base.okb", c.text);
    const okb::TResult result = engine.Load(file.c_str(), nullptr);
    EXPECT_THAT(result.code, okb::test::IsResult(c.code));
    EXPECT_EQ(result.Ok(), c.code == okb::kOk);
    if (c.line != 0 || c.code != okb::kOk) {
      EXPECT_EQ(result.line, c.line);
      EXPECT_EQ(result.column, c.column);
    }
    EXPECT_EQ(result.fault.kind, c.kind);
    EXPECT_EQ(result.fault.kind, engine.LastLoadFault().kind);
    EXPECT_EQ(result.fault.found, engine.LastLoadFault().found);
  }
}

}  // namespace
