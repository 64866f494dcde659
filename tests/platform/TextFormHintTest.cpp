// Hints on a text's line ends and encoding, for a text that will not load.
#include <gtest/gtest.h>

#include <string>

#include "TextFormHint.h"

namespace okb {
namespace {

TEST(TextFormHintTest, LineEndsAndEncoding) {
  const std::string cp1251Letters = "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5";  // "Описание"
  const std::string utf8Letters = "Описание";
  struct Case {
    const char* name;
    std::string text;
    bool lineFeed;
    bool utf8;
  } cases[] = {
      {"Windows-1251 with CR LF", cp1251Letters + "\r\n\r\nQ\r\n", false, false},
      {"ASCII with CR LF", "Base\r\n\r\nQ\r\n", false, false},
      {"Windows-1251 with LF", cp1251Letters + "\n\nQ\n", true, false},
      {"UTF-8 with CR LF", utf8Letters + "\r\n\r\nQ\r\n", false, true},
      {"UTF-8 with LF", utf8Letters + "\n\nQ\n", true, true},
      {"ASCII with LF: not UTF-8 beyond ASCII", "Base\n\nQ\n", true, false},
      {"a first line end that is LF", "A\nB\r\n", true, false},
      {"no line end at all", "A", false, false},
      {"empty", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string hint = TextFormHint(c.text);
    EXPECT_EQ(hint.find("LF") != std::string::npos, c.lineFeed) << hint;
    EXPECT_EQ(hint.find("UTF-8") != std::string::npos, c.utf8) << hint;
    if (!hint.empty()) {
      EXPECT_EQ(hint.back(), '\n');
    }
  }
}

TEST(TextFormHintTest, LongUtf8TextCutInsideALetter) {
  // 64 KiB and more of two-byte letters, the head cut one byte into a letter.
  std::string text = "\r\n";
  while (text.size() < 70000) text += "ж";
  std::string shifted = " " + text;  // moves the cut to the middle of a letter
  EXPECT_NE(TextFormHint(text).find("UTF-8"), std::string::npos);
  EXPECT_NE(TextFormHint(shifted).find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace okb
