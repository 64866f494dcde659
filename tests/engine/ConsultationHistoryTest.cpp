/*
 * Checks that withdrawing answers leaves the engine in the state it would have if they had not
 * been given, and that a restart clears the consultation while a failed one keeps it. Give puts
 * one answer through the engine and Take copies the resulting state. Fresh gives a list of answers
 * to newly loaded lists and returns the state to compare with. To withdraw, a test sets Kept to 0
 * on a step and calls WithdrawAnswers, which replays the steps still kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "ResultMatchers.h"

using okbtest::OutcomeAt;
using okbtest::QuestionAt;

namespace {

// Evidences A, B, C, D; two outcomes that both depend on them; B with
// P(E|H) 1 and P(E|not H) 0 settles Second when answered yes.
const std::string kBase = okbtest::Lines({"D", "", "A", "B", "C", "D", "",
                                          "First,0.3,0,0.9,0.2,1,0.6,0.3,2,0.2,0.7,3,0.8,0.4",
                                          "Second,0.6,1,1,0,2,0.7,0.4,0,0.3,0.5"});

struct Answer {
  std::int32_t number;
  float value;
  bool asCertainty;
};

// Everything a consultation state consists of, for comparison.
struct Snapshot {
  std::vector<float> probabilities;
  std::vector<std::int32_t> remaining;
  std::vector<float> significances;
  std::vector<int> states;
  std::vector<std::int32_t> stepNumbers;
  std::vector<float> stepAnswers;
  std::vector<bool> stepFlags;
  // Floats are compared with ==, without a tolerance, so a replay has to reach exactly the values
  // of the direct path.
  bool operator==(const Snapshot&) const = default;
};

class HistoryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_THAT(okbtest::LoadText(engine, folder, kBase).code, okb::test::IsResult(okb::kOk)); }

  // The current question and its state are set by hand, in place of SelectNextQuestion, so that a
  // test can pick the evidence. ApplyAnswer works on the current question and so comes after both,
  // and the significances are summed last, from the revised state.
  void Give(const Answer& a) {
    engine.SetCurrentQuestion(engine.Questions()->FindByNumber(a.number));
    engine.CurrentQuestion()->State = Used;
    engine.ApplyAnswer(a.value, a.asCertainty);
    engine.UpdateSignificance();
  }

  Snapshot Take() {
    Snapshot s;
    for (auto* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      s.probabilities.push_back(h->Probability);
      s.remaining.push_back(h->Remaining);
    }
    for (auto* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      s.significances.push_back(q->Significance);
      s.states.push_back(q->State);
    }
    for (auto* st = engine.Steps()->FirstItem(); st != nullptr; st = TConsultationStepsList::NextOf(st)) {
      s.stepNumbers.push_back(st->Question->Number);
      s.stepAnswers.push_back(st->Answer);
      s.stepFlags.push_back(st->AsCertainty);
      // Withdrawn steps must be gone from the list by now, not just marked.
      EXPECT_EQ(st->Kept, 1);
    }
    return s;
  }

  // The lists of a second engine are swapped into this one, so Give and Take work on them
  // unchanged. They are swapped back before that engine is destroyed, and the current question is
  // put back because Give moves it.
  Snapshot Fresh(const std::vector<Answer>& answers) {
    TOstrel other;
    okbtest::TempFolder otherFolder;
    EXPECT_THAT(okbtest::LoadText(other, otherFolder, kBase).code, okb::test::IsResult(okb::kOk));
    engine.SwapListsForTests(other);
    TQuestion* current = engine.CurrentQuestion();
    for (const Answer& a : answers) Give(a);
    Snapshot s = Take();
    engine.SwapListsForTests(other);
    engine.SetCurrentQuestion(current);
    return s;
  }

  okbtest::TempFolder folder;
  TOstrel engine;
};

TEST_F(HistoryTest, WithdrawingTheMiddleAnswerEqualsAFreshConsultation) {
  const Answer a{0, 0.8f, false};
  const Answer b{1, 1.0f, true};
  const Answer c{2, 0.25f, true};
  Give(a);
  Give(b);
  Give(c);
  EXPECT_EQ(OutcomeAt(engine, 1)->Remaining, 0) << "B settles Second";
  engine.Steps()->ItemAt(1)->Kept = 0;
  engine.WithdrawAnswers();
  EXPECT_EQ(Take(), Fresh({a, c}));
  EXPECT_NE(OutcomeAt(engine, 1)->Remaining, 0) << "no longer settled";
  EXPECT_EQ(QuestionAt(engine, 1)->State, Active);
  // The evidence of the last answer kept becomes the current one.
  EXPECT_EQ(engine.CurrentQuestion(), QuestionAt(engine, 2));
}

// The answers are given in the order 3, 0, 2, so a replay in the order of evidence numbers would
// show in the steps.
TEST_F(HistoryTest, WithdrawingNothingReplaysEverything) {
  const std::vector<Answer> answers = {{3, 0.1f, false}, {0, 0.9f, true}, {2, 0.5f, false}};
  for (const Answer& a : answers) Give(a);
  const Snapshot before = Take();
  engine.WithdrawAnswers();
  EXPECT_EQ(Take(), before);
}

TEST_F(HistoryTest, WithdrawingEverything) {
  Give({0, 1.0f, false});
  Give({2, 0.0f, true});
  engine.SelectNextQuestion();  // asked, not yet answered
  TQuestion* pending = engine.CurrentQuestion();
  ASSERT_NE(pending, nullptr);
  for (auto* st = engine.Steps()->FirstItem(); st != nullptr; st = TConsultationStepsList::NextOf(st)) st->Kept = 0;
  engine.WithdrawAnswers();
  EXPECT_EQ(engine.Steps()->Count(), 0);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, 0.3f);
  EXPECT_EQ(OutcomeAt(engine, 1)->Probability, 0.6f);
  // This evidence was selected but has no step, so no replay leads to it, yet it must become
  // available again.
  EXPECT_EQ(pending->State, Active);
  EXPECT_EQ(Take(), Fresh({}));
}

TEST_F(HistoryTest, SwitchedOffEvidenceStaysOff) {
  Give({0, 1.0f, false});
  QuestionAt(engine, 3)->State = Nonactive;
  Give({2, 0.3f, false});
  engine.Steps()->ItemAt(0)->Kept = 0;
  engine.WithdrawAnswers();
  EXPECT_EQ(QuestionAt(engine, 3)->State, Nonactive);
  EXPECT_EQ(QuestionAt(engine, 0)->State, Active);
  EXPECT_EQ(QuestionAt(engine, 2)->State, Used);
  ASSERT_EQ(engine.Steps()->Count(), 1);
  EXPECT_EQ(engine.Steps()->FirstItem()->Question, QuestionAt(engine, 2));
}

TEST_F(HistoryTest, RestartEmptiesTheHistory) {
  Give({0, 1.0f, false});
  QuestionAt(engine, 3)->State = Nonactive;
  Give({1, 1.0f, true});
  TQuestion* current = engine.CurrentQuestion();
  ASSERT_EQ(engine.RestartConsultation(), 0);
  EXPECT_EQ(engine.Steps()->Count(), 0);
  EXPECT_EQ(OutcomeAt(engine, 0)->Probability, 0.3f);
  EXPECT_EQ(OutcomeAt(engine, 1)->Probability, 0.6f);
  EXPECT_EQ(OutcomeAt(engine, 1)->Remaining, 4);
  EXPECT_EQ(QuestionAt(engine, 3)->State, Nonactive);
  EXPECT_EQ(QuestionAt(engine, 1)->State, Active);
  // The restart resets states and probabilities but leaves the current question pointing at B.
  EXPECT_EQ(engine.CurrentQuestion(), current);
}

TEST_F(HistoryTest, FailedRestartKeepsTheHistory) {
  Give({0, 1.0f, false});
  Give({1, 0.0f, true});
  TConsultationStepsList* steps = engine.Steps();
  // An entry that lost its evidence: an internal fault.
  OutcomeAt(engine, 1)->Rules.Last()->Question = nullptr;
  // Marked for withdrawal, yet still counted at the end: when the reset fails, both steps and the
  // list object itself stay.
  engine.Steps()->FirstItem()->Kept = 0;
  EXPECT_EQ(engine.RestartConsultation(), 1);
  EXPECT_EQ(engine.Steps(), steps);
  engine.WithdrawAnswers();
  EXPECT_EQ(engine.Steps(), steps);
  EXPECT_EQ(engine.Steps()->Count(), 2);
}

}  // namespace
