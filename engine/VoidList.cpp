#include "VoidList.h"

#include <algorithm>
#include <new>
#include <vector>

#include "InParts.h"

namespace {

struct TPlaced {
  TVoidItem* item;
  std::size_t index;  // position before the sort: the tie-break
};

}  // namespace

struct TVoidList::TOrderCache {
  std::vector<TVoidItem*> items;
  std::uint64_t version = 0;
  // Work vectors of the sort, kept so that a refresh allocates nothing.
  std::vector<TVoidItem*> order;
  std::vector<TPlaced> kept;
  std::vector<TPlaced> aside;
  std::vector<std::uint8_t> after;
};

int TVoidItem::Compare(const TVoidItem* /*other*/, int /*kind*/) const { return 0; }

TVoidList::TVoidList() = default;

TVoidList::~TVoidList() {
  Current = First;
  while (Current != nullptr) {
    TVoidItem* item = Current;
    Current = Current->Next;
    delete item;
  }
  First = nullptr;
  tail_ = nullptr;
}

const std::vector<TVoidItem*>* TVoidList::ItemsInOrder() const {
  return inOrder_ != nullptr && inOrder_->version == orderVersion_ ? &inOrder_->items : nullptr;
}

const std::vector<TVoidItem*>* TVoidList::CheckedItemsInOrder() const {
  return CachedOrderIsTheChain() ? &inOrder_->items : nullptr;
}

constexpr std::size_t kCheckAhead = 32;

// The remembered order against the links: every item is reached by an
// independent load, not by following the chain.
bool TVoidList::CachedOrderIsTheChain() const {
  if (inOrder_ == nullptr || inOrder_->version != orderVersion_) return false;
  const std::vector<TVoidItem*>& items = inOrder_->items;
  const std::size_t n = items.size();
  if (n == 0 || First != items[0]) return false;
  // No early exit: a branch on every loaded link would hold the loads back
  // from overlapping.
  bool linked = items[0]->Prev == nullptr && items[n - 1]->Next == nullptr;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (i + kCheckAhead < n) __builtin_prefetch(items[i + kCheckAhead]);
    linked &= items[i]->Next == items[i + 1];
    linked &= items[i + 1]->Prev == items[i];
  }
  return linked;
}

std::int32_t TVoidList::Count() {
  std::int32_t n = 0;
  for (Current = First; Current != nullptr; Current = Current->Next) {
    ++n;
  }
  return n;
}

TVoidItem* TVoidList::ItemAt(std::int32_t index) {
  Current = First;
  for (std::int32_t i = 0; i < index && Current != nullptr; ++i) {
    Current = Current->Next;
  }
  return Current;
}

TVoidItem* TVoidList::Last() {
  if (First == nullptr) {
    return nullptr;
  }
  Current = First;
  while (Current->Next != nullptr) {
    Current = Current->Next;
  }
  tail_ = Current;
  return Current;
}

TVoidItem* TVoidList::KnownTail() {
  if (First == nullptr) {
    tail_ = nullptr;
    return nullptr;
  }
  // Callers may relink the public pointers by hand; a remembered tail that
  // no longer ends the chain, or that its predecessor no longer links to, is
  // found again by walking. (Items are destroyed only with their list, so the
  // remembered one is still alive.)
  const bool plausible =
      tail_ != nullptr && tail_->Next == nullptr &&
      (tail_ == First || (tail_->Prev != nullptr && tail_->Prev->Next == tail_));
  if (!plausible) {
    TVoidItem* item = First;
    while (item->Next != nullptr) {
      item = item->Next;
    }
    tail_ = item;
  }
  return tail_;
}

void TVoidList::Append(TVoidItem* item) {
  if (item == nullptr) {
    return;
  }
  TVoidItem* last = KnownTail();
  item->Next = nullptr;
  item->Prev = last;
  if (last == nullptr) {
    First = item;
  } else {
    last->Next = item;
  }
  tail_ = item;
  if (appends_ != nullptr) ++*appends_;
  const bool known = ItemsInOrder() != nullptr && (last == nullptr ? inOrder_->items.empty()
                                                                   : !inOrder_->items.empty() &&
                                                                         inOrder_->items.back() == last);
  ++orderVersion_;
  if (known) {
    try {
      inOrder_->items.push_back(item);
      inOrder_->version = orderVersion_;
    } catch (const std::bad_alloc&) {
    }
  }
}

