#include "VoidList.h"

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

// The exchange passes of the system's sort (pass lengths n-1 down to 1, an
// adjacent pair swapped when the earlier item must go after the later one)
// end in the one stable order of Compare. A bottom-up merge of the chain
// reaches the same order in O(n log n): a merge takes the later run's item
// first only when the earlier run's item must go after it, which keeps ties
// in their order. No allocation: only Next is rewritten while merging, then
// Prev is rebuilt in one walk.
void TVoidList::Sort(int kind) {
  TVoidItem* head = First;
  if (head == nullptr || head->Next == nullptr) {
    Current = nullptr;  // where the system's Count leaves it
    return;
  }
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
      break;
    }
  }
  First = head;
  TVoidItem* prev = nullptr;
  for (TVoidItem* item = head; item != nullptr; item = item->Next) {
    item->Prev = prev;
    prev = item;
  }
  tail_ = prev;
  // The last exchange pass ends with the cursor on the second item.
  Current = head->Next;
}
