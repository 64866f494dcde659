// A long consultation: ten thousand random steps (answers, refused answers,
// switching evidences off and on, withdrawals, method changes, sorting,
// resets and reloads) on a mid-size base. After every step the lists agree
// with the engine, the counts add up, nothing is NaN; the sanitizer build
// runs it under LeakSanitizer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConsultationSession.h"
#include "TemporaryFolder.h"

namespace okb {
namespace {

// 60 evidences, 25 outcomes of 6 to 14 rules each, some of them certain (0
// or 1), as a generated base of the size real ones have.
std::string MidSizeBase(std::mt19937& dice) {
  std::ostringstream text;
  // The base is three blocks of CRLF lines with a blank line after the first two: the title, one
  // line per evidence, one line per outcome. Rules name an evidence by its place in the second
  // block, counted from 0.
  text << "Generated base\r\nfor a long session\r\n\r\n";
  const int evidences = 60;
  for (int i = 0; i < evidences; ++i) text << "Evidence " << i << "?\r\n";
  text << "\r\n";
  const float edges[] = {0.0f, 1.0f, 0.5f, 0.001f, 0.999f};
  // An edgy draw takes one of the five edge values. The other draw gives 1 to 999 thousandths, so
  // 0.001 to 0.999, and exact 0 or 1 can come only from the edges.
  auto probability = [&](bool edgy) {
    if (edgy) return edges[dice() % 5];
    return static_cast<float>(dice() % 999 + 1) / 1000.0f;
  };
  for (int h = 0; h < 25; ++h) {
    // An outcome line is its name and prior, followed by triples of evidence number, probability
    // if true and probability if false. The prior is never edgy, so no outcome starts out certain.
    text << "Outcome " << h << "," << probability(false);
    const int rules = 6 + static_cast<int>(dice() % 9);
    std::set<int> used;
    for (int k = 0; k < rules; ++k) {
      // An evidence may stand only once in an outcome. A number already used moves on to the next
      // free one, wrapping from 59 to 0; with at most 14 of 60 taken the search always ends.
      int e = static_cast<int>(dice() % evidences);
      while (!used.insert(e).second) e = (e + 1) % evidences;
      const bool edgy = dice() % 6 == 0;
      float ifTrue = probability(edgy);
      float ifFalse = probability(edgy);
      // Equal probabilities would make the answer say nothing about the outcome. The shift goes
      // towards the middle and so stays within 0 to 1: a pair of 1 becomes 1 and 0.75, a pair of
      // 0.5 becomes 0.5 and 0.75.
      if (ifTrue == ifFalse) ifFalse = ifTrue > 0.5f ? ifTrue - 0.25f : ifTrue + 0.25f;
      text << "," << e << "," << ifTrue << "," << ifFalse;
    }
    text << "\r\n";
  }
  return text.str();
}

// Gives one to three row numbers, unsorted and possibly repeated, so the session's list calls meet
// such input too. For a size of 4 the numbers run from 0 to 4, where 4 is no row.
std::vector<int> SomeRows(std::mt19937& dice, std::size_t size) {
  std::vector<int> rows;
  if (size == 0) return rows;
  const int count = 1 + static_cast<int>(dice() % 3);
  for (int i = 0; i < count; ++i) rows.push_back(static_cast<int>(dice() % (size + 1)));  // one past: passed over
  return rows;
}

// Four draws in ten give a fixed text: empty, not a number, out of range, or the midpoint of the
// scale. The other six give a number on the scale in use, -5 to 5 or 0 to 1.
std::string RandomAnswer(std::mt19937& dice, bool asCF) {
  switch (dice() % 10) {
    case 0: return "";
    case 1: return "abc";
    case 2: return asCF ? "7" : "1.5";  // out of range
    case 3: return asCF ? "0" : "0.5";
    default: break;
  }
  char text[32];
  if (asCF) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(dice() % 11) - 5);
  } else {
    // One draw in eight starts with 1. Something like 1.250 would be above the scale, so the next
    // line cuts it down to plain 1.
    std::snprintf(text, sizeof text, "%d.%03d", dice() % 8 == 0 ? 1 : 0, static_cast<int>(dice() % 1000));
    if (text[0] == '1') return "1";
  }
  return text;
}

