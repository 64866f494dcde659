// A sorted list remembers its order in an array, and the reset and the choice
// of the next question work from it and from the index of the rule entries.
// These compare them with the plain rules (exchange passes, walks along the
// links) through edits of every kind, hand relinking and hand edits included.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Inference.h"
#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "VoidList.h"
#include "../support/LiteralRules.h"
#include "ResultMatchers.h"

namespace {

using okb::test::LiteralReset;
using okb::test::PassSort;
using okb::test::SwapByHand;

std::vector<TVoidItem*> Chain(const TVoidList& list) {
  std::vector<TVoidItem*> items;
  for (TVoidItem* i = list.First; i != nullptr; i = i->Next) items.push_back(i);
  return items;
}

TQuestion* Evidence(const std::string& text, std::int8_t state, float significance, std::int32_t id) {
  auto* q = new TQuestion;
  q->Text = text;
  q->State = state;
  q->Significance = significance;
  q->Number = id;
  return q;
}

// Two lists of twins (same keys, same ids in Number) edited alike; one is
// sorted by Sort, the other by the exchange passes.
struct Twins {
  TQuestionsList actual;
  TQuestionsList expected;
  std::vector<TQuestion*> actualItems;  // by id
  std::vector<TQuestion*> expectedItems;

  void Add(const std::string& text, std::int8_t state, float significance) {
    const auto id = static_cast<std::int32_t>(actualItems.size());
    actualItems.push_back(Evidence(text, state, significance, id));
    expectedItems.push_back(Evidence(text, state, significance, id));
    actual.Append(actualItems.back());
    expected.Append(expectedItems.back());
  }
};

std::vector<std::int32_t> Ids(const TVoidList& list) {
  std::vector<std::int32_t> ids;
  for (TVoidItem* i : Chain(list)) ids.push_back(static_cast<TQuestion*>(i)->Number);
  return ids;
}

TEST(OrderArrayTest, SortFromTheRememberedOrderEqualsTheExchangePasses) {
  std::mt19937 random(31);
  const std::vector<std::string> texts = {"", "\xC0", "\xC1", "a", "\xE0", "b", "\xC0\xC0"};
  const std::vector<float> values = {0.0f, 0.2f, 0.7f, 1.0f};
  auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Twins t;
    const std::size_t size = 2 + pick(60);
    for (std::size_t i = 0; i < size; ++i) {
      t.Add(texts[pick(texts.size())], static_cast<std::int8_t>(pick(4)), values[pick(values.size())]);
    }
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const std::size_t n = t.actualItems.size();
      switch (pick(8)) {
        case 0:
        case 1: {  // a key changes, mostly a significance or a state
          const std::size_t i = pick(n);
          const std::size_t what = pick(3);
          for (TQuestion* q : {t.actualItems[i], t.expectedItems[i]}) {
            if (what == 0) q->Significance = values[step % values.size()];
            if (what == 1) q->State = static_cast<std::int8_t>(step % 4);
            if (what == 2) q->Text = texts[static_cast<std::size_t>(step) % texts.size()];
          }
          break;
        }
        case 2:
          t.Add(texts[pick(texts.size())], static_cast<std::int8_t>(pick(4)), values[pick(values.size())]);
          break;
        case 3: {  // moved by the list
          const std::size_t i = pick(n);
          const std::size_t j = pick(n + 1);
          t.actual.MoveBefore(t.actualItems[i], j < n ? t.actualItems[j] : nullptr);
          t.expected.MoveBefore(t.expectedItems[i], j < n ? t.expectedItems[j] : nullptr);
          break;
        }
        case 4: {
          const std::size_t i = pick(n);
          const std::size_t j = pick(n);
          t.actual.Exchange(t.actualItems[i], t.actualItems[j]);
          t.expected.Exchange(t.expectedItems[i], t.expectedItems[j]);
          break;
        }
        case 5: {  // relinked by hand: no version sees it
          const std::size_t i = pick(n);
          SwapByHand(t.actual, t.actualItems[i]);
          SwapByHand(t.expected, t.expectedItems[i]);
          break;
        }
        default:
          break;
      }
      ASSERT_EQ(Ids(t.actual), Ids(t.expected));
      const int kind = static_cast<int>(pick(16));
      t.actual.Sort(kind);
      PassSort(t.expected, kind);
      ASSERT_EQ(Ids(t.actual), Ids(t.expected)) << "kind " << kind;
      TVoidItem* prev = nullptr;
      for (TVoidItem* i : Chain(t.actual)) {
        ASSERT_EQ(i->Prev, prev);
        prev = i;
      }
      ASSERT_NE(t.actual.ItemsInOrder(), nullptr);
      EXPECT_EQ(*t.actual.ItemsInOrder(), Chain(t.actual));
      ASSERT_NE(t.actual.CheckedItemsInOrder(), nullptr);
      ASSERT_NE(t.actual.Current, nullptr);
      EXPECT_EQ(t.actual.Current, t.actual.First->Next);
    }
  }
}

