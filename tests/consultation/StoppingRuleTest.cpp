// The stopping rules, settling as a choice and the "skip" answer: small
// bases whose figures are worked out by hand, a property over random bases,
// and settling off against a naive Bayes computed directly.
#include "StoppingRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CFormat.h"
#include "ConsultationSession.h"
#include "Protocol.h"
#include "RandomBases.h"
#include "TestBases.h"

namespace okb {
namespace {

using test::TTempFolder;

// X and Y from 0.5 each. E0: X 0.9/0.1, Y 0.1/0.9. E1: X 0.7/0.3, Y 0.3/0.7.
std::vector<std::string> TwoWayBase() {
  return {"Две стороны", "", "Первое", "Второе", "", "X,0.5,0,0.9,0.1,1,0.7,0.3", "Y,0.5,0,0.1,0.9,1,0.3,0.7"};
}

// X from 0.5 with E0 0.9999999/0.0000001 and E1 0.0000001/0.9999999; Y from
// 0.3 with E1 0.9/0.1. «да» to E0 settles X at 1 when settling is on; off,
// «да» to E1 would bring X back to 0.5, under Y's best of 0.794.
std::vector<std::string> SettlingBase() {
  return {"Фиксация", "", "Первое", "Второе", "", "X,0.5,0,0.9999999,0.0000001,1,0.0000001,0.9999999",
          "Y,0.3,1,0.9,0.1"};
}

struct TStep {
  std::int32_t evidence;
  std::string answer;
};

class TSessionFixture {
 public:
  TSessionFixture(const std::vector<std::string>& lines, const TPreferences& preferences) {
    path_ = folder_.WriteBase("base.okb", lines);
    session_.SetPreferences(preferences);
    opened_ = session_.Open(path_).Ok();
    session_.Run();
  }
  bool Opened() const { return opened_; }
  TConsultationSession& Session() { return session_; }
  const TOstrel& Engine() { return session_.Engine(); }
  void Answer(const TStep& step) {
    ASSERT_TRUE(session_.AskEvidence(step.evidence));
    ASSERT_EQ(session_.AcceptAnswer(step.answer), TAnswerResult::Accepted);
  }
  void SwitchOff(std::int32_t evidence) { session_.SwitchOffNumbers({evidence}); }

