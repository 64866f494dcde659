// The generic doubly linked list every list of the engine is built on. The
// iteration cursor Current is public and shared: every walk over a list moves
// it, so two walks over one list must never be nested. Items leave a list only
// with it: the list's destructor is the only place an item is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TVoidItem {
 public:
  TVoidItem() = default;
  TVoidItem(const TVoidItem&) = delete;
  TVoidItem& operator=(const TVoidItem&) = delete;
  virtual ~TVoidItem() = default;

  // Nonzero when this item must be placed after other for the sort kind.
  virtual int Compare(const TVoidItem* other, int kind) const;
  // Asks the memory early for what Compare reads beyond the item itself, so
  // that a scan over a long list can overlap the loads; by default nothing.
  virtual void AskAheadForCompare() const {}

  TVoidItem* Next = nullptr;
  TVoidItem* Prev = nullptr;
};

class TVoidList {
 public:
  TVoidList();
  TVoidList(const TVoidList&) = delete;
  TVoidList& operator=(const TVoidList&) = delete;
  // Destroys every item.
  ~TVoidList();

  // Walks the list; leaves Current at none.
  std::int32_t Count();
  // Follows Next index times from First (index <= 0 gives First); the item
  // reached is also left in Current. Past the end gives none.
  TVoidItem* ItemAt(std::int32_t index);
  TVoidItem* Last();
  // Takes ownership; null is ignored.
  void Append(TVoidItem* item);
  // The stable order by Compare that the pass-by-pass exchange rule gives,
  // computed in O(n log n).
  void Sort(int kind);
  void Exchange(TVoidItem* a, TVoidItem* b);
  // Takes item out of its place and puts it before before (at the end for
  // none); both must be in this list.
  void MoveBefore(TVoidItem* item, TVoidItem* before);

  TVoidItem* First = nullptr;
  TVoidItem* Current = nullptr;

  // The items in list order, when the list knows it: from a Sort on, kept
  // through Append and MoveBefore, forgotten by Exchange; none otherwise. A
  // walk over a long sorted list steps from one scattered item to the next,
  // a scan of this array does not. Relinking the public pointers by hand is
  // not seen (as with the versions), so trust it straight after the list's
  // own operations.
  const std::vector<TVoidItem*>* ItemsInOrder() const;
  // The same, only when it still agrees with every link (one pass over the
  // items, without following the chain).
  const std::vector<TVoidItem*>* CheckedItemsInOrder() const;

  // From now on every item appended here is added to *counter. Whoever
  // derives something from several lists hands them one counter and knows
  // them again by it: an append to any of them shows in one place, and a
  // list made later (even at the same address) holds none or another.
  void CountAppendsIn(std::shared_ptr<std::uint64_t> counter) { appends_ = std::move(counter); }
  const std::uint64_t* AppendsCounter() const { return appends_.get(); }

 private:

  // What Sort keeps between calls: the order it left (valid while version
  // equals orderVersion_) and its work vectors.
  struct TOrderCache;
  std::unique_ptr<TOrderCache> inOrder_;
  bool CachedOrderIsTheChain() const;

  std::shared_ptr<std::uint64_t> appends_;
  // Changed by Append, Exchange, MoveBefore and a Sort that moved
  // something, so that the order Sort left is known to be the list's still
  // (relinking the public pointers by hand is not seen).
  std::uint64_t orderVersion_ = 0;

  // The last item as far as Append, Last, Exchange and Sort know it; trusted
  // only while it still ends the list, so that building a long list stays
  // linear. Not part of the list's observable state.
  TVoidItem* tail_ = nullptr;

  TVoidItem* KnownTail();
};

// Typed access for the derived lists; adds no state.
template <class T>
class TItemList : public TVoidList {
 public:
  T* FirstItem() const { return static_cast<T*>(First); }
  T* CurrentItem() const { return static_cast<T*>(Current); }
  T* ItemAt(std::int32_t index) { return static_cast<T*>(TVoidList::ItemAt(index)); }
  T* Last() { return static_cast<T*>(TVoidList::Last()); }
  static T* NextOf(const T* item) { return static_cast<T*>(item->Next); }
};
