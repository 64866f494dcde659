// What the answer field's text means as a number, before the range check: a
// user of Russian habits types a decimal comma, and a slip of the keys must
// not pass as the answer 0. Used by the window and by okb alike.
#pragma once

#include <string>
#include <string_view>

namespace okb {

// The text as the number parser is to read it, the first decimal comma read
// as a point. False when the text does not start with a number (after
// leading blanks, an optional sign, then a digit or a separator followed by
// a digit): such a text is refused, never read as 0.
bool AnswerNumberText(std::string_view text, std::string& number);

}  // namespace okb
