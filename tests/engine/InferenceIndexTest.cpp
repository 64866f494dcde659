// ApplyAnswer and UpdateSignificance work from an index of the rule entries
// and recompute only the significances an answer can change. These compare
// them bit for bit with the plain walks over the lists (written out here)
// through random consultations with sorts, switches and resets in between.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Inference.h"
#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "../support/LiteralRules.h"
#include "ResultMatchers.h"

namespace {

using okb::test::LiteralApplyAnswer;
using okb::test::LiteralReset;
using okb::test::LiteralRestart;
using okb::test::LiteralUpdateSignificance;
using okb::test::LiteralWithdraw;
using okb::test::SwapByHand;

// The draw runs from 0 to 1099. Below 1000 it becomes a value with three decimals, 37 giving
// "0.037"; the last hundred become 0 or 1 by parity, 1000 giving "0.000" and 1001 "1.000", so
// about one value in eleven is 0 or 1.
std::string Decimals(std::mt19937& random) {
  char text[16];
  // Two or three decimals, with 0 and 1 common enough to settle outcomes.
  const int k = static_cast<int>(random() % 1100);
  std::snprintf(text, sizeof text, "%.3f", k >= 1000 ? (k % 2 == 0 ? 0.0 : 1.0) : k / 1000.0);
  return text;
}

// Builds the text of a base: a title, a blank line, the evidence names, a blank line, then a line
// for each outcome with its prior and 1 to 12 entries of evidence number and two probabilities,
// such as "H0,0.512,7,0.900,0.100". Names repeat after 23 evidences and 19 outcomes, so that
// sorting meets ties. Evidence numbers count from 0 and stay below evidences, which must therefore
// be above 0.
std::string RandomBase(std::mt19937& random, int evidences, int outcomes) {
  std::string text = "Random\r\n\r\n";
  for (int e = 0; e < evidences; ++e) text += "E" + std::to_string(e % 23) + "\r\n";
  text += "\r\n";
  for (int h = 0; h < outcomes; ++h) {
    text += "H" + std::to_string(h % 19) + "," + Decimals(random);
    const int n = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < n; ++k) {
      // Repeated evidences within an outcome: only the first entry applies.
      text += "," + std::to_string(random() % static_cast<unsigned>(evidences)) + "," + Decimals(random) + "," +
              Decimals(random);
    }
    text += "\r\n";
  }
  return text;
}

// Copies the list order into a vector, so that an item can be picked by position. The vector does
// not follow later sorts or relinks; take a new one after such a change.
std::vector<TQuestion*> Questions(TOstrel& engine) {
  std::vector<TQuestion*> all;
  for (TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) all.push_back(q);
  return all;
}

std::vector<THypotheses*> Outcomes(TOstrel& engine) {
  std::vector<THypotheses*> all;
  for (THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) all.push_back(h);
  return all;
}

// One answer to the current question on both engines, each by its own
// rules, with the significances summed again after it.
void AnswerBoth(TOstrel& indexed, TOstrel& literal, float answer, bool asCertainty) {
  // Both engines must already have the same evidence current. The sums come after the answer,
  // since an answer can change them.
  indexed.ApplyAnswer(answer, asCertainty);
  indexed.UpdateSignificance();
  LiteralApplyAnswer(literal, answer, asCertainty);
  LiteralUpdateSignificance(literal);
}

// Same lists in the same order, every value the same to the bit.
void ExpectSame(TOstrel& indexed, TOstrel& literal) {
  // Compares by position, so a different order fails even when the values are equal. Outcomes are
  // matched by name, and since names repeat, the values behind them are compared too.
  const auto qa = Questions(indexed);
  const auto qb = Questions(literal);
  ASSERT_EQ(qa.size(), qb.size());
  for (std::size_t i = 0; i < qa.size(); ++i) {
    ASSERT_EQ(qa[i]->Number, qb[i]->Number) << "evidence order at " << i;
    ASSERT_EQ(qa[i]->State, qb[i]->State) << "evidence " << qa[i]->Number;
    // The bit patterns are compared and not the floats, because == would take 0.0 and -0.0 as
    // equal and would fail on two equal NaNs.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(qa[i]->Significance), std::bit_cast<std::uint32_t>(qb[i]->Significance))
        << "significance of evidence " << qa[i]->Number << ": " << qa[i]->Significance << " against "
        << qb[i]->Significance;
  }
  const auto ha = Outcomes(indexed);
  const auto hb = Outcomes(literal);
  ASSERT_EQ(ha.size(), hb.size());
  for (std::size_t i = 0; i < ha.size(); ++i) {
    ASSERT_EQ(ha[i]->Name, hb[i]->Name) << "outcome order at " << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(ha[i]->Probability), std::bit_cast<std::uint32_t>(hb[i]->Probability))
        << "outcome " << i;
    ASSERT_EQ(ha[i]->Remaining, hb[i]->Remaining) << "outcome " << i;
  }
}

