/*
 * Turns the first comma into a point, then only looks at how the text begins, converting nothing:
 * "-,5" becomes "-.5" and passes, while "-" or "." runs out before a digit and fails.
 */
#include "AnswerText.h"

namespace okb {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool AnswerNumberText(std::string_view text, std::string& number) {
  number.assign(text);
  if (const std::size_t comma = number.find(','); comma != std::string::npos) number[comma] = '.';
  std::size_t i = 0;
  while (i < number.size() && IsBlank(number[i])) ++i;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  if (i < number.size() && number[i] == '.') ++i;
  return i < number.size() && IsDigit(number[i]);
}

}  // namespace okb
