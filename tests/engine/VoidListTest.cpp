/*
 * Exercises the doubly linked list with a cursor, and the outcome and evidence lists built on it,
 * by comparing links, order and cursor with what is worked out by hand or by a slower method.
 * Items are made with new and handed over by Append; the list deletes what it still holds when it
 * goes, so a test deletes only items it never appended or has unlinked itself. Sorting is held
 * against okb::test::PassSort and std::stable_sort. The last test turns to the rule entry list,
 * which can refer to a shared array until it is appended to.
 */
#include "VoidList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "../support/LiteralRules.h"

namespace {

using okb::test::PassSort;

// An item that counts its destructions.
struct CountedItem : TVoidItem {
  // The counter is borrowed, so it must outlive the item. Tests that append counted items declare
  // the counter before the list, because locals are destroyed in reverse order and the list's end
  // still writes to it.
  explicit CountedItem(int* destroyed, int id = 0) : destroyed(destroyed), id(id) {}
  ~CountedItem() override { ++*destroyed; }
  int* destroyed;
  int id;
};

// Walks First and Next directly instead of calling ItemAt, which moves Current. The sort
// comparison below reads the cursor after calling this, so the walk must not disturb it.
std::vector<TVoidItem*> Items(const TVoidList& list) {
  std::vector<TVoidItem*> items;
  for (TVoidItem* i = list.First; i != nullptr; i = i->Next) items.push_back(i);
  return items;
}

// Next, Prev and First agree with each other.
void ExpectLinked(const TVoidList& list) {
  // Starting from null also checks that the first item has no Prev. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  TVoidItem* prev = nullptr;
  for (TVoidItem* i = list.First; i != nullptr; i = i->Next) {
    ASSERT_EQ(i->Prev, prev);
    prev = i;
  }
}

// The result belongs to the caller until it is appended to a list, which then deletes it.
THypotheses* Outcome(const std::string& name, float probability) {
  auto* h = new THypotheses;
  h->Name = name;
  h->Probability = probability;
  return h;
}

TQuestion* Evidence(const std::string& text, std::int8_t state, float significance) {
  auto* q = new TQuestion;
  q->Text = text;
  q->State = state;
  q->Significance = significance;
  return q;
}

std::vector<std::string> Names(THypothesesList& list) {
  std::vector<std::string> names;
  for (auto* h = list.FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) names.push_back(h->Name);
  return names;
}

TEST(VoidListTest, EmptyList) {
  TVoidList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ItemAt(0), nullptr);
  EXPECT_EQ(list.ItemAt(-1), nullptr);
  int destroyed = 0;
  auto* marker = new CountedItem(&destroyed);
  // The cursor is put on an item outside the list, so that a Last that cleared or moved it would
  // show. As the marker is never appended, the test deletes it itself.
  list.Current = marker;
  EXPECT_EQ(list.Last(), nullptr);
  EXPECT_EQ(list.Current, marker) << "Last of an empty list leaves the cursor alone";
  delete marker;
}

TEST(VoidListTest, CursorAndIndexing) {
  int destroyed = 0;
  TVoidList list;
  std::vector<CountedItem*> items;
  for (int i = 0; i < 4; ++i) {
    items.push_back(new CountedItem(&destroyed, i));
    list.Append(items.back());
  }
  // Appending null is ignored: the count stays 4. The cursor is still null after the appends and
  // the count, so neither of them moves it.
  list.Append(nullptr);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Current, nullptr);
  // A negative index gives the first item of a list that has one, while the empty list above
  // answers null. An index past the end, 4 here, answers null and clears the cursor too.
  EXPECT_EQ(list.ItemAt(-1), items[0]);
  EXPECT_EQ(list.ItemAt(0), items[0]);
  EXPECT_EQ(list.ItemAt(2), items[2]);
  EXPECT_EQ(list.Current, items[2]);
  EXPECT_EQ(list.ItemAt(4), nullptr);
  EXPECT_EQ(list.Current, nullptr);
  EXPECT_EQ(list.Last(), items[3]);
  EXPECT_EQ(list.Current, items[3]);
  ExpectLinked(list);
  EXPECT_EQ(items[0]->Prev, nullptr);
  EXPECT_EQ(items[3]->Next, nullptr);
}

TEST(VoidListTest, DestroysEveryItem) {
  int destroyed = 0;
  {
    // The inner scope ends the list while the counter still lives, so the count can be read after
    // the destruction.
    TVoidList list;
    for (int i = 0; i < 5; ++i) list.Append(new CountedItem(&destroyed));
  }
  EXPECT_EQ(destroyed, 5);
}

