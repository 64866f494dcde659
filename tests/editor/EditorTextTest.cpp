// The text control's lines and the bytes a file holds.
#include <QTextDocument>
#include <gtest/gtest.h>

#include "EditorText.h"

namespace {

// The marker put into out beforehand shows whether a failed conversion left the caller's string
// alone.
std::string Bytes(const QString& plain, bool* ok = nullptr, okb::TTextPosition* bad = nullptr) {
  QTextDocument document;
  document.setPlainText(plain);
  std::string out = "<unchanged>";
  const bool result = okb::DocumentToCp1251(document, out, bad);
  if (ok) *ok = result;
  return out;
}

QString Loaded(const std::string& bytes) {
  return okb::Cp1251ToEditorText(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace

// Every line ends in CR LF, and a final line break opens no further line: "a" and "a\n" both give
// "a\r\n", while "a\n\n" keeps its one blank line.
TEST(EditorText, LinesBecomeCrLfWithoutAPhantomLastLine) {
  struct Case {
    QString plain;
    std::string bytes;
  } cases[] = {
      {QString(), ""},
      {QStringLiteral("a"), "a\r\n"},
      {QStringLiteral("a\n"), "a\r\n"},
      {QStringLiteral("a\n\n"), "a\r\n\r\n"},
      {QStringLiteral("\n"), "\r\n"},
      {QStringLiteral("a\nb"), "a\r\nb\r\n"},
      {QStringLiteral("Ёж\tя"), "\xa8\xe6\t\xff\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain.toStdString());
    EXPECT_EQ(Bytes(c.plain), c.bytes);
  }
}

TEST(EditorText, UnrepresentableCharacterGivesItsLineAndColumn) {
  bool ok = true;
  okb::TTextPosition bad;
  // Lines and columns count from 1. On the third line a, b and the euro sign take columns 1 to 3,
  // so U+0100 is reported at column 4.
  EXPECT_EQ(Bytes(QStringLiteral("ok\nok\nab\u20ac\u0100"), &ok, &bad), "<unchanged>");
  EXPECT_FALSE(ok);
  EXPECT_EQ(bad.line, 3);
  EXPECT_EQ(bad.column, 4);  // the euro sign is in Windows-1251, the next one is not
}

// CR LF, a lone CR and a lone LF each become one line break. The text ends at the first zero byte,
// even though the length passed goes beyond it: five bytes "ab\0cd" load as "ab".
TEST(EditorText, LoadedBytesBecomeLinesOfTheControl) {
  struct Case {
    std::string bytes;
    QString plain;
  } cases[] = {
      {"a\r\nb\r\n", QStringLiteral("a\nb\n")},
      {"a\rb\nc", QStringLiteral("a\nb\nc")},
      {"a\r\n\r\n", QStringLiteral("a\n\n")},
      {std::string("ab\0cd", 5), QStringLiteral("ab")},
      {"\xc0\xff", QStringLiteral("Ая")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Loaded(c.bytes), c.plain);
  }
  // Loading and saving again gives the same bytes.
  const std::string base = "Desc\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n";
  // This holds because base ends in CR LF; a last line without it would gain one on the way back.
  EXPECT_EQ(Bytes(Loaded(base)), base);
}
