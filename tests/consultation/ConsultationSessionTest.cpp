/*
 * Drives a consultation session through its public calls and checks the states, texts and lists it
 * offers for display. Open loads a base, Run starts the consultation, Idle asks the most
 * significant evidence or finishes, and AcceptAnswer records the reply and makes the next pass
 * due. Run on a started consultation resets it. An evidence that has been asked but not answered
 * stands in neither the active nor the processed rows. The session's texts are in code page 1251
 * and are turned into UTF-8 before they are compared with Russian literals.
 */
#include "ConsultationSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CFormat.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"
#include "ListRows.h"
#include "TestBases.h"
#include "ResultMatchers.h"

namespace okb {
namespace {

using test::MedicalBase;
using test::TTempFolder;

std::string Utf8(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

std::vector<std::string> Utf8(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(Cp1251ToUtf8(line));
  return out;
}

// Gathers the change flags of successive notifications with OR, so a test that wants those of one
// call alone must clear the field first.
class TRecordingObserver : public TSessionObserver {
 public:
  void SessionChanged(unsigned changes) override {
    all |= changes;
    ++calls;
  }
  unsigned all = 0;
  int calls = 0;
};

class ConsultationSessionTest : public ::testing::Test {
 protected:
  // Called by the tests that need it and not from a SetUp, because others start with an empty
  // session or open another base.
  void LoadMedical() {
    medical_ = folder_.WriteBase("medical.okb", MedicalBase());
    ASSERT_TRUE(session_.Open(medical_).Ok());
  }
  // Runs the consultation and asks the first evidence.
  void StartAndAsk() {
    // Needs a base with at least one evidence worth asking: with none, Idle goes straight to
    // Finished and the state check fails.
    session_.Run();
    ASSERT_TRUE(session_.Idle());
    ASSERT_EQ(session_.State(), TConsultationState::Waiting);
  }
  // Answers are kept as probabilities from 0 to 1 whatever the method, so 2.5 on the scale -5 to 5
  // is found here as 0.75. The list must not be empty.
  float LastAnswer() const { return session_.ProcessedList().items.back()->Answer; }

  TTempFolder folder_;
  std::string medical_;
  TConsultationSession session_;
};

// ---- States and transitions ----

TEST_F(ConsultationSessionTest, WalksEveryStateAndTransition) {
  const std::string good = folder_.WriteBase("medical.okb", MedicalBase());
  const std::string other = folder_.WriteBase("other.okb", {"", "Вопрос", "", "Исход,0.5,0,0.9,0.1"});
  // Never written to the folder, so opening it has to fail.
  const std::string missing = (folder_.Path() / "missing.okb").string();

  using S = TConsultationState;
  // Controls: run, runResets, knowledgeBaseCommands, undo, answerEntry.
  const TControlStates none{false, false, false, false, false};
  const TControlStates loaded{true, false, true, false, false};
  const TControlStates running{true, true, true, false, false};
  const TControlStates asking{true, true, true, false, true};
  const TControlStates runningUndo{true, true, true, true, false};
  // Undo changes when a question is asked, not when an answer is given: after the first answer the
  // controls are still those of running, and become askingUndo once the second question is up.
  const TControlStates askingUndo{true, true, true, true, true};

  // The rows form one continuous script on one session, so each expectation depends on the rows
  // before it. Question numbers follow the answers left: after three answers, withdrawing row 1
  // leaves two and the next question is the third; withdrawing row 0 then leaves one and the next
  // is the second.
  struct Step {
    const char* action;
    std::string argument;
    S state;
    TControlStates controls;
    const char* firstQueryLine;  // nullptr: not checked; "": no line at all
  } steps[] = {
      {"run", "", S::Empty, none, ""},          // no base: nothing happens
      {"idle", "", S::Empty, none, ""},
      {"load", missing, S::Empty, none, ""},    // failed load: unchanged
      {"load", good, S::Loaded, loaded, ""},
      {"idle", "", S::Loaded, loaded, ""},
      {"answer", "1", S::Loaded, loaded, ""},   // nothing asked: ignored
      {"run", "", S::Due, running, ""},
      {"idle", "", S::Waiting, asking, "(1) Свидетельство:"},
      {"answer", "6", S::Waiting, asking, "(1) Свидетельство:"},  // refused
      {"answer", "", S::Waiting, asking, "(1) Свидетельство:"},   // refused
      {"answer", "2.5", S::Due, running, "(1) Свидетельство:"},
      {"idle", "", S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"method", "", S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"method", "", S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"off", "0", S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"on", "0", S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"sort", "", S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"load", missing, S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"run", "", S::Loaded, loaded, "Консультация прекращена."},  // reset while waiting
      {"run", "", S::Due, running, "Консультация прекращена."},   // kept until asked
      {"idle", "", S::Waiting, asking, "(1) Свидетельство:"},
      {"answer", "0", S::Due, running, nullptr},
      {"idle", "", S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"answer", "0", S::Due, runningUndo, nullptr},
      {"idle", "", S::Waiting, askingUndo, "(3) Свидетельство:"},
      {"answer", "0", S::Due, runningUndo, nullptr},
      {"idle", "", S::Finished, runningUndo, "Все данные обработаны."},
      {"idle", "", S::Finished, runningUndo, "Все данные обработаны."},
      {"undo", "1", S::Due, runningUndo, "Все данные обработаны."},  // withdraw after the end
      {"idle", "", S::Waiting, askingUndo, "(3) Свидетельство:"},
      {"undo", "0", S::Due, runningUndo, nullptr},  // withdraw while waiting
      {"idle", "", S::Waiting, askingUndo, "(2) Свидетельство:"},
      {"answer", "0", S::Due, runningUndo, nullptr},
      {"idle", "", S::Waiting, askingUndo, "(3) Свидетельство:"},
      {"answer", "0", S::Due, runningUndo, nullptr},
      {"idle", "", S::Finished, runningUndo, "Все данные обработаны."},
      {"run", "", S::Loaded, loaded, ""},  // reset after the end: query area empty
      {"run", "", S::Due, running, ""},
      {"idle", "", S::Waiting, asking, "(1) Свидетельство:"},
      {"load", other, S::Loaded, loaded, ""},  // a new base ends the consultation
  };

  // Return values are ignored, since the script holds failed loads and refused answers on purpose;
  // what counts is the state they leave behind.
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.action) + " " + step.argument);
    const std::string action = step.action;
    if (action == "run") {
      // One call both starts and resets: from Loaded it goes to Due, from a started consultation
      // back to Loaded, and with no base it does nothing.
      session_.Run();
    } else if (action == "idle") {
      session_.Idle();
    } else if (action == "load") {
      session_.Open(step.argument);
    } else if (action == "answer") {
      session_.AcceptAnswer(step.argument);
    } else if (action == "method") {
      session_.SwitchAnswerMethod();
    } else if (action == "off") {
      // SwitchOff takes rows of the active list and SwitchOn rows of the switched-off list, so the
      // later step with row 0 brings back the evidence this one removes.
      session_.SwitchOff({std::stoi(step.argument)});
    } else if (action == "on") {
      session_.SwitchOn({std::stoi(step.argument)});
    } else if (action == "sort") {
      session_.SetResultSortMode(kSortByValue);
      session_.SetActiveSortMode(kSortByValue);
      session_.SetDisabledSortMode(kSortByName);
    } else if (action == "undo") {
      session_.Withdraw({std::stoi(step.argument)});
    }
    EXPECT_EQ(session_.State(), step.state);
    EXPECT_EQ(session_.Controls(), step.controls);
    if (step.firstQueryLine != nullptr) {
      const std::vector<std::string> lines = Utf8(session_.QueryLines());
      if (*step.firstQueryLine == '\0') {
        EXPECT_TRUE(lines.empty());
      } else {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], step.firstQueryLine);
      }
    }
    EXPECT_EQ(session_.RunCaption(), session_.ConsultationStarted() ? RunResetCaption() : RunStartCaption());
  }
}

