/*
 * Checks the text of the rows that show outcomes, open evidences and processed answers, together
 * with the count labels and sort kinds. Outcomes, questions and steps are filled in by hand, so no
 * engine or base is needed. The mark at the front of a row matters twice: it is written when the
 * row is built and read back to choose the row's look. Expected texts are UTF-8 while rows are
 * CP1251, so they are converted before comparison.
 */
#include "ListRows.h"

#include <gtest/gtest.h>

#include <clocale>

#include "CFormat.h"
#include "Cp1251.h"

namespace okb {
namespace {

std::string Utf8(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// Leading zeros are chosen from the unrounded percentage: 0.0999996 gives 9.99996, below 10, so
// two zeros are put in front, and rounding to three places then makes 10.000 and the row 0010.000.
// An exact 0 or 1 brings the mark.
TEST(ListRowsTest, ResultRowsAsProbabilitiesAndPercentages) {
  struct Case {
    float probability;
    bool asProbabilities;
    const char* expected;
  } cases[] = {
      {0.97f, true, "  (0.97000)  Грипп"},
      {0.97f, false, "  (097.000 %)  Грипп"},
      {1.0f, false, "+ (100.000 %)  Грипп"},
      {0.05f, false, "  (005.000 %)  Грипп"},
      // q lands just below 10: two zeros are chosen before rounding.
      {0.0999996f, false, "  (0010.000 %)  Грипп"},
      {0.0f, false, "- (000.000 %)  Грипп"},
      {0.0f, true, "- (0.00000)  Грипп"},
      {0.123456f, true, "  (0.12346)  Грипп"},
  };
  TPreferences preferences;
  SetDefaultPreferences(preferences);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    THypotheses outcome;
    outcome.Name = Cp1251Literal("Грипп");
    outcome.Probability = c.probability;
    preferences.resultsAsProbabilities = c.asProbabilities;
    EXPECT_EQ(Utf8(ResultRow(outcome, preferences)), c.expected);
  }
}

// Both thresholds are inclusive: with 0.8 and 0.2, exactly 0.8 earns the plus and exactly 0.2 the
// minus. With resultsDifference off the mark stays blank even at 0 and 1.
TEST(ListRowsTest, OutcomeMarksFollowTheThresholds) {
  struct Case {
    bool difference;
    float trueAt, falseAt, probability;
    char mark;
  } cases[] = {
      {true, 1.0f, 0.0f, 1.0f, '+'},   {true, 1.0f, 0.0f, 0.0f, '-'},
      {true, 1.0f, 0.0f, 0.99f, ' '},  {false, 1.0f, 0.0f, 1.0f, ' '},
      {false, 1.0f, 0.0f, 0.0f, ' '},  {true, 0.8f, 0.2f, 0.8f, '+'},
      {true, 0.8f, 0.2f, 0.2f, '-'},
      // Thresholds the wrong way round: both hold, the unreliable mark wins.
      {true, 0.3f, 0.7f, 0.5f, '-'},
  };
  TPreferences preferences;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probability);
    preferences.resultsDifference = c.difference;
    preferences.resultsTrue = c.trueAt;
    preferences.resultsFalse = c.falseAt;
    EXPECT_EQ(OutcomeMark(c.probability, preferences), c.mark);
  }
}

// The step keeps its answer free of any scale, so a change of preferences changes the row: 0.75 is
// -5 + 0.75 * 10 = 2.5, then 0 + 0.75 * 10 = 7.5. A probability ignores the scale. The number is
// padded to four places and a longer one is not cut.
TEST(ListRowsTest, ProcessedRowsFollowTheScaleInForce) {
  TQuestion question;
  question.Text = Cp1251Literal("Есть ли жар?");
  TConsultationStep step;
  step.Question = &question;
  step.Answer = 0.75f;
  step.AsCertainty = true;
  TPreferences preferences;  // -5 .. 5
  EXPECT_EQ(Utf8(ProcessedRow(1, step, preferences)), "   1) КУ (2.5) Есть ли жар?");
  preferences.responseNo = 0.0f;
  preferences.responseYes = 10.0f;
  preferences.responseUnknown = 5.0f;
  EXPECT_EQ(Utf8(ProcessedRow(1, step, preferences)), "   1) КУ (7.5) Есть ли жар?");

  step.AsCertainty = false;
  step.Answer = 0.7f;
  EXPECT_EQ(Utf8(ProcessedRow(12, step, preferences)), "  12) P (0.70000) Есть ли жар?");
  EXPECT_EQ(Utf8(ProcessedRow(12345, step, preferences)), "12345) P (0.70000) Есть ли жар?");
}

