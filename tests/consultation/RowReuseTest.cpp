// A refresh keeps the rows of items it meets again; these check over random
// consultations that every row is still the row the item gives now.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ConsultationSession.h"
#include "ListRows.h"
#include "TestBases.h"

namespace okb {
namespace {

// Puts a consultation session through seeded random actions and, after each step, compares its
// stored rows with rows built afresh from the items. Each round writes two random bases and opens
// a new session on the first; a later action may reopen either one. The test carries one flag from
// step to step, telling the checker whether the evidence lists can be compared yet. Withdrawing an
// answer clears it; a successful Idle, an accepted answer, a change of evidence sort or a reopened
// base sets it again.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Names repeat so that sorts meet ties; probabilities of two decimals make
// equal values common.
std::vector<std::string> RandomBase(std::mt19937& random, int evidences, int outcomes) {
  std::vector<std::string> lines = {"Случайная база", ""};
  // With 40 evidences, names 0 to 5 occur three times and 6 to 16 twice, so a name does not
  // identify an evidence.
  for (int e = 0; e < evidences; ++e) lines.push_back("Признак " + std::to_string(e % 17));
  lines.push_back("");
  // Both bounds are inclusive, hence the minus one; evidences must be at least 1.
  std::uniform_int_distribution<int> evidence(0, evidences - 1);
  std::uniform_int_distribution<int> entries(1, 8);
  std::uniform_int_distribution<int> percent(0, 100);
  for (int h = 0; h < outcomes; ++h) {
    // A draw of 37 is written as 0.37; the ends 0.00 and 1.00 can occur too.
    std::string line = "Исход " + std::to_string(h % 13) + "," + Number(percent(random) / 100.0);
    const int n = entries(random);
    for (int k = 0; k < n; ++k) {
      // Evidence numbers are drawn independently, so one outcome may list the same evidence twice.
      line += "," + std::to_string(evidence(random)) + "," + Number(percent(random) / 100.0) + "," +
              Number(percent(random) / 100.0);
    }
    lines.push_back(line);
  }
  return lines;
}

// Evidence rows are checked only when the last refresh of the evidence lists
// came after the last change of significances (withdrawing an answer leaves
// them to the next question).
void ExpectRowsCurrent(const TConsultationSession& session, bool evidenceRowsFresh) {
  const auto& results = session.ResultList();
  // The sizes must match before the loop uses one index for both vectors. A failed ASSERT here
  // leaves only this helper, not the test that called it.
  ASSERT_EQ(results.rows.size(), results.items.size());
  for (std::size_t i = 0; i < results.rows.size(); ++i) {
    // The expected row uses the preferences in force now, so a row kept from before a change of
    // display shows up as a difference.
    ASSERT_EQ(results.rows[i], ResultRow(*results.items[i], session.Preferences())) << "result row " << i;
  }
  if (!evidenceRowsFresh) return;
  // The evidence list in the order of its sort, and the two lists' rows are
  // its open and its switched-off evidences in that order.
  const int kind = EvidenceSortKind(session.ActiveSortMode(), session.DisabledSortMode());
  std::vector<const TQuestion*> open;
  std::vector<const TQuestion*> off;
  std::int32_t asked = 0;
  for (const TQuestion* q = session.Engine().Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    const TQuestion* next = TQuestionsList::NextOf(q);
    if (next != nullptr) {
      // Compare gives 0 when the pair already stands in order, which includes ties; it is not a
      // test of equality.
      ASSERT_EQ(q->Compare(next, kind), 0) << "evidence list out of order";
      ASSERT_EQ(next->Prev, q);
    }
    if (q->State == Active) open.push_back(q);
    if (q->State == Nonactive) off.push_back(q);
    if (q->State == Used) ++asked;
  }
  // Pointers are compared, not names, so a swap of two evidences with the same name is still
  // noticed.
  ASSERT_EQ(std::vector<const TQuestion*>(session.ActiveList().items.begin(), session.ActiveList().items.end()), open);
  ASSERT_EQ(std::vector<const TQuestion*>(session.NonactiveList().items.begin(), session.NonactiveList().items.end()), off);
  ASSERT_EQ(session.ActiveCount(), static_cast<std::int32_t>(open.size()));
  ASSERT_EQ(session.ProcessedCount(), asked);
  for (const auto* list : {&session.ActiveList(), &session.NonactiveList()}) {
    ASSERT_EQ(list->rows.size(), list->items.size());
    for (std::size_t i = 0; i < list->rows.size(); ++i) {
      ASSERT_EQ(list->rows[i], EvidenceRow(*list->items[i])) << "evidence row " << i;
    }
  }
}

TEST(RowReuseTest, RowsFollowTheirItemsThroughRandomConsultations) {
  std::mt19937 random(7);
  test::TTempFolder folder;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string first = folder.WriteBase("a.okb", RandomBase(random, 40, 30));
    const std::string second = folder.WriteBase("b.okb", RandomBase(random, 40, 30));
    TConsultationSession session;
    ASSERT_TRUE(session.Open(first).Ok());
    session.Run();
    bool fresh = true;
    // Of the twelve equally likely values, four ask and answer a question, so consultations
    // advance between the other actions.
    std::uniform_int_distribution<int> action(0, 11);
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      switch (action(random)) {
        case 0:
        case 1:
        case 2:
        case 3: {
          // The evidence a walk over the whole list would choose.
          const TQuestion* expected = nullptr;
          // The strict comparison from zero leaves the first of several equal evidences chosen,
          // and none when no open evidence has a significance above 0.
          float best = 0.0f;
          for (const TQuestion* q = session.Engine().Questions()->FirstItem(); q != nullptr;
               q = TQuestionsList::NextOf(q)) {
            if (q->State == Active && q->Significance > best) {
              expected = q;
              best = q->Significance;
            }
          }
          // Read before Idle, which may choose the question and so change the answer. When no
          // question was due, the one asked may date from an earlier step and is not compared.
          const bool due = session.IsDue();
          if (session.Idle()) fresh = true;
          if (due) {
            ASSERT_EQ(session.AskedQuestion(), expected);
          }
          // Checks the state between question and answer, which the check at the end of the step
          // would miss.
          ExpectRowsCurrent(session, fresh);
          const char* answers[] = {"-5", "5", "0", "2.5", "-1", "4.9"};
          if (session.AcceptAnswer(answers[random() % 6]) == TAnswerResult::Accepted) fresh = true;
          break;
        }
        case 4:
          // Gives mode 1 or 3: 1 + 0 * 2 or 1 + 1 * 2.
          session.SetResultSortMode(1 + static_cast<int>(random() % 2) * 2);
          break;
        case 5:
          session.SetActiveSortMode(1 + static_cast<int>(random() % 2) * 2);
          session.SetDisabledSortMode(1 + static_cast<int>(random() % 2) * 2);
          fresh = true;
          break;
        case 6:
          // An empty list has no row to pick, and the remainder by its size would divide by zero.
          if (!session.ActiveList().rows.empty()) {
            session.SwitchOff({static_cast<int>(random() % session.ActiveList().rows.size())});
          }
          break;
        case 7:
          if (!session.NonactiveList().rows.empty()) {
            session.SwitchOn({static_cast<int>(random() % session.NonactiveList().rows.size())});
          }
          break;
        case 8: {
          TPreferences preferences = session.Preferences();
          preferences.resultsAsProbabilities = !preferences.resultsAsProbabilities;
          // The other flag flips each time, while this one is drawn and may stay as it was.
          preferences.resultsDifference = random() % 2 == 0;
          session.SetPreferences(preferences);
          break;
        }
        case 9:
          if (!session.ProcessedList().rows.empty()) {
            session.Withdraw({static_cast<int>(random() % session.ProcessedList().rows.size())});
            // Cleared only when an answer was really withdrawn; until a later refresh, only the
            // result rows are checked.
            fresh = false;
          }
          break;
        case 10:
          session.Run();
          break;
        default:
          // Another base: no row of the old items may survive.
          ASSERT_TRUE(session.Open(random() % 2 == 0 ? second : first).Ok());
          session.Run();
          fresh = true;
          break;
      }
      ExpectRowsCurrent(session, fresh);
    }
  }
}

}  // namespace
}  // namespace okb