TEST(InferenceIndexTest, SameResultsAsThePlainWalks) {
  // The seed is fixed, so a failing round and step can be run again as they were. Random choices
  // are drawn once and used for both engines; separate draws would send them apart.
  std::mt19937 random(1222);
  okbtest::TempFolder folder;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The bases grow from 30 evidences and 25 outcomes in round 0 to 163 and 120 in round 19.
    const std::string text = RandomBase(random, 30 + round * 7, 25 + round * 5);
    TOstrel indexed;
    TOstrel literal;
    ASSERT_THAT(okbtest::LoadText(indexed, folder, text).code, okb::test::IsResult(okb::kOk));
    ASSERT_THAT(okbtest::LoadText(literal, folder, text).code, okb::test::IsResult(okb::kOk));
    // Even rounds prepare the index before the first action and odd ones leave that call out, so
    // both ways into the first answer are covered.
    if (round % 2 == 0) indexed.PrepareInference();
    ExpectSame(indexed, literal);
    for (int step = 0; step < 150; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // One draw picks the action: 0 to 4 answer, 5 and 6 sort, 7 and 8 switch an evidence, 9
      // withdraws an answer or resets.
      const unsigned action = random() % 10;
      if (action < 5) {
        indexed.SelectNextQuestion();
        literal.SelectNextQuestion();
        ASSERT_EQ(indexed.CurrentQuestion() == nullptr, literal.CurrentQuestion() == nullptr);
        if (indexed.CurrentQuestion() == nullptr) {
          ASSERT_EQ(indexed.RestartConsultation(), 0);
          ASSERT_EQ(LiteralRestart(literal), 0);
        } else {
          ASSERT_EQ(indexed.CurrentQuestion()->Number, literal.CurrentQuestion()->Number);
          const float answer = static_cast<float>(random() % 1001) / 1000.0f;
          const bool asCertainty = random() % 2 == 0;
          AnswerBoth(indexed, literal, answer, asCertainty);
        }
      } else if (action < 7) {
        // Sorting relinks the lists. Float sums depend on the order of their terms, so results
        // equal to the bit require the index to follow the new order and not the one it was built
        // in.
        const int kind = 1 + static_cast<int>(random() % 4);
        indexed.Hypotheses()->Sort(kind);
        literal.Hypotheses()->Sort(kind);
        const int evidenceKind = static_cast<int>(random() % 16);
        indexed.Questions()->Sort(evidenceKind);
        literal.Questions()->Sort(evidenceKind);
      } else if (action < 9) {
        // Switch an evidence off or on, then recompute.
        const auto qa = Questions(indexed);
        const auto qb = Questions(literal);
        // One position serves both vectors, as the last ExpectSame compared the order of both
        // lists.
        const std::size_t i = random() % qa.size();
        if (qa[i]->State == Active || qa[i]->State == Nonactive) {
          const std::int8_t to = qa[i]->State == Active ? Nonactive : Active;
          qa[i]->State = to;
          qb[i]->State = to;
        }
        // Half of the time the sums are left as they were, so that the next action meets a switch
        // not yet taken into account.
        if (random() % 2 == 0) {
          indexed.UpdateSignificance();
          LiteralUpdateSignificance(literal);
        }
      } else if (action == 9 && random() % 2 == 0 && indexed.Steps() != nullptr &&
                 indexed.Steps()->FirstItem() != nullptr) {
        // Withdraw one answer: the literal engine starts again and replays
        // the others answer by answer.
        std::vector<TConsultationStep*> steps;
        for (TConsultationStep* t = indexed.Steps()->FirstItem(); t != nullptr; t = TConsultationStepsList::NextOf(t)) {
          steps.push_back(t);
        }
        const std::size_t dropped = random() % steps.size();
        steps[dropped]->Kept = 0;
        // Copied before WithdrawAnswers drops the marked step. The evidence is held by number,
        // because a pointer into one engine means nothing in the other.
        std::vector<std::pair<std::int32_t, std::pair<float, bool>>> kept;
        for (std::size_t i = 0; i < steps.size(); ++i) {
          if (i != dropped) kept.push_back({steps[i]->Question->Number, {steps[i]->Answer, steps[i]->AsCertainty}});
        }
        indexed.WithdrawAnswers();
        ASSERT_EQ(LiteralRestart(literal), 0);
        for (const auto& [number, answer] : kept) {
          literal.SetCurrentQuestion(literal.Questions()->FindByNumber(number));
          // The evidence is set directly and not chosen by SelectNextQuestion, so its state has to
          // be set here.
          literal.CurrentQuestion()->State = Used;
          LiteralApplyAnswer(literal, answer.first, answer.second);
        }
        LiteralUpdateSignificance(literal);
      } else {
        // Reached with action 9 alone, when the second draw is odd or there is no step yet.
        ASSERT_EQ(indexed.ResetToPriors(), 0);
        ASSERT_EQ(LiteralReset(literal), 0);
        indexed.UpdateSignificance();
        LiteralUpdateSignificance(literal);
      }
      ExpectSame(indexed, literal);
    }
  }
}

