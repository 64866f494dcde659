// A load's result carries its message and, for a fault of the text, the
// reason under it.
#include <gtest/gtest.h>

#include <string>

#include "ConsultationSession.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"
#include "ResultMatchers.h"
#include "TestBases.h"

namespace {

TEST(LoadResultTest, TextIsTheMessageWithTheReasonUnderIt) {
  okb::test::TTempFolder folder;
  ASSERT_TRUE(folder.Made());
  okb::TConsultationSession session;

  const okb::TResult fine = session.Open(folder.WriteBase("fine.okb", {"База", "", "Вопрос", "", "Исход,0.5,0,0.9,0.1"}));
  EXPECT_THAT(fine.code, okb::test::IsResult(okb::kOk));
  EXPECT_TRUE(fine.Text().empty());

  const okb::TResult fault = session.Open(folder.WriteBase("fault.okb", {"База", "", "Вопрос", "", "Исход"}));
  ASSERT_THAT(fault.code, okb::test::IsResult(okb::kSyntaxFault));
  const std::string text = okb::Cp1251ToUtf8(fault.Text());
  EXPECT_EQ(text.rfind(okb::Cp1251ToUtf8(okb::LoadMessage(fault.code, fault.line, fault.column)) + "\nПричина: ", 0), 0u)
      << text;

  const okb::TResult missing = session.Open(folder.Path("missing.okb"));
  EXPECT_THAT(missing.code, okb::test::IsResult(okb::kOpenFailed));
  EXPECT_EQ(okb::Cp1251ToUtf8(missing.Text()), "Ошибка при открытии файла базы знаний") << "no reason: the file is not read";
}

}  // namespace