TEST_F(ConsultationSessionTest, AsksTheMostSignificantEvidenceWithItsNumber) {
  LoadMedical();
  StartAndAsk();
  // The number in brackets is the place in the order of asking, not the evidence's own number,
  // which is 2 here.
  EXPECT_EQ(Utf8(session_.QueryLines()),
            (std::vector<std::string>{"(1) Свидетельство:", "Болит ли горло?"}));
  EXPECT_EQ(session_.AnswerText(), "0");
  EXPECT_EQ(session_.AnswerCount(), 1);
  ASSERT_NE(session_.AskedQuestion(), nullptr);
  EXPECT_EQ(session_.AskedQuestion()->Number, 2);
  // The asked evidence has left the active list.
  EXPECT_EQ(session_.ActiveRows().size(), 2u);
  // The asked evidence is counted as processed although it has no answer yet; the processed rows
  // leave it out until then.
  EXPECT_EQ(session_.ProcessedCount(), 1);
}

TEST_F(ConsultationSessionTest, ClosingLinesCountTheAnswers) {
  // Both probabilities are 0.5, so no answer could move the outcome and the first pass finishes
  // without asking.
  const std::string flat = folder_.WriteBase("flat.okb", {"", "Вопрос", "", "Исход,0.5,0,0.5,0.5"});
  ASSERT_TRUE(session_.Open(flat).Ok());
  session_.Run();
  // Closing the consultation counts as work done, so this pass returns true and only the one after
  // it returns false.
  ASSERT_TRUE(session_.Idle());
  EXPECT_EQ(session_.State(), TConsultationState::Finished);
  EXPECT_EQ(Utf8(session_.QueryLines()),
            (std::vector<std::string>{"Все данные обработаны.", "Свидетельств учтено: 0.",
                                      "Конец консультации."}));
  EXPECT_TRUE(session_.AnswerText().empty());
  EXPECT_FALSE(session_.Idle());
}

