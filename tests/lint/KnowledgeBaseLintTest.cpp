/*
 * Feeds small knowledge bases to CheckAndLint and checks the report it returns. A base that loads
 * gives kOk even when it has warnings, and each warning carries its own kind, line, column and
 * text. A base with a fault gives another code, has the place in the report itself and lists no
 * warnings. The texts are either lists of lines that BaseBytes turns into bytes or strings with
 * their own line ends. The last test reads the example files from the source tree, so that tree
 * must be there at run time.
 */
#include "KnowledgeBaseLint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KnowledgeBaseText.h"
#include "ResultCodes.h"

namespace okb {
namespace {

using test::BaseBytes;

// Three evidences, each used once, nothing to warn about.
std::vector<std::string> CleanLines() {
  return {"Описание", "", "Кашель?", "Жар?", "Насморк?", "", "Простуда,0.3,0,0.8,0.3,1,0.7,0.2", "Грипп,0.2,1,0.9,0.1,2,0.4,0.6"};
}

TEST(KnowledgeBaseLintTest, CleanBaseHasNoWarning) {
  const TLintReport report = CheckAndLint(BaseBytes(CleanLines()));
  EXPECT_EQ(report.code, kOk);
  EXPECT_EQ(report.evidences, 3);
  EXPECT_EQ(report.outcomes, 2);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front().text;
}

// One base and the single warning expected from it; line and column count from 1.
struct Case {
  const char* what;
  std::string bytes;
  TLintKind kind;
  std::int32_t line;
  std::int32_t column;
  const char* says;  // a part of the message
};

// Each rule on one base that has that flaw and no other.
TEST(KnowledgeBaseLintTest, EachRuleFindsItsFlawAndOnlyThat) {
  const std::string head = "Описание\r\n\r\n" + test::Cp1251("Кашель?") + "\r\n" + test::Cp1251("Жар?") + "\r\n\r\n";
  // Equal probabilities leave the prior as it was: 0.3*0.6 / (0.3*0.6 + 0.7*0.6) = 0.3. Outcome B
  // in that first base gives evidence 0 a rule that does move an outcome; without it an
  // InertOnlyEvidence warning would come as well and the count would be 2.
  const std::vector<Case> cases = {
      {"equal probabilities", head + "A,0.3,0,0.6,0.6,1,0.7,0.2\r\nB,0.3,0,0.6,0.2\r\n", TLintKind::InertRule, 6, 9,
       "не меняет вероятность"},
      {"P(E|H) of 0", head + "A,0.3,0,0,0.6,1,0.7,0.2\r\n", TLintKind::SettlingRule, 6, 9, "равной 0"},
      {"P(E|not H) of 1", head + "A,0.3,0,0.5,0.6,1,0.7,1\r\n", TLintKind::SettlingRule, 6, 23, "«нет»"},
      // The other two ends: a full "no" settles b = 1 at 0, a full "yes" d = 0 at 1.
      {"P(E|H) of 1", head + "A,0.3,0,1,0.6,1,0.7,0.2\r\n", TLintKind::SettlingRule, 6, 9,
       "P(E|H) = 1: один ответ «нет» на свидетельство 0 сразу делает вероятность исхода равной 0"},
      {"P(E|not H) of 0", head + "A,0.3,0,0.5,0.6,1,0.7,0\r\n", TLintKind::SettlingRule, 6, 23,
       "P(E|не H) = 0: один ответ «да» на свидетельство 1 сразу делает вероятность исхода равной 1"},
      {"prior of 1", head + "A,1,0,0.6,0.3,1,0.7,0.2\r\n", TLintKind::FixedPrior, 6, 3, "не изменится"},
      {"same outcome name", head + "A,0.3,0,0.6,0.3\r\nA,0.4,1,0.7,0.2\r\n", TLintKind::SameOutcomeName, 7, 1,
       "строке 6"},
      {"same evidence twice", head + "A,0.3,0,0.6,0.3,1,0.7,0.2,0,0.9,0.1\r\n", TLintKind::SameEvidenceTwice, 6,
       27, "никогда не применяется"},
      {"unused evidence", head + "A,0.3,1,0.6,0.3\r\n", TLintKind::UnusedEvidence, 3, 1, "Свидетельство 0"},
      {"repeated evidence text",
       "Описание\r\n\r\n" + test::Cp1251("Жар?") + "\r\n" + test::Cp1251("Жар?") + "\r\n\r\nA,0.3,0,0.6,0.3,1,0.7,0.2\r\n",
       TLintKind::SameEvidenceText, 4, 1, "свидетельства 0"},
      {"letters for an evidence number", head + "A,0.3,zero,0.6,0.3,1,0.7,0.2\r\n", TLintKind::NotANumber, 6, 7,
       "читает его как 0"},
      {"text after a number", head + "A,0.3x,0,0.6,0.3,1,0.7,0.2\r\n", TLintKind::NotANumber, 6, 3, "пропускает"},
      {"empty outcome name", head + ",0.3,0,0.6,0.3,1,0.7,0.2\r\n", TLintKind::EmptyOutcomeName, 6, 1, "без имени"},
      {"blank after a name", head + "A ,0.3,0,0.6,0.3,1,0.7,0.2\r\n", TLintKind::SpacedOutcomeName, 6, 1,
       "«A » есть пробел в конце"},
      {"blank before a name", head + " A,0.3,0,0.6,0.3,1,0.7,0.2\r\n", TLintKind::SpacedOutcomeName, 6, 1,
       "пробел в начале:"},
  };
  // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT lets
  // the loop go on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TLintReport report = CheckAndLint(c.bytes);
    ASSERT_EQ(report.code, kOk);
    ASSERT_EQ(report.warnings.size(), 1u) << report.warnings.front().text;
    const TLintWarning& w = report.warnings.front();
    EXPECT_EQ(w.kind, c.kind);
    EXPECT_EQ(w.line, c.line);
    EXPECT_EQ(w.column, c.column);
    EXPECT_NE(w.text.find(c.says), std::string::npos) << w.text;
  }
}

// Texts the loader once read in part and dropped the rest of without a
// word, which the linter warned about, are faults now: no warning, the fault.
TEST(KnowledgeBaseLintTest, WhatTheLoaderDroppedIsAFaultNotAWarning) {
  const std::string head = "Описание\r\n\r\nЖар?\r\nКашель?\r\n\r\n";
  struct Fault {
    const char* what;
    std::string bytes;
    std::int32_t line, column;
  } cases[] = {
      {"last outcome without rules and line end", head + "A,0.3,0,0.6,0.3,1,0.7,0.2\r\nB,0.5", 7, 3},
      {"a tab inside an outcome line", head + "A,0.3,0,0.6,0.3\tB,0.4,1,0.7,0.2\r\n", 6, 13},
      {"a tab that ends the loading", head + "A,0.3,0,0.6,0.3,1,0.7,0.2\r\n\tB,0.4,1,0.7,0.2\r\n", 7, 1},
  };
  // The place is the start of the field, not the character at fault: in the second case the tab is
  // at column 16, but the field "0.3" that it follows starts at 13.
  for (const Fault& c : cases) {
    SCOPED_TRACE(c.what);
    const TLintReport report = CheckAndLint(c.bytes);
    EXPECT_EQ(report.code, kSyntaxFault);
    EXPECT_EQ(report.line, c.line);
    EXPECT_EQ(report.column, c.column);
    EXPECT_TRUE(report.warnings.empty());
  }
}

TEST(KnowledgeBaseLintTest, AnEvidenceOnlyInertRulesNameIsNeverAsked) {
  std::vector<std::string> lines = CleanLines();
  lines[6] = "Простуда,0.3,0,0.8,0.3,1,0.4,0.4";
  lines[7] = "Грипп,0.2,1,0.9,0.9,2,0.4,0.6";
  const TLintReport report = CheckAndLint(BaseBytes(lines));
  ASSERT_EQ(report.warnings.size(), 3u);
  EXPECT_EQ(report.warnings[0].kind, TLintKind::InertOnlyEvidence);
  EXPECT_EQ(report.warnings[0].line, 4);
  EXPECT_NE(report.warnings[0].text.find("Свидетельство 1 используется только правилами"), std::string::npos);
  EXPECT_EQ(report.warnings[1].kind, TLintKind::InertRule);
  EXPECT_EQ(report.warnings[2].kind, TLintKind::InertRule);
  // One rule that moves an outcome makes it askable.
  lines[7] = "Грипп,0.2,1,0.9,0.1,2,0.4,0.6";
  // What is left is the inert rule of the first outcome; the warning for evidence 1 itself is
  // gone.
  EXPECT_EQ(CheckAndLint(BaseBytes(lines)).warnings.size(), 1u);
}

TEST(KnowledgeBaseLintTest, WarningsComeInTextOrderAndAFaultGivesNone) {
  std::vector<std::string> lines = CleanLines();
  lines[6] = "Простуда,0,0,0.5,0.5,1,0.7,0.2";  // a fixed prior, then an inert rule
  lines[7] = "Простуда,0.2,1,0.9,0.1,2,0.4,0.6";
  const TLintReport report = CheckAndLint(BaseBytes(lines));
  // Evidence 0 (line 3) is named by the inert rule alone.
  ASSERT_EQ(report.warnings.size(), 4u);
  EXPECT_EQ(report.warnings[0].kind, TLintKind::InertOnlyEvidence);
  EXPECT_EQ(report.warnings[1].kind, TLintKind::FixedPrior);
  EXPECT_EQ(report.warnings[2].kind, TLintKind::InertRule);
  EXPECT_EQ(report.warnings[3].kind, TLintKind::SameOutcomeName);
  EXPECT_NE(report.warnings[3].text.find("«Простуда»"), std::string::npos);

  // The evidences are numbered 0 to 2, so 7 names none. The four flaws above are still in the
  // text, yet the fault leaves the warnings empty. Column 12 counts a letter as one: the name
  // takes 1 to 6, the prior 8 to 10, and the 7 follows the comma at 11.
  lines.push_back("Ангина,0.2,7,0.9,0.1");
  const TLintReport fault = CheckAndLint(BaseBytes(lines));
  EXPECT_EQ(fault.code, kUnknownEvidence);
  EXPECT_EQ(fault.line, 9);
  EXPECT_EQ(fault.column, 12);
  EXPECT_TRUE(fault.warnings.empty());
}

// The bundled examples are what a new user opens first: the warnings they
// give are listed here, each one a flaw the example really has.
TEST(KnowledgeBaseLintTest, BundledExamples) {
  // OKB_SOURCE_DIR has to be a string literal, as it is joined to "/examples" at compile time.
  // Subdirectories are not entered.
  for (const auto& entry : std::filesystem::directory_iterator(OKB_SOURCE_DIR "/examples")) {
    if (entry.path().extension() != ".okb" || entry.path().filename().string().find("protected") != std::string::npos) {
      continue;
    }
    // The order of directory entries is unspecified, so the path is what tells which example
    // failed.
    SCOPED_TRACE(entry.path().string());
    // Binary mode keeps the line ends as they are on disk, so the linter gets the same bytes on
    // every platform.
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const TLintReport report = CheckAndLint(bytes);
    EXPECT_EQ(report.code, kOk);
    // Any warning fails the test, each as a failure of its own, so one run shows them all with
    // their places.
    for (const TLintWarning& w : report.warnings) ADD_FAILURE() << w.line << ":" << w.column << " " << w.text;
  }
}

}  // namespace
}  // namespace okb
