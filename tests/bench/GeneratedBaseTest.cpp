// The generator of benchmark bases: reproducible text, and files of each form
// that load alike. The engine's fast paths on its bases are tested with the
// engine (tests/engine/FastPathsTest.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "KnowledgeBaseGenerator.h"
#include "Ostrel.h"
#include "ResultMatchers.h"
#include "FolderTest.h"

namespace {

using okb::bench::GenerateKnowledgeBaseText;
using okb::bench::TGeneratorOptions;
using okb::bench::WriteKnowledgeBase;

class GeneratedBaseTest : public okb::test::TFolderTest {};

TEST_F(GeneratedBaseTest, TextIsReproducibleWindows1251WithCrLf) {
  // The options are the number of questions, the number of outcomes, the rules per outcome and the
  // seed. Changing only the last one, from 3 to 4, must change the text.
  const std::string a = GenerateKnowledgeBaseText(TGeneratorOptions{50, 40, 7, 3});
  EXPECT_EQ(a, GenerateKnowledgeBaseText(TGeneratorOptions{50, 40, 7, 3}));
  EXPECT_NE(a, GenerateKnowledgeBaseText(TGeneratorOptions{50, 40, 7, 4}));
  bool cyrillic = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Plain char may be signed, and then the Cyrillic bytes would be negative and fail the
    // comparison with 32.
    const auto b = static_cast<unsigned char>(a[i]);
    if (b == '\r') {
      // Stops the test before the next line could read past the end of the text.
      ASSERT_LT(i + 1, a.size());
      EXPECT_EQ(a[i + 1], '\n') << "at " << i;
    } else if (b == '\n') {
      EXPECT_EQ(a[i - 1], '\r') << "at " << i;
    } else {
      EXPECT_GE(b, 32u) << "at " << i;
    }
    // In Windows-1251 the letters from А to я take the bytes from 0xC0 to 0xFF.
    cyrillic = cyrillic || b >= 0xC0;
  }
  EXPECT_TRUE(cyrillic);
  EXPECT_EQ(a.substr(a.size() - 2), "\r\n");
}

TEST_F(GeneratedBaseTest, OptionsOutOfRangeGiveNoText) {
  EXPECT_TRUE(GenerateKnowledgeBaseText(TGeneratorOptions{0, 1, 1, 1}).empty());
  EXPECT_TRUE(GenerateKnowledgeBaseText(TGeneratorOptions{1, 0, 1, 1}).empty());
  // Six different evidences cannot be drawn from five, so this is refused, while five out of five
  // below is still allowed.
  EXPECT_TRUE(GenerateKnowledgeBaseText(TGeneratorOptions{5, 1, 6, 1}).empty());
  // Every evidence in every outcome: the shuffle path of the generator.
  EXPECT_FALSE(GenerateKnowledgeBaseText(TGeneratorOptions{5, 3, 5, 1}).empty());
}

TEST_F(GeneratedBaseTest, PlainAndProtectedFilesLoadAlike) {
  const std::string text = GenerateKnowledgeBaseText(TGeneratorOptions{120, 90, 11, 5});
  const std::string plain = Path("plain.okb");
  const std::string locked = Path("locked.okb");
  const std::string readLocked = Path("read.okb");
  ASSERT_EQ(WriteKnowledgeBase(plain, text), 0);
  ASSERT_EQ(WriteKnowledgeBase(locked, text, "edit"), 0);
  // An edit password alone does not hinder loading, so the second file opens like the plain one.
  // With a read password the first Load stops and asks, and a second call that brings the password
  // completes it.
  ASSERT_EQ(WriteKnowledgeBase(readLocked, text, "edit", "read"), 0);

  TOstrel a;
  TOstrel b;
  TOstrel c;
  ASSERT_THAT(Load(a, plain), okb::test::IsResult(okb::kOk));
  ASSERT_THAT(Load(b, locked), okb::test::IsResult(okb::kOk));
  ASSERT_THAT(Load(c, readLocked), okb::test::IsResult(okb::kReadPasswordNeeded));
  ASSERT_THAT(c.Load(nullptr, "read").code, okb::test::IsResult(okb::kOk));

  EXPECT_EQ(a.DescriptionLines(), 3);
  EXPECT_EQ(a.Questions()->Count(), 120);
  EXPECT_EQ(a.Hypotheses()->Count(), 90);
  for (auto* h = a.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    ASSERT_EQ(h->Rules.Count(), 11);
  }
  // The two lists are walked in step, q following p. The ASSERT ends the test if the other list
  // runs out first, before q is used.
  for (TOstrel* other : {&b, &c}) {
    EXPECT_EQ(other->Description(), a.Description());
    auto* q = other->Questions()->FirstItem();
    for (auto* p = a.Questions()->FirstItem(); p != nullptr; p = TQuestionsList::NextOf(p)) {
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(q->Text, p->Text);
      EXPECT_EQ(q->Significance, p->Significance);
      q = TQuestionsList::NextOf(q);
    }
  }
}

}  // namespace
