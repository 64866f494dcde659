// A load's result carries its message and, for a fault of the text, the
// reason under it.
#include <gtest/gtest.h>

#include <string>

#include "CaseFile.h"
#include "ConsultationSession.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"
#include "ResultMatchers.h"
#include "TestBases.h"

namespace {

// One session opens three bases in turn: a good one, one with a broken outcome line and one that
// does not exist. The result's text must be empty, then the message with a reason under it, then
// the message alone.
TEST(LoadResultTest, TextIsTheMessageWithTheReasonUnderIt) {
  okb::test::TTempFolder folder;
  ASSERT_TRUE(folder.Made());
  okb::TConsultationSession session;

  const okb::TResult fine = session.Open(folder.WriteBase("fine.okb", {"База", "", "Вопрос", "", "Исход,0.5,0,0.9,0.1"}));
  EXPECT_THAT(fine.code, okb::test::IsResult(okb::kOk));
  EXPECT_TRUE(fine.Text().empty());

  // The outcome line has a name but no prior and no rules, which is a fault of the text and so has
  // a reason to report.
  const okb::TResult fault = session.Open(folder.WriteBase("fault.okb", {"База", "", "Вопрос", "", "Исход"}));
  ASSERT_THAT(fault.code, okb::test::IsResult(okb::kSyntaxFault));
  const std::string text = okb::Cp1251ToUtf8(fault.Text());
  // rfind with position 0 tests only for a prefix, so the wording of the reason itself is left
  // free.
  EXPECT_EQ(text.rfind(okb::Cp1251ToUtf8(okb::LoadMessage(fault.code, fault.line, fault.column)) + "\nПричина: ", 0), 0u)
      << text;

  const okb::TResult missing = session.Open(folder.Path("missing.okb"));
  EXPECT_THAT(missing.code, okb::test::IsResult(okb::kOpenFailed));
  EXPECT_EQ(okb::Cp1251ToUtf8(missing.Text()), "Ошибка при открытии файла базы знаний") << "no reason: the file is not read";
}

// A failing assertion on a result names its code, place and message, in
// every test alike.
TEST(LoadResultTest, PrintsByTheCodesNameWithItsPlaceAndText) {
  okb::test::TTempFolder folder;
  ASSERT_TRUE(folder.Made());
  okb::TConsultationSession session;
  const okb::TResult fault = session.Open(folder.WriteBase("fault.okb", {"База", "", "Вопрос", "", "Исход"}));
  ASSERT_THAT(fault.code, okb::test::IsResult(okb::kSyntaxFault));
  // PrintToString goes through the same printer gtest uses for a failed assertion, so the message
  // can be checked without failing a test.
  const std::string printed = testing::PrintToString(fault);
  // Built from the fault's own line and column, so this test does not fix where the parser places
  // the fault.
  const std::string place = ", строка " + std::to_string(fault.line) + ", столбец " + std::to_string(fault.column);
  EXPECT_EQ(printed.rfind("kSyntaxFault (4, ", 0), 0u) << printed;
  EXPECT_NE(printed.find(place + ": «" + okb::Cp1251ToUtf8(fault.Text()) + "»"), std::string::npos) << printed;

  testing::StringMatchResultListener listener;
  // Runs the matcher against a wrong expectation and collects its explanation in the listener,
  // with no assertion failing.
  EXPECT_FALSE(testing::ExplainMatchResult(okb::test::IsResult(okb::kOk), fault, &listener));
  EXPECT_EQ(listener.str(), "which is " + okb::test::ResultName(okb::kSyntaxFault));

  okb::TCaseFile file;
  const okb::TCaseFileResult cases = okb::ParseCaseFile("case,1,2\nx,abc,1\n", file);
  EXPECT_EQ(testing::PrintToString(cases), "kMalformed, строка 2, столбец 2: «ответ «abc» — не число»");
  EXPECT_EQ(testing::PrintToString(cases.code), "kMalformed");
}

}  // namespace
