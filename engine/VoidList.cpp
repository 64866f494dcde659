#include "VoidList.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

std::uint64_t TVoidList::NextSerial() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

int TVoidItem::Compare(const TVoidItem* /*other*/, int /*kind*/) const { return 0; }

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
  ++membersVersion_;
  ++orderVersion_;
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
  ++orderVersion_;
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

struct TPlaced {
  TVoidItem* item;
  std::size_t index;  // position before the sort: the tie-break
};

// a before b in the stable order: a's key is smaller, or the keys are equal
// and a stood earlier.
bool PlacedBefore(const TPlaced& a, const TPlaced& b, int kind) {
  if (b.item->Compare(a.item, kind) != 0) return true;
  if (a.item->Compare(b.item, kind) != 0) return false;
  return a.index < b.index;
}

// Beyond this share of displaced items a full sort is cheaper than
// inserting them one by one.
constexpr std::size_t kDisplacedShare = 8;

// The stable order in a vector, for a list that is mostly in order already
// (as at every refresh: one answer moves a few outcomes and evidences). The
// items standing in order are kept; whenever the next item must go before
// the last kept one, both are set aside (each pair so set aside is an
// inversion, so at most twice the fewest items whose removal leaves the list
// sorted). The set-aside items are sorted and each is put into the kept run
// where a binary search places it. Far from sorted, the whole vector is
// sorted stably instead. Either way the result is the one stable order of
// Compare, as the exchange passes give it. A list already in that order
// (and linked both ways) leaves order empty and gives its last item. Throws only std::bad_alloc.
TVoidItem* SortedOrder(TVoidItem* head, int kind, std::vector<TVoidItem*>& order) {
  std::vector<TPlaced> kept;
  std::vector<TPlaced> aside;
  std::size_t n = 0;
  bool linkedBack = true;  // every Prev already right
  TVoidItem* before = nullptr;
  for (TVoidItem* item = head; item != nullptr; before = item, item = item->Next, ++n) {
    if (item->Prev != before) linkedBack = false;
    if (!kept.empty() && kept.back().item->Compare(item, kind) != 0) {
      aside.push_back(kept.back());
      kept.pop_back();
      aside.push_back({item, n});
    } else {
      kept.push_back({item, n});
    }
  }
  if (aside.empty() && linkedBack) return kept.back().item;
  order.reserve(n);
  if (aside.size() * kDisplacedShare > n) {
    for (TVoidItem* item = head; item != nullptr; item = item->Next) order.push_back(item);
    std::stable_sort(order.begin(), order.end(), [kind](const TVoidItem* a, const TVoidItem* b) {
      return b->Compare(a, kind) != 0;
    });
    return nullptr;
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
  return nullptr;
}

}  // namespace

// The exchange passes of the system's sort (pass lengths n-1 down to 1, an
// adjacent pair swapped when the earlier item must go after the later one)
// end in the one stable order of Compare; it is reached here in O(n log n),
// and in about n comparisons when few items are out of place. Without memory
// for the work vectors the chain is merge-sorted in place instead.
void TVoidList::Sort(int kind) {
  TVoidItem* head = First;
  if (head == nullptr || head->Next == nullptr) {
    Current = nullptr;  // where the system's Count leaves it
    return;
  }
  std::vector<TVoidItem*> order;
  bool ordered = false;
  TVoidItem* last = nullptr;
  try {
    last = SortedOrder(head, kind, order);
    ordered = true;
  } catch (const std::bad_alloc&) {
  }
  if (last != nullptr) {
    // Already in order: nothing to relink.
    tail_ = last;
  } else if (ordered) {
    ++orderVersion_;
    TVoidItem* prev = nullptr;
    for (TVoidItem* item : order) {
      item->Prev = prev;
      if (prev != nullptr) prev->Next = item;
      prev = item;
    }
    prev->Next = nullptr;
    head = order.front();
    tail_ = prev;
  } else {
    ++orderVersion_;
    head = MergeSortChain(head, kind);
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