// "" when the session agrees with its engine, else the first disagreement.
std::string Disagreement(const TConsultationSession& session) {
  const TOstrel& engine = session.Engine();
  std::ostringstream problem;
  if (engine.Questions() == nullptr || engine.Hypotheses() == nullptr || engine.Steps() == nullptr) return "no lists";
  int active = 0, disabled = 0, used = 0;
  for (const TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    // NaN compares false with everything, so the test for a negative value alone would let it
    // through.
    if (!std::isfinite(q->Significance) || q->Significance < 0.0f) {
      problem << "significance " << q->Significance << " of " << q->Number;
      return problem.str();
    }
    active += q->State == Active;
    disabled += q->State == Nonactive;
    used += q->State == Used;
  }
  if (active != session.ActiveCount() || disabled != session.DisabledCount() || used != session.ProcessedCount()) {
    problem << "counts " << session.ActiveCount() << "/" << session.DisabledCount() << "/"
            << session.ProcessedCount() << ", engine " << active << "/" << disabled << "/" << used;
    return problem.str();
  }
  // An evidence in a state other than the three counted above makes this sum fall short.
  if (active + disabled + used != session.EvidenceCount()) return "evidences lost or gained";

  const auto& a = session.ActiveList();
  const auto& n = session.NonactiveList();
  const auto& p = session.ProcessedList();
  const auto& r = session.ResultList();
  if (a.rows.size() != a.items.size() || n.rows.size() != n.items.size() || p.rows.size() != p.items.size() ||
      r.rows.size() != r.items.size()) {
    return "rows and items differ in number";
  }
  // The processed list is left out here because an evidence being asked is already Used but has no
  // history step yet; it is checked against the history below.
  if (static_cast<int>(a.items.size()) != active || static_cast<int>(n.items.size()) != disabled) {
    return "list sizes differ from the counts";
  }
  for (const TQuestion* q : a.items) {
    if (q->State != Active) return "a switched-off or answered evidence in the active list";
  }
  for (const TQuestion* q : n.items) {
    if (q->State != Nonactive) return "an active evidence in the switched-off list";
  }
  std::int32_t steps = 0;
  // The pointers are compared, so the processed list must show the very steps of the history in
  // the same order. The size is tested first, which keeps a list that is too short from being read
  // past its end.
  for (const TConsultationStep* s = engine.Steps()->FirstItem(); s != nullptr; s = TConsultationStepsList::NextOf(s)) {
    if (static_cast<std::size_t>(steps) >= p.items.size() || p.items[static_cast<std::size_t>(steps)] != s) {
      return "processed list out of step with the history";
    }
    if (s->Question == nullptr || s->Question->State != Used) return "a history step without its answered evidence";
    // Written as a negated range so that NaN fails as well.
    if (!(s->Answer >= 0.0f && s->Answer <= 1.0f)) return "an answer off the 0..1 scale";
    ++steps;
  }
  if (static_cast<std::size_t>(steps) != p.items.size()) return "processed list longer than the history";
  // The evidence being asked counts as answered already.
  const bool waiting = session.State() == TConsultationState::Waiting;
  // With three steps in the history and a fourth question being asked, both the Used evidences and
  // the answer count must be 4.
  if (used != steps + (waiting ? 1 : 0)) {
    problem << "answered evidences " << used << ", history steps " << steps << ", state "
            << static_cast<int>(session.State());
    return problem.str();
  }
  if (session.AnswerCount() != steps + (waiting ? 1 : 0)) return "answer count";
  if (waiting && (session.AskedQuestion() == nullptr || session.AskedQuestion()->State != Used)) {
    return "the asked evidence is not the one taken";
  }
  if (static_cast<int>(r.items.size()) != session.OutcomeCount()) return "outcomes missing from the results";
  for (const THypotheses* h : r.items) {
    if (!std::isfinite(h->Probability) || h->Probability < 0.0f || h->Probability > 1.0f) {
      problem << "probability " << h->Probability;
      return problem.str();
    }
  }
  // The comparison is exact on purpose: after a reset or after the last withdrawal a probability
  // that is merely close to its prior counts as a disagreement.
  if (steps == 0) {
    for (const THypotheses* h : r.items) {
      if (h->Probability != h->Prior) return "an outcome off its prior with no answer given";
    }
  }
  return "";
}