void TVoidList::Exchange(TVoidItem* a, TVoidItem* b) {
  if (a == nullptr || b == nullptr || a == b) {
    return;
  }
  if (b->Next == a) {
    TVoidItem* t = a;
    a = b;
    b = t;
  }
  if (a->Next == b) {
    // Adjacent: p a b n becomes p b a n.
    TVoidItem* p = a->Prev;
    TVoidItem* n = b->Next;
    if (p != nullptr) p->Next = b;
    if (n != nullptr) n->Prev = a;
    b->Prev = p;
    b->Next = a;
    a->Prev = b;
    a->Next = n;
  } else {
    TVoidItem* ap = a->Prev;
    TVoidItem* an = a->Next;
    TVoidItem* bp = b->Prev;
    TVoidItem* bn = b->Next;
    if (ap != nullptr) ap->Next = b;
    if (an != nullptr) an->Prev = b;
    if (bp != nullptr) bp->Next = a;
    if (bn != nullptr) bn->Prev = a;
    a->Prev = bp;
    a->Next = bn;
    b->Prev = ap;
    b->Next = an;
  }
  ++orderVersion_;
  if (First == a) {
    First = b;
  } else if (First == b) {
    First = a;
  }
  if (tail_ == a) {
    tail_ = b;
  } else if (tail_ == b) {
    tail_ = a;
  }
}

void TVoidList::MoveBefore(TVoidItem* item, TVoidItem* before) {
  if (item == nullptr || item == before || (before != nullptr && item->Next == before)) {
    return;
  }
  TVoidItem* last = KnownTail();
  if (before == nullptr && item == last) {
    return;
  }
  // Out of its place.
  if (item->Prev != nullptr) {
    item->Prev->Next = item->Next;
  } else {
    First = item->Next;
  }
  if (item->Next != nullptr) {
    item->Next->Prev = item->Prev;
  } else {
    last = item->Prev;
  }
  // Into the new one.
  if (before == nullptr) {
    item->Prev = last;
    item->Next = nullptr;
    if (last != nullptr) {
      last->Next = item;
    } else {
      First = item;
    }
    last = item;
  } else {
    item->Prev = before->Prev;
    item->Next = before;
    if (before->Prev != nullptr) {
      before->Prev->Next = item;
    } else {
      First = item;
    }
    before->Prev = item;
  }
  tail_ = last;
  std::vector<TVoidItem*>* items = ItemsInOrder() != nullptr ? &inOrder_->items : nullptr;
  ++orderVersion_;
  if (items != nullptr) {
    const auto from = std::find(items->begin(), items->end(), item);
    if (from != items->end()) {
      items->erase(from);
      const auto to = before == nullptr ? items->end() : std::find(items->begin(), items->end(), before);
      if (before == nullptr || to != items->end()) {
        items->insert(to, item);  // no allocation: the place it left
        inOrder_->version = orderVersion_;
      }
    }
  }
}

