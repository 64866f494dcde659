// A saved consultation given in one go (the lists brought up to date once at
// the end) against the same answers given one at a time, on random bases
// made to hold equal texts, names, priors and weights: the whole state of the
// engine and the session must agree to the bit, and go on agreeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "CaseReplay.h"
#include "Explanation.h"
#include "ListRows.h"
#include "Protocol.h"
#include "TestBases.h"

namespace okb {
namespace {

struct TRandomBase {
  std::vector<std::string> lines;
  std::int32_t evidences = 0;
};

// Few words, so that texts and names repeat; few priors and weights, so
// that probabilities and significances tie; some evidences without rules.
TRandomBase MakeBase(std::mt19937& random) {
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const kWords[] = {"жар", "кашель", "сыпь", "боль"};
  static const char* const kNames[] = {"Грипп", "Ангина", "Корь"};
  static const char* const kPriors[] = {"0.1", "0.3", "0.5"};
  static const char* const kWeights[] = {"0", "0.2", "0.5", "0.8", "1", "0.95"};
  TRandomBase base;
  // Most bases with every evidence text its own, half with every outcome
  // name its own: ties of either list alone.
  const bool ownTexts = pick(4) != 0;
  const bool ownNames = pick(2) == 0;
  const auto own = [](bool distinct, int k) { return distinct ? " " + std::to_string(k) : std::string(); };
  base.evidences = 3 + pick(14);
  const int outcomes = 2 + pick(14);
  base.lines = {"Случайная база", ""};
  for (int e = 0; e < base.evidences; ++e) base.lines.push_back(std::string("Есть ли ") + kWords[pick(4)] + own(ownTexts, e) + "?");
  base.lines.push_back("");
  for (int h = 0; h < outcomes; ++h) {
    std::string line = std::string(kNames[pick(3)]) + own(ownNames, h) + "," + kPriors[pick(3)];
    const int entries = 1 + pick(6);
    for (int k = 0; k < entries; ++k) {
      // The first few evidences only, so that some have no rule at all.
      line += "," + std::to_string(pick(std::max(1, base.evidences - 2))) + "," + kWeights[pick(6)] + "," +
              kWeights[pick(6)];
    }
    base.lines.push_back(line);
  }
  return base;
}

std::string Bits(float value) { return std::to_string(std::bit_cast<std::uint32_t>(value)); }

template <class T>
std::string Position(const TItemList<T>& list, const TVoidItem* item) {
  if (item == nullptr) return "none";
  int k = 0;
  for (const TVoidItem* i = list.First; i != nullptr; i = i->Next, ++k) {
    if (i == item) return std::to_string(k);
  }
  return "elsewhere";
}

void Table(std::vector<std::string>& out, const TExplanationTable& table) {
  out.push_back(table.title);
  out.insert(out.end(), table.intro.begin(), table.intro.end());
  for (const auto& row : table.cells) out.insert(out.end(), row.begin(), row.end());
  out.insert(out.end(), table.footer.begin(), table.footer.end());
}

// The engine's lists in their order with every field the answers touch, and
// all the session shows, keeps and explains.
std::vector<std::string> State(const TConsultationSession& s) {
  std::vector<std::string> out;
  const TOstrel& e = s.Engine();
  for (const TQuestion* q = e.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    out.push_back("q " + std::to_string(q->Number) + " " + std::to_string(q->State) + " " + Bits(q->Significance));
  }
  for (const THypotheses* h = e.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    out.push_back("h " + h->Name + " " + Bits(h->Probability) + " " + std::to_string(h->Remaining));
  }
  if (e.Steps() != nullptr) {
    for (const TConsultationStep* t = e.Steps()->FirstItem(); t != nullptr; t = TConsultationStepsList::NextOf(t)) {
      out.push_back("s " + std::to_string(t->Question->Number) + " " + Bits(t->Answer) + " " +
                    std::to_string(t->AsCertainty) + " " + std::to_string(t->Kept));
    }
  }
  out.push_back("asked " + (e.CurrentQuestion() != nullptr ? std::to_string(e.CurrentQuestion()->Number) : "none"));
  out.push_back("cursors " + Position(*e.Questions(), e.Questions()->Current) + " " +
                Position(*e.Hypotheses(), e.Hypotheses()->Current));
  out.push_back("session " + std::to_string(static_cast<int>(s.State())) + " " + std::to_string(s.AnswerCount()) +
                " " + std::to_string(s.Preferences().answerAsCF) + " " + std::to_string(s.Controls().undo) + " " +
                std::to_string(s.Controls().answerEntry) + " " + s.AnswerText() + " " + s.HintLine1() + " " +
                s.HintLine2() + " " + s.ActiveCountLabel() + " " + s.NonactiveCountLabel() + " " +
                std::to_string(s.ActiveCount()) + " " + std::to_string(s.DisabledCount()) + " " +
                std::to_string(s.ProcessedCount()));
  for (const auto* rows : {&s.ResultRows(), &s.ActiveRows(), &s.NonactiveRows(), &s.ProcessedRows(), &s.QueryLines()}) {
    out.push_back("--");
    out.insert(out.end(), rows->begin(), rows->end());
  }
  for (const TQuestion* q : s.ActiveList().items) out.push_back("a " + std::to_string(q->Number));
  for (const TQuestion* q : s.NonactiveList().items) out.push_back("o " + std::to_string(q->Number));
  for (const THypotheses* h : s.ResultList().items) out.push_back("r " + Bits(h->Probability) + " " + h->Name);
  const std::vector<std::string> protocol = BuildProtocol(s, "2027-01-03");
  out.insert(out.end(), protocol.begin(), protocol.end());
  if (s.AskedQuestion() != nullptr) Table(out, WhyTable(s));
  if (!s.ResultList().items.empty()) {
    Table(out, LedgerTable(s, *s.ResultList().items.front()));
    Table(out, WhatIfTable(s, *s.ResultList().items.front()));
  }
  return out;
}

struct TTrial {
  TCase consultation;
  int resultSort = 1, activeSort = 1, offSort = 1;
  bool certainty = true, settle = true;
};

TTrial MakeTrial(std::mt19937& random, std::int32_t evidences) {
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  TTrial t;
  t.resultSort = pick(2) == 0 ? kSortByName : kSortByValue;
  t.activeSort = pick(2) == 0 ? kSortByName : kSortByValue;
  t.offSort = pick(2) == 0 ? kSortByName : kSortByValue;
  t.certainty = pick(2) == 0;
  t.settle = pick(4) != 0;
  std::vector<std::int32_t> order(static_cast<std::size_t>(evidences - 2));
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::int32_t>(k);
  std::shuffle(order.begin(), order.end(), random);
  const int answers = 1 + pick(static_cast<int>(order.size()));
  for (int k = 0; k < answers; ++k) {
    TCaseAnswer a;
    a.column = k + 1;
    // Now and then an evidence given twice: the replay stops there.
    a.evidence = pick(20) == 0 && k > 0 ? order[0] : order[static_cast<std::size_t>(k)];
    a.method = pick(3) == 0 ? TCaseMethod::Probability : pick(2) == 0 ? TCaseMethod::Certainty : TCaseMethod::Unset;
    static const char* const kCertainties[] = {"-5", "-2.5", "0", "1", "5", "3,5"};
    static const char* const kProbabilities[] = {"0", "0.25", "0.5", "1", "0,75"};
    const bool certainty = a.method == TCaseMethod::Unset ? t.certainty : a.method == TCaseMethod::Certainty;
    a.text = certainty ? kCertainties[pick(6)] : kProbabilities[pick(5)];
    t.consultation.answers.push_back(a);
  }
  if (pick(3) == 0) t.consultation.off.push_back(order.back());
  return t;
}

void Prepare(TConsultationSession& s, const std::string& file, const TTrial& t) {
  ASSERT_TRUE(s.Open(file).Ok());
  TPreferences p = s.Preferences();
  p.answerAsCF = t.certainty;
  p.settleOutcomes = t.settle;
  s.SetPreferences(p);
  s.SetResultSortMode(t.resultSort);
  s.SetActiveSortMode(t.activeSort);
  s.SetDisabledSortMode(t.offSort);
}

// The answers one at a time, as the replay gave them before it deferred.
bool StepByStep(TConsultationSession& s, const TCase& c) {
  s.SwitchOnNumbers(s.SwitchedOffNumbers());
  if (!c.off.empty()) s.SwitchOffNumbers(c.off);
  const bool before = s.Preferences().answerAsCF;
  s.Run();
  bool ok = true;
  for (const TCaseAnswer& a : c.answers) {
    const bool certainty = a.method == TCaseMethod::Unset ? before : a.method == TCaseMethod::Certainty;
    if (s.Preferences().answerAsCF != certainty) s.SwitchAnswerMethod();
    if (!s.AskEvidence(a.evidence) || s.AcceptAnswer(a.text) != TAnswerResult::Accepted) {
      ok = false;
      break;
    }
  }
  if (s.Preferences().answerAsCF != before) s.SwitchAnswerMethod();
  return ok;
}

// What both go on to: the next question, a withdrawal and the question after.
void GoOnAndCompare(TConsultationSession& deferred, TConsultationSession& reference) {
  deferred.Idle();
  reference.Idle();
  ASSERT_EQ(State(deferred), State(reference));
  if (reference.ProcessedRows().size() >= 2) {
    deferred.Withdraw({0});
    reference.Withdraw({0});
    deferred.Idle();
    reference.Idle();
    ASSERT_EQ(State(deferred), State(reference));
  }
}

TEST(DeferredReplayTest, AnswersGivenInOneGoLeaveTheStateOfAnswersOneAtATime) {
  std::mt19937 random(20270103);
  int exact = 0;
  int fallbacks = 0;
  int trials = 0;
  for (int b = 0; b < 150; ++b) {
    const TRandomBase base = MakeBase(random);
    test::TTempFolder folder;
    const std::string file = folder.WriteBase("random.okb", base.lines);
    for (int r = 0; r < 12; ++r) {
      const TTrial t = MakeTrial(random, base.evidences);
      SCOPED_TRACE("base " + std::to_string(b) + ", trial " + std::to_string(r));
      TConsultationSession reference;
      Prepare(reference, file, t);
      TCaseFileResult fault;
      if (!CheckCase(reference, t.consultation, fault)) continue;  // an evidence no rule weighs
      ++trials;
      const bool referenceOk = StepByStep(reference, t.consultation);

      // Through the replay: exact whichever way it went.
      TConsultationSession replayed;
      Prepare(replayed, file, t);
      std::vector<std::int32_t> asked;
      const bool replayedOk =
          ReplayCase(replayed, t.consultation, fault, [&](const TCaseAnswer& a) { asked.push_back(a.evidence); });
      ASSERT_EQ(replayedOk, referenceOk) << fault.Text();
      ASSERT_EQ(State(replayed), State(reference));
      // Each evidence reported once, in order, as far as it was asked.
      for (std::size_t k = 0; k < asked.size(); ++k) ASSERT_EQ(asked[k], t.consultation.answers[k].evidence);
      ASSERT_GE(asked.size() + (referenceOk ? 0 : 1), reference.ProcessedRows().size());

      // In one go alone: where it says it is exact, it is.
      TConsultationSession deferred;
      Prepare(deferred, file, t);
      deferred.SwitchOffNumbers(t.consultation.off);
      const bool before = deferred.Preferences().answerAsCF;
      deferred.Run();
      std::vector<TConsultationSession::TGivenAnswer> given;
      for (const TCaseAnswer& a : t.consultation.answers) {
        given.push_back({a.evidence, a.text, a.method == TCaseMethod::Unset ? before : a.method == TCaseMethod::Certainty});
      }
      bool isExact = false;
      const std::size_t done = deferred.GiveAnswersInTurn(given, {}, isExact);
      if (deferred.Preferences().answerAsCF != before) deferred.SwitchAnswerMethod();
      if (!isExact) ++fallbacks;
      if (isExact && done == t.consultation.answers.size()) {
        ++exact;
        ASSERT_EQ(State(deferred), State(reference));
      }
      GoOnAndCompare(replayed, reference);
    }
  }
  // The trials reach both ways: most in one go, some answer by answer.
  EXPECT_GT(trials, 800);
  EXPECT_GT(exact, trials / 2);
  EXPECT_GT(fallbacks, 0);
  std::printf("%d trials, %d in one go, %d answer by answer after ties\n", trials, exact, fallbacks);
}

// One session replaying case after case, as a web server's does: each
// replay leaves the state a fresh session's replay of the same case leaves,
// whatever consultation the session held before (replays refused part way
// among them). Only on bases whose
// outcome names and evidence texts are all their own: two outcomes of one
// name and probability (or evidences of one text and significance) keep
// whatever order the consultation before left them in, as a stable sort
// does, so there the order of such twins follows the session's history.
bool AllTheirOwn(const TConsultationSession& s) {
  std::vector<std::string> names;
  for (const THypotheses* h = s.Engine().Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    names.push_back("h" + h->Name);
  }
  for (const TQuestion* q = s.Engine().Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    names.push_back("q" + q->Text);
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

TEST(DeferredReplayTest, AReplayLeavesTheSameStateWhateverTheSessionHeldBefore) {
  std::mt19937 random(20270104);
  int compared = 0;
  for (int b = 0; b < 300; ++b) {
    const TRandomBase base = MakeBase(random);
    test::TTempFolder folder;
    const std::string file = folder.WriteBase("random.okb", base.lines);
    TConsultationSession reused;
    bool opened = false;
    for (int r = 0; r < 10; ++r) {
      TTrial t = MakeTrial(random, base.evidences);
      // The session's own sort modes and method stay; only the case changes.
      if (!opened) {
        Prepare(reused, file, t);
        opened = true;
        if (!AllTheirOwn(reused)) break;
      }
      SCOPED_TRACE("base " + std::to_string(b) + ", case " + std::to_string(r));
      TCaseFileResult fault;
      if (!CheckCase(reused, t.consultation, fault)) continue;
      TConsultationSession fresh;
      ASSERT_TRUE(fresh.Open(file).Ok());
      fresh.SetPreferences(reused.Preferences());
      fresh.SetResultSortMode(reused.ResultSortMode());
      fresh.SetActiveSortMode(reused.ActiveSortMode());
      fresh.SetDisabledSortMode(reused.DisabledSortMode());
      TCaseFileResult freshFault;
      const bool freshOk = ReplayCase(fresh, t.consultation, freshFault);
      ASSERT_EQ(ReplayCase(reused, t.consultation, fault), freshOk) << fault.Text();
      // A replay refused part way leaves what it reached; the next one starts over.
      if (!freshOk) continue;
      ASSERT_EQ(State(reused), State(fresh));
      ++compared;
    }
  }
  EXPECT_GT(compared, 400);
}

}  // namespace
}  // namespace okb
