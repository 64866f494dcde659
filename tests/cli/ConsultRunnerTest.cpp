/*
 * Feeds a TConsultRunner typed lines and checks what they leave in the session, the two output
 * streams and the runner's own flags. The fixture opens the medical base; Feed then starts the
 * runner and hands it lines until it is done, while a test that looks at the streams line by line
 * calls Start and Take itself. Within one test each line acts on the state the earlier ones left,
 * and the next test gets a new fixture. Start comes once, before the first Take.
 */
#include "ConsultRunner.h"

#include <gtest/gtest.h>

#include <sstream>

#include "TestBases.h"

namespace okb::cli {
namespace {

class ConsultRunnerTest : public ::testing::Test {
 protected:
  // The runner already exists here, built with the fixture over a session that has no base yet, so
  // Start has to wait until this has run.
  void SetUp() override {
    ASSERT_TRUE(session_.Open(folder_.WriteBase("medical.okb", test::MedicalBase())).Ok());
  }
  // Lines left over once the runner is done are dropped, so a list may be longer than the
  // consultation. It starts the runner itself: call it once in a test and use Take for further
  // lines.
  void Feed(const std::vector<std::string>& lines) {
    runner_.Start();
    for (const std::string& line : lines) {
      if (runner_.Done()) break;
      runner_.Take(line);
    }
  }