namespace {

// Merge sort of the chain from head by Next only; returns the new head.
// A merge takes the later run's item first only when the earlier run's item
// must go after it, which keeps ties in their order. No allocation.
TVoidItem* MergeSortChain(TVoidItem* head, int kind) {
  for (std::int64_t runLength = 1;; runLength *= 2) {
    TVoidItem* p = head;
    TVoidItem* tail = nullptr;
    head = nullptr;
    int merges = 0;
    while (p != nullptr) {
      ++merges;
      TVoidItem* q = p;
      std::int64_t pSize = 0;
      for (std::int64_t i = 0; i < runLength && q != nullptr; ++i) {
        ++pSize;
        q = q->Next;
      }
      std::int64_t qSize = runLength;
      while (pSize > 0 || (qSize > 0 && q != nullptr)) {
        TVoidItem* taken;
        if (pSize == 0) {
          taken = q;
          q = q->Next;
          --qSize;
        } else if (qSize == 0 || q == nullptr) {
          taken = p;
          p = p->Next;
          --pSize;
        } else if (p->Compare(q, kind) != 0) {
          taken = q;
          q = q->Next;
          --qSize;
        } else {
          taken = p;
          p = p->Next;
          --pSize;
        }
        if (tail == nullptr) {
          head = taken;
        } else {
          tail->Next = taken;
        }
        tail = taken;
      }
      p = q;
    }
    tail->Next = nullptr;
    if (merges <= 1) {
      return head;
    }
  }
}

// a before b in the stable order: a's key is smaller, or the keys are equal
// and a stood earlier.
bool PlacedBefore(const TPlaced& a, const TPlaced& b, int kind) {
  if (b.item->Compare(a.item, kind) != 0) return true;
  if (a.item->Compare(b.item, kind) != 0) return false;
  return a.index < b.index;
}

// The scan over a long list compares items scattered in memory; asking for
// them a few steps ahead lets the loads overlap.
constexpr std::ptrdiff_t kPrefetchDistance = 24;

void Prefetch(const TVoidItem* item) {
  const auto* bytes = reinterpret_cast<const char*>(item);
  __builtin_prefetch(bytes);
  __builtin_prefetch(bytes + 64);
  __builtin_prefetch(bytes + 128);
  __builtin_prefetch(bytes + 192);
}

// Reading items in order from at: asks for the item twice distance ahead,
// and for what the Compare of the one distance ahead (asked for earlier)
// reads elsewhere, such as its text.
void AskAhead(TVoidItem* const* at, TVoidItem* const* end, std::ptrdiff_t distance) {
  if (end - at > 2 * distance) Prefetch(at[2 * distance]);
  if (end - at > distance) at[distance]->AskAheadForCompare();
}

// Beyond this share of displaced items a full sort is cheaper than
// inserting them one by one.
constexpr std::size_t kDisplacedShare = 8;

// The stable order of items (the list's order) into order, for a list that
// is mostly in order already (as at every refresh: one answer moves a few
// outcomes and evidences). The items standing in order are kept; whenever
// the next item must go before the last kept one, both are set aside (each
// pair so set aside is an inversion, so at most twice the fewest items whose
// removal leaves the list sorted). The set-aside items are sorted and each
// is put into the kept run where a binary search places it. Far from sorted,
// the whole vector is sorted stably instead. Either way the result is the
// one stable order of Compare, as the exchange passes give it. False, with
// order untouched, when items are in that order already. linked tells
// whether every item's links lead to its neighbours in items; kept, aside
// and after are work vectors. Throws only std::bad_alloc.
bool SortedOrder(const std::vector<TVoidItem*>& items, int kind, std::vector<TVoidItem*>& order,
                 std::vector<TPlaced>& kept, std::vector<TPlaced>& aside,
                 std::vector<std::uint8_t>& after, bool& linked) {
  kept.clear();
  aside.clear();
  const std::size_t n = items.size();
  kept.reserve(n);
  // The items are read in order, asking a few steps ahead for each one and
  // then for what its Compare reads elsewhere (a text), and their links are
  // checked as they come.
  const auto linksRight = [&items, n](std::size_t i) {
    return items[i]->Prev == (i > 0 ? items[i - 1] : nullptr) && items[i]->Next == (i + 1 < n ? items[i + 1] : nullptr);
  };
  const auto keep = [&kept, &aside](TVoidItem* item, std::size_t i, bool beforeLastKept) {
    if (beforeLastKept) {
      aside.push_back(kept.back());
      kept.pop_back();
      aside.push_back({item, i});
    } else {
      kept.push_back({item, i});
    }
  };
  if (n < 2 * okb::kLeastPerPart) {
    linked = true;
    for (std::size_t i = 0; i < n; ++i) {
      AskAhead(items.data() + i, items.data() + n, kPrefetchDistance);
      linked &= linksRight(i);
      keep(items[i], i, !kept.empty() && kept.back().item->Compare(items[i], kind) != 0);
    }
  } else {
    // A long list outgrows the caches, and a consultation checks its order
    // after every answer: each item is first compared with the one before
    // it, in parts side by side, and the pass that keeps and sets aside
    // reads an item again only after one was set aside.
    after.assign(n, 0);
    std::uint8_t linkedInPart[okb::kMostParts] = {};  // each part writes its own
    const std::size_t parts = okb::InParts(n, [&](std::size_t part, std::size_t from, std::size_t to) {
      bool right = true;
      for (std::size_t i = from; i < to; ++i) {
        AskAhead(items.data() + i, items.data() + to, kPrefetchDistance);
        right &= linksRight(i);
        if (i > 0) after[i] = items[i - 1]->Compare(items[i], kind) != 0 ? 1 : 0;
      }
      linkedInPart[part] = right ? 1 : 0;
    });
    linked = std::all_of(linkedInPart, linkedInPart + parts, [](std::uint8_t l) { return l != 0; });
    for (std::size_t i = 0; i < n; ++i) {
      const bool beforeLastKept =
          !kept.empty() && (kept.back().index + 1 == i ? after[i] != 0 : kept.back().item->Compare(items[i], kind) != 0);
      keep(items[i], i, beforeLastKept);
    }
  }
  if (aside.empty()) return false;
  order.clear();
  order.reserve(n);
  if (aside.size() * kDisplacedShare > n) {
    order.assign(items.begin(), items.end());
    std::stable_sort(order.begin(), order.end(),
                     [kind](const TVoidItem* a, const TVoidItem* b) { return b->Compare(a, kind) != 0; });
    return true;
  }
  std::sort(aside.begin(), aside.end(),
            [kind](const TPlaced& a, const TPlaced& b) { return PlacedBefore(a, b, kind); });
  std::size_t from = 0;
  for (const TPlaced& a : aside) {
    // The first kept item that a goes before; a later set-aside item never
    // goes before an earlier one's place.
    const auto at = std::partition_point(
        kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end(),
        [&a, kind](const TPlaced& k) { return !PlacedBefore(a, k, kind); });
    const auto to = static_cast<std::size_t>(at - kept.begin());
    for (; from < to; ++from) order.push_back(kept[from].item);
    order.push_back(a.item);
  }
  for (; from < kept.size(); ++from) order.push_back(kept[from].item);
  return true;
}

}  // namespace