TEST(LongSessionTest, TenThousandRandomStepsStayConsistent) {
  // The fixed seed repeats the same number stream on each run. The base and the steps share it, so
  // one more draw anywhere changes everything that follows.
  std::mt19937 dice(77u);
  okb::test::TTemporaryFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path("mid.okb");
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string base = MidSizeBase(dice);
    std::fwrite(base.data(), 1, base.size(), out);
    std::fclose(out);
  }

  TConsultationSession session;
  ASSERT_TRUE(session.Open(path).Ok());
  ASSERT_GT(session.EvidenceCount(), 50);  // an evidence without a rule is ignored
  ASSERT_EQ(session.OutcomeCount(), 25);
  session.Run();

  int answers = 0, withdrawals = 0, finished = 0;
  for (int step = 0; step < 10000; ++step) {
    // Out of 1000: 650 answers, 60 switching off, 60 switching on, 130 withdrawals, 30 method
    // changes, 55 sort changes, 12 runs and 3 reloads. Over the whole test that is about 30
    // reloads.
    const unsigned action = dice() % 1000;
    if (action < 650) {
      // The text follows the answer method in force at this step. A refused answer is not counted,
      // but the checks at the end of the step still apply to it.
      if (session.AcceptAnswer(RandomAnswer(dice, session.Preferences().answerAsCF)) == TAnswerResult::Accepted) {
        ++answers;
      }
    } else if (action < 710) {
      session.SwitchOff(SomeRows(dice, session.ActiveRows().size()));
    } else if (action < 770) {
      session.SwitchOn(SomeRows(dice, session.NonactiveRows().size()));
    } else if (action < 900) {
      // Counted before the call, while the list still shows whether there was anything to
      // withdraw.
      if (!session.ProcessedRows().empty()) ++withdrawals;
      session.Withdraw(SomeRows(dice, session.ProcessedRows().size()));
    } else if (action < 930) {
      session.SwitchAnswerMethod();
    } else if (action < 985) {
      const int mode = dice() % 2 == 0 ? 1 : 3;
      switch (dice() % 3) {
        case 0: session.SetResultSortMode(mode); break;
        case 1: session.SetActiveSortMode(mode); break;
        default: session.SetDisabledSortMode(mode); break;
      }
    } else if (action < 997) {
      session.Run();  // a reset, or a start after one
    } else {
      ASSERT_TRUE(session.Open(path, {static_cast<std::int32_t>(dice() % 60)}).Ok());
      session.Run();
    }
    // The idle pass the window would run.
    while (session.IsDue()) session.Idle();
    if (session.State() == TConsultationState::Finished) {
      ++finished;
      // The first call resets the finished consultation and the second starts a new one, so later
      // steps have questions to answer again. The idle work this leaves is done before the lists
      // are compared.
      session.Run();
      session.Run();
      while (session.IsDue()) session.Idle();
    }
    const std::string problem = Disagreement(session);
    ASSERT_EQ(problem, "") << "after step " << step << " (action " << action << ")";
  }
  std::printf("steps: 10000, answers accepted: %d, withdrawals: %d, consultations finished: %d\n", answers,
              withdrawals, finished);
  // About 6500 steps try an answer and 1300 a withdrawal. These floors lie well below that and
  // fail the test if the session refuses nearly everything, when the checks above would prove
  // little.
  EXPECT_GT(answers, 1000);
  EXPECT_GT(withdrawals, 300);
}

}  // namespace
}  // namespace okb
