/*
 * Checks that a consultation written to a case file and replayed from it comes out the same to the
 * bit, and that a file which does not fit is refused without touching the session. Data goes from
 * a live session through WriteCaseFile to bytes, then through ParseCaseFile, a base check or a
 * scale conversion, and ReplayCase into a session again. One fault object passes through these
 * stages and tells which of them failed. A replay ends before the next question is asked, so a
 * caller that wants that question runs Idle once more.
 */
#include "CaseReplay.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "Protocol.h"
#include "TestBases.h"

namespace okb {
namespace {

// Evidences are numbered from 0 in the order of their lines. A rule line holds an outcome, its
// prior and then groups of three: an evidence number and two probabilities. Evidence 5 is in no
// rule, so that a case naming it can be refused.
std::vector<std::string> ReplayBase() {
  return {
      "Проверка случаев",
      "",
      "Температура выше 38",                     // 0
      "Сухой кашель",                            // 1
      "Боль в горле",                            // 2
      "Насморк",                                 // 3
      "Ломота в теле",                           // 4
      "Ни в одном правиле",                      // 5
      "",
      "Грипп,0.3,0,0.9,0.2,1,0.7,0.4,4,0.85,0.2",
      "Простуда,0.4,3,0.9,0.3,2,0.6,0.3,0,0.3,0.5",
      "Ангина,0.1,2,0.95,0.1,0,0.8,0.3",
      "Аллергия,0.15,3,0.8,0.4,1,0.5,0.3,4,0.05,0.3",
  };
}

// Everything a user sees and a protocol keeps, with each outcome's
// probability to the bit.
struct TSnapshot {
  TConsultationState state;
  std::vector<std::string> results, active, off, processed, query, protocol;
  // Result rows print rounded figures, so two different floats could give the same row; the raw
  // bits tell them apart.
  std::vector<std::uint32_t> probabilities;
  bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snap(const TConsultationSession& s) {
  TSnapshot snap{s.State(), s.ResultRows(), s.ActiveRows(), s.NonactiveRows(), s.ProcessedRows(),
                 s.QueryLines(), BuildProtocol(s, "2026-01-02 03:04:05"), {}};
  for (const THypotheses* h : s.ResultList().items) snap.probabilities.push_back(std::bit_cast<std::uint32_t>(h->Probability));
  return snap;
}

class CaseReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = folder_.WriteBase("replay.okb", ReplayBase());
    digest_ = FileDigest(base_);
    ASSERT_EQ(digest_.size(), 64u);
  }
  void Open(TConsultationSession& s) { ASSERT_TRUE(s.Open(base_).Ok()); }

  // Saves the consultation as a file, reads it back and replays it into a
  // fresh session, whose next idle pass then runs as the window's would.
  void SaveAndReplay(const TConsultationSession& saved, TConsultationSession& replayed) {
    const std::string bytes = WriteCaseFile({CaseOfSession(saved, "Случай")}, "replay.okb", digest_);
    TCaseFile file;
    TCaseFileResult fault = ParseCaseFile(bytes, file);
    ASSERT_TRUE(fault.Ok()) << fault.Text() << "\n" << bytes;
    ASSERT_TRUE(CheckCaseFileBase(file, digest_, fault)) << fault.Text();
    Open(replayed);
    // ReplayCase starts the consultation itself, so the session is only opened beforehand. It
    // leaves the session due for its next question, while the saved one has already asked it or
    // finished; the Idle that follows brings both to the same point.
    ASSERT_TRUE(ReplayCase(replayed, file.cases[0], fault)) << fault.Text() << "\n" << bytes;
    replayed.Idle();
  }