TEST_F(ConsultationSessionTest, IdleWithNothingDueTouchesNothing) {
  LoadMedical();
  TRecordingObserver observer;
  session_.SetObserver(&observer);
  EXPECT_FALSE(session_.Idle());
  session_.Run();
  // Run only makes a pass due and reports it; the question itself is asked by Idle.
  EXPECT_NE(observer.all & kChangeDue, 0u);
  ASSERT_TRUE(session_.Idle());
  // Calls are compared and not flags, so that even a repeated notification with no new flag would
  // be caught.
  const int calls = observer.calls;
  EXPECT_FALSE(session_.Idle());  // waiting for an answer
  EXPECT_EQ(observer.calls, calls);
}

TEST_F(ConsultationSessionTest, NumberAfterWithdrawalFollowsTheHistory) {
  LoadMedical();
  StartAndAsk();
  ASSERT_EQ(session_.AcceptAnswer("2"), TAnswerResult::Accepted);
  ASSERT_TRUE(session_.Idle());
  ASSERT_EQ(session_.AcceptAnswer("-1"), TAnswerResult::Accepted);
  ASSERT_TRUE(session_.Idle());
  // Two answers, the third evidence waits; withdraw the second answer.
  session_.Withdraw({1});
  EXPECT_EQ(session_.State(), TConsultationState::Due);
  EXPECT_EQ(session_.ProcessedRows().size(), 1u);
  ASSERT_TRUE(session_.Idle());
  // One answer is left, so the next question is the second, although the third had already been
  // asked. The withdrawal dropped that waiting question.
  EXPECT_EQ(Utf8(session_.QueryLines()[0]), "(2) Свидетельство:");
}

TEST_F(ConsultationSessionTest, WithdrawingTheOnlyAnswerDisablesUndoAtTheNextAsking) {
  LoadMedical();
  StartAndAsk();
  const int firstAsked = session_.AskedQuestion()->Number;
  ASSERT_EQ(session_.AcceptAnswer("3"), TAnswerResult::Accepted);
  ASSERT_TRUE(session_.Idle());
  EXPECT_TRUE(session_.Controls().undo);
  session_.Withdraw({0});
  EXPECT_TRUE(session_.ProcessedRows().empty());
  ASSERT_TRUE(session_.Idle());
  // Checked after Idle, because the undo control is brought up to date when a question is asked.
  EXPECT_FALSE(session_.Controls().undo);
  EXPECT_EQ(session_.AskedQuestion()->Number, firstAsked);  // asked again
}

// A consultation that ended at its one answer: that answer is withdrawn too,
// and its evidence asked again.
TEST_F(ConsultationSessionTest, WithdrawingTheOneAnswerOfAFinishedConsultation) {
  // The base has a single evidence, so the pass after its answer finishes, and the evidence asked
  // again can only be number 0.
  ASSERT_TRUE(session_.Open(folder_.WriteBase("one.okb", {"Одно", "", "Вопрос?", "", "H,0.5,0,0.9,0.1"})).Ok());
  StartAndAsk();
  ASSERT_EQ(session_.AcceptAnswer("3"), TAnswerResult::Accepted);
  session_.Idle();
  ASSERT_EQ(session_.State(), TConsultationState::Finished);
  ASSERT_EQ(session_.ProcessedRows().size(), 1u);
  session_.Withdraw({0});
  EXPECT_TRUE(session_.ProcessedRows().empty());
  ASSERT_TRUE(session_.Idle());
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
  EXPECT_EQ(session_.AskedQuestion()->Number, 0);
}

TEST_F(ConsultationSessionTest, WithdrawWithoutRowsOrAnswersDoesNothing) {
  LoadMedical();
  // Three calls in this test have nothing to withdraw: no consultation is running, no rows are
  // given, or the row lies beyond an empty list. The last two must also leave the waiting question
  // in place.
  session_.Withdraw({0});
  EXPECT_EQ(session_.State(), TConsultationState::Loaded);
  StartAndAsk();
  session_.Withdraw({});
  session_.Withdraw({5});
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
}