// The exchange passes of the system's sort (pass lengths n-1 down to 1, an
// adjacent pair swapped when the earlier item must go after the later one)
// end in the one stable order of Compare; it is reached here in O(n log n),
// and in about n comparisons when few items are out of place. The order the
// last sort left, checked against the links, spares the walk along the
// chain; only items whose neighbours change are written. Without memory for
// the work vectors the chain is merge-sorted in place instead.
void TVoidList::Sort(int kind) {
  TVoidItem* head = First;
  if (head == nullptr || head->Next == nullptr) {
    Current = nullptr;  // where the system's Count leaves it
    return;
  }
  try {
    if (inOrder_ == nullptr) inOrder_ = std::make_unique<TOrderCache>();
    TOrderCache& cache = *inOrder_;
    // The remembered order, unless the links say otherwise (relinked by
    // hand): then the chain is walked and the sort made again from it.
    bool remembered = cache.version == orderVersion_ && !cache.items.empty() && cache.items[0] == head;
    bool linkedBack = true;  // every Prev right
    bool moved = false;
    for (;;) {
      if (!remembered) {
        cache.items.clear();
        for (TVoidItem* item = head; item != nullptr; item = item->Next) cache.items.push_back(item);
      }
      bool linked = true;
      moved = SortedOrder(cache.items, kind, cache.order, cache.kept, cache.aside, cache.after,
                          linked);
      if (linked || !remembered) {
        linkedBack = linked;  // walked along Next: only a Prev can be wrong
        break;
      }
      remembered = false;
    }
    if (moved || !linkedBack) {
      ++orderVersion_;
      const std::vector<TVoidItem*>& before = cache.items;
      const std::vector<TVoidItem*>& after = moved ? cache.order : cache.items;
      const std::size_t n = after.size();
      for (std::size_t i = 0; i < n; ++i) {
        // With every link right before, an item whose place and neighbours
        // stayed keeps its links: only the items around a move are written.
        if (linkedBack && after[i] == before[i] && (i == 0 || after[i - 1] == before[i - 1]) &&
            (i + 1 == n || after[i + 1] == before[i + 1])) {
          continue;
        }
        TVoidItem* item = after[i];
        TVoidItem* prev = i > 0 ? after[i - 1] : nullptr;
        TVoidItem* next = i + 1 < n ? after[i + 1] : nullptr;
        if (item->Prev != prev) item->Prev = prev;
        if (item->Next != next) item->Next = next;
      }
    }
    if (moved) cache.items.swap(cache.order);
    std::vector<TVoidItem*>& items = cache.items;
    tail_ = items.back();
    cache.version = orderVersion_;
    head = items.front();
  } catch (const std::bad_alloc&) {
    inOrder_.reset();
    ++orderVersion_;
    head = MergeSortChain(First, kind);
    TVoidItem* prev = nullptr;
    for (TVoidItem* item = head; item != nullptr; item = item->Next) {
      item->Prev = prev;
      prev = item;
    }
    tail_ = prev;
  }
  First = head;
  // The last exchange pass ends with the cursor on the second item.
  Current = head->Next;
}