// A base loaded anew into the same engine is indexed anew, even when its
// items take the places of the old ones in memory.
TEST(InferenceIndexTest, AnotherBaseInTheSameEngine) {
  std::mt19937 random(5);
  okbtest::TempFolder folder;
  TOstrel indexed;
  TOstrel literal;
  // The engines live across the rounds and the bases have the same sizes, so new items may well
  // get the addresses of freed ones. An index kept because its pointers still matched would then
  // give results of the old base.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string text = RandomBase(random, 40, 30);
    ASSERT_THAT(okbtest::LoadText(indexed, folder, text).code, okb::test::IsResult(okb::kOk));
    ASSERT_THAT(okbtest::LoadText(literal, folder, text).code, okb::test::IsResult(okb::kOk));
    for (int step = 0; step < 10; ++step) {
      indexed.SelectNextQuestion();
      literal.SelectNextQuestion();
      if (indexed.CurrentQuestion() == nullptr) break;
      AnswerBoth(indexed, literal, 0.9f, false);
      ExpectSame(indexed, literal);
    }
  }
}

// A rule entry appended to an outcome's list after the index was built is
// counted from the next answer on, in whichever outcome it lands.
TEST(InferenceIndexTest, AnEntryAppendedLaterIsSeen) {
  std::mt19937 random(77);
  okbtest::TempFolder folder;
  const std::string text = RandomBase(random, 40, 30);
  TOstrel indexed;
  TOstrel literal;
  ASSERT_THAT(okbtest::LoadText(indexed, folder, text).code, okb::test::IsResult(okb::kOk));
  ASSERT_THAT(okbtest::LoadText(literal, folder, text).code, okb::test::IsResult(okb::kOk));
  indexed.PrepareInference();
  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const auto ha = Outcomes(indexed);
    const auto hb = Outcomes(literal);
    const std::size_t h = random() % ha.size();
    // The evidence may already be used, or already named in the same outcome, so such entries are
    // covered as well.
    const auto number = static_cast<std::int32_t>(random() % Questions(indexed).size());
    const float ifTrue = static_cast<float>(random() % 1000) / 1000.0f;
    const float ifFalse = static_cast<float>(random() % 1000) / 1000.0f;
    for (auto [engine, outcome] : {std::pair{&indexed, ha[h]}, std::pair{&literal, hb[h]}}) {
      TEvidence entry;
      entry.Question = engine->Questions()->FindByNumber(number);
      entry.ProbIfTrue = ifTrue;
      entry.ProbIfFalse = ifFalse;
      outcome->Rules.Append(entry);
    }
    // Summed before the next answer is given, so the new entry has to show in the significances at
    // once.
    indexed.UpdateSignificance();
    LiteralUpdateSignificance(literal);
    ExpectSame(indexed, literal);
    indexed.SelectNextQuestion();
    literal.SelectNextQuestion();
    if (indexed.CurrentQuestion() == nullptr) break;
    ASSERT_EQ(indexed.CurrentQuestion()->Number, literal.CurrentQuestion()->Number);
    AnswerBoth(indexed, literal, 0.8f, false);
    ExpectSame(indexed, literal);
  }
}