TEST(VoidListTest, ExchangeAnyPair) {
  // Every ordered pair of a five-item list, adjacent or not, first or last.
  for (int a = 0; a < 5; ++a) {
    // The pairs with a equal to b are included: exchanging an item with itself must leave order
    // and links as they were.
    for (int b = 0; b < 5; ++b) {
      SCOPED_TRACE(testing::Message() << a << " with " << b);
      int destroyed = 0;
      TVoidList list;
      std::vector<TVoidItem*> items;
      for (int i = 0; i < 5; ++i) {
        items.push_back(new CountedItem(&destroyed, i));
        list.Append(items.back());
      }
      list.Exchange(items[a], items[b]);
      std::vector<TVoidItem*> expected = items;
      std::swap(expected[a], expected[b]);
      EXPECT_EQ(Items(list), expected);
      ExpectLinked(list);
      // Appending still goes to the true end.
      auto* extra = new CountedItem(&destroyed, 9);
      list.Append(extra);
      EXPECT_EQ(list.Last(), extra);
      // Holds the new item's back link against the item expected last after the exchange. With a =
      // 0 and b = 4 that is items[0], so a remembered end that the exchange did not update would
      // fail here.
      EXPECT_EQ(extra->Prev, expected.back());
    }
  }
  int destroyed = 0;
  TVoidList list;
  auto* only = new CountedItem(&destroyed);
  list.Append(only);
  // A null on either side makes the exchange do nothing, and the only item stays first.
  list.Exchange(only, nullptr);
  list.Exchange(nullptr, only);
  EXPECT_EQ(list.First, only);
}

TEST(VoidListTest, AppendFindsTheEndAfterOutsideRelinking) {
  int destroyed = 0;
  TVoidList list;
  auto* a = new CountedItem(&destroyed, 1);
  auto* b = new CountedItem(&destroyed, 2);
  list.Append(a);
  list.Append(b);
  // A caller unlinks the last item by hand and takes it over.
  a->Next = nullptr;
  auto* c = new CountedItem(&destroyed, 3);
  // Item b still points back to a, but a no longer leads to it. The append must therefore take a
  // as the end by the links, not a remembered last item, or c would hang behind b and be lost to
  // the list.
  list.Append(c);
  EXPECT_EQ(Items(list), (std::vector<TVoidItem*>{a, c}));
  ExpectLinked(list);
  EXPECT_EQ(b->Next, nullptr);
  // No list reaches b any longer, so its deletion falls to the test.
  delete b;
  // Or empties the list by hand.
  TVoidItem* first = list.First;
  // The chain a, c is now held only by the local pointer first. The append must start a new list
  // with d and not hook it behind c.
  list.First = nullptr;
  auto* d = new CountedItem(&destroyed, 4);
  list.Append(d);
  EXPECT_EQ(Items(list), std::vector<TVoidItem*>{d});
  EXPECT_EQ(d->Prev, nullptr);
  // Frees the chain taken from the list; Next is read before the delete because the item is gone
  // afterwards.
  while (first != nullptr) {
    TVoidItem* next = first->Next;
    delete first;
    first = next;
  }
}

TEST(VoidListTest, OutcomeKindsWithCyrillicNames) {
  // Б 0.2, В 0.7, А 0.2 in Windows-1251.
  struct Case {
    int kind;
    std::vector<std::string> order;
  } cases[] = {
      {1, {"\xC0", "\xC1", "\xC2"}}, {2, {"\xC2", "\xC1", "\xC0"}}, {3, {"\xC2", "\xC0", "\xC1"}},
      {4, {"\xC0", "\xC1", "\xC2"}}, {5, {"\xC1", "\xC2", "\xC0"}}, {0, {"\xC1", "\xC2", "\xC0"}},
      {-1, {"\xC1", "\xC2", "\xC0"}},
  };
  // Kind 1 sorts by name, 2 by name backwards, 3 by falling and 4 by rising probability, both with
  // equal probabilities by rising name. For kind 3 that gives 0.7 first, then the two at 0.2 as
  // \xC0, \xC1. Kinds 5, 0 and -1 leave the order of appending.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    THypothesesList list;
    list.Append(Outcome("\xC1", 0.2f));
    list.Append(Outcome("\xC2", 0.7f));
    list.Append(Outcome("\xC0", 0.2f));
    list.Sort(c.kind);
    EXPECT_EQ(Names(list), c.order);
    ExpectLinked(list);
  }
}