TEST(OrderArrayTest, TheArrayFollowsAppendAndMoveAndIsDroppedByExchange) {
  Twins t;
  for (int i = 0; i < 5; ++i) t.Add(std::string(1, static_cast<char>('e' - i)), Active, 0.5f);
  EXPECT_EQ(t.actual.ItemsInOrder(), nullptr);  // never sorted
  t.actual.Sort(0);
  ASSERT_NE(t.actual.ItemsInOrder(), nullptr);
  t.Add("z", Active, 0.5f);
  ASSERT_NE(t.actual.ItemsInOrder(), nullptr);
  EXPECT_EQ(*t.actual.ItemsInOrder(), Chain(t.actual));
  t.actual.MoveBefore(t.actualItems[5], t.actual.First);
  ASSERT_NE(t.actual.ItemsInOrder(), nullptr);
  EXPECT_EQ(*t.actual.ItemsInOrder(), Chain(t.actual));
  t.actual.MoveBefore(t.actual.FirstItem(), nullptr);
  ASSERT_NE(t.actual.ItemsInOrder(), nullptr);
  EXPECT_EQ(*t.actual.ItemsInOrder(), Chain(t.actual));
  // Relinked by hand: only the checked form notices.
  SwapByHand(t.actual, t.actual.First);
  EXPECT_EQ(t.actual.CheckedItemsInOrder(), nullptr);
  t.actual.Sort(0);
  EXPECT_EQ(*t.actual.CheckedItemsInOrder(), Chain(t.actual));
  t.actual.Exchange(t.actual.First, t.actual.Last());
  EXPECT_EQ(t.actual.ItemsInOrder(), nullptr);
  EXPECT_EQ(t.actual.CheckedItemsInOrder(), nullptr);
}

// Among equal significances the evidence earlier by the links is asked, also
// when the links were changed by hand after the sort.
TEST(OrderArrayTest, NextQuestionFollowsTheLinksAfterHandRelinking) {
  TOstrel engine;
  engine.SetQuestionsForTests(std::make_unique<TQuestionsList>());
  TQuestion* a = Evidence("a", Active, 0.5f, 0);
  TQuestion* b = Evidence("b", Active, 0.5f, 1);
  TQuestion* c = Evidence("c", Active, 0.25f, 2);
  engine.Questions()->Append(c);
  engine.Questions()->Append(b);
  engine.Questions()->Append(a);
  engine.Questions()->Sort(0);  // a b c
  engine.SelectNextQuestion();
  EXPECT_EQ(engine.CurrentQuestion(), a);
  a->State = Active;
  SwapByHand(*engine.Questions(), a);  // b a c
  engine.SelectNextQuestion();
  EXPECT_EQ(engine.CurrentQuestion(), b);
  EXPECT_EQ(engine.Questions()->Current, nullptr);
}

std::string RandomBase(std::mt19937& random, int evidences, int outcomes) {
  std::string text = "Random\r\n\r\n";
  for (int e = 0; e < evidences; ++e) text += "E" + std::to_string(e % 11) + "\r\n";
  text += "\r\n";
  auto decimals = [&random]() {
    const int k = static_cast<int>(random() % 1100);
    return k >= 1000 ? std::string(k % 2 == 0 ? "0" : "1") : std::to_string(k / 1000.0).substr(0, 5);
  };
  for (int h = 0; h < outcomes; ++h) {
    text += "H" + std::to_string(h % 7) + "," + decimals();
    const int n = 1 + static_cast<int>(random() % 10);
    for (int k = 0; k < n; ++k) {
      text += "," + std::to_string(random() % static_cast<unsigned>(evidences)) + "," + decimals() + "," + decimals();
    }
    text += "\r\n";
  }
  return text;
}

void ExpectSame(TOstrel& a, TOstrel& b) {
  std::vector<TQuestion*> qa;
  std::vector<TQuestion*> qb;
  for (TQuestion* q = a.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) qa.push_back(q);
  for (TQuestion* q = b.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) qb.push_back(q);
  ASSERT_EQ(qa.size(), qb.size());
  for (std::size_t i = 0; i < qa.size(); ++i) {
    ASSERT_EQ(qa[i]->Number, qb[i]->Number) << "evidence order at " << i;
    ASSERT_EQ(qa[i]->State, qb[i]->State) << "evidence " << qa[i]->Number;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(qa[i]->Significance), std::bit_cast<std::uint32_t>(qb[i]->Significance))
        << "evidence " << qa[i]->Number;
  }
  THypotheses* hb = b.Hypotheses()->FirstItem();
  for (THypotheses* ha = a.Hypotheses()->FirstItem(); ha != nullptr; ha = THypothesesList::NextOf(ha)) {
    ASSERT_NE(hb, nullptr);
    ASSERT_EQ(ha->Name, hb->Name);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(ha->Probability), std::bit_cast<std::uint32_t>(hb->Probability));
    ASSERT_EQ(ha->Remaining, hb->Remaining);
    hb = THypothesesList::NextOf(hb);
  }
  ASSERT_EQ(hb, nullptr);
}