// An entry naming an evidence outside the list (its number that of a listed
// one) leaves the index aside; the walk then sums it into that evidence as
// the plain rules do, and the listed ones alike to the bit.
TEST(InferenceIndexTest, AnEvidenceOutsideTheListIsSummedAsByTheWalk) {
  std::mt19937 random(31);
  okbtest::TempFolder folder;
  const std::string text = RandomBase(random, 40, 30);
  // Declared before the engines and so destroyed after them: rule entries in the engines point at
  // these two evidences to the end.
  const auto outsideA = std::make_unique<TQuestion>();
  const auto outsideB = std::make_unique<TQuestion>();
  TOstrel indexed;
  TOstrel literal;
  ASSERT_THAT(okbtest::LoadText(indexed, folder, text).code, okb::test::IsResult(okb::kOk));
  ASSERT_THAT(okbtest::LoadText(literal, folder, text).code, okb::test::IsResult(okb::kOk));
  indexed.PrepareInference();
  for (auto [engine, outside] : {std::pair{&indexed, outsideA.get()}, std::pair{&literal, outsideB.get()}}) {
    outside->State = Active;
    // Number 3 also belongs to a listed evidence, so code that went by number and not by pointer
    // would mix the two.
    outside->Number = 3;
    for (std::size_t h : {std::size_t{2}, std::size_t{9}}) {
      TEvidence entry;
      entry.Question = outside;
      entry.ProbIfTrue = 0.7f + static_cast<float>(h) / 100.0f;
      entry.ProbIfFalse = 0.2f;
      Outcomes(*engine)[h]->Rules.Append(entry);
    }
  }
  for (int step = 0; step < 10; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    indexed.UpdateSignificance();
    LiteralUpdateSignificance(literal);
    ExpectSame(indexed, literal);
    // ExpectSame walks the lists, which do not hold these two, so they are compared here.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(outsideA->Significance), std::bit_cast<std::uint32_t>(outsideB->Significance));
    // Two zeros would pass the comparison above; this shows that the evidence was in fact summed.
    ASSERT_GT(outsideA->Significance, 0.0f);
    indexed.SelectNextQuestion();
    literal.SelectNextQuestion();
    if (indexed.CurrentQuestion() == nullptr) break;
    ASSERT_EQ(indexed.CurrentQuestion()->Number, literal.CurrentQuestion()->Number);
    indexed.ApplyAnswer(0.7f, true);
    LiteralApplyAnswer(literal, 0.7f, true);
  }
}