  test::TTempFolder folder_;
  std::string base_;
  std::string digest_;
};

TEST_F(CaseReplayTest, ReplayingASavedCaseGivesTheSameConsultationToTheBit) {
  using TScript = std::function<void(TConsultationSession&)>;
  const auto answer = [](const char* text) {
    return [text](TConsultationSession& s) {
      // Idle runs only when a question is due, so a script can list answers one after another with
      // no asking step between them.
      if (s.State() == TConsultationState::Due) s.Idle();
      ASSERT_EQ(s.AcceptAnswer(text), TAnswerResult::Accepted) << text;
    };
  };
  const TScript method = [](TConsultationSession& s) { s.SwitchAnswerMethod(); };
  const TScript ask = [](TConsultationSession& s) { s.Idle(); };
  // Must start from the Due state, since Idle returns false while a question waits and the loop
  // would end at once. The answer 0.6 is valid by either method: it lies within -5 to 5 and within
  // 0 to 1.
  const TScript toEnd = [](TConsultationSession& s) {
    while (s.Idle() && s.AnswerPending()) ASSERT_EQ(s.AcceptAnswer("0.6"), TAnswerResult::Accepted);
  };
  // Takes rows of the processed list, counted from 0: after the answers 4, -1 and 2, withdrawing
  // row 1 leaves 4 and 2.
  const auto withdraw = [](std::vector<int> rows) {
    return [rows](TConsultationSession& s) { s.Withdraw(rows); };
  };
  const auto off = [](std::vector<std::int32_t> numbers) {
    return [numbers](TConsultationSession& s) { s.SwitchOffNumbers(numbers); };
  };
  struct Case {
    const char* what;
    bool startWithProbabilities;
    std::vector<TScript> script;
  };
  const Case cases[] = {
      {"coefficients, waiting", false, {answer("5"), answer("-2.5"), ask}},
      {"probabilities, waiting", true, {answer("0.9"), answer("0.123456"), answer("0"), ask}},
      {"mixed methods, finished", false, {answer("3.7"), method, answer("0.35"), method, toEnd}},
      {"withdrawals before saving", false, {answer("4"), answer("-1"), answer("2"), withdraw({1}), ask}},
      {"withdrawal, then on to the end", true, {answer("0.8"), answer("0.1"), withdraw({0}), method, toEnd}},
      {"switched off before and during", false, {off({4}), answer("5"), off({2}), answer("-5"), ask}},
      {"switched off, finished", true, {off({1, 3}), toEnd}},
      {"nothing answered yet", false, {ask}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TConsultationSession saved;
    Open(saved);
    if (c.startWithProbabilities) saved.SwitchAnswerMethod();
    saved.Run();
    for (const TScript& step : c.script) step(saved);
    TConsultationSession replayed;
    // The replaying session gets the method the saved one started with. Where a script switches it
    // once, the saved session ends on coefficients and the replaying one must still be on
    // probabilities.
    if (c.startWithProbabilities) replayed.SwitchAnswerMethod();
    SaveAndReplay(saved, replayed);
    EXPECT_TRUE(Snap(replayed) == Snap(saved));
    EXPECT_EQ(replayed.ProcessedRows(), saved.ProcessedRows());
    EXPECT_EQ(replayed.ResultRows(), saved.ResultRows());
    EXPECT_EQ(replayed.NonactiveRows(), saved.NonactiveRows());
    // The answer method is the user's preference: the one in force before.
    EXPECT_EQ(replayed.Preferences().answerAsCF, !c.startWithProbabilities);
  }
}

TEST_F(CaseReplayTest, AFaultyCaseChangesNothing) {
  struct Case {
    std::string bytes;
    // Row counts the lines of the file from 1, column its comma-separated fields. Column 0 stands
    // for a fault of the whole line, and 0 in both for an empty file.
    std::int32_t row;
    std::int32_t column;
    const char* message;
    TCaseCode code = TCaseCode::kMismatch;  // the file reads, but does not fit the base
  };
  const std::string other = "# base: other.okb sha256:" + std::string(64, '0') + "\n";
  // The first six faults are reported at the third field of the case's own line, even where the
  // number at fault stands in the header. In the fourth, the method field gives cf to the first
  // answer and p to the second, so 1.5 is refused as a probability though it would fit the scale
  // of -5 to 5.
  const Case cases[] = {
      {"case,0,9\nx,5,1\n", 2, 3, "свидетельства №9 нет в базе знаний"},
      {"case,0,5\nx,5,1\n", 2, 3, "№5 не может быть задано"},
      {"case,1,0\nx,5,7\n", 2, 3, "ответ «7» вне шкалы коэффициентов уверенности -5 … 5"},
      {"case,1,0,method\nx,5,1.5,cf p\n", 2, 3, "вероятность «1.5» вне пределов 0 … 1"},
      {"case,1,off\nx,5,8\n", 2, 3, "отключённого свидетельства №8 нет"},
      {"case,1,outcome\nx,5,Корь\n", 2, 3, "исхода «Корь» нет в базе знаний"},
      {other + "case,1\nx,5\n", 1, 0, "другой базы знаний («other.okb»)"},
      {"case,1\nx,\"5\n", 2, 2, "кавычка не закрыта", TCaseCode::kMalformed},
      {"", 0, 0, "файл пуст", TCaseCode::kEmpty},
  };
  TConsultationSession session;
  Open(session);
  session.Run();
  session.Idle();
  ASSERT_EQ(session.AcceptAnswer("2"), TAnswerResult::Accepted);
  session.Idle();
  // Taken in mid-consultation, with one answer given and the next question waiting, so that a
  // replay which restarts the session and then fails would show.
  const TSnapshot before = Snap(session);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TCaseFile file;
    TCaseFileResult fault = ParseCaseFile(c.bytes, file);
    // The chain stops at the first stage that fails, which keeps its fault and leaves cases[0]
    // unread when parsing has failed.
    const bool replayed = fault.Ok() && CheckCaseFileBase(file, digest_, fault) &&
                          ReplayCase(session, file.cases[0], fault);
    EXPECT_FALSE(replayed);
    EXPECT_EQ(fault.code, c.code) << CaseCodeName(fault.code);
    EXPECT_EQ(fault.line, c.row);
    EXPECT_EQ(fault.column, c.column);
    EXPECT_NE(fault.reason.find(c.message), std::string::npos) << fault.reason;
    EXPECT_TRUE(Snap(session) == before);
  }
}

TEST_F(CaseReplayTest, ACaseSavedOnAnotherScaleGivesTheSameAnswers) {
  TPreferences wide;
  SetDefaultPreferences(wide);
  wide.responseNo = -10.0f;
  wide.responseYes = 10.0f;
  TConsultationSession saved;
  Open(saved);
  saved.SetPreferences(wide);
  saved.Run();
  for (const char* text : {"8", "-3.3", "10", "0.7"}) {
    saved.Idle();
    ASSERT_EQ(saved.AcceptAnswer(text), TAnswerResult::Accepted);
  }
  saved.Idle();
  const std::string bytes = WriteCaseFile({CaseOfSession(saved, "x")}, "", "", &saved.Preferences());
  TCaseFile file;
  TCaseFileResult fault = ParseCaseFile(bytes, file);
  ASSERT_TRUE(fault.Ok()) << fault.Text();
  TConsultationSession replayed;  // the default scale -5 .. 5
  Open(replayed);
  // Rewrites the answers in place and must come before the replay, as 8 and 10 lie outside -5 to
  // 5. The first becomes 8 / 10 * 5 = 4.
  ASSERT_TRUE(AdaptCaseFileScale(file, replayed.Preferences(), fault)) << fault.Text();
  EXPECT_EQ(file.cases[0].answers[0].text, "4");
  ASSERT_TRUE(ReplayCase(replayed, file.cases[0], fault)) << fault.Text();
  replayed.Idle();
  // Processed rows print coefficients on the scale in force, so they differ here and the full
  // snapshots are not compared.
  EXPECT_EQ(Snap(replayed).probabilities, Snap(saved).probabilities);
  EXPECT_EQ(replayed.ResultRows(), saved.ResultRows());
  EXPECT_EQ(replayed.QueryLines(), saved.QueryLines());

  // A coefficient beyond the file's own scale is a fault of the file.
  fault = ParseCaseFile("# scale: -1,1\ncase,0,1,method\nx,0.5,2,cf\n", file);
  ASSERT_TRUE(fault.Ok());
  EXPECT_FALSE(AdaptCaseFileScale(file, replayed.Preferences(), fault));
  EXPECT_EQ(fault.Text(), "строка 3, столбец 3: ответ «2» вне шкалы файла -1 … 1");
}

TEST_F(CaseReplayTest, TheFilesScaleAppliesToAnswersWithoutAMethodColumn) {
  // No method column: the answers are typed on the method in force, and as
  // coefficients on the file's scale, not on the one in force.
  const std::string bytes = "# scale: -10,10\ncase,№0,№3\nx,10,5\n";
  // As coefficients, 10 and 5 become 10 / 10 * 5 = 5 and 5 / 10 * 5 = 2.5; as probabilities the
  // texts stay as typed.
  struct Case {
    bool inForceAsCertainty;
    std::vector<std::string> texts;
  } cases[] = {{true, {"5", "2.5"}}, {false, {"10", "5"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inForceAsCertainty);
    TCaseFile file;
    TCaseFileResult fault = ParseCaseFile(bytes, file);
    ASSERT_TRUE(fault.Ok()) << fault.Text();
    TConsultationSession session;  // the scale -5 .. 5
    Open(session);
    TPreferences p = session.Preferences();
    p.answerAsCF = c.inForceAsCertainty;
    session.SetPreferences(p);
    ASSERT_TRUE(AdaptCaseFileScale(file, session.Preferences(), fault)) << fault.Text();
    std::vector<std::string> texts;
    for (const TCaseAnswer& a : file.cases[0].answers) texts.push_back(a.text);
    EXPECT_EQ(texts, c.texts);
    // The conversion lets 10 through unchanged as a probability, but it is no answer between 0 and
    // 1, so only the coefficient case goes on to CheckCase.
    if (c.inForceAsCertainty) {
      EXPECT_TRUE(CheckCase(session, file.cases[0], fault)) << fault.Text();
    }
  }
  // The batch names the method of such answers itself.
  TCaseFile file;
  TCaseFileResult fault = ParseCaseFile(bytes, file);
  ASSERT_TRUE(fault.Ok());
  // The bool decides, since the two calls differ in nothing else. The first must leave the file as
  // it was, or the second could not turn 10 into 5.
  ASSERT_TRUE(AdaptCaseFileScale(file, TPreferences{}, false, fault));
  EXPECT_EQ(file.cases[0].answers[0].text, "10");
  ASSERT_TRUE(AdaptCaseFileScale(file, TPreferences{}, true, fault));
  EXPECT_EQ(file.cases[0].answers[0].text, "5");
}

TEST_F(CaseReplayTest, AnswersAreGivenInColumnOrderWhateverTheirSignificance) {
  TCaseFile file;
  TCaseFileResult fault;
  // Evidence 3 is asked first although the base would ask another.
  fault = ParseCaseFile("case,№3,№0\nx,5,-5\n", file);
  ASSERT_TRUE(fault.Ok());
  TConsultationSession session;
  Open(session);
  std::vector<std::int32_t> asked;
  ASSERT_TRUE(ReplayCase(session, file.cases[0], fault, [&](const TCaseAnswer& a) { asked.push_back(a.evidence); }));
  EXPECT_EQ(asked, (std::vector<std::int32_t>{3, 0}));
  ASSERT_EQ(session.ProcessedRows().size(), 2u);
  EXPECT_NE(session.ProcessedRows()[0].find(test::TTempFolder::ToCp1251("Насморк")), std::string::npos);
  EXPECT_EQ(session.State(), TConsultationState::Due);
}

}  // namespace
}  // namespace okb
