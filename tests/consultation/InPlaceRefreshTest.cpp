// When a sort leaves the lists in the order of their rows, a refresh sets the
// rows where they are instead of building them again. These follow random
// consultations on lists long enough for every fast path and check every
// row, item, count and label against what a walk over the engine gives.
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

// Texts repeat (ties broken by the values, which move) or not (the order by
// name stays and rows are set in place); entries of 0 and 1 settle outcomes,
// so that evidences lose their significance and change their marks.
std::vector<std::string> RandomBase(std::mt19937& random, int evidences, int outcomes, bool repeatTexts) {
  std::vector<std::string> lines = {"Длинная база", ""};
  for (int e = 0; e < evidences; ++e) lines.push_back("Признак " + std::to_string(repeatTexts ? e % 97 : e));
  lines.push_back("");
  std::uniform_int_distribution<int> evidence(0, evidences - 1);
  std::uniform_int_distribution<int> percent(0, 100);
  auto value = [&random, &percent]() {
    const int p = percent(random);
    return p < 30 ? 0.0 : p > 70 ? 1.0 : p / 100.0;
  };
  for (int h = 0; h < outcomes; ++h) {
    char prior[16];
    std::snprintf(prior, sizeof prior, "%.2f", percent(random) / 100.0);
    std::string line = "Исход " + std::to_string(h % 89) + "," + prior;
    for (int k = 0; k < 3; ++k) {
      char entry[64];
      std::snprintf(entry, sizeof entry, ",%d,%.2f,%.2f", evidence(random), value(), value());
      line += entry;
    }
    lines.push_back(line);
  }
  return lines;
}

void ExpectListsAsTheEngineGivesThem(const TConsultationSession& session, bool evidenceRowsFresh) {
  std::vector<const THypotheses*> outcomes;
  for (const THypotheses* h = session.Engine().Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    outcomes.push_back(h);
  }
  const auto& results = session.ResultList();
  ASSERT_EQ(std::vector<const THypotheses*>(results.items.begin(), results.items.end()), outcomes);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    ASSERT_EQ(results.rows[i], ResultRow(*outcomes[i], session.Preferences())) << "result row " << i;
  }
  if (!evidenceRowsFresh) return;
  std::vector<std::string> open;
  std::vector<std::string> off;
  std::int32_t irrelevant = 0;
  std::int32_t asked = 0;
  for (const TQuestion* q = session.Engine().Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    if (q->State == Active) {
      open.push_back(EvidenceRow(*q));
      if (!(q->Significance > 0.0f)) ++irrelevant;
    }
    if (q->State == Nonactive) off.push_back(EvidenceRow(*q));
    if (q->State == Used) ++asked;
  }
  ASSERT_EQ(session.ActiveRows(), open);
  ASSERT_EQ(session.NonactiveRows(), off);
  ASSERT_EQ(session.ActiveList().items.size(), open.size());
  ASSERT_EQ(session.NonactiveList().items.size(), off.size());
  EXPECT_EQ(session.ActiveCountLabel(),
            ActiveCountLabel(static_cast<std::int32_t>(open.size()) - irrelevant, irrelevant));
  EXPECT_EQ(session.NonactiveCountLabel(), NonactiveCountLabel(static_cast<std::int32_t>(off.size())));
  EXPECT_EQ(session.DisabledCount(), static_cast<std::int32_t>(off.size()));
  EXPECT_EQ(session.ProcessedCount(), asked);
}

// Keeps the switched-off list as the observer last heard of it.
class TOffListWatch : public TSessionObserver {
 public:
  explicit TOffListWatch(const TConsultationSession& session) : session_(session) {}
  void SessionChanged(unsigned changes) override {
    if ((changes & kChangeNonactive) != 0) {
      rows = session_.NonactiveRows();
      label = session_.NonactiveCountLabel();
    }
  }
  std::vector<std::string> rows;
  std::string label;

 private:
  const TConsultationSession& session_;
};

TEST(InPlaceRefreshTest, RowsCountsAndLabelsThroughLongConsultations) {
  std::mt19937 random(2025);
  test::TTempFolder folder;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string base = folder.WriteBase("long.okb", RandomBase(random, 300, 250, round >= 2));
    TConsultationSession session;
    TOffListWatch watch(session);
    session.SetObserver(&watch);
    ASSERT_TRUE(session.Open(base).Ok());
    const int mode = round % 2 == 0 ? kSortByName : kSortByValue;
    session.SetResultSortMode(mode);
    session.SetActiveSortMode(mode);
    session.SetDisabledSortMode(round < 2 ? kSortByName : kSortByValue);
    session.Run();
    bool fresh = true;
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (session.Idle()) fresh = true;
      ExpectListsAsTheEngineGivesThem(session, fresh);
      const unsigned action = random() % 10;
      if (action < 6) {
        const char* answers[] = {"-5", "5", "0", "2.5", "-1", "4.9", "-4.5"};
        session.AcceptAnswer(answers[random() % 7]);
        fresh = true;
      } else if (action == 6 && !session.ActiveRows().empty()) {
        session.SwitchOff({static_cast<int>(random() % session.ActiveRows().size())});
      } else if (action == 7 && !session.NonactiveRows().empty()) {
        session.SwitchOn({static_cast<int>(random() % session.NonactiveRows().size())});
      } else if (action == 8 && !session.ProcessedRows().empty()) {
        session.Withdraw({static_cast<int>(random() % session.ProcessedRows().size())});
        fresh = false;
      } else if (action == 9) {
        TPreferences preferences = session.Preferences();
        preferences.resultsDifference = !preferences.resultsDifference;
        session.SetPreferences(preferences);
        session.SetActiveSortMode(session.ActiveSortMode() == kSortByName ? kSortByValue : kSortByName);
      }
      ExpectListsAsTheEngineGivesThem(session, fresh);
      // A switched-off list not reported as changed did not change.
      ASSERT_EQ(watch.rows, session.NonactiveRows());
      ASSERT_EQ(watch.label, session.NonactiveCountLabel());
    }
  }
}

// Sorting the open evidences anew leaves the switched-off ones as they were,
// and says so; switching one off is reported.
TEST(InPlaceRefreshTest, AnActiveSortDoesNotReportTheSwitchedOffList) {
  struct TRecorder : TSessionObserver {
    void SessionChanged(unsigned changes) override { all |= changes; }
    unsigned all = 0;
  } recorder;
  test::TTempFolder folder;
  TConsultationSession session;
  session.SetObserver(&recorder);
  ASSERT_TRUE(session.Open(folder.WriteBase("medical.okb", test::MedicalBase()), {1}).Ok());
  recorder.all = 0;
  session.SetActiveSortMode(kSortByValue);
  EXPECT_NE(recorder.all & kChangeActive, 0u);
  EXPECT_EQ(recorder.all & kChangeNonactive, 0u);
  recorder.all = 0;
  session.SwitchOff({0});
  EXPECT_NE(recorder.all & kChangeNonactive, 0u);
  EXPECT_EQ(session.NonactiveCountLabel(), "(2)");
}

}  // namespace
}  // namespace okb
