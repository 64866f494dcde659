/*
 * Exercises a Bayesian consultation engine: yes/no evidences are answered and the outcomes'
 * probabilities must move, settle or reset as expected. Small bases are written as text and loaded
 * through the real loader, except where a model is built by hand or the engine stays empty. A
 * consultation turn picks a question, applies the answer to the outcomes whose entries refer to
 * it, then recomputes every evidence's significance from the new probabilities, which steers the
 * next pick. Two free functions beneath this, one for significance and one for the revised
 * probability, are also checked directly with extreme inputs.
 */
#include "Inference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "ResultMatchers.h"

using okbtest::Lines;
using okbtest::OutcomeAt;
using okbtest::QuestionAt;

namespace {

// GoogleTest builds a new fixture per test, so each one starts with an engine that has loaded
// nothing. Loops call Load again on the same engine, which also clears the recorded steps; the
// step counts checked inside those loops depend on it.
class InferenceTest : public testing::Test {
 protected:
  // ASSERT macros return from the enclosing function, so the helper must be void, and a failure
  // here ends only the helper, not the calling test.
  void Load(const std::string& text) { ASSERT_THAT(okbtest::LoadText(engine, folder, text).code, okb::test::IsResult(okb::kOk)); }
  // What the driver does: ask the given evidence, apply, recompute.
  void Answer(std::int32_t number, float answer, bool asCertainty) {
    // Bypasses selection, so a test can answer evidences in an order of its own, even one the
    // engine would no longer pick. Used has to be set by hand here, since SelectNextQuestion
    // normally does it, and before UpdateSignificance, because a used evidence must come out at
    // zero.
    engine.SetCurrentQuestion(engine.Questions()->FindByNumber(number));
    ASSERT_NE(engine.CurrentQuestion(), nullptr);
    engine.CurrentQuestion()->State = Used;
    engine.ApplyAnswer(answer, asCertainty);
    engine.UpdateSignificance();
  }

  // Declared before the engine so that it is destroyed after it; the folder holds the file the
  // engine loaded.
  okbtest::TempFolder folder;
  TOstrel engine;
};

// The expected values are given to seven decimals.
constexpr double kSevenDecimals = 5e-8;

// Description, blank line, evidences, blank line, outcomes. An outcome is a name, a prior and then
// triples: evidence number, probability of a yes if the outcome is true, and the same if it is
// false.
const std::string kOneEntry = "D\r\n\r\nE\r\n\r\nH,0.5,0,0.9,0.2\r\n";

TEST_F(InferenceTest, AnswersMoveTheProbability) {
  // A yes gives 0.9*0.5 / (0.9*0.5 + 0.2*0.5) = 0.8181818, a no gives 0.05 / 0.45 = 0.1111111. An
  // answer taken as probability mixes these two, so 0.5 gives their mean, 0.4646465. Taken as
  // certainty, 0.5 means "don't know" and keeps the prior, while 0.75 lands halfway between the
  // prior and the yes value: 0.6590909.
  struct Case {
    float answer;
    bool asCertainty;
    double probability;
  } cases[] = {
      {1.0f, false, 0.8181818}, {0.5f, false, 0.4646465}, {0.0f, false, 0.1111111},
      {1.0f, true, 0.8181818},  {0.75f, true, 0.6590909}, {0.5f, true, 0.5},
      {0.25f, true, 0.3055556}, {0.0f, true, 0.1111111},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer << (c.asCertainty ? " as certainty" : " as probability"));
    Load(kOneEntry);
    // Equals the probability after a yes less the second conditional probability: 0.8181818 - 0.2.
    EXPECT_NEAR(QuestionAt(engine, 0)->Significance, 0.6181818, kSevenDecimals);
    engine.SelectNextQuestion();
    ASSERT_EQ(engine.CurrentQuestion(), QuestionAt(engine, 0));
    EXPECT_EQ(engine.CurrentQuestion()->State, Used);
    engine.ApplyAnswer(c.answer, c.asCertainty);
    EXPECT_NEAR(OutcomeAt(engine, 0)->Probability, c.probability, kSevenDecimals);
    // The count starts one above the number of entries, so one entry and one applied answer leave
    // 1. That keeps 0 free to mean settled.
    EXPECT_EQ(OutcomeAt(engine, 0)->Remaining, 1);
    ASSERT_EQ(engine.Steps()->Count(), 1);
    const TConsultationStep* step = engine.Steps()->FirstItem();
    EXPECT_EQ(step->Question, QuestionAt(engine, 0));
    EXPECT_EQ(step->Answer, c.answer);
    EXPECT_EQ(step->AsCertainty, c.asCertainty);
    EXPECT_EQ(step->Kept, 1);
    EXPECT_EQ(engine.CurrentQuestion(), QuestionAt(engine, 0));
  }
}