  test::TTempFolder folder_;
  TConsultationSession session_;
  std::ostringstream out_;
  std::ostringstream err_;
  // Declared last because it is built from the session and both streams, which have to exist
  // before it and outlive it.
  TConsultRunner runner_{session_, out_, err_, TConsultOptions{}};
};

TEST_F(ConsultRunnerTest, RefusedLineAnswersTheSameEvidenceAgain) {
  Feed({"9", "1"});
  EXPECT_EQ(err_.str(), "Введено неверное значение\n");
  EXPECT_TRUE(runner_.HadRefusals());
  ASSERT_EQ(session_.ProcessedRows().size(), 1u);
  // The count includes the question now waiting: one row processed and the next evidence asked
  // make 2.
  EXPECT_EQ(session_.AnswerCount(), 2);
}

// A decimal comma reads as a point; a line that is no number is refused,
// never taken as the answer 0.
TEST_F(ConsultRunnerTest, DecimalCommaAndNonNumbers) {
  Feed({"abc", "2,5"});
  EXPECT_EQ(err_.str(), "Введено неверное значение\n");
  ASSERT_EQ(session_.ProcessedRows().size(), 1u);
  // Answers on the scale from -5 to 5 are kept as probabilities: (2.5 + 5) / 10 = 0.75.
  EXPECT_FLOAT_EQ(session_.ProcessedList().items[0]->Answer, 0.75f);
}

TEST_F(ConsultRunnerTest, EmptyLineTakesTheProposal) {
  Feed({""});
  ASSERT_EQ(session_.ProcessedRows().size(), 1u);
  // The proposal is 0, the middle of the scale: (0 + 5) / 10 = 0.5.
  EXPECT_FLOAT_EQ(session_.ProcessedList().items[0]->Answer, 0.5f);
}

TEST_F(ConsultRunnerTest, CommandsActAsTheWindowsCommands) {
  // The first evidence asked is number 2; 0 and 1 are open.
  Feed({":off 0", ":on 0", ":off 1", "1", ":undo 1", ":method"});
  EXPECT_EQ(err_.str(), "");
  // Evidence 0 went off and came back on, so only 1 remains; taking the answer back does not
  // switch it on again.
  EXPECT_EQ(session_.SwitchedOffNumbers(), (std::vector<std::int32_t>{1}));
  EXPECT_FALSE(session_.Preferences().answerAsCF);
  EXPECT_TRUE(session_.ProcessedRows().empty());
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
  // The bare :method above turned certainty off, so this line is given as a probability.
  runner_.Take("0.5");
  ASSERT_EQ(session_.ProcessedRows().size(), 1u);
  runner_.Take(":reset");
  EXPECT_TRUE(session_.ProcessedRows().empty());
  // A reset starts over rather than ending the run: the session is waiting for an answer again,
  // and only :quit makes the runner done.
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
  EXPECT_NE(out_.str().find("Консультация прекращена."), std::string::npos);
  runner_.Take(":quit");
  EXPECT_TRUE(runner_.Done());
}

TEST_F(ConsultRunnerTest, SkipSwitchesTheAskedEvidenceOff) {
  // Number 2 is asked first; skipped, it is switched off and 0 or 1 follows.
  Feed({":skip"});
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(session_.SwitchedOffNumbers(), (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(session_.ProcessedRows().empty());
  ASSERT_NE(session_.AskedQuestion(), nullptr);
  EXPECT_NE(session_.AskedQuestion()->Number, 2);
  // A skip is no answer: the count still stands at the first question, though another evidence is
  // now asked.
  EXPECT_EQ(session_.AnswerCount(), 1);
  runner_.Take(":skip now");
  EXPECT_NE(err_.str().find("Команде :skip не нужны параметры"), std::string::npos) << err_.str();
}

// The lines name an unknown command, leave out or garble a row number, or point at rows and
// evidences that are not there to act on. None of them may answer or end the question.
TEST_F(ConsultRunnerTest, BadCommandsAreRefused) {
  Feed({":frob", ":undo", ":undo x", ":undo 5", ":off 77", ":on 0"});
  EXPECT_TRUE(runner_.HadRefusals());
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
  EXPECT_TRUE(session_.ProcessedRows().empty());
  EXPECT_NE(err_.str().find("Неизвестная команда: :frob"), std::string::npos);
}

// Rows are numbered from 1, as the list shows them: 0 names none and is
// refused, and the answer stays.
TEST_F(ConsultRunnerTest, UndoZeroIsRefused) {
  Feed({"1", ":undo 0"});
  EXPECT_EQ(err_.str(), "Нет обработанного свидетельства с номером: 0\n");
  EXPECT_TRUE(runner_.HadRefusals());
  EXPECT_EQ(session_.ProcessedRows().size(), 1u);
}

// ":method p" names the method to take, so given twice it does not switch
// back; a command that takes nothing refuses what follows it rather than
// acting as if it were not there.
TEST_F(ConsultRunnerTest, MethodByNameAndCommandsWithoutParameters) {
  // The steps run in order on one runner, so asCertainty is the method carried over from the steps
  // before: the bare :method gives false only because ":method cf" came just ahead of it.
  struct Step {
    const char* line;
    bool asCertainty;  // in force afterwards
    const char* refusal;
  } steps[] = {
      {":method p", false, ""},
      {":method p", false, ""},
      {":method cf", true, ""},
      {":method", false, ""},
      {":method 1", false, "Команда :method принимает cf или p, а без них переключает способ ответа\n"},
      {":results all", false, "Команде :results не нужны параметры\n"},
      {":why 2", false, "Команде :why не нужны параметры\n"},
      {":list x", false, "Команде :list не нужны параметры\n"},
      {":reset now", false, "Команде :reset не нужны параметры\n"},
      {":quit now", false, "Команде :quit не нужны параметры\n"},
      {":help me", false, "Команде :help не нужны параметры\n"},
      {":hlep", false, "Неизвестная команда: :hlep (список команд: :help)\n"},
  };
  runner_.Start();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    err_.str("");
    out_.str("");
    runner_.Take(step.line);
    EXPECT_EQ(session_.Preferences().answerAsCF, step.asCertainty);
    // The whole stream is compared, so an accepted command must also write nothing to the error
    // stream.
    EXPECT_EQ(err_.str(), step.refusal);
    if (*step.refusal != '\0') {
      // A refusal goes to the error stream alone; the output gets neither a table nor a changed
      // method's notice.
      EXPECT_EQ(out_.str(), "");
    }
  }
  EXPECT_FALSE(runner_.Done());
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
  out_.str("");
  runner_.Take(":help");
  for (const char* command : {":undo", ":off", ":on", ":results", ":list", ":method", ":why", ":how", ":whatif",
                              ":reset", ":quit"}) {
    EXPECT_NE(out_.str().find(command), std::string::npos) << command;
  }
}

TEST_F(ConsultRunnerTest, ResultRowsAreNumberedAsHowAndWhatIfNameThem) {
  Feed({":results"});
  // No answer is given yet, so the figures are the prior probabilities. The order is by name, not
  // by probability: Грипп with 0.5 stands second.
  EXPECT_NE(out_.str().find("Результат консультации:\n   1)  (0.10000)  Ангина\n   2)  (0.50000)  Грипп\n"
                            "   3)  (0.30000)  Простуда\n"),
            std::string::npos)
      << out_.str();
}

TEST_F(ConsultRunnerTest, EndsWhenNothingIsLeft) {
  // The base has three evidences, so the fourth line is spare. An answer of 0 moves no probability
  // by itself but still counts as processed.
  Feed({"0", "0", "0", "0"});
  EXPECT_TRUE(runner_.Done());
  EXPECT_NE(out_.str().find("Свидетельств учтено: 3.\nКонец консультации.\n"), std::string::npos)
      << out_.str();
}

}  // namespace
}  // namespace okb::cli
