/*
 * Checks the written protocol of a consultation at each stage: before the run, while a question
 * waits, after the end and after a reset. The fixture opens one small base in a temporary folder,
 * and a test drives the session with Run, Idle and AcceptAnswer in that order before building the
 * protocol. The date is passed in as text, which keeps the output fixed. Lines are compared as
 * UTF-8, and the last test covers line ends and the date format without a session.
 */
#include "Protocol.h"

#include <gtest/gtest.h>

#include "Cp1251.h"
#include "TestBases.h"

namespace okb {
namespace {

std::vector<std::string> Utf8(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(Cp1251ToUtf8(line));
  return out;
}

class ProtocolTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can take the session as
  // open.
  void SetUp() override {
    ASSERT_TRUE(session_.Open(folder_.WriteBase("medical.okb", test::MedicalBase())).Ok());
  }
  // These are 11 lines, so the state of the consultation stands at index 11. The tests below count
  // on that; a line added here shifts their indexes.
  std::vector<std::string> Head() const {
    return {"Протокол консультации с Ostrel",
            "(2024-03-05 14:07:09)",
            "",
            "-----------------------",
            "База знаний:",
            "Файл  \"medical.okb\"  (свидетельств: 3, исходов: 3)",
            "",
            "Учебная база",
            "для проверки консультации",
            "",
            "-----------------------"};
  }
  std::vector<std::string> Build() const {
    return Utf8(BuildProtocol(session_, "2024-03-05 14:07:09"));
  }

  test::TTempFolder folder_;
  TConsultationSession session_;
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ProtocolTest, BeforeTheRunCommand) {
  const std::vector<std::string> expected =
      Head() + std::vector<std::string>{"Ни одно свидетельство не было обработано", "",
                                        "-----------------------", "Результат консультации:",
                                        "  (0.10000)  Ангина", "  (0.50000)  Грипп",
                                        "  (0.30000)  Простуда"};
  EXPECT_EQ(Build(), expected);
}

TEST_F(ProtocolTest, WhileAnEvidenceWaits) {
  session_.Run();
  ASSERT_TRUE(session_.Idle());
  ASSERT_EQ(session_.AcceptAnswer("2.5"), TAnswerResult::Accepted);
  // The second Idle puts the next question, so the protocol is built while one is waiting.
  ASSERT_TRUE(session_.Idle());
  const std::vector<std::string> lines = Build();
  const std::vector<std::string> middle(lines.begin() + 11, lines.begin() + 16);
  EXPECT_EQ(middle, (std::vector<std::string>{"Консультация не была завершена", "",
                                               "Обработанные свидетельства:",
                                               "   1) КУ (2.5) Болит ли горло?", ""}));
}

TEST_F(ProtocolTest, AfterTheEndWithMarks) {
  TPreferences preferences = session_.Preferences();
  preferences.answerAsCF = false;
  session_.SetPreferences(preferences);
  session_.Run();
  for (const char* answer : {"1", "0", "0"}) {
    ASSERT_TRUE(session_.Idle());
    ASSERT_EQ(session_.AcceptAnswer(answer), TAnswerResult::Accepted) << answer;
  }
  // Answers whatever is still open after the three given answers; the loop ends when Idle has
  // nothing to do or the state is no longer Waiting.
  while (session_.Idle() && session_.State() == TConsultationState::Waiting) {
    ASSERT_EQ(session_.AcceptAnswer("0"), TAnswerResult::Accepted);
  }
  ASSERT_EQ(session_.State(), TConsultationState::Finished);
  const std::vector<std::string> lines = Build();
  EXPECT_EQ(lines[11], "Консультация завершена");
  EXPECT_EQ(lines[13], "Обработанные свидетельства:");
  EXPECT_EQ(lines[14], "   1) P (1.00000) Болит ли горло?");
  // Rows are copied as stored, marks included.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), Utf8(session_.ResultRows()));

  session_.Run();  // reset
  const std::vector<std::string> reset = Build();
  EXPECT_EQ(reset[11], "Ни одно свидетельство не было обработано");
}

TEST_F(ProtocolTest, WrappedDescriptionLinesAreTakenAsGiven) {
  const std::vector<std::string> wrapped = {test::TTempFolder::ToCp1251("Учебная"),
                                            test::TTempFolder::ToCp1251("база")};
  // The given lines take the place of the base's own description at indexes 7 and 8, with the
  // blank line after them.
  const std::vector<std::string> lines = Utf8(BuildProtocol(session_, "x", wrapped));
  EXPECT_EQ(lines[7], "Учебная");
  EXPECT_EQ(lines[8], "база");
  EXPECT_EQ(lines[9], "");
}

TEST(ProtocolTextTest, LinesEndInCrLfAndMidnightDropsTheTime) {
  EXPECT_EQ(JoinLinesCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
  std::tm midnight{};
  // tm counts years from 1900 and months from 0, so 124 and 2 are March 2024.
  midnight.tm_year = 124;
  midnight.tm_mon = 2;
  midnight.tm_mday = 5;
  midnight.tm_isdst = -1;
  EXPECT_EQ(ProtocolDateTime(std::mktime(&midnight)), "2024-03-05");
  std::tm later = midnight;
  later.tm_hour = 9;
  later.tm_min = 3;
  later.tm_sec = 1;
  // The copy was made after mktime had filled in the daylight flag, so it is set back to -1 for
  // mktime to work out again.
  later.tm_isdst = -1;
  EXPECT_EQ(ProtocolDateTime(std::mktime(&later)), "2024-03-05 09:03:01");
}

}  // namespace
}  // namespace okb