// Lists built or changed by hand, which no loaded base has, before the
// index is first built or after answers from it: the index covers them, and
// answers, sums, resets, withdrawals and sorts give what the plain rules
// give, to the bit, evidences outside the list included.
TEST(InferenceIndexTest, HandBuiltListsAsByThePlainRules) {
  enum Edit {
    kEntryWithoutEvidence,  // appended with Question null: the reset stops there
    kEvidenceOutside,       // entries name, and an answer is given to, one not in Questions
    kDuplicateNumbers,
    kOddNumbers,            // negative and far beyond the count
    kOutcomesRelinked,      // by hand, again and again after the index is built
    kEvidencesRelinked,
  };
  struct Case {
    Edit edit;
    bool afterAnswers;
  };
  // The relink edits come only with afterAnswers set, since what they try is an index built on the
  // earlier links.
  const Case cases[] = {
      {kEntryWithoutEvidence, false}, {kEntryWithoutEvidence, true}, {kEvidenceOutside, false},
      {kEvidenceOutside, true},       {kDuplicateNumbers, false},    {kDuplicateNumbers, true},
      {kOddNumbers, false},           {kOddNumbers, true},           {kOutcomesRelinked, true},
      {kEvidencesRelinked, true},
  };
  okbtest::TempFolder folder;
  std::mt19937 random(404);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edit " << c.edit << (c.afterAnswers ? " after answers" : " before the index"));
    const std::string text = RandomBase(random, 40, 35);
    TOstrel indexed;
    TOstrel literal;
    ASSERT_THAT(okbtest::LoadText(indexed, folder, text).code, okb::test::IsResult(okb::kOk));
    ASSERT_THAT(okbtest::LoadText(literal, folder, text).code, okb::test::IsResult(okb::kOk));
    TQuestion outside[2];  // one for each engine, outliving neither
    // Gives one answer by the rules of either side. The literal rules leave the history to the
    // caller, so the plain branch appends the step itself; without it a later withdrawal would
    // have nothing to replay on that side.
    const auto answer = [](TOstrel& e, bool plain, float a, bool asCertainty) {
      // Needed for the evidence outside the list, which is made current without
      // SelectNextQuestion.
      e.CurrentQuestion()->State = Used;
      if (plain) {
        LiteralApplyAnswer(e, a, asCertainty);
        LiteralUpdateSignificance(e);
        if (e.Steps() == nullptr) e.NewSteps();
        auto* step = new TConsultationStep;
        step->Question = e.CurrentQuestion();
        step->Answer = a;
        step->AsCertainty = asCertainty;
        e.Steps()->Append(step);
      } else {
        e.ApplyAnswer(a, asCertainty);
        e.UpdateSignificance();
      }
    };
    // Makes four swaps by hand, at positions drawn once and applied to both engines. The draw
    // leaves out the last position: with 35 outcomes it gives 0 to 33. The links change without a
    // call to Sort, so the index cannot learn of the new order from there.
    const auto relink = [&random](TVoidList& list, std::size_t count, TOstrel& e1, TOstrel& e2, bool outcomes) {
      for (std::size_t k = 0; k < 4; ++k) {
        const auto at = static_cast<std::int32_t>(random() % (count - 1));
        for (TOstrel* e : {&e1, &e2}) {
          TVoidList& l = outcomes ? static_cast<TVoidList&>(*e->Hypotheses()) : static_cast<TVoidList&>(*e->Questions());
          SwapByHand(l, l.ItemAt(at));
        }
      }
      (void)list;
    };
    if (c.afterAnswers) {
      indexed.PrepareInference();
      for (int k = 0; k < 3; ++k) {
        indexed.SelectNextQuestion();
        literal.SelectNextQuestion();
        ASSERT_NE(indexed.CurrentQuestion(), nullptr);
        answer(indexed, false, 0.3f + 0.2f * static_cast<float>(k), k == 1);
        answer(literal, true, 0.3f + 0.2f * static_cast<float>(k), k == 1);
      }
    }
    for (int which = 0; which < 2; ++which) {
      TOstrel& e = which == 0 ? indexed : literal;
      const auto qs = Questions(e);
      const auto hs = Outcomes(e);
      switch (c.edit) {
        case kEntryWithoutEvidence: {
          TEvidence entry;
          entry.ProbIfTrue = 0.6f;
          entry.ProbIfFalse = 0.3f;
          // Put into the middle outcome, so that a reset stopping there has outcomes on both sides
          // of the stop.
          hs[hs.size() / 2]->Rules.Append(entry);
          break;
        }
        case kEvidenceOutside:
          outside[which].State = Active;
          outside[which].Number = 3;  // a listed evidence's number
          // With 35 outcomes these are 1, 17 and 34, with ProbIfTrue 0.751, 0.767 and 0.784. The
          // last outcome is among them because the answer below is checked on it.
          for (std::size_t h : {std::size_t{1}, hs.size() / 2, hs.size() - 1}) {
            TEvidence entry;
            entry.Question = &outside[which];
                  entry.ProbIfTrue = 0.75f + static_cast<float>(h) / 1000.0f;
            entry.ProbIfFalse = 0.125f;
            hs[h]->Rules.Append(entry);
          }
          break;
        case kDuplicateNumbers:
          // Evidences 1, 4, 7 and so on take the number of the one before: 1 gets 0, 4 gets 3. A
          // number then no longer identifies one evidence.
          for (std::size_t i = 1; i < qs.size(); i += 3) qs[i]->Number = qs[i - 1]->Number;
          break;
        case kOddNumbers:
          for (std::size_t i = 0; i < qs.size(); ++i) {
            // Evidence 0 gets -1, 1 gets 100001 and 2 gets -3, so no number can serve as a
            // position in an array of evidences.
            qs[i]->Number = i % 2 == 0 ? -1 - static_cast<std::int32_t>(i) : 100000 + static_cast<std::int32_t>(i);
          }
          break;
        case kOutcomesRelinked:
        case kEvidencesRelinked:
          break;
      }
    }
    if (c.edit == kOutcomesRelinked) relink(*indexed.Hypotheses(), Outcomes(indexed).size(), indexed, literal, true);
    if (c.edit == kEvidencesRelinked) relink(*indexed.Questions(), Questions(indexed).size(), indexed, literal, false);
    if (c.edit == kEvidenceOutside) {
      // An answer to the evidence outside the list revises the outcomes
      // whose entries name it.
      indexed.SetCurrentQuestion(&outside[0]);
      literal.SetCurrentQuestion(&outside[1]);
      answer(indexed, false, 0.875f, false);
      answer(literal, true, 0.875f, false);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(Outcomes(indexed).back()->Probability),
                std::bit_cast<std::uint32_t>(Outcomes(literal).back()->Probability));
    }
    for (int step = 0; step < 40; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const unsigned action = random() % 10;
      if (action < 5) {
        indexed.SelectNextQuestion();
        literal.SelectNextQuestion();
        ASSERT_EQ(indexed.CurrentQuestion() == nullptr, literal.CurrentQuestion() == nullptr);
        if (indexed.CurrentQuestion() != nullptr) {
          // Text is compared and not Number, which repeats in the kDuplicateNumbers case.
          ASSERT_EQ(indexed.CurrentQuestion()->Text, literal.CurrentQuestion()->Text);
          const float a = static_cast<float>(random() % 1001) / 1000.0f;
          const bool asCertainty = random() % 2 == 0;
          answer(indexed, false, a, asCertainty);
          answer(literal, true, a, asCertainty);
        }
      } else if (action < 7) {
        const int kind = 1 + static_cast<int>(random() % 4);
        const int evidenceKind = static_cast<int>(random() % 16);
        for (TOstrel* e : {&indexed, &literal}) {
          e->Hypotheses()->Sort(kind);
          e->Questions()->Sort(evidenceKind);
        }
        // The sort above has put the items into its own order, so the links are changed by hand
        // again before the next sum.
        if (c.edit == kOutcomesRelinked) relink(*indexed.Hypotheses(), Outcomes(indexed).size(), indexed, literal, true);
        if (c.edit == kEvidencesRelinked) relink(*indexed.Questions(), Questions(indexed).size(), indexed, literal, false);
        indexed.UpdateSignificance();
        LiteralUpdateSignificance(literal);
      } else if (action < 9 || c.edit == kEntryWithoutEvidence) {
        // The walk stops at an entry without an evidence, part way.
        ASSERT_EQ(indexed.ResetToPriors(), LiteralReset(literal));
        // Checked before the sums as well, so that a reset that stopped part way must leave the
        // same partial result in both engines.
        ExpectSame(indexed, literal);
        indexed.UpdateSignificance();
        LiteralUpdateSignificance(literal);
      } else if (indexed.Steps() != nullptr && indexed.Steps()->FirstItem() != nullptr) {
        // The oldest answer goes, so the later ones are replayed without the one they were built
        // on.
        indexed.Steps()->FirstItem()->Kept = 0;
        literal.Steps()->FirstItem()->Kept = 0;
        indexed.WithdrawAnswers();
        LiteralWithdraw(literal);
        ASSERT_EQ(indexed.Steps()->Count(), literal.Steps()->Count());
      }
      ExpectSame(indexed, literal);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(outside[0].Significance),
                std::bit_cast<std::uint32_t>(outside[1].Significance));
      ASSERT_EQ(outside[0].State, outside[1].State);
    }
    if (c.edit == kEvidenceOutside) {
      EXPECT_GT(outside[0].Significance, 0.0f);
    }
  }
}

}  // namespace