// The reset from the index against the walk, after answers on sorted lists,
// and after hand edits that the index cannot see: an entry without its
// evidence (the walk stops part way, with 1), a changed P(E|H), a changed
// prior, outcomes relinked by hand (the sums follow the links).
TEST(OrderArrayTest, ResetFromTheIndexEqualsTheWalk) {
  std::mt19937 random(77);
  okbtest::TempFolder folder;
  enum Edit { kNone, kLostEvidence, kChangedEntry, kChangedPrior, kRelinkedOutcomes, kEdits };
  for (int round = 0; round < 30; ++round) {
    const auto edit = static_cast<Edit>(round % kEdits);
    SCOPED_TRACE("round " + std::to_string(round) + " edit " + std::to_string(edit));
    const std::string text = RandomBase(random, 20 + round, 15 + round);
    TOstrel indexed;
    TOstrel literal;
    ASSERT_THAT(okbtest::LoadText(indexed, folder, text).code, okb::test::IsResult(okb::kOk));
    ASSERT_THAT(okbtest::LoadText(literal, folder, text).code, okb::test::IsResult(okb::kOk));
    for (TOstrel* e : {&indexed, &literal}) {
      const int kind = 1 + round % 4;
      e->Hypotheses()->Sort(kind);
      e->Questions()->Sort(round % 16);
      e->PrepareInference();
      for (int k = 0; k < 4; ++k) {
        e->SelectNextQuestion();
        if (e->CurrentQuestion() == nullptr) break;
        e->ApplyAnswer(k % 2 == 0 ? 0.9f : 0.2f, k == 1);
        e->UpdateSignificance();
      }
      e->Hypotheses()->Sort(kind);
      e->Questions()->Sort(round % 16);
      // The same outcome and entry in both engines: the same place in the lists.
      THypotheses* h = e->Hypotheses()->ItemAt(static_cast<std::int32_t>(round % 7));
      if (edit == kLostEvidence) h->Rules.Last()->Question = nullptr;
      if (edit == kChangedEntry) h->Rules.FirstItem()->ProbIfTrue = 0.375f;
      if (edit == kChangedPrior) h->Prior = 0.625f;
      if (edit == kRelinkedOutcomes) {
        for (int k = 0; k < 5 && h->Next != nullptr; ++k, h = THypothesesList::NextOf(THypothesesList::NextOf(h))) {
          SwapByHand(*e->Hypotheses(), h);
          if (h->Next == nullptr) break;
        }
      }
    }
    ExpectSame(indexed, literal);
    const std::int32_t expected = LiteralReset(literal);
    EXPECT_EQ(indexed.ResetToPriors(), expected);
    ExpectSame(indexed, literal);
    if (expected == 0) {
      EXPECT_EQ(indexed.Questions()->Current, nullptr);
      EXPECT_EQ(indexed.Hypotheses()->Current, nullptr);
      // And the consultation goes on alike.
      indexed.UpdateSignificance();
      okb::test::LiteralUpdateSignificance(literal);
      ExpectSame(indexed, literal);
    }
  }
}

// A withdrawal that keeps answers leaves the sums at the priors to the
// recomputation at its end: what it gives is what answering the kept ones
// afresh gives, also with an evidence switched off on the way.
TEST(OrderArrayTest, WithdrawalWithoutTheSumsAtThePriors) {
  std::mt19937 random(3);
  okbtest::TempFolder folder;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string text = RandomBase(random, 30, 25);
    TOstrel indexed;
    TOstrel literal;
    ASSERT_THAT(okbtest::LoadText(indexed, folder, text).code, okb::test::IsResult(okb::kOk));
    ASSERT_THAT(okbtest::LoadText(literal, folder, text).code, okb::test::IsResult(okb::kOk));
    for (TOstrel* e : {&indexed, &literal}) {
      e->Hypotheses()->Sort(3);
      e->Questions()->Sort(2);
      e->PrepareInference();
      for (int k = 0; k < 6; ++k) {
        e->SelectNextQuestion();
        if (e->CurrentQuestion() == nullptr) break;
        e->ApplyAnswer(static_cast<float>(k) / 6.0f, k % 3 == 0);
        e->UpdateSignificance();
        if (k == 2) {
          for (TQuestion* q = e->Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
            if (q->State == Active) {
              q->State = Nonactive;
              break;
            }
          }
        }
      }
      e->Hypotheses()->Sort(3);
      e->Questions()->Sort(2);
      if (e->Steps()->FirstItem() != nullptr) e->Steps()->ItemAt(round % e->Steps()->Count())->Kept = 0;
    }
    indexed.WithdrawAnswers();
    okb::test::LiteralWithdraw(literal);
    ExpectSame(indexed, literal);
    ASSERT_EQ(indexed.Steps()->Count(), literal.Steps()->Count());
  }
}

}  // namespace