TEST(VoidListTest, TextOrderIsUnsignedBytes) {
  // Latin and digits, then Ё and ё, then capitals, then small letters; a
  // prefix comes first.
  THypothesesList list;
  for (const char* name : {"\xE0", "\xC0\xC0", "\xB8", "\xC0", "a", "\xA8", "1", "\xDF"}) {
    list.Append(Outcome(name, 0.5f));
  }
  // Compared as signed char, \xA8 would be -88 and come before "1", which is 49. As unsigned bytes
  // it is 168 and comes after the Latin letters.
  list.Sort(1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"1", "a", "\xA8", "\xB8", "\xC0", "\xC0\xC0",
                                                   "\xDF", "\xE0"}));
}

TEST(VoidListTest, EqualNamesPutTheMoreProbableFirst) {
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    THypothesesList list;
    auto* low = Outcome("X", 0.2f);
    auto* high = Outcome("X", 0.7f);
    // The less probable outcome goes in first, so a sort that merely kept equal names in their
    // order would fail. Kind 2 reverses the names but not this tie rule.
    list.Append(low);
    list.Append(high);
    list.Sort(kind);
    EXPECT_EQ(list.FirstItem(), high);
  }
}

TEST(VoidListTest, EvidencesByStateThenEachListsOrder) {
  TQuestionsList list;
  list.Append(Evidence("b", Nonactive, 0.1f));
  list.Append(Evidence("z", Active, 0.2f));
  list.Append(Evidence("c", Ignored, 0.0f));
  list.Append(Evidence("a", Nonactive, 0.9f));
  list.Append(Evidence("y", Used, 0.0f));
  list.Append(Evidence("x", Active, 0.5f));
  list.Append(Evidence("c2", Nonactive, 0.5f));
  // 8: switched-off list by significance, active list alphabetical.
  list.Sort(8);
  std::vector<std::string> texts;
  for (auto* q = list.FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) texts.push_back(q->Text);
  // States come in the order Active, Used, Nonactive, Ignored. Among the switched-off ones c2 with
  // 0.5 stands before b with 0.1, against the alphabet, which shows that significance decides
  // there.
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "z", "y", "a", "c2", "b", "c"}));
}

TEST(VoidListTest, FindByNumber) {
  TQuestionsList list;
  for (int i = 0; i < 3; ++i) {
    auto* q = Evidence("q", Active, 0.0f);
    q->Number = i * 10;
    list.Append(q);
  }
  // The numbers are 0, 10 and 20, apart from the positions 0, 1 and 2, so a search by position
  // would miss 20. A number nobody has gives null.
  EXPECT_EQ(list.FindByNumber(20), list.ItemAt(2));
  EXPECT_EQ(list.FindByNumber(5), nullptr);
}

TEST(VoidListTest, DestroyingAnOutcomeLeavesItsEvidences) {
  TQuestionsList evidences;
  auto* q = Evidence("q", Active, 0.0f);
  evidences.Append(q);
  {
    THypothesesList outcomes;
    auto* h = Outcome("h", 0.5f);
    TEvidence entry;
    // The entry only points to the evidence. When the inner scope destroys the outcome with its
    // entries, the evidence must stay, since the outer list owns it and deletes it later.
    entry.Question = q;
    h->Rules.Append(entry);
    outcomes.Append(h);
  }
  EXPECT_EQ(evidences.Count(), 1);
  EXPECT_EQ(evidences.FirstItem()->Text, "q");
}

