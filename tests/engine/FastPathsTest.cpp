// The fast paths of the engine that large bases take (sorting almost-ordered
// lists, summing significances, replaying kept answers, reading decimals)
// against literal transcriptions of the rules, on a generated base of a few
// hundred evidences and outcomes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Inference.h"
#include "NumberParsers.h"
#include "KnowledgeBaseGenerator.h"
#include "Ostrel.h"
#include "../support/LiteralRules.h"
#include "ResultMatchers.h"
#include "FolderTest.h"

namespace {

using okb::test::LiteralUpdateSignificance;
using okb::test::LiteralWithdraw;
using okb::test::PassSort;
using okb::bench::GenerateKnowledgeBaseText;
using okb::bench::TGeneratorOptions;
using okb::bench::WriteKnowledgeBase;

class FastPathsTest : public okb::test::TFolderTest {};

// Everything observable of a consultation, items named by their place in the
// text (evidence number, outcome line).
struct Snapshot {
  std::vector<std::int32_t> questionOrder;
  std::vector<float> significances;
  std::vector<int> states;
  std::vector<int> outcomeOrder;
  std::vector<float> probabilities;
  std::vector<std::int32_t> remaining;
  std::vector<std::int32_t> steps;
  std::vector<float> answers;
  std::int32_t current = -1;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(TOstrel& engine, const std::map<const THypotheses*, int>& line) {
  Snapshot s;
  for (auto* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    s.questionOrder.push_back(q->Number);
    s.significances.push_back(q->Significance);
    s.states.push_back(q->State);
  }
  for (auto* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    s.outcomeOrder.push_back(line.at(h));
    s.probabilities.push_back(h->Probability);
    s.remaining.push_back(h->Remaining);
  }
  for (auto* st = engine.Steps()->FirstItem(); st != nullptr; st = TConsultationStepsList::NextOf(st)) {
    s.steps.push_back(st->Question->Number);
    s.answers.push_back(st->Answer);
  }
  if (engine.CurrentQuestion() != nullptr) s.current = engine.CurrentQuestion()->Number;
  return s;
}

TEST_F(FastPathsTest, EqualTheLiteralRules) {
  // Few distinct texts and names, so that sorting meets many ties; settling
  // answers (0 and 1) so that outcomes drop out.
  const std::string path = Path("rules.okb");
  ASSERT_EQ(WriteKnowledgeBase(path, GenerateKnowledgeBaseText(TGeneratorOptions{300, 250, 12, 11})), 0);
  TOstrel fast;
  TOstrel slow;
  ASSERT_THAT(Load(fast, path), okb::test::IsResult(okb::kOk));
  ASSERT_THAT(Load(slow, path), okb::test::IsResult(okb::kOk));
  std::map<const THypotheses*, int> line;
  int n = 0;
  for (auto* h = fast.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) line[h] = n++;
  n = 0;
  for (auto* h = slow.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) line[h] = n++;

  const int questionKinds[] = {0, 10, 2, 8, 3, 0};
  const int outcomeKinds[] = {1, 3, 2, 4, 3, 1};
  const float answers[] = {0.75f, 0.2f, 1.0f, 0.5f, 0.0f, 0.9f, 0.35f};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int qk = questionKinds[(round / 3) % 6];
    const int hk = outcomeKinds[(round / 2) % 6];
    fast.Questions()->Sort(qk);
    PassSort(*slow.Questions(), qk);
    fast.Hypotheses()->Sort(hk);
    PassSort(*slow.Hypotheses(), hk);
    ASSERT_EQ(Take(fast, line), Take(slow, line));

    if (round % 7 == 3) {
      // Switch the third active evidence off on both.
      for (TOstrel* e : {&fast, &slow}) {
        int seen = 0;
        for (auto* q = e->Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
          if (q->State == Active && ++seen == 3) q->State = Nonactive;
        }
      }
    }
    fast.SelectNextQuestion();
    slow.SelectNextQuestion();
    ASSERT_EQ(Take(fast, line), Take(slow, line));
    if (fast.CurrentQuestion() == nullptr) break;
    const bool cf = round % 3 != 0;
    fast.ApplyAnswer(answers[round % 7], cf);
    slow.ApplyAnswer(answers[round % 7], cf);
    fast.UpdateSignificance();
    LiteralUpdateSignificance(slow);
    ASSERT_EQ(Take(fast, line), Take(slow, line));

    if (round % 9 == 8) {
      // Withdraw every third answer, and the latest one.
      for (TOstrel* e : {&fast, &slow}) {
        int i = 0;
        for (auto* s = e->Steps()->FirstItem(); s != nullptr; s = TConsultationStepsList::NextOf(s), ++i) {
          if (i % 3 == 1 || s->Next == nullptr) s->Kept = 0;
        }
      }
      fast.WithdrawAnswers();
      LiteralWithdraw(slow);
      ASSERT_EQ(Take(fast, line), Take(slow, line));
    }
  }
  EXPECT_GT(fast.Steps()->Count(), 10);
}

// A sorted list of which a few items change, sorted again, as at every
// refresh: heavy ties, every kind, against the stable order by Compare.
TEST(AlmostSortedTest, ResortEqualsTheStableOrder) {
  const char* const names[] = {"\xC0", "\xC1", "a", "\xA8"};
  const float values[] = {0.0f, 0.25f, 0.5f, 1.0f};
  okb::bench::TSplitMix random(9);
  for (int kind = 0; kind <= 5; ++kind) {
    for (const std::size_t changed : {1u, 3u, 40u, 700u}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " changed " << changed);
      THypothesesList list;
      std::vector<THypotheses*> made;
      for (int i = 0; i < 2000; ++i) {
        auto* h = new THypotheses;
        h->Name = names[random.Below(4)];
        h->Probability = values[random.Below(4)];
        made.push_back(h);
        list.Append(h);
      }
      list.Sort(kind);
      for (std::size_t i = 0; i < changed; ++i) {
        made[random.Below(2000)]->Probability = values[random.Below(4)];
      }
      std::vector<THypotheses*> expected;
      for (auto* h = list.FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) expected.push_back(h);
      std::stable_sort(expected.begin(), expected.end(), [kind](const THypotheses* a, const THypotheses* b) {
        return b->Compare(a, kind) != 0;
      });
      list.Sort(kind);
      std::vector<THypotheses*> actual;
      TVoidItem* prev = nullptr;
      for (auto* h = list.FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
        ASSERT_EQ(h->Prev, prev);
        prev = h;
        actual.push_back(h);
      }
      ASSERT_EQ(actual, expected);
      EXPECT_EQ(list.Last(), expected.back());
    }
  }
}