TEST(ListRowsTest, EvidenceRowsMarkRelevance) {
  TQuestion question;
  question.Text = Cp1251Literal("Кашель");
  question.Significance = 0.3f;
  EXPECT_EQ(Utf8(EvidenceRow(question)), "+ Кашель");
  EXPECT_EQ(EvidenceRowLook(EvidenceRow(question)), TRowLook::Normal);
  question.Significance = 0.0f;
  EXPECT_EQ(Utf8(EvidenceRow(question)), "- Кашель");
  EXPECT_EQ(EvidenceRowLook(EvidenceRow(question)), TRowLook::Dimmed);
  EXPECT_EQ(Utf8(std::string(RowDisplayText(EvidenceRow(question)))), "Кашель");
}

TEST(ListRowsTest, LongTextsAreKeptWhole) {
  TQuestion question;
  question.Text = std::string(1022, 'x');
  EXPECT_EQ(EvidenceRow(question).size(), 1024u);
  THypotheses outcome;
  outcome.Name = std::string(1023, 'y');
  TPreferences preferences;
  // The name starts after 13 characters: mark, space, nine for "(0.00000)" and two spaces. A
  // percentage is wider and would shift it.
  EXPECT_EQ(ResultRow(outcome, preferences).substr(13), outcome.Name);
}

TEST(ListRowsTest, ProcessedRowSplitsIntoThreeColumns) {
  const std::string row = Cp1251Literal("   1) КУ (2.5) Есть ли жар?");
  const TProcessedRowParts parts = SplitProcessedRow(row);
  EXPECT_EQ(parts.number, "   1");
  EXPECT_EQ(Utf8(std::string(parts.answer)), "КУ (2.5)");
  EXPECT_EQ(Utf8(std::string(parts.text)), "Есть ли жар?");
  const TProcessedRowParts odd = SplitProcessedRow("no bracket");
  EXPECT_TRUE(odd.number.empty());
  EXPECT_EQ(odd.text, "no bracket");
}

TEST(ListRowsTest, ResultRowLooks) {
  EXPECT_EQ(ResultRowLook("+ (1.00000)  A"), TRowLook::Highlighted);
  EXPECT_EQ(ResultRowLook("- (0.00000)  A"), TRowLook::Dimmed);
  EXPECT_EQ(ResultRowLook("  (0.50000)  A"), TRowLook::Normal);
}

// The four kinds fit (first - 1) + 4 * (second - 1): 3 and 3 give 2 + 8 = 10.
TEST(ListRowsTest, SortKindsAndCountLabels) {
  EXPECT_EQ(EvidenceSortKind(1, 1), 0);
  EXPECT_EQ(EvidenceSortKind(3, 1), 2);
  EXPECT_EQ(EvidenceSortKind(1, 3), 8);
  EXPECT_EQ(EvidenceSortKind(3, 3), 10);
  EXPECT_EQ(ActiveCountLabel(3, 2), "(3+2)");
  EXPECT_EQ(NonactiveCountLabel(4), "(4)");
}

TEST(ListRowsTest, FormattingIgnoresTheProcessLocale) {
  // A locale with a decimal comma, when the machine has one.
  if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  EXPECT_EQ(FormatC("%g %.5f", 2.5, 0.25), "2.5 0.25000");
  // The locale belongs to the whole process, so it is put back for later tests; EXPECT above,
  // unlike ASSERT, lets this line run after a failure.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace okb