// The fast sort against the literal exchange passes: random lists with many
// ties, every kind inside and around the defined range.
TEST(VoidListTest, SortEqualsExchangePasses) {
  // The fixed seed makes a failing round come again in the next run.
  std::mt19937 random(20240517);
  const std::vector<std::string> texts = {"", "\xC0", "\xC1", "\xC0\xC0", "a", "\xA8", "\xE0", "b"};
  // 0.2 and 0.2000001 are different floats, so a comparison with a tolerance would wrongly treat
  // them as a tie.
  const std::vector<float> values = {0.0f, 0.2f, 0.7f, 1.0f, 0.2000001f};
  auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int round = 0; round < 300; ++round) {
    // Gives sizes from 0 to 29, so empty and one-item lists can come up as well.
    const std::size_t size = pick(30);
    const bool outcomes = round % 2 == 0;
    // Values are drawn once and both lists are built from them, so they start equal but own
    // separate items.
    std::vector<std::pair<std::string, std::pair<float, int>>> blueprint;
    for (std::size_t i = 0; i < size; ++i) {
      blueprint.push_back({texts[pick(texts.size())], {values[pick(values.size())], static_cast<int>(pick(4))}});
    }
    for (int kind = -9; kind <= 20; ++kind) {
      SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
      auto fill = [&](TVoidList& list, std::vector<TVoidItem*>& made) {
        for (const auto& s : blueprint) {
          TVoidItem* item = outcomes ? static_cast<TVoidItem*>(Outcome(s.first, s.second.first))
                                     : Evidence(s.first, static_cast<std::int8_t>(s.second.second),
                                                s.second.first);
          made.push_back(item);
          list.Append(item);
        }
      };
      TVoidList expected;
      TVoidList actual;
      std::vector<TVoidItem*> expectedItems;
      std::vector<TVoidItem*> actualItems;
      fill(expected, expectedItems);
      fill(actual, actualItems);
      PassSort(expected, kind);
      actual.Sort(kind);
      // Same positions of the same original items.
      std::vector<std::size_t> expectedOrder;
      // The two lists hold different objects, so addresses cannot be compared. Each item is
      // replaced by its place in the order of making, which also tells items with equal fields
      // apart and so checks the order of ties.
      std::vector<std::size_t> actualOrder;
      for (TVoidItem* i : Items(expected)) {
        expectedOrder.push_back(static_cast<std::size_t>(
            std::find(expectedItems.begin(), expectedItems.end(), i) - expectedItems.begin()));
      }
      for (TVoidItem* i : Items(actual)) {
        actualOrder.push_back(static_cast<std::size_t>(
            std::find(actualItems.begin(), actualItems.end(), i) - actualItems.begin()));
      }
      ASSERT_EQ(actualOrder, expectedOrder);
      ExpectLinked(actual);
      // Gives the cursor's position, or -1 when it is null or on no member. The fast sort must
      // leave the cursor where the literal passes leave it.
      const auto cursorIndex = [](TVoidList& list) {
        std::int32_t index = 0;
        for (TVoidItem* i = list.First; i != nullptr; i = i->Next, ++index) {
          if (i == list.Current) return index;
        }
        return -1;
      };
      EXPECT_EQ(cursorIndex(actual), cursorIndex(expected));
    }
  }
}

TEST(VoidListTest, LargeListSortsStably) {
  THypothesesList list;
  std::mt19937 random(7);
  std::vector<THypotheses*> made;
  for (int i = 0; i < 100000; ++i) {
    // 26 names and 100 probabilities make at most 2600 different outcomes among 100000, so many
    // are full ties and only a stable sort gives the expected order.
    made.push_back(Outcome(std::string(1, static_cast<char>('a' + random() % 26)),
                           static_cast<float>(random() % 100) / 100.0f));
    list.Append(made.back());
  }
  list.Sort(3);
  std::stable_sort(made.begin(), made.end(), [](const THypotheses* a, const THypotheses* b) {
    // Compare answers nonzero when its argument must stand before the item it is called on. The
    // operands are therefore swapped to make the "a before b" that stable_sort wants.
    return b->Compare(a, 3) != 0;
  });
  std::vector<TVoidItem*> expected(made.begin(), made.end());
  EXPECT_EQ(Items(list), expected);
  ExpectLinked(list);
  EXPECT_EQ(list.Count(), 100000);
}

}  // namespace

namespace {

// What the inference index derives from the rule entries stands while their
// counter is unchanged: every entry added shows in it.
TEST(VoidListTest, RuleEntriesCountInTheirCounter) {
  // Rule entries count in the counter the inference checks, one at a time
  // or many at once.
  TEvidencesList entries;
  // Starts at 5 so that adding to the counter can be told from setting it: two referred entries
  // make 7 and the append makes 8.
  const auto appends = std::make_shared<std::uint64_t>(5);
  entries.CountAppendsIn(appends);
  TEvidence pair[2] = {{nullptr, 0.5f, 0.25f}, {nullptr, 0.75f, 0.125f}};
  entries.Refer(pair, 2);
  EXPECT_EQ(*appends, 7u);
  // An append to a run of a shared array moves the list to its own, and
  // leaves the shared one as it was.
  entries.Append({nullptr, 1.0f, 0.0f});
  EXPECT_EQ(*appends, 8u);
  ASSERT_EQ(entries.Count(), 3);
  // The list has left the caller's array, and the two entries it referred to are copied ahead of
  // the new one, with their values checked below.
  EXPECT_NE(entries.FirstItem(), pair);
  EXPECT_EQ(entries.FirstItem()->ProbIfTrue, 0.5f);
  EXPECT_EQ(entries.ItemAt(1)->ProbIfFalse, 0.125f);
  EXPECT_EQ(entries.Last()->ProbIfTrue, 1.0f);
  EXPECT_EQ(entries.ItemAt(3), nullptr);
  EXPECT_EQ(pair[1].ProbIfTrue, 0.75f);
}

}  // namespace