TEST_F(ConsultationSessionTest, SwitchingEveryEvidenceOffLetsTheAskedOneBeAnswered) {
  LoadMedical();
  StartAndAsk();
  // Three evidences less the asked one leave rows 0 and 1. The asked one is in neither list, so it
  // can still be answered, and with nothing left to ask the pass after that finishes.
  session_.SwitchOff({0, 1});
  EXPECT_TRUE(session_.ActiveRows().empty());
  EXPECT_EQ(session_.NonactiveRows().size(), 2u);
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
  ASSERT_EQ(session_.AcceptAnswer("1"), TAnswerResult::Accepted);
  ASSERT_TRUE(session_.Idle());
  EXPECT_EQ(session_.State(), TConsultationState::Finished);
}

TEST_F(ConsultationSessionTest, ResetReturnsToThePriorsAndKeepsSwitchedOffEvidences) {
  LoadMedical();
  // Taken before the start, while the outcomes still have the probabilities given in the base.
  const std::vector<std::string> priors = session_.ResultRows();
  StartAndAsk();
  session_.SwitchOff({0});
  ASSERT_EQ(session_.AcceptAnswer("5"), TAnswerResult::Accepted);
  EXPECT_NE(session_.ResultRows(), priors);
  session_.Run();
  EXPECT_EQ(session_.ResultRows(), priors);
  EXPECT_TRUE(session_.ProcessedRows().empty());
  EXPECT_EQ(session_.NonactiveRows().size(), 1u);
  // Of three evidences one stays switched off and the answered one is active again: 3 - 1 = 2.
  EXPECT_EQ(session_.ActiveRows().size(), 2u);
}

// ---- Answers ----