// A list long enough to be sorted with reading ahead still gets the stable
// order of Compare (the order the exchange passes end in), also after a
// text changed or neighbours were relinked by hand far into the list.
TEST(OrderArrayTest, LongListsSortInPartsAsInOne) {
  std::mt19937 random(5);
  auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::vector<std::string> letters = {"\xC0", "\xC1", "\xE0", "a", "b"};
  const auto text = [&]() { return letters[pick(letters.size())] + letters[pick(letters.size())] + letters[pick(3)]; };
  const std::vector<float> values = {0.0f, 0.25f, 0.5f};
  TQuestionsList list;
  const std::size_t n = 140000;
  for (std::size_t i = 0; i < n; ++i) {
    list.Append(Evidence(text(), static_cast<std::int8_t>(pick(4)), values[pick(values.size())],
                         static_cast<std::int32_t>(i)));
  }
  for (int round = 0; round < 9; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<TVoidItem*> chain = Chain(list);
    const auto far = [&chain, n](std::size_t share) { return static_cast<TQuestion*>(chain[n / 10 * share]); };
    switch (round % 5) {
      case 1:
        far(9)->Text = text();
        break;
      case 2:
        SwapByHand(list, far(8));
        break;
      case 3:
        for (int k = 0; k < 40; ++k) static_cast<TQuestion*>(chain[pick(n)])->Significance = values[pick(values.size())];
        break;
      case 4:
        list.MoveBefore(far(1), far(7));
        list.MoveBefore(far(9), far(3));
        break;
      default:
        break;
    }
    const int kind = round == 0 ? 5 : static_cast<int>(pick(16));
    std::vector<TVoidItem*> expected = Chain(list);
    std::stable_sort(expected.begin(), expected.end(),
                     [kind](const TVoidItem* a, const TVoidItem* b) { return b->Compare(a, kind) != 0; });
    list.Sort(kind);
    chain = Chain(list);
    ASSERT_EQ(chain == expected, true) << "kind " << kind;
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(chain[i]->Prev, i > 0 ? chain[i - 1] : nullptr);
    ASSERT_NE(list.CheckedItemsInOrder(), nullptr);
    EXPECT_EQ(*list.CheckedItemsInOrder() == chain, true);
  }
}

// A base with more rule entries than one part checks: a hand edit among the
// last entries stops the reset and the withdrawal as the walk stops them.
TEST(OrderArrayTest, AnEditAmongManyEntriesIsSeen) {
  std::mt19937 random(19);
  okbtest::TempFolder folder;
  const std::string text = RandomBase(random, 3000, 25000);
  enum Edit { kNone, kLostLast, kChangedLast, kLostFirst, kEdits };
  for (int edit = kNone; edit < kEdits; ++edit) {
    SCOPED_TRACE("edit " + std::to_string(edit));
    TOstrel indexed;
    TOstrel literal;
    TOstrel withdrawn;
    for (TOstrel* e : {&indexed, &literal, &withdrawn}) {
      ASSERT_THAT(okbtest::LoadText(*e, folder, text).code, okb::test::IsResult(okb::kOk));
      e->PrepareInference();
      for (int k = 0; k < 3; ++k) {
        e->SelectNextQuestion();
        ASSERT_NE(e->CurrentQuestion(), nullptr);
        e->ApplyAnswer(k == 1 ? 0.8f : 0.1f, k == 2);
        e->UpdateSignificance();
      }
      THypotheses* h = edit == kLostFirst ? e->Hypotheses()->FirstItem() : e->Hypotheses()->Last();
      if (edit == kLostLast || edit == kLostFirst) h->Rules.Last()->Question = nullptr;
      if (edit == kChangedLast) h->Rules.Last()->ProbIfFalse = 0.875f;
    }
    const std::int32_t expected = LiteralReset(literal);
    EXPECT_EQ(expected, edit == kLostLast || edit == kLostFirst ? 1 : 0);
    EXPECT_EQ(indexed.ResetToPriors(), expected);
    ExpectSame(indexed, literal);

    TConsultationStepsList* steps = withdrawn.Steps();
    withdrawn.Steps()->FirstItem()->Kept = 0;
    withdrawn.WithdrawAnswers();
    EXPECT_EQ(withdrawn.Steps() == steps, expected != 0);
    EXPECT_EQ(withdrawn.Steps()->Count(), expected != 0 ? 3 : 2);
  }
}