// The loader reads millions of probabilities; their plain decimal form takes
// a short path that must give the C library's value to the bit.
TEST(NumberFastPathTest, EqualsTheLibraryConversion) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(c, static_cast<locale_t>(0));
  auto check = [c](const std::string& text) {
    int code = 0;
    const float fast = okb::ParseFloatInRange(text.c_str(), -1e30f, 1e30f, code);
    const double exact = strtod_l(text.c_str(), nullptr, c);
    if (!(std::fabs(exact) < 1e38)) return;  // beyond the short path's reach
    const auto slow = static_cast<float>(exact);
    ASSERT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0) << "\"" << text << "\"";
  };
  for (const char* text : {"0.85", "1", "0", "-0", "-0.0", ".5", "-.5", "5.", ".", "-", "0.1",
                           "0.3", "0.015625", "1e-3", "1E2", "0x1p-2", "  0.5", "+0.5", "0.5abc",
                           "0,5", "1.5e", "nan", "inf", "-inf", "00000000000000000000000001.5",
                           "9007199254740993", "9007199254740992.5", "12345678901234567890",
                           "0.00000000000000000000001", "0.0000000000000000000001",
                           "1.000000000000000000000000001", "0.1e39"}) {
    SCOPED_TRACE(text);
    check(text);
  }
  okb::bench::TSplitMix random(17);
  const char alphabet[] = "0123456789......-eEx a";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const std::uint32_t length = 1 + random.Below(random.Below(4) == 0 ? 30 : 8);
    for (std::uint32_t k = 0; k < length; ++k) {
      // Mostly digits and points, so that most texts are plain decimals.
      text.push_back(random.Below(4) != 0 ? static_cast<char>('0' + random.Below(10))
                                          : alphabet[random.Below(sizeof alphabet - 1)]);
    }
    check(text);
    if (HasFatalFailure()) return;
  }
  freelocale(c);
}

}  // namespace