TEST_F(InferenceTest, SettlingThresholds) {
  // b equal to d leaves the prior as it is, so the stored value meets the
  // thresholds exactly.
  struct Case {
    // The two upper priors are neighbouring floats, so they pin the upper limit to a single
    // rounding step. At the lower end 0.00001 itself already settles. Settling snaps the
    // probability to exactly 0 or 1 and sets Remaining to 0.
    const char* prior;
    float probability;
    std::int32_t remaining;
  } cases[] = {
      {"0.99998999", 0.99998999f, 1}, {"0.99999005", 1.0f, 0},
      {"0.00001", 0.0f, 0},           {"0.0000101", 0.0000101f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prior);
    Load("D\r\n\r\nE\r\n\r\nH," + std::string(c.prior) + ",0,0.8,0.8\r\n");
    Answer(0, 1.0f, false);
    EXPECT_EQ(OutcomeAt(engine, 0)->Probability, c.probability);
    EXPECT_EQ(OutcomeAt(engine, 0)->Remaining, c.remaining);
  }
}

TEST_F(InferenceTest, CertainEntrySettlesTheOutcome) {
  struct Case {
    float answer;
    bool asCertainty;
    float probability;
  } cases[] = {{1.0f, false, 1.0f}, {1.0f, true, 1.0f}, {0.0f, false, 0.0f}, {0.0f, true, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer << " " << c.asCertainty);
    // Entry 0 is conclusive: a yes is impossible if H is false, and a no is impossible if H is
    // true. E1 has an ordinary entry, so only the settling can explain its zero significance
    // afterwards.
    Load("D\r\n\r\nE0\r\nE1\r\n\r\nH,0.5,0,1,0,1,0.9,0.2\r\n");
    Answer(0, c.answer, c.asCertainty);
    EXPECT_EQ(OutcomeAt(engine, 0)->Probability, c.probability);
    EXPECT_EQ(OutcomeAt(engine, 0)->Remaining, 0);
    // A settled outcome gives no significance and takes no further answers.
    EXPECT_EQ(QuestionAt(engine, 1)->Significance, 0.0f);
    engine.SelectNextQuestion();
    EXPECT_EQ(engine.CurrentQuestion(), nullptr);
    // The answer is still recorded as a step although no outcome takes it.
    Answer(1, 0.3f, false);
    EXPECT_EQ(OutcomeAt(engine, 0)->Probability, c.probability);
    EXPECT_EQ(engine.Steps()->Count(), 2);
  }
}

TEST_F(InferenceTest, EqualConditionalProbabilities) {
  // Equal conditionals never move the outcome, yet 0.8/0.8 scores |0.5 - 0.8| = 0.3 and is asked.
  // Only 0.5/0.5 scores zero at this prior, and an evidence with zero significance at load is
  // marked Ignored.
  Load(Lines({"D", "", "Informative", "Uninformative", "", "H,0.5,0,0.8,0.8,1,0.5,0.5"}));
  EXPECT_FLOAT_EQ(QuestionAt(engine, 0)->Significance, 0.3f);
  EXPECT_EQ(QuestionAt(engine, 1)->State, Ignored);
  engine.SelectNextQuestion();
  ASSERT_EQ(engine.CurrentQuestion(), QuestionAt(engine, 0));
  engine.ApplyAnswer(1.0f, false);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, 0.5f);
  EXPECT_EQ(OutcomeAt(engine, 0)->Remaining, 2);
}

TEST_F(InferenceTest, SelectionPrefersTheEarlierOfEqualEvidences) {
  // Q1 and Q2 tie exactly because A and B have the same numbers; Q0 comes first in the list but is
  // much weaker, so list order decides only between equals.
  Load(Lines({"D", "", "Q0", "Q1", "Q2", "", "A,0.5,1,0.9,0.2", "B,0.5,2,0.9,0.2", "C,0.5,0,0.6,0.5"}));
  engine.SelectNextQuestion();
  EXPECT_EQ(engine.CurrentQuestion(), QuestionAt(engine, 1));
  // After Q1 only Q2 (as strong) and Q0 (weaker) remain.
  engine.ApplyAnswer(1.0f, false);
  engine.UpdateSignificance();
  EXPECT_EQ(QuestionAt(engine, 1)->Significance, 0.0f);
  // Reordering the list changes which of two equals is asked.
  engine.RestartConsultation();
  engine.Questions()->Sort(1);  // active evidences by texts descending: Q2, Q1, Q0
  engine.SelectNextQuestion();
  EXPECT_EQ(engine.CurrentQuestion()->Text, "Q2");
}

