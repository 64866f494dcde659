// The one password loop: which results it asks on, what it tells, when it
// gives up, for both purposes.
#include "PasswordLoop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "ResultCodes.h"
#include "ResultMatchers.h"

namespace {

using okb::TPasswordCase;
using okb::TPromptResult;

// One scripted reply of the prompt. The password is null for every result but Given, and the
// prompt then leaves the caller's string as it was.
struct TStep {
  TPromptResult prompt;
  const char* password;  // when Given
};

// One row of the table below. Rows are filled by position, so a field added or moved here shifts
// the values of every row.
struct Case {
  const char* name;
  okb::TOpenPurpose purpose;
  bool asksAgain;
  // What opening without a password gives. Only the code that asks for the purpose's own password
  // leads to a prompt; an edit request under Consultation is returned as it is.
  std::int32_t first;              // attempt(nullptr)
  std::vector<TStep> prompts;      // in order
  const char* right;               // the password that opens
  std::int32_t afterRight;         // what the right password gives
  std::int32_t code;               // the outcome's code
  bool cancelled;
  bool unavailable;
  std::vector<TPasswordCase> told;
  // Also decides the expected passwordGiven, which must be true exactly when this is not empty.
  std::vector<std::string> tried;  // passwords given to attempt
};

// Each row scripts the prompt and the attempt, runs OpenForPurpose with them, then compares the
// outcome and the recorded calls. No base is opened, so a row can pair any results.
TEST(PasswordLoopTest, AsksForThePurposesPasswordUntilItOpensOrTheUserGivesUp) {
  using P = okb::TOpenPurpose;
  const TStep wrong{TPromptResult::Given, "wrong"};
  const TStep right{TPromptResult::Given, "right"};
  const TStep cancel{TPromptResult::Cancelled, nullptr};
  const TStep odd{TPromptResult::NotRepresentable, nullptr};
  const TStep none{TPromptResult::Unavailable, nullptr};
  // In "wrong twice, then right" the attempt without a password gives kReadPasswordNeeded, two
  // wrong passwords are each told and asked again, and the third opens: three passwords tried, two
  // cases told, kOk.
  const Case cases[] = {
      {"plain base, no prompt", P::Consultation, true, okb::kOk, {}, "", okb::kOk, okb::kOk, false, false, {}, {}},
      {"wrong twice, then right", P::Consultation, true, okb::kReadPasswordNeeded, {wrong, wrong, right}, "right",
       okb::kOk, okb::kOk, false, false, {TPasswordCase::WrongPassword, TPasswordCase::WrongPassword},
       {"wrong", "wrong", "right"}},
      {"not representable is told and asked again", P::Editing, true, okb::kEditPasswordNeeded, {odd, right},
       "right", okb::kOk, okb::kOk, false, false, {TPasswordCase::NotRepresentable}, {"right"}},
      {"cancelled", P::Editing, true, okb::kEditPasswordNeeded, {wrong, cancel}, "right", okb::kOk,
       okb::kEditPasswordNeeded, true, false, {TPasswordCase::WrongPassword}, {"wrong"}},
      {"no way to ask", P::Consultation, true, okb::kReadPasswordNeeded, {none}, "right", okb::kOk,
       okb::kReadPasswordNeeded, false, true, {}, {}},
      {"a file's wrong password is tried once", P::Consultation, false, okb::kReadPasswordNeeded, {wrong}, "right",
       okb::kOk, okb::kWrongPassword, false, false, {}, {"wrong"}},
      {"the other purpose's request is no question", P::Consultation, true, okb::kEditPasswordNeeded, {}, "",
       okb::kOk, okb::kEditPasswordNeeded, false, false, {}, {}},
      {"a fault after the right password ends the loop", P::Consultation, true, okb::kReadPasswordNeeded, {right},
       "right", okb::kSyntaxFault, okb::kSyntaxFault, false, false, {}, {"right"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the prompt consumes it; what remains after the run shows replies that were
    // never asked for.
    std::deque<TStep> prompts(c.prompts.begin(), c.prompts.end());
    std::vector<TPasswordCase> told;
    std::vector<std::string> tried;
    okb::TPasswordLoop loop;
    // When false, a wrong password ends the loop at once with kWrongPassword and nothing is told.
    loop.asksAgain = c.asksAgain;
    loop.prompt = [&](std::string& password) {
      EXPECT_FALSE(prompts.empty()) << "asked once too often";
      // Cancelling ends a loop that asks too often, and keeps front() from being called on an
      // empty deque.
      if (prompts.empty()) return TPromptResult::Cancelled;
      const TStep step = prompts.front();
      prompts.pop_front();
      if (step.password != nullptr) password = step.password;
      return step.prompt;
    };
    loop.tell = [&](TPasswordCase passwordCase) { told.push_back(passwordCase); };
    const okb::TOpenOutcome outcome = okb::OpenForPurpose(
        c.purpose,
        [&](const char* password) {
          okb::TLoadResult result;
          // A null password is the first attempt, made before any prompt; it is not recorded in
          // tried.
          if (password == nullptr) {
            result.code = c.first;
          } else {
            tried.emplace_back(password);
            // The right password gives the row's afterRight, which may itself be a fault:
            // kSyntaxFault there must end the loop without another question.
            result.code = tried.back() == c.right ? c.afterRight : okb::kWrongPassword;
          }
          return result;
        },
        loop);
    EXPECT_THAT(outcome.result.code, okb::test::IsResult(c.code));
    EXPECT_EQ(outcome.cancelled, c.cancelled);
    EXPECT_EQ(outcome.passwordUnavailable, c.unavailable);
    // A password that failed counts as given too: the cancelled row tried "wrong" and still
    // expects true.
    EXPECT_EQ(outcome.passwordGiven, !c.tried.empty());
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(tried, c.tried);
    EXPECT_TRUE(prompts.empty()) << "every scripted answer was asked for";
  }
}

// The texts are kept in Windows-1251 and converted here to compare with the UTF-8 literals.
TEST(PasswordLoopTest, EachCaseHasItsOwnWording) {
  EXPECT_EQ(okb::Cp1251ToUtf8(okb::PasswordCaseText(TPasswordCase::WrongPassword)), "Неверный пароль");
  EXPECT_EQ(okb::Cp1251ToUtf8(okb::PasswordCaseText(TPasswordCase::NotRepresentable)),
            "Пароль содержит символ, который нельзя записать в кодировке Windows-1251.\n"
            "Используйте русские или латинские буквы, цифры и знаки препинания.");
}

}  // namespace
