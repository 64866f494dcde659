/*
 * Runs the open, ask and retry cycle on callbacks: attempt reports a result code, and while that
 * code is the purpose's own request the loop prompts and attempts again. Any other code ends it,
 * including a request for the other purpose's password.
 */
#include "PasswordLoop.h"

#include "CFormat.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"
#include "ResultCodes.h"

namespace okb {

namespace {

// Wipes a password's bytes when it goes.
class TWiped {
 public:
  TWiped() = default;
  TWiped(const TWiped&) = delete;
  TWiped& operator=(const TWiped&) = delete;
  ~TWiped() {
    // Writes through volatile must be kept, though the buffer is about to be freed.
    volatile char* bytes = value.data();
    for (std::size_t i = 0; i < value.size(); ++i) bytes[i] = 0;
  }
  std::string value;
};

}  // namespace

std::string PasswordCaseText(TPasswordCase passwordCase) {
  switch (passwordCase) {
    case TPasswordCase::WrongPassword:
      return WrongPasswordText();
    case TPasswordCase::NotRepresentable: {
      std::string text;
      // The shared wording is UTF-8, while this function returns Windows-1251.
      Utf8ToCp1251(PasswordNotRepresentableText(), text);
      return text;
    }
  }
  return WrongPasswordText();
}

std::string PasswordNotRepresentableText(std::string_view which) {
  return std::string(which) +
         " содержит символ, который нельзя записать в кодировке Windows-1251.\n"
         "Используйте русские или латинские буквы, цифры и знаки препинания.";
}

TOpenOutcome OpenForPurpose(TOpenPurpose purpose, const std::function<TLoadResult(const char*)>& attempt,
                            const TPasswordLoop& loop) {
  const std::int32_t request = purpose == TOpenPurpose::Editing ? kEditPasswordNeeded : kReadPasswordNeeded;
  TOpenOutcome outcome;
  outcome.result = attempt(nullptr);
  while (outcome.result.code == request) {
    TWiped password;
    switch (loop.prompt(password.value)) {
      case TPromptResult::Cancelled:
        outcome.cancelled = true;
        return outcome;
      case TPromptResult::Unavailable:
        outcome.passwordUnavailable = true;
        return outcome;
      case TPromptResult::NotRepresentable:
        loop.tell(TPasswordCase::NotRepresentable);
        // Continues the while loop: the code is still the request, so the prompt returns without
        // an attempt.
        continue;
      case TPromptResult::Given:
        break;
    }
    outcome.passwordGiven = true;
    outcome.result = attempt(password.value.c_str());
    if (outcome.result.code == kWrongPassword && loop.asksAgain) {
      loop.tell(TPasswordCase::WrongPassword);
      // Puts the request back so that the loop condition holds; a cancel at the next prompt
      // therefore returns the request code, not kWrongPassword.
      outcome.result.code = request;
    }
  }
  return outcome;
}

}  // namespace okb
