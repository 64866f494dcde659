// Storage for rule entries, and for the evidences, outcomes and outcome rule
// lists, which a large base also holds by the hundred thousand. Each thread
// cuts items of one size from its current block of that size in turn; a
// block is given back when the last item cut from it is freed and the
// thread has moved on to another block. A freed item's room is not
// reused on its own, which suits items that live and die with their base;
// one surviving item keeps at most one block. (With a heap allocation of
// its own each, a base of 100,000 outcomes loaded 2.3 times slower; see
// bench/README.md.)
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Ostrel.h"

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;  // also the blocks' alignment

struct alignas(alignof(std::max_align_t)) TBlockHead {
  // Entries alive in the block, plus the slots not yet cut, plus one while it
  // is a thread's current block: cutting an entry then changes nothing here,
  // and the thread gives back what it has not cut when it moves on.
  std::atomic<std::uint32_t> users{0};
};

// Blocks aligned to their size, so that an item finds its block's head.
void* NewBlock() { return std::aligned_alloc(kBlockSize, kBlockSize); }
void DeleteBlock(void* block) { std::free(block); }

TBlockHead* BlockOf(void* item) {
  return reinterpret_cast<TBlockHead*>(reinterpret_cast<std::uintptr_t>(item) & ~(kBlockSize - 1));
}

void Release(TBlockHead* block, std::uint32_t count) {
  if (block->users.fetch_sub(count, std::memory_order_acq_rel) == count) {
    block->~TBlockHead();
    DeleteBlock(block);
  }
}

// Items of the size and alignment of T, from blocks of their own.
template <class T>
class TCutter {
  static constexpr std::size_t kSlotSize = (sizeof(T) + alignof(T) - 1) / alignof(T) * alignof(T);
  static constexpr std::size_t kFirstSlot = (sizeof(TBlockHead) + alignof(T) - 1) / alignof(T) * alignof(T);
  static constexpr std::uint32_t kSlotsPerBlock = static_cast<std::uint32_t>((kBlockSize - kFirstSlot) / kSlotSize);

 public:
  TCutter() = default;
  TCutter(const TCutter&) = delete;
  TCutter& operator=(const TCutter&) = delete;
  ~TCutter() { Leave(); }

  void* Cut() {
    if (left_ == 0) {
      void* room = NewBlock();
      if (!room) throw std::bad_alloc();
      Leave();
      block_ = new (room) TBlockHead;
      block_->users.store(kSlotsPerBlock + 1, std::memory_order_relaxed);
      next_ = kFirstSlot;
      left_ = kSlotsPerBlock;
    }
    void* item = reinterpret_cast<std::byte*>(block_) + next_;
    next_ += kSlotSize;
    --left_;
    return item;
  }

 private:
  // Gives back the current block's uncut slots and the thread's hold.
  void Leave() {
    if (block_) Release(block_, left_ + 1);
    block_ = nullptr;
    left_ = 0;
  }

  TBlockHead* block_ = nullptr;
  std::size_t next_ = 0;
  std::uint32_t left_ = 0;
};

template <class T>
void* Cut(std::size_t size) {
  // A class derived from T is bigger and takes the ordinary heap.
  if (size != sizeof(T)) return ::operator new(size);
  thread_local TCutter<T> cutter;
  return cutter.Cut();
}

template <class T>
void Free(void* item, std::size_t size) noexcept {
  if (!item) return;
  if (size != sizeof(T)) {
    ::operator delete(item);
    return;
  }
  Release(BlockOf(item), 1);
}

}  // namespace

void* TEvidence::operator new(std::size_t size) { return Cut<TEvidence>(size); }
void TEvidence::operator delete(void* item, std::size_t size) noexcept { Free<TEvidence>(item, size); }
void* TQuestion::operator new(std::size_t size) { return Cut<TQuestion>(size); }
void TQuestion::operator delete(void* item, std::size_t size) noexcept { Free<TQuestion>(item, size); }
void* THypotheses::operator new(std::size_t size) { return Cut<THypotheses>(size); }
void THypotheses::operator delete(void* item, std::size_t size) noexcept { Free<THypotheses>(item, size); }
void* TEvidencesList::operator new(std::size_t size) { return Cut<TEvidencesList>(size); }
void TEvidencesList::operator delete(void* item, std::size_t size) noexcept { Free<TEvidencesList>(item, size); }
