// The reset reopens what the rule entries name, as the reset written out
// along the links does: an asked evidence no rule names keeps its state.
#include <gtest/gtest.h>

#include "../support/LiteralRules.h"
#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "ResultMatchers.h"

namespace {

TEST(ResetTest, ReopensTheEvidencesTheRulesNameAsTheLiteralReset) {
  okbtest::TempFolder folder;
  const std::string path = folder.Write(
      "base.okb", okbtest::Lines({"Сброс", "", "Первое?", "Без правила?", "Второе?", "", "A,0.4,0,0.9,0.2,2,0.7,0.4",
                                  "B,0.3,2,0.6,0.3"}));
  TOstrel fast;
  TOstrel literal;
  for (TOstrel* engine : {&fast, &literal}) {
    ASSERT_THAT(engine->Load(path.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
    // Evidence 1 is asked although no rule names it, then 0 is answered.
    engine->Questions()->FindByNumber(1)->State = Used;
    TQuestion* first = engine->Questions()->FindByNumber(0);
    first->State = Used;
    engine->SetCurrentQuestion(first);
    engine->ApplyAnswer(1.0f, true);
    engine->UpdateSignificance();
  }
  ASSERT_EQ(fast.ResetToPriors(), 0);
  ASSERT_EQ(okb::test::LiteralReset(literal), 0);
  for (const std::int32_t number : {0, 1, 2}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(fast.Questions()->FindByNumber(number)->State, literal.Questions()->FindByNumber(number)->State);
    EXPECT_EQ(fast.Questions()->FindByNumber(number)->Significance,
              literal.Questions()->FindByNumber(number)->Significance);
  }
  EXPECT_EQ(fast.Questions()->FindByNumber(0)->State, Active);
  EXPECT_EQ(fast.Questions()->FindByNumber(1)->State, Used);
}

}  // namespace