 private:
  TTempFolder folder_;
  std::string path_;
  TConsultationSession session_;
  bool opened_ = false;
};

TPreferences Method(bool certainty, bool settle, TStopRule rule, float resultsTrue = 1.0f) {
  TPreferences p;
  p.answerAsCF = certainty;
  p.settleOutcomes = settle;
  p.stopRule = rule;
  p.resultsTrue = resultsTrue;
  return p;
}

TEST(StoppingRuleTest, StopsExactlyWhenNoAnswerCanChangeTheLeaderOrItIsReliable) {
  struct Case {
    const char* name;
    std::vector<std::string> base;
    TPreferences preferences;
    std::vector<TStep> answers;
    std::vector<std::int32_t> off;
    TStopReason expected;
    bool nothingLeft = false;  // the rule holds, but the consultation ends as always
  };
  const std::vector<Case> cases = {
      {"tie at the start", TwoWayBase(), Method(false, true, TStopRule::Decided), {}, {}, TStopReason::None},
      // X 0.9, Y 0.1; «нет» to E1 leaves X 0.794 above Y's best 0.206.
      {"probability yes decides", TwoWayBase(), Method(false, true, TStopRule::Decided), {{0, "1"}}, {},
       TStopReason::Decided},
      // 0.5 in the probability method mixes both revisions: X and Y stay 0.5.
      {"probability 0.5 moves nothing here", TwoWayBase(), Method(false, true, TStopRule::Decided), {{0, "0.5"}},
       {}, TStopReason::None},
      // Coefficient 2.5 of -5..5: X 0.7, Y 0.3; «нет» to E1 brings both to 0.5.
      {"certainty half yes can be caught", TwoWayBase(), Method(true, true, TStopRule::Decided), {{0, "2.5"}}, {},
       TStopReason::None},
      {"certainty full yes decides", TwoWayBase(), Method(true, true, TStopRule::Decided), {{0, "5"}}, {},
       TStopReason::Decided},
      {"switched off, nothing open", TwoWayBase(), Method(true, true, TStopRule::Decided), {{0, "2.5"}}, {1},
       TStopReason::Decided, true},
      {"the end rule never stops early", TwoWayBase(), Method(false, true, TStopRule::End), {{0, "1"}}, {},
       TStopReason::None},
      {"settled leader decides", SettlingBase(), Method(false, true, TStopRule::Decided), {{0, "1"}}, {},
       TStopReason::Decided},
      {"unsettled leader can still be overtaken", SettlingBase(), Method(false, false, TStopRule::Decided),
       {{0, "1"}}, {}, TStopReason::None},
      {"settled leader is reliable", SettlingBase(), Method(false, true, TStopRule::Reliable), {{0, "1"}}, {},
       TStopReason::Reliable},
      {"unsettled leader is under 1", SettlingBase(), Method(false, false, TStopRule::Reliable), {{0, "1"}}, {},
       TStopReason::None},
      {"reliable from a lower mark", TwoWayBase(), Method(false, true, TStopRule::Reliable, 0.85f), {{0, "1"}}, {},
       TStopReason::Reliable},
      {"lower mark not reached", TwoWayBase(), Method(true, true, TStopRule::Reliable, 0.85f), {{0, "2.5"}}, {},
       TStopReason::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSessionFixture f(c.base, c.preferences);
    ASSERT_TRUE(f.Opened());
    for (const TStep& s : c.answers) f.Answer(s);
    for (const std::int32_t e : c.off) f.SwitchOff(e);
    EXPECT_EQ(CheckStop(f.Engine(), c.preferences.stopRule, c.preferences.resultsTrue), c.expected);
    // The consultation itself ends there, and says why.
    ASSERT_TRUE(f.Session().Idle());
    if (c.nothingLeft) {
      EXPECT_FALSE(f.Session().ConsultationActive());
      EXPECT_EQ(f.Session().StopReason(), TStopReason::None);
      EXPECT_EQ(f.Session().QueryLines()[0], OKB_TEXT("Все данные обработаны."));
    } else if (c.expected == TStopReason::None) {
      EXPECT_TRUE(f.Session().ConsultationActive());
      EXPECT_EQ(f.Session().StopReason(), TStopReason::None);
    } else {
      EXPECT_FALSE(f.Session().ConsultationActive());
      EXPECT_EQ(f.Session().StopReason(), c.expected);
      // The evidence left unasked stays open.
      EXPECT_FALSE(f.Session().ActiveList().items.empty());
      EXPECT_EQ(f.Session().AskedQuestion(), nullptr);
      ASSERT_EQ(f.Session().QueryLines().size(), 3u);
      EXPECT_EQ(f.Session().QueryLines()[1],
                FormatC(OKB_TEXT("Свидетельств учтено: %d.").c_str(), static_cast<int>(c.answers.size())));
    }
  }
}

TEST(StoppingRuleTest, StopIsNamedInTheQueryAreaAndTheProtocol) {
  TSessionFixture f(TwoWayBase(), Method(false, true, TStopRule::Decided));
  ASSERT_TRUE(f.Opened());
  f.Answer({0, "1"});
  ASSERT_TRUE(f.Session().Idle());
  EXPECT_EQ(f.Session().QueryLines()[0],
            OKB_TEXT("Лидер определён: никакие ответы не выведут вперёд другой исход."));
  const std::vector<std::string> protocol = BuildProtocol(f.Session(), "2027-01-03");
  EXPECT_NE(std::find(protocol.begin(), protocol.end(), OKB_TEXT("Консультация завершена: лидер определён")),
            protocol.end());
  // A withdrawal opens it again; the next stop is found afresh.
  f.Session().Withdraw({0});
  EXPECT_EQ(f.Session().StopReason(), TStopReason::None);
  EXPECT_TRUE(f.Session().ConsultationActive());
}

// Random bases and complete cases: the decided stop leaves the same outcome
// on top as running to the end, under either order of questions.
TEST(StoppingRuleTest, DecidedStopKeepsTheTopOutcomeOfTheFullConsultation) {
  std::mt19937 random(20270103);
  std::uniform_real_distribution<double> unit(0.02, 0.98);
  int stoppedEarly = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const int evidences = 3 + static_cast<int>(random() % 6);
    const int outcomes = 2 + static_cast<int>(random() % 4);
    const std::vector<std::string> lines = test::RandomBaseLines(
        random, unit, evidences, outcomes, [&](int e) { return !(random() % 3 == 0 && e + 1 < evidences); });
    const bool certainty = trial % 2 == 0;
    std::vector<std::string> answers;
    for (int e = 0; e < evidences; ++e) {
      answers.push_back(certainty ? FormatC("%g", std::round(unit(random) * 10.0 - 5.0))
                                  : FormatC("%.2f", unit(random)));
    }
    for (const TQuestionOrder order : {TQuestionOrder::Significance, TQuestionOrder::Information}) {
      std::string top[2];
      int asked[2] = {0, 0};
      for (int stop = 0; stop < 2; ++stop) {
        TPreferences p = Method(certainty, false, stop == 0 ? TStopRule::End : TStopRule::Decided);
        p.questionOrder = order;
        TSessionFixture f(lines, p);
        ASSERT_TRUE(f.Opened());
        while (f.Session().Idle() && f.Session().AnswerPending()) {
          const TQuestion* q = f.Session().AskedQuestion();
          ASSERT_EQ(f.Session().AcceptAnswer(answers[static_cast<std::size_t>(q->Number)]), TAnswerResult::Accepted);
          ++asked[stop];
        }
        top[stop] = LeadingOutcome(f.Engine())->Name;
      }
      SCOPED_TRACE("trial " + std::to_string(trial));
      EXPECT_EQ(top[1], top[0]);
      EXPECT_LE(asked[1], asked[0]);
      if (asked[1] < asked[0]) ++stoppedEarly;
    }
  }
  // The property is not empty: many consultations did end early.
  EXPECT_GT(stoppedEarly, 50);
}

// Settling off, answers 0 or 1 in the probability method multiply the
// prior odds by P(E|H)/P(E|not H) or its complement: a naive Bayes.
TEST(StoppingRuleTest, SettlingOffGivesTheNaiveBayesOfTheAnswers) {
  struct TRule {
    int evidence;
    double b, d;
  };
  struct TOutcome {
    const char* name;
    double prior;
    std::vector<TRule> rules;
  };
  const std::vector<TOutcome> outcomes = {
      {"A", 0.3, {{0, 0.999, 0.001}, {1, 0.95, 0.02}, {2, 0.3, 0.6}}},
      {"B", 0.6, {{0, 0.01, 0.98}, {2, 0.9, 0.1}, {3, 0.2, 0.7}}},
      {"C", 0.1, {{1, 0.99, 0.001}, {3, 0.999, 0.0002}}},
  };
  std::vector<std::string> lines = {"Байес", "", "E0", "E1", "E2", "E3", ""};
  for (const TOutcome& o : outcomes) {
    std::string line = std::string(o.name) + FormatC(",%g", o.prior);
    for (const TRule& r : o.rules) line += FormatC(",%d,%g,%g", r.evidence, r.b, r.d);
    lines.push_back(line);
  }
  const std::vector<int> truth = {1, 1, 0, 1};
  for (const bool settle : {false, true}) {
    SCOPED_TRACE(settle ? "settling on" : "settling off");
    TSessionFixture f(lines, Method(false, settle, TStopRule::End));
    ASSERT_TRUE(f.Opened());
    for (int e = 0; e < 4; ++e) f.Answer({e, truth[static_cast<std::size_t>(e)] != 0 ? "1" : "0"});
    bool anySettled = false;
    for (const TOutcome& o : outcomes) {
      double odds = o.prior / (1.0 - o.prior);
      for (const TRule& r : o.rules) {
        odds *= truth[static_cast<std::size_t>(r.evidence)] != 0 ? r.b / r.d : (1.0 - r.b) / (1.0 - r.d);
      }
      const double expected = odds / (1.0 + odds);
      const THypotheses* h = nullptr;
      for (const THypotheses* x = f.Engine().Hypotheses()->FirstItem(); x != nullptr; x = THypothesesList::NextOf(x)) {
        if (x->Name == o.name) h = x;
      }
      ASSERT_NE(h, nullptr);
      if (!settle) {
        EXPECT_NEAR(h->Probability, expected, 1e-7 + 2e-6 * expected) << o.name;
        EXPECT_GT(h->Probability, 0.0f) << o.name;
        EXPECT_LT(h->Probability, 1.0f) << o.name;
      } else if (h->Probability == 0.0f || h->Probability == 1.0f) {
        anySettled = true;
      }
    }
    // The base is one where settling does fix outcomes.
    if (settle) {
      EXPECT_TRUE(anySettled);
    }
  }
}

TEST(StoppingRuleTest, SkipSwitchesTheAskedEvidenceOffUntilSwitchedOnAgain) {
  TSessionFixture f(TwoWayBase(), Method(true, true, TStopRule::End));
  ASSERT_TRUE(f.Opened());
  EXPECT_FALSE(f.Session().SkipQuestion());  // nothing asked yet
  ASSERT_TRUE(f.Session().Idle());
  const TQuestion* first = f.Session().AskedQuestion();
  ASSERT_NE(first, nullptr);
  const float before = LeadingOutcome(f.Engine())->Probability;
  ASSERT_TRUE(f.Session().SkipQuestion());
  EXPECT_FALSE(f.Session().AnswerPending());
  EXPECT_TRUE(f.Session().IsDue());
  EXPECT_EQ(f.Session().AnswerCount(), 0);
  ASSERT_EQ(f.Session().NonactiveList().items.size(), 1u);
  EXPECT_EQ(f.Session().NonactiveList().items[0], first);
  EXPECT_EQ(LeadingOutcome(f.Engine())->Probability, before);  // no answer recorded
  EXPECT_EQ(f.Session().ProcessedRows().size(), 0u);
  // The next question is another one, numbered 1 again.
  ASSERT_TRUE(f.Session().Idle());
  EXPECT_NE(f.Session().AskedQuestion(), first);
  EXPECT_EQ(f.Session().QueryLines()[0], OKB_TEXT("(1) Свидетельство:"));
  ASSERT_EQ(f.Session().AcceptAnswer("5"), TAnswerResult::Accepted);
  f.Session().SwitchOn({0});
  ASSERT_TRUE(f.Session().Idle());
  EXPECT_EQ(f.Session().AskedQuestion(), first);
}

}  // namespace
}  // namespace okb