TEST_F(ConsultationSessionTest, ProbabilityAnswers) {
  // Only the leading number of a text counts: 0,25,3 becomes 0.25.3 and reads as 0.25. A minus, a
  // comma and a 0 read as -0.0, which is not below 0 and so passes. The words nan and inf have to
  // be refused although the C library's number parsing accepts them.
  struct Case {
    const char* text;
    bool accepted;
    float answer;
  } cases[] = {
      {"0.7", true, 0.7f},  {"1.5", false, 0}, {"-0.1", false, 0},    {"", false, 0},
      {"0.25xyz", true, 0.25f}, {" 1", true, 1.0f}, {"1e-1", true, 0.1f},
      // A decimal comma is a point; a text that does not start with a number is no answer.
      {"0,9", true, 0.9f}, {",5", true, 0.5f}, {" -,0", true, 0.0f}, {"0,25,3", true, 0.25f},
      {"abc", false, 0},   {",", false, 0},     {"-", false, 0},   {". 5", false, 0},
      {"x0.5", false, 0},  {"nan", false, 0},   {"inf", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row gets a fresh session, so that an accepted answer cannot affect the next row.
    TConsultationSession session;
    TPreferences preferences = session.Preferences();
    preferences.answerAsCF = false;
    session.SetPreferences(preferences);
    ASSERT_TRUE(session.Open(folder_.WriteBase("p.okb", MedicalBase())).Ok());
    session.Run();
    ASSERT_TRUE(session.Idle());
    // By probability the proposed text is 0, the lower end, and not the middle of the range.
    EXPECT_EQ(session.AnswerText(), "0");
    const TAnswerResult result = session.AcceptAnswer(c.text);
    EXPECT_EQ(result, c.accepted ? TAnswerResult::Accepted : TAnswerResult::Refused);
    if (c.accepted) {
      EXPECT_FLOAT_EQ(session.ProcessedList().items.back()->Answer, c.answer);
      EXPECT_FALSE(session.ProcessedList().items.back()->AsCertainty);
    } else {
      // A refusal records nothing and keeps the question open, so another answer can be given to
      // it.
      EXPECT_EQ(session.State(), TConsultationState::Waiting);
      EXPECT_TRUE(session.ProcessedRows().empty());
    }
  }
}

TEST_F(ConsultationSessionTest, CertaintyAnswersOnTheDefaultScale) {
  // The stored probability is (x - no) / (yes - no): for 2.5 that is (2.5 + 5) / 10 = 0.75. Both
  // ends are valid answers, and -5.1 lies just outside.
  struct Case {
    const char* text;
    bool accepted;
    float answer;
  } cases[] = {
      {"5", true, 1.0f}, {"-5", true, 0.0f}, {"0", true, 0.5f}, {"2.5", true, 0.75f},
      {"6", false, 0},   {"-5.1", false, 0}, {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TConsultationSession session;
    ASSERT_TRUE(session.Open(folder_.WriteBase("cf.okb", MedicalBase())).Ok());
    session.Run();
    ASSERT_TRUE(session.Idle());
    EXPECT_EQ(session.AnswerText(), "0");
    EXPECT_EQ(session.AcceptAnswer(c.text),
              c.accepted ? TAnswerResult::Accepted : TAnswerResult::Refused);
    if (c.accepted) {
      EXPECT_FLOAT_EQ(session.ProcessedList().items.back()->Answer, c.answer);
      EXPECT_TRUE(session.ProcessedList().items.back()->AsCertainty);
    }
  }
}

TEST_F(ConsultationSessionTest, ReversedScaleIsBoundedByItsEnds) {
  LoadMedical();
  TPreferences preferences = session_.Preferences();
  // With the ends exchanged the usual formula still holds, (-2.5 - 5) / (-5 - 5) = 0.75, but the
  // range check has to order the ends first, or no answer could pass it.
  preferences.responseNo = 5;
  preferences.responseYes = -5;
  session_.SetPreferences(preferences);
  StartAndAsk();
  EXPECT_EQ(session_.AcceptAnswer("6"), TAnswerResult::Refused);
  ASSERT_EQ(session_.AcceptAnswer("5"), TAnswerResult::Accepted);  // "no"
  EXPECT_FLOAT_EQ(LastAnswer(), 0.0f);
  ASSERT_TRUE(session_.Idle());
  ASSERT_EQ(session_.AcceptAnswer("-2.5"), TAnswerResult::Accepted);
  EXPECT_FLOAT_EQ(LastAnswer(), 0.75f);
}

TEST_F(ConsultationSessionTest, SwitchingTheMethodWhileWaitingReadsByTheNewMethod) {
  LoadMedical();
  StartAndAsk();
  EXPECT_EQ(session_.AcceptAnswer("0.5x7"), TAnswerResult::Accepted);  // CF 0.5 -> 0.55
  EXPECT_FLOAT_EQ(LastAnswer(), 0.55f);
  ASSERT_TRUE(session_.Idle());
  // The method belongs to the session and not to the question, so the same question stays, and
  // 2.5, a valid coefficient, is now refused as a probability. Each recorded answer carries its
  // own AsCertainty flag.
  session_.SwitchAnswerMethod();
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
  EXPECT_EQ(Utf8(session_.HintLine1()), "Вводите вероятность истинности свидетельства");
  EXPECT_EQ(Utf8(session_.HintLine2()), "(число от 0 до 1)");
  EXPECT_EQ(session_.AcceptAnswer("2.5"), TAnswerResult::Refused);
  EXPECT_EQ(session_.AcceptAnswer("0.3"), TAnswerResult::Accepted);
  EXPECT_FLOAT_EQ(LastAnswer(), 0.3f);
  EXPECT_FALSE(session_.ProcessedList().items.back()->AsCertainty);
}

// ---- Preferences ----

TEST_F(ConsultationSessionTest, ApplyPreferencesKeepsTheScaleWideAndItsMidpoint) {
  // The hints depend on the preferences and are there before a base is opened.
  EXPECT_EQ(Utf8(session_.HintLine1()), "Вводите коэффициент уверенности по шкале:");
  EXPECT_EQ(Utf8(session_.HintLine2()), "-5 (Нет) ... 0 (Не знаю) ... 5 (Да)");
  TPreferences preferences = session_.Preferences();
  preferences.responseNo = 2;
  preferences.responseYes = 2;
  // Equal ends would make the conversion divide by zero, so the upper one is moved to 2.00001. The
  // 100 given here is not used: the value becomes the middle of the ends, as (0 + 10) / 2 = 5 does
  // further down.
  preferences.responseUnknown = 100;
  session_.SetPreferences(preferences);
  EXPECT_FLOAT_EQ(session_.Preferences().responseYes, 2.00001f);
  EXPECT_FLOAT_EQ(session_.Preferences().responseUnknown, (2.00001f + 2.0f) * 0.5f);

  preferences.responseNo = 0;
  preferences.responseYes = 10;
  session_.SetPreferences(preferences);
  EXPECT_FLOAT_EQ(session_.Preferences().responseUnknown, 5.0f);
  EXPECT_EQ(Utf8(session_.HintLine2()), "0 (Нет) ... 5 (Не знаю) ... 10 (Да)");
  LoadMedical();
  StartAndAsk();
  EXPECT_EQ(session_.AnswerText(), "5");
}

// A scale whose ends a float cannot set 0.00001 apart would refuse every
// answer: it becomes the initial one.
TEST_F(ConsultationSessionTest, ScaleTooNarrowForSinglePrecisionFallsBackToTheInitialOne) {
  // Floats near 100000000 are 8 apart, so adding 0.00001 changes nothing and the width stays 0,
  // while 100000008 is the next float and is kept. At 7 the step is small enough for 7.00001. From
  // 3e38 to -3e38 the distance is 6e38, beyond the largest float of about 3.4e38.
  struct Case {
    float no;
    float yes;
    float keptNo;
    float keptYes;
  } cases[] = {
      {100000000.0f, 100000000.0f, -5, 5},
      {-3e38f, -3e38f, -5, 5},
      {INFINITY, 5, -5, 5},
      {3e38f, -3e38f, -5, 5},  // each end a float, their distance none
      {7, 7, 7, 7.00001f},
      {100000000.0f, 100000008.0f, 100000000.0f, 100000008.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no);
    TConsultationSession session;
    TPreferences preferences = session.Preferences();
    preferences.responseNo = c.no;
    preferences.responseYes = c.yes;
    session.SetPreferences(preferences);
    EXPECT_FLOAT_EQ(session.Preferences().responseNo, c.keptNo);
    EXPECT_FLOAT_EQ(session.Preferences().responseYes, c.keptYes);
    ASSERT_TRUE(session.Open(folder_.WriteBase("wide.okb", MedicalBase())).Ok());
    session.Run();
    ASSERT_TRUE(session.Idle());
    // The proposal, the midpoint, is an answer the scale takes.
    EXPECT_EQ(session.AcceptAnswer(session.AnswerText()), TAnswerResult::Accepted) << session.AnswerText();
  }
}

TEST_F(ConsultationSessionTest, ProcessedRowsFollowALaterScale) {
  LoadMedical();
  StartAndAsk();
  ASSERT_EQ(session_.AcceptAnswer("2.5"), TAnswerResult::Accepted);
  EXPECT_EQ(Utf8(session_.ProcessedRows()), (std::vector<std::string>{"   1) КУ (2.5) Болит ли горло?"}));
  TPreferences preferences = session_.Preferences();
  preferences.responseNo = 0;
  preferences.responseYes = 10;
  session_.SetPreferences(preferences);
  // The answer is stored as 0.75 and turned back into a coefficient for display: 0 + 0.75 * 10 =
  // 7.5. Nothing has to be answered again.
  EXPECT_EQ(Utf8(session_.ProcessedRows()), (std::vector<std::string>{"   1) КУ (7.5) Болит ли горло?"}));
  preferences.resultsAsProbabilities = false;
  session_.SetPreferences(preferences);
  EXPECT_NE(Utf8(session_.ResultRows()[0]).find(" %)  "), std::string::npos);
}

// ---- Lists ----

TEST_F(ConsultationSessionTest, LoadShowsTheBase) {
  LoadMedical();
  EXPECT_EQ(Utf8(session_.KnowledgeBaseLabel()),
            "Файл  \"medical.okb\"  (свидетельств: 3, исходов: 3)");
  EXPECT_EQ(session_.FileName(), medical_);
  EXPECT_EQ(Utf8(session_.DescriptionLines()),
            (std::vector<std::string>{"Учебная база", "для проверки консультации"}));
  // Alphabetical at start, for outcomes and evidences alike.
  EXPECT_EQ(Utf8(session_.ResultRows()),
            (std::vector<std::string>{"  (0.10000)  Ангина", "  (0.50000)  Грипп",
                                      "  (0.30000)  Простуда"}));
  EXPECT_EQ(Utf8(session_.ActiveRows()),
            (std::vector<std::string>{"+ Болит ли горло?", "+ Есть ли жар?", "+ Есть ли кашель?"}));
  // The first figure counts evidences that can still matter, the second those that no longer can,
  // whose rows start with a minus.
  EXPECT_EQ(session_.ActiveCountLabel(), "(3+0)");
  EXPECT_EQ(session_.NonactiveCountLabel(), "(0)");
  EXPECT_TRUE(session_.ProcessedRows().empty());
}

TEST_F(ConsultationSessionTest, FailedLoadKeepsThePreviousBaseAndReportsThePosition) {
  LoadMedical();
  const std::string bad = folder_.WriteBase(
      "bad.okb", {"Sample base", "", "First question", "Second question", "",
                  "H1,0.3,0,0.9,0.2,1,0.7,0.4", "H2,0.5,2,0.4,0.3"});
  const TLoadResult result = session_.Open(bad);
  EXPECT_THAT(result.code, okb::test::IsResult(okb::kUnknownEvidence));
  EXPECT_EQ(result.line, 7);
  EXPECT_EQ(result.column, 8);
  EXPECT_EQ(Utf8(LoadMessage(result.code, result.line, result.column)),
            "Ошибка при открытии файла базы знаний:\nв правиле вывода ссылка на несуществующее "
            "свидетельство\n(7 строка, 8 столбец)");
  // A failed load replaces nothing: file name, outcomes and description are still those of the
  // base opened before.
  EXPECT_EQ(session_.FileName(), medical_);
  EXPECT_EQ(session_.ResultRows().size(), 3u);
  EXPECT_EQ(Utf8(session_.DescriptionLines()[0]), "Учебная база");
}

TEST_F(ConsultationSessionTest, SortModesReorderOnlyTheirList) {
  LoadMedical();
  session_.SetResultSortMode(kSortByValue);
  EXPECT_EQ(Utf8(session_.ResultRows()),
            (std::vector<std::string>{"  (0.50000)  Грипп", "  (0.30000)  Простуда",
                                      "  (0.10000)  Ангина"}));
  // The active rows are still alphabetical here, so row 1 is the question about fever; throat and
  // cough remain.
  session_.SwitchOff({1});
  const std::string label = session_.ActiveCountLabel();
  session_.SetDisabledSortMode(kSortByValue);
  EXPECT_EQ(session_.ActiveCountLabel(), label);
  session_.SetActiveSortMode(kSortByValue);
  // Significances: горло 0.967, кашель 0.614.
  EXPECT_EQ(Utf8(session_.ActiveRows()),
            (std::vector<std::string>{"+ Болит ли горло?", "+ Есть ли кашель?"}));
  // A value that is no mode is ignored and the mode in force stays.
  session_.SetResultSortMode(7);  // not a mode
  EXPECT_EQ(session_.ResultSortMode(), kSortByValue);
}

TEST_F(ConsultationSessionTest, CountLabelSeparatesIrrelevantEvidences) {
  // Evidence 0 has the probabilities 1 and 0 for A, so a certain yes gives 0.5 * 1 / (0.5 * 1 +
  // 0.5 * 0) = 1. A1 and A2 bear on A alone and can no longer change anything, while B1 to B3
  // still bear on B, hence the label 3+2.
  const std::string base = folder_.WriteBase(
      "settle.okb", {"", "Решающий", "A1", "A2", "B1", "B2", "B3", "",
                     "A,0.5,0,1,0,1,0.8,0.3,2,0.7,0.2", "B,0.5,3,0.8,0.3,4,0.7,0.2,5,0.6,0.3"});
  TPreferences preferences = session_.Preferences();
  preferences.answerAsCF = false;
  session_.SetPreferences(preferences);
  ASSERT_TRUE(session_.Open(base).Ok());
  StartAndAsk();
  EXPECT_EQ(Utf8(session_.QueryLines()[1]), "Решающий");
  ASSERT_EQ(session_.AcceptAnswer("1"), TAnswerResult::Accepted);  // settles A at 1
  EXPECT_EQ(session_.ActiveCountLabel(), "(3+2)");
  EXPECT_EQ(Utf8(session_.ActiveRows()),
            (std::vector<std::string>{"- A1", "- A2", "+ B1", "+ B2", "+ B3"}));
  EXPECT_EQ(Utf8(session_.ResultRows()[0]), "+ (1.00000)  A");
}

TEST_F(ConsultationSessionTest, RowsMapToTheItemsItemAtGives) {
  std::vector<std::string> lines = {"Большая база", ""};
  const int n = 400;
  // 7919 shares no factor with 400, so each number from 0 to 399 comes up once, in a scrambled
  // order: 0, 319, 238 and so on.
  for (int i = 0; i < n; ++i) lines.push_back("Свидетельство " + std::to_string((i * 7919) % n));
  lines.push_back("");
  for (int h = 0; h < 20; ++h) {
    std::string line = "Исход " + std::to_string(h) + ",0." + std::to_string(h % 9 + 1);
    for (int k = 0; k < 30; ++k) {
      // Evidence numbers do not repeat within a rule, since the largest step, 29 * 13 = 377, is
      // below 400. The probabilities run from 0.1 to 0.8, never 0 or 1, so no single answer
      // settles an outcome for certain.
      const int e = (h * 31 + k * 13) % n;
      line += "," + std::to_string(e) + ",0." + std::to_string((k % 8) + 1) + ",0." +
              std::to_string((k * 3 % 8) + 1);
    }
    lines.push_back(line);
  }
  ASSERT_TRUE(session_.Open(folder_.WriteBase("big.okb", lines)).Ok());
  session_.SetActiveSortMode(kSortByValue);
  StartAndAsk();
  ASSERT_EQ(session_.AcceptAnswer("3"), TAnswerResult::Accepted);
  ASSERT_TRUE(session_.Idle());
  // Done while a question waits, so that the lists compared below have been through asking,
  // answering and switching off.
  session_.SwitchOff({0, 5, 17, 40});
  ASSERT_EQ(session_.AcceptAnswer("-2"), TAnswerResult::Accepted);
  ASSERT_TRUE(session_.Idle());

  auto& engine = const_cast<TOstrel&>(session_.Engine());
  const auto& active = session_.ActiveList();
  const auto& nonactive = session_.NonactiveList();
  ASSERT_EQ(active.items.size(), static_cast<std::size_t>(session_.ActiveCount()));
  ASSERT_EQ(nonactive.items.size(), 4u);
  for (std::size_t r = 0; r < active.items.size(); ++r) {
    // Pointers are compared, so a row must stand for the very object the engine keeps at that
    // index, not for one with equal text.
    ASSERT_EQ(active.items[r], engine.Questions()->ItemAt(static_cast<std::int32_t>(r)));
    ASSERT_EQ(active.rows[r], EvidenceRow(*active.items[r]));
  }
  // The engine's questions lie in one list in three parts: active, then processed with the waiting
  // one included, then switched off. The switched-off rows therefore begin after the other two
  // counts.
  const std::int32_t offset = session_.ActiveCount() + session_.ProcessedCount();
  for (std::size_t r = 0; r < nonactive.items.size(); ++r) {
    ASSERT_EQ(nonactive.items[r], engine.Questions()->ItemAt(static_cast<std::int32_t>(r) + offset));
  }
  const auto& processed = session_.ProcessedList();
  for (std::size_t r = 0; r < processed.items.size(); ++r) {
    ASSERT_EQ(processed.items[r], engine.Steps()->ItemAt(static_cast<std::int32_t>(r)));
  }
  const auto& results = session_.ResultList();
  for (std::size_t r = 0; r < results.items.size(); ++r) {
    ASSERT_EQ(results.items[r], engine.Hypotheses()->ItemAt(static_cast<std::int32_t>(r)));
  }
}

TEST_F(ConsultationSessionTest, SwitchingByNumberAndConfigurationSwitchOff) {
  medical_ = folder_.WriteBase("medical.okb", MedicalBase());
  // The base has no evidence 99; that number is passed over and the load still succeeds.
  ASSERT_TRUE(session_.Open(medical_, {1, 99}).Ok());
  EXPECT_EQ(Utf8(session_.NonactiveRows()), (std::vector<std::string>{"+ Есть ли кашель?"}));
  EXPECT_EQ(session_.SwitchedOffNumbers(), (std::vector<std::int32_t>{1}));
  // The numbers returned are those that changed nothing: 1 is off already, 4 and 99 do not exist,
  // so only 0 is switched. Switching on works alike: 2 was not off and is returned, 1 is switched
  // on, and 0 remains off.
  EXPECT_EQ(session_.SwitchOffNumbers({0, 1, 4, 99}), (std::vector<std::int32_t>{1, 4, 99}));
  EXPECT_EQ(session_.NonactiveRows().size(), 2u);
  EXPECT_EQ(session_.SwitchOnNumbers({1, 2}), (std::vector<std::int32_t>{2}));
  EXPECT_EQ(session_.SwitchedOffNumbers(), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(session_.NonactiveCountLabel(), "(1)");
}

TEST_F(ConsultationSessionTest, ObserverHearsOfEveryChangedPart) {
  TRecordingObserver observer;
  // Set before the base is loaded, so that the notifications of the load are heard.
  session_.SetObserver(&observer);
  LoadMedical();
  for (const unsigned part : {kChangeResults, kChangeActive, kChangeNonactive, kChangeProcessed,
                              kChangeQuery, kChangeControls, kChangeKnowledgeBase}) {
    EXPECT_NE(observer.all & part, 0u) << part;
  }
  observer.all = 0;
  session_.SwitchAnswerMethod();
  // Equality and not a bit test: with no consultation running, changing the method must touch the
  // hints and nothing else.
  EXPECT_EQ(observer.all, static_cast<unsigned>(kChangeHints));
}

}  // namespace
}  // namespace okb