TEST_F(InferenceTest, NothingLeftToAsk) {
  Load(Lines({"D", "", "Q0", "Q1", "", "A,0.5,0,0.9,0.2,1,0.8,0.3"}));
  // A switched-off evidence is never selected, so after Q0 there is nothing to ask even though Q1
  // could still move the outcome.
  QuestionAt(engine, 1)->State = Nonactive;
  engine.SelectNextQuestion();
  ASSERT_EQ(engine.CurrentQuestion(), QuestionAt(engine, 0));
  engine.ApplyAnswer(0.7f, false);
  engine.UpdateSignificance();
  engine.SelectNextQuestion();
  EXPECT_EQ(engine.CurrentQuestion(), nullptr);
  // Without a question an answer does nothing at all.
  const float before = OutcomeAt(engine, 0)->Probability;
  engine.ApplyAnswer(1.0f, false);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, before);
  EXPECT_EQ(engine.Steps()->Count(), 1);
}

TEST_F(InferenceTest, SwitchedOffEvidenceKeepsItsSignificanceCurrent) {
  Load(Lines({"D", "", "Q0", "Q1", "", "A,0.5,0,0.9,0.2,1,0.8,0.3"}));
  TQuestion* off = QuestionAt(engine, 1);
  off->State = Nonactive;
  const float atPrior = off->Significance;
  Answer(0, 1.0f, false);
  EXPECT_GT(off->Significance, 0.0f);
  EXPECT_NE(off->Significance, atPrior);
  // The term must use the outcome's present probability, 0.8181818 after the yes, and not the
  // prior 0.5. Keeping it current lets the evidence be switched on again and selected without
  // another recomputation, as the lines below do.
  EXPECT_FLOAT_EQ(off->Significance,
                  okb::DiscriminationTerm(0.8f, 0.3f, OutcomeAt(engine, 0)->Probability));
  EXPECT_EQ(QuestionAt(engine, 0)->Significance, 0.0f) << "a used evidence counts nothing";
  off->State = Active;
  engine.SelectNextQuestion();
  EXPECT_EQ(engine.CurrentQuestion(), off);
}

TEST_F(InferenceTest, OnlyTheFirstEntryForAnEvidenceApplies) {
  // Applying the second entry too would pull 0.8181818 down to about 0.333. Both entries count
  // towards Remaining, though: it starts at 3 and the single answer takes off one.
  Load(Lines({"D", "", "Q0", "", "A,0.5,0,0.9,0.2,0,0.1,0.9"}));
  Answer(0, 1.0f, false);
  EXPECT_NEAR(OutcomeAt(engine, 0)->Probability, 0.8181818, kSevenDecimals);
  EXPECT_EQ(OutcomeAt(engine, 0)->Remaining, 2);
}

TEST_F(InferenceTest, StepIsRecordedWithoutAnyRule) {
  Load(Lines({"D", "", "Q0", "Q1", "", "A,0.5,0,0.9,0.2"}));
  Answer(1, 1.0f, true);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, 0.5f);
  EXPECT_EQ(engine.Steps()->Count(), 1);
}

