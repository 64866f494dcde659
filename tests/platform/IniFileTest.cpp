/*
 * Feeds byte strings to TIniFile, reads and changes them by section and key, and compares the text
 * that Serialize() returns byte by byte. Names and values are Windows-1251 bytes, so W() converts
 * the UTF-8 literals first, and Parsed() gives a ready object for the reading tests. The reading
 * rules (trimming, quotes, first of repeated names, default for a bad number) also explain what
 * writing must quote or refuse, which the round-trip test checks. The last fixture repeats the
 * path through real files with Save and Load.
 */
#include "IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Cp1251.h"
#include "TemporaryFolder.h"

namespace {

using okb::TIniFile;

// The Windows-1251 bytes of a UTF-8 literal of this file.
std::string W(std::string_view utf8) {
  std::string out;
  // Non-fatal, since a function that returns a value cannot use ASSERT: the test fails, and the
  // caller goes on with whatever out holds.
  EXPECT_TRUE(okb::Utf8ToCp1251(utf8, out)) << utf8;
  return out;
}

TIniFile Parsed(std::string_view bytes) {
  TIniFile ini;
  ini.Parse(bytes);
  return ini;
}

TEST(IniFileTest, NamesCompareWithoutLetterCaseAsTheCodePageFoldsThem) {
  // One fixed distance between capital and small letters would not do: Я is 0xDF and я 0xFF, but Ё
  // is 0xA8 and ё 0xB8, and Ѓ and ѓ lie only two apart.
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Настройки", "НАСТРОЙКИ", true},
      {"Окно развёрнуто", "ОКНО РАЗВЁРНУТО", true},
      {"Отключённое свидетельство 1", "отключЁнное СВИДЕТЕЛЬСТВО 1", true},
      {"Окно развёрнуто", "Окно развернуто", false},  // ё is not е
      {"Ширина окна", "Ширина окна ", false},
      {"Файл 1", "файл 1", true},
      {"Значение КУ для ответа (Да)", "значение ку для ответа (да)", true},
      {"Ґанок Ўзбек Їжак Єдність Іван", "ґанок ўзбек їжак єдність іван", true},
      {"Ђ Ѓ Љ Њ Ќ Ћ Џ Ј Ѕ", "ђ ѓ љ њ ќ ћ џ ј ѕ", true},
      {"Я", "я", true},
      {"Я", "Ю", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(TIniFile::NamesEqual(W(c.a), W(c.b)), c.equal);
  }
}

TEST(IniFileTest, ReadsSectionsAndKeysInAnyLetterCase) {
  // The last line has blanks around '=' and after the number; the key must still be found, and 700
  // must read as an integer.
  const TIniFile ini = Parsed(W("[ПАРАМЕТРЫ ИНТЕРФЕЙСА]\r\nокно РАЗВЁРНУТО=1\r\nШирина окна = 700 \r\n"));
  EXPECT_TRUE(ini.SectionExists(W("Параметры интерфейса")));
  EXPECT_EQ(ini.ReadString(W("Параметры интерфейса"), W("Окно развёрнуто"), "x"), "1");
  EXPECT_EQ(ini.ReadInteger(W("параметры интерфейса"), W("ширина ОКНА"), 0), 700);
  EXPECT_EQ(ini.ReadString(W("Параметры интерфейса"), W("Окно развернуто"), "missing"), "missing");
}

TEST(IniFileTest, ValuesReadAsThePrivateProfileFunctionsReadThem) {
  // Longer than kMaxValueLength, so the read below has to return just the first kMaxValueLength
  // characters.
  std::string longValue(3000, 'a');
  const TIniFile ini = Parsed("junk before any section\r\n"
                              "[S]\r\n"
                              "plain = text with  inner blanks  \r\n"
                              "quoted=\"  kept blanks \"\r\n"
                              "single=' x '\r\n"
                              "unmatched=\"x'\r\n"
                              "typ=file \"Ostrel\"\r\n"
                              "dup=first\r\n"
                              "DUP=second\r\n"
                              "empty=\r\n"
                              "long=" + longValue + "\r\n"
                              "; comment=not a key\r\n"
                              "[s]\r\n"
                              "later=ignored, the first section wins\r\n");
  struct Case {
    const char* key;
    std::string expected;
  } cases[] = {
      {"plain", "text with  inner blanks"},
      {"quoted", "  kept blanks "},
      {"single", " x "},
      {"unmatched", "\"x'"},
      {"typ", "file \"Ostrel\""},
      {"dup", "first"},
      {"empty", ""},
      {"long", std::string(TIniFile::kMaxValueLength, 'a')},
      {"; comment", "<none>"},
      {"later", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadString("S", c.key, "<none>"), c.expected);
  }
  // An empty value is still a key, which ReadString with an empty default could not tell from a
  // missing one.
  EXPECT_TRUE(ini.KeyExists("s", "EMPTY"));
}

TEST(IniFileTest, IntegersAndBoolsReadLikeTheProfileIntegerConversion) {
  // 99 is the default and marks a text refused as a whole: 12abc does not read as 12. Hexadecimal
  // digits fill 32 bits that are then taken as signed, so 0xFFFFFFFF gives -1, while nine digits
  // are refused. A decimal number must fit the signed range, so 2147483648 is one too many.
  struct Case {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"12", 12},           {"-7", -7},          {"+3", 3},
      {"0x1F", 31},         {"0X1f", 31},        {"0xFFFFFFFF", -1},
      {"0x", 99},           {"0x1G", 99},        {"0x123456789", 99},
      {"12abc", 99},        {"", 99},            {"abc", 99},
      {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", 99},
      {"1.5", 99},          {"- 1", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TIniFile ini = Parsed(std::string("[S]\r\nk=") + c.text + "\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 99), c.expected);
  }
  // Bools go through the integer reading: 0x10 is 16, not zero, hence true. "yes" is no number, so
  // the default decides, which is why it is asked with both defaults.
  const TIniFile bools = Parsed("[S]\r\nt=1\r\nf=0\r\nh=0x10\r\nbad=yes\r\n");
  EXPECT_TRUE(bools.ReadBool("S", "t", false));
  EXPECT_FALSE(bools.ReadBool("S", "f", true));
  EXPECT_TRUE(bools.ReadBool("S", "h", false));
  EXPECT_FALSE(bools.ReadBool("S", "bad", false));
  EXPECT_TRUE(bools.ReadBool("S", "bad", true));
  EXPECT_TRUE(bools.ReadBool("S", "missing", true));
}

TEST(IniFileTest, AFileWrittenAnewKeepsTheOrderOfWritingWithCrLf) {
  TIniFile ini;
  ASSERT_TRUE(ini.WriteString(W("Описание файла"), W("Тип"), W("Конфигурационный файл программы \"Ostrel\"")));
  ASSERT_TRUE(ini.WriteString(W("Описание файла"), W("Версия"), "2.0"));
  ASSERT_TRUE(ini.WriteBool(W("Настройки"), W("Автозагрузка конфигурации"), false));
  ASSERT_TRUE(ini.WriteInteger(W("Настройки"), "n", -12));
  // An empty line separates the sections but does not follow the last one. The quotes inside the
  // first value need no outer pair, as they do not enclose it.
  EXPECT_EQ(ini.Serialize(), W("[Описание файла]\r\nТип=Конфигурационный файл программы \"Ostrel\"\r\n"
                              "Версия=2.0\r\n\r\n[Настройки]\r\nАвтозагрузка конфигурации=0\r\nn=-12\r\n"));
}

TEST(IniFileTest, RewritingKeepsEverythingElseInPlace) {
  TIniFile ini = Parsed("; head\r\n[A]\r\nx=1\r\n  odd line\r\ny = 2\r\n\r\n[B]\r\nz=3\r\n");
  ASSERT_TRUE(ini.WriteString("a", "Y", "20"));  // in place, with the new spelling
  ASSERT_TRUE(ini.WriteString("A", "w", "4"));   // after the last key of A
  ASSERT_TRUE(ini.WriteString("C", "v", "5"));   // a new section at the end
  // The new key w stands before the empty line that ends section A, and the line without '=' keeps
  // its leading blanks.
  EXPECT_EQ(ini.Serialize(),
            "; head\r\n[A]\r\nx=1\r\n  odd line\r\nY=20\r\nw=4\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nv=5\r\n");
  // The header, its keys and one of the empty lines around them go, so a single empty line is left
  // between A and C.
  ini.EraseSection("b");
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_EQ(ini.Serialize(), "; head\r\n[A]\r\nx=1\r\n  odd line\r\nY=20\r\nw=4\r\n\r\n[C]\r\nv=5\r\n");
}

// A section of thousands of keys keeps the rules of a small one: the first
// of repeated keys is read and rewritten, new keys follow the last key, and
// names fold as the code page folds them.
TEST(IniFileTest, ManyKeysKeepTheOrderAndTheFirstOfRepeatedKeys) {
  TIniFile ini = Parsed("[S]\r\nk1=a\r\nK1=b\r\n; note\r\n\r\n[T]\r\nk1=t\r\n");
  EXPECT_EQ(ini.ReadString("s", "k1", ""), "a");
  // Only the first of the two equal names changes. K1=b stays in the file, still hidden from
  // reading.
  ASSERT_TRUE(ini.WriteString("S", "k1", "c"));
  for (int i = 2; i <= 5000; ++i) ASSERT_TRUE(ini.WriteInteger("S", "k" + std::to_string(i), i));
  ASSERT_TRUE(ini.WriteString("S", W("Ёлка"), "1"));
  // Replaces the value of k4999 where it stands and takes over the new spelling, so no second key
  // appears at the end.
  ASSERT_TRUE(ini.WriteString("S", "K4999", "again"));
  EXPECT_EQ(ini.ReadString("S", "K1", ""), "c");
  EXPECT_EQ(ini.ReadInteger("S", "k2", 0), 2);
  EXPECT_EQ(ini.ReadString("S", "k4999", ""), "again");
  EXPECT_EQ(ini.ReadString("S", W("ёЛКА"), ""), "1");
  EXPECT_EQ(ini.ReadString("T", "k1", ""), "t");
  const std::string text = ini.Serialize();
  // rfind with position 0 can match only at the start, so this is a test for a prefix. k2 comes
  // right after K1=b, the last key, and not after the comment.
  EXPECT_EQ(text.rfind("[S]\r\nk1=c\r\nK1=b\r\nk2=2\r\n", 0), 0u);
  EXPECT_NE(text.find("k4998=4998\r\nK4999=again\r\nk5000=5000\r\n" + W("Ёлка") + "=1\r\n; note\r\n\r\n[T]"),
            std::string::npos);
}

TEST(IniFileTest, ValuesComeBackExactlyAndNothingBreaksTheFile) {
  // Written bare, several of these would change when read: " leading" would lose its blank and
  // "quoted" its quotes. Others look like a header or a comment but follow "k=", where they are
  // plain text.
  const std::string values[] = {" leading", "trailing ", "\"quoted\"", "'single'", "\"", "a=b=c",
                                "[not a section]", "; not a comment", W("Путь/к/файлу ё.okb"), ""};
  TIniFile ini;
  for (std::size_t i = 0; i < std::size(values); ++i)
    ASSERT_TRUE(ini.WriteString("S", "k" + std::to_string(i), values[i])) << values[i];
  const TIniFile back = Parsed(ini.Serialize());
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(back.ReadString("S", "k" + std::to_string(i), "<none>"), values[i]);

  const std::string before = ini.Serialize();
  // Each entry would damage the file or come back different. A line break splits the value, ']'
  // ends a header early, "k=1" would read as key k, "[k" as a header, ";k" as a comment, and " k"
  // would lose its blank. The zero byte needs the explicit length 5, or the string would stop at
  // "nul".
  struct Refused {
    std::string section, key, value;
  } refused[] = {
      {"S", "k", "line\nbreak"},       {"S", "k", "line\rbreak"},   {"S", "k", std::string("nul\0x", 5)},
      {"S", "k", std::string(2048, 'a')}, {"S]", "k", "v"},        {"S\n", "k", "v"},
      {"S", "k=1", "v"},               {"S", "[k", "v"},            {"S", ";k", "v"},
      {"S", " k", "v"},                {"", "k", "v"},              {"S", "", "v"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.section + "/" + r.key);
    EXPECT_FALSE(ini.WriteString(r.section, r.key, r.value));
  }
  // A refused write must leave nothing behind, not even the new section that "S\n" or "S]" would
  // have opened.
  EXPECT_EQ(ini.Serialize(), before);
}

TEST(IniFileTest, AnyBytesParseAndLineEndsOfEveryKindAreTaken) {
  // Lines end here with LF, CR and CR LF in turn, two empty lines follow, and the last line has no
  // end at all.
  const TIniFile ini = Parsed("[A]\nx=1\ry=2\r\n\n\r[B\r\nz=3");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
  EXPECT_EQ(ini.ReadString("B", "z", ""), "3");  // a header without ']' still opens B
  const char raw[] = "\0\xff[\x01]=\r\r\n=\n[]\n=x\n\xe0=\xe1";
  // The size comes from the array because the bytes begin with a zero; the 1 taken off is the
  // terminator of the literal.
  const std::string garbage(raw, sizeof raw - 1);
  const TIniFile junk = Parsed(garbage);
  EXPECT_FALSE(junk.SectionExists("A"));
  (void)junk.Serialize();
}

class IniFileDiskTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works without its
  // folder.
  void SetUp() override { ASSERT_TRUE(temporary_.Made()); }
  okb::test::TTemporaryFolder temporary_;
  // Initialised from temporary_, so it must be declared after it.
  const std::filesystem::path folder_ = temporary_.Path();
};

TEST_F(IniFileDiskTest, SavesAtomicallyAndLoadsBack) {
  const std::string path = (folder_ / "a.cfg").string();
  TIniFile ini;
  ASSERT_TRUE(ini.WriteString("S", "k", "v"));
  int error = 0;
  ASSERT_TRUE(ini.Save(path, &error)) << error;
  ASSERT_TRUE(ini.WriteString("S", "k", "w"));
  // The first save met no file, this one replaces an existing file; "w" below shows that the
  // second content won.
  ASSERT_TRUE(ini.Save(path, &error)) << error;

  TIniFile back;
  ASSERT_TRUE(back.Load(path));
  EXPECT_EQ(back.ReadString("S", "k", ""), "w");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST_F(IniFileDiskTest, AFailedSaveReportsAndAMissingFileLoadsEmpty) {
  TIniFile ini;
  ASSERT_TRUE(ini.WriteString("S", "k", "v"));
  int error = 0;
  EXPECT_FALSE(ini.Save((folder_ / "no-such-folder" / "a.cfg").string(), &error));
  EXPECT_NE(error, 0);

  // The object still holds S from the write above. A failed load must drop it, so that old
  // settings are not taken for those of the file.
  EXPECT_FALSE(ini.Load((folder_ / "missing.cfg").string()));
  EXPECT_FALSE(ini.SectionExists("S"));
  EXPECT_FALSE(ini.Load(folder_.string()));  // a folder is no file
}

}  // namespace
