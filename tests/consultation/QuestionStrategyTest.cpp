// The choice by expected information against the quantity computed
// literally, from every outcome, at every step of random consultations.
#include "QuestionStrategy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CFormat.h"
#include "ConsultationSession.h"
#include "RandomBases.h"
#include "TestBases.h"

namespace okb {
namespace {

using test::TTempFolder;

double Entropy(const std::vector<double>& p) {
  double sum = 0.0;
  for (const double x : p) sum += x;
  if (!(sum > 0.0)) return 0.0;
  double h = 0.0;
  for (const double x : p) {
    if (x > 0.0) h -= x / sum * std::log2(x / sum);
  }
  return h;
}

const TEvidence* FirstRule(const THypotheses& h, const TQuestion* q) {
  for (const TEvidence& e : h.Rules) {
    if (e.Question == q) return &e;
  }
  return nullptr;
}

// The gain in bits of asking q, every outcome walked: outcomes as exclusive
// chances, P(E|H) from a live rule, else the mean P(E|not H) of q's rules.
double LiteralGain(const TOstrel& engine, const TQuestion* q) {
  double otherwise = 0.0;
  int rules = 0;
  for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    if (const TEvidence* e = FirstRule(*h, q)) {
      otherwise += e->ProbIfFalse;
      ++rules;
    }
  }
  otherwise = rules > 0 ? otherwise / rules : 0.5;
  std::vector<double> now, yes, no;
  double pYes = 0.0, total = 0.0;
  for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    const TEvidence* e = h->Remaining > 0 ? FirstRule(*h, q) : nullptr;
    const double l = e != nullptr ? e->ProbIfTrue : otherwise;
    now.push_back(h->Probability);
    yes.push_back(h->Probability * l);
    no.push_back(h->Probability * (1.0 - l));
    pYes += h->Probability * l;
    total += h->Probability;
  }
  pYes = total > 0.0 ? pYes / total : 0.5;
  return Entropy(now) - (pYes * Entropy(yes) + (1.0 - pYes) * Entropy(no));
}

TEST(QuestionStrategyTest, AsksTheEvidenceOfLargestExpectedGainAtEveryStep) {
  std::mt19937 random(77);
  std::uniform_real_distribution<double> unit(0.03, 0.97);
  int differedFromSignificance = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int evidences = 4 + static_cast<int>(random() % 6);
    const int outcomes = 3 + static_cast<int>(random() % 5);
    const std::vector<std::string> lines = test::RandomBaseLines(
        random, unit, evidences, outcomes, [&](int e) { return random() % 2 == 0 || e + 1 == evidences; });
    TTempFolder folder;
    const std::string path = folder.WriteBase("base.okb", lines);
    TConsultationSession session;
    TPreferences p;
    p.questionOrder = TQuestionOrder::Information;
    p.settleOutcomes = trial % 2 == 0;
    p.answerAsCF = trial % 3 != 0;
    session.SetPreferences(p);
    ASSERT_TRUE(session.Open(path).Ok());
    session.Run();
    TInformationChoice fresh;
    for (int step = 0; session.Idle() && session.AnswerPending(); ++step) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " step " + std::to_string(step));
      const TQuestion* asked = session.AskedQuestion();
      // Every other open significant evidence gains no more than the one asked.
      const double askedGain = LiteralGain(session.Engine(), asked);
      const TQuestion* bySignificance = nullptr;
      for (const TQuestion* q : session.ActiveList().items) {
        if (q->State != Active || !(q->Significance > 0.0f)) continue;
        EXPECT_LE(LiteralGain(session.Engine(), q), askedGain + 1e-9) << q->Number;
        if (bySignificance == nullptr || q->Significance > bySignificance->Significance) bySignificance = q;
        TInformationGain g;
        ASSERT_TRUE(fresh.GainOf(session.Engine(), q, g));
        EXPECT_NEAR(g.gain, LiteralGain(session.Engine(), q), 1e-9);
      }
      if (bySignificance != nullptr && LiteralGain(session.Engine(), bySignificance) < askedGain - 1e-6) {
        ++differedFromSignificance;
      }
      const std::string answer = p.answerAsCF ? FormatC("%g", std::round(unit(random) * 10.0 - 5.0))
                                              : FormatC("%.2f", unit(random));
      ASSERT_EQ(session.AcceptAnswer(answer), TAnswerResult::Accepted);
    }
    EXPECT_FALSE(session.ConsultationActive());
    // As the significance rule, it ends when no open evidence is significant.
    for (const TQuestion* q : session.ActiveList().items) EXPECT_FALSE(q->Significance > 0.0f);
  }
  // The two rules do differ on these bases.
  EXPECT_GT(differedFromSignificance, 10);
}

TEST(QuestionStrategyTest, EqualGainsGoToTheFirstInTheList) {
  // E0 and E1 are alike in every rule: the first by name is asked, as the
  // significance rule would.
  TTempFolder folder;
  const std::string path = folder.WriteBase(
      "base.okb", {"Равные", "", "Альфа", "Бета", "", "X,0.5,0,0.8,0.2,1,0.8,0.2", "Y,0.5,0,0.2,0.8,1,0.2,0.8"});
  TConsultationSession session;
  TPreferences p;
  p.questionOrder = TQuestionOrder::Information;
  session.SetPreferences(p);
  ASSERT_TRUE(session.Open(path).Ok());
  session.Run();
  ASSERT_TRUE(session.Idle());
  ASSERT_NE(session.AskedQuestion(), nullptr);
  EXPECT_EQ(session.AskedQuestion()->Number, 0);
}

}  // namespace
}  // namespace okb
