// The consultation program's own texts that the session's callers show:
// the run command's captions, the load messages, the refusal of an answer.
// Every text is Windows-1251.
#pragma once

#include <cstdint>
#include <string>

namespace okb {

// ActionRun before a consultation is started (image 1) and while it runs or
// after its end, when the command resets it (image 2).
const std::string& RunStartCaption();  // "&Начать консультацию"
const std::string& RunStartHint();     // "Начать консультацию с экспертной системой"
const std::string& RunResetCaption();  // "С&брос результатов"
const std::string& RunResetHint();     // "Возврат к исходным вероятностям результатов"
constexpr int kRunStartImage = 1;
constexpr int kRunResetImage = 2;

// Caption of every fault message box.
const std::string& ErrorCaption();     // "Ошибка!"
// A refused answer (message box with ErrorCaption, OK, no icon).
const std::string& WrongValueText();   // "Введено неверное значение"
// A wrong read password in the password dialogue; the prompt is shown again.
const std::string& WrongPasswordText();  // "Неверный пароль"

// The message for a load result code, "\n" separating its lines, with line
// and column filled in for 3 and 4. Empty for 0 (success) and 203 (the
// password dialogue runs instead of a message).
std::string LoadMessage(std::int32_t code, std::int32_t line, std::int32_t column);

}  // namespace okb
