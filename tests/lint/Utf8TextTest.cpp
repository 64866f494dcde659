/*
 * Checks the guess between UTF-8 and Windows-1251, where true needs at least one well-formed
 * multi-byte sequence and nothing malformed; plain ASCII and empty text therefore give false.
 */
#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

#include "KnowledgeBaseText.h"

namespace okb {
namespace {

TEST(Utf8TextTest, TellsUtf8FromWindows1251) {
  struct Case {
    const char* what;
    std::string bytes;
    bool utf8;
  };
  // "Б«" is C1 AB in Windows-1251, shaped like a two-byte sequence, but C1 can never start valid
  // UTF-8.
  const Case cases[] = {
      {"Russian in UTF-8", "Кашель?\r\n", true},
      {"a single euro sign", "price \xE2\x82\xAC\r\n", true},
      {"Russian in Windows-1251", test::Cp1251("Кашель? Жар, насморк и ёлка\r\n"), false},
      {"capitals of Windows-1251 before marks of it", test::Cp1251("Б«Ё»"), false},
      {"ASCII only", "Cough?\r\n", false},
      {"empty", "", false},
      {"cut short at the end", "ok \xD0", false},
      {"overlong slash", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LooksLikeUtf8(c.bytes), c.utf8);
  }
}

}  // namespace
}  // namespace okb