TEST_F(InferenceTest, ResetReturnsToThePriors) {
  // No outcome refers to Q3, so it is Ignored from the load on.
  Load(Lines({"D", "", "Q0", "Q1", "Q2", "Q3", "", "A,0.4,0,0.9,0.2,1,0.3,0.6,2,0.7,0.1",
              "B,0.2,1,0.8,0.1,2,0.5,0.5"}));
  float atLoad[4];
  std::int8_t states[4];
  for (int i = 0; i < 4; ++i) {
    atLoad[i] = QuestionAt(engine, i)->Significance;
    states[i] = QuestionAt(engine, i)->State;
  }
  EXPECT_EQ(states[3], Ignored);
  QuestionAt(engine, 2)->State = Nonactive;
  Answer(0, 1.0f, false);
  engine.SelectNextQuestion();  // asked, not answered
  ASSERT_EQ(engine.CurrentQuestion(), QuestionAt(engine, 1));
  // Reset turns Used back into Active, including for the evidence that was asked but not answered,
  // while the user's Nonactive and the load's Ignored survive.
  ASSERT_EQ(engine.ResetToPriors(), 0);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, 0.4f);
  EXPECT_EQ(OutcomeAt(engine, 1)->Probability, 0.2f);
  // Three entries plus one; B has two entries and so returns to 3.
  EXPECT_EQ(OutcomeAt(engine, 0)->Remaining, 4);
  EXPECT_EQ(OutcomeAt(engine, 1)->Remaining, 3);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Exact comparison is intended: the same priors must reproduce the same floats.
    EXPECT_EQ(QuestionAt(engine, i)->Significance, atLoad[i]);
  }
  EXPECT_EQ(QuestionAt(engine, 0)->State, Active);
  EXPECT_EQ(QuestionAt(engine, 1)->State, Active);
  EXPECT_EQ(QuestionAt(engine, 2)->State, Nonactive);
  EXPECT_EQ(QuestionAt(engine, 3)->State, Ignored);
}

TEST_F(InferenceTest, UnresolvedEntryFailsTheReset) {
  engine.SetQuestionsForTests(std::make_unique<TQuestionsList>());
  engine.SetHypothesesForTests(std::make_unique<THypothesesList>());
  auto* h = new THypotheses;
  // A value-initialised entry is tied to no evidence. ResetToPriors reports this with a non-zero
  // result, where 0 means success.
  h->Rules.Append(TEvidence{});
  engine.Hypotheses()->Append(h);
  EXPECT_EQ(engine.ResetToPriors(), 1);
}

TEST_F(InferenceTest, EmptyEngineIsHarmless) {
  // Before any load the lists are null, so each of these calls must cope without a model.
  engine.SelectNextQuestion();
  EXPECT_EQ(engine.CurrentQuestion(), nullptr);
  engine.ApplyAnswer(1.0f, false);
  engine.UpdateSignificance();
  EXPECT_EQ(engine.ResetToPriors(), 0);
  engine.WithdrawAnswers();
  EXPECT_EQ(engine.Hypotheses(), nullptr);
}

// Probabilities of exactly 0 and 1 make denominators vanish; no NaN, no
// infinity, and an outcome at 0 or 1 stays there.
TEST(InferenceArithmeticTest, ZeroDenominators) {
  const float values[] = {0.0f, 1.0f, 0.5f, 0.2f};
  const float answers[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  for (float b : values) {
    for (float d : values) {
      for (float c : values) {
        SCOPED_TRACE(testing::Message() << "b " << b << " d " << d << " c " << c);
        const float term = okb::DiscriminationTerm(b, d, c);
        EXPECT_TRUE(std::isfinite(term));
        EXPECT_GE(term, 0.0f);
        for (float a : answers) {
          for (bool asCertainty : {false, true}) {
            const float p = okb::RevisedProbability(c, b, d, a, asCertainty);
            EXPECT_TRUE(std::isfinite(p));
            // Single-precision inputs may overshoot by an ulp; settling
            // clamps such a value.
            EXPECT_GE(p, -1e-6f);
            EXPECT_LE(p, 1.0f + 1e-6f);
            // Exact, unlike the tolerance above: a certain outcome must not drift by even one
            // rounding step.
            if (c == 0.0f || c == 1.0f) {
              EXPECT_EQ(p, c);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(okb::DiscriminationTerm(0.0f, 0.0f, 0.5f), 0.0f);
}

TEST_F(InferenceTest, ZeroDenominatorsInAConsultation) {
  // With plain Bayes, nearly all these entries give 0/0 for the answers below. For example, B has
  // prior 1 and a yes to Q0 gives 0*1 / (0*1 + 0.5*0).
  Load(Lines({"D", "", "Q0", "Q1", "Q2", "", "A,0,0,0,0,1,0.5,1", "B,1,0,0,0.5,1,1,0,2,0.3,0.6",
              "C,1,2,0,1", "E,0,2,1,0"}));
  for (int i = 0; i < 3; ++i) {
    // Q0 gets a yes, Q1 a no, and Q2 a yes as certainty, so both branches and both answer modes
    // meet a vanishing denominator.
    Answer(i, i == 1 ? 0.0f : 1.0f, i == 2);
    for (auto* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      EXPECT_TRUE(std::isfinite(h->Probability)) << h->Name;
    }
    for (auto* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      EXPECT_TRUE(std::isfinite(q->Significance)) << q->Text;
    }
  }
}

}  // namespace
