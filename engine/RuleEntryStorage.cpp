// Storage for rule entries, and for the evidences, outcomes and outcome rule
// lists, which a large base also holds by the hundred thousand. Each thread
// cuts items of one size from its current block of that size in turn; a
// block is given back when the last item cut from it is freed and the
// thread has moved on to another block. A freed item's room is not
// reused on its own, which suits items that live and die with their base;
// one surviving item keeps at most one block.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "Ostrel.h"

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;  // also the blocks' alignment

struct alignas(alignof(std::max_align_t)) TBlockHead {
  // Entries alive in the block, plus the slots not yet cut, plus one while it
  // is a thread's current block: cutting an entry then changes nothing here,
  // and the thread gives back what it has not cut when it moves on.
  std::atomic<std::uint32_t> users{0};
};


#if defined(__SANITIZE_ADDRESS__)
#define OKB_BLOCKS_FROM_THE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OKB_BLOCKS_FROM_THE_HEAP 1
#endif
#endif

#ifndef OKB_BLOCKS_FROM_THE_HEAP
// Blocks from stretches of address space of their own. A block aligned to
// its size taken from the heap costs the heap a header on each side of it,
// each on a page of its own: one page in eight of a large base went to
// those. A freed block waits here for the next one asked for, so that a
// base loaded again finds its pages ready, as the heap keeps what is freed
// in it. (Letting the system take back the pages of waiting blocks made
// every load after the first pay for fresh pages again: a quarter slower.)
class TBlockSource {
 public:
  void* Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!waiting_.empty()) {
      std::pop_heap(waiting_.begin(), waiting_.end(), std::greater<>());
      void* block = waiting_.back();
      waiting_.pop_back();
      return block;
    }
    if (next_ == end_ && !Stretch()) return nullptr;
    void* block = next_;
    next_ += kBlockSize;
    return block;
  }

  void Give(void* block) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      waiting_.push_back(block);
      std::push_heap(waiting_.begin(), waiting_.end(), std::greater<>());
    } catch (const std::bad_alloc&) {
      munmap(block, kBlockSize);  // no room to note it: back to the system
    }
  }

 private:
  static constexpr std::size_t kHugePage = 2u << 20;
  static constexpr std::size_t kFirstStretch = 16 * kBlockSize;
  static constexpr std::size_t kLargestStretch = 1024 * kBlockSize;
  // From here on a base is large: its stretches take huge pages, since
  // every fresh small page costs a fault of its own (a whole okb check of
  // 100,000 outcomes ran 1.6 times as fast on huge ones). Smaller bases stay
  // on small pages, where the half-used last huge page, up to 2 MB, would
  // weigh on their peak.
  static constexpr std::size_t kHugeStretch = 16u << 20;

  // A new stretch, twice the last one up to the largest, starting on a huge
  // page: a large base takes a handful of mappings, a small one a megabyte
  // of address space (and, unused and never touched, the slack before the
  // first block).
  bool Stretch() {
    const std::size_t bytes = stretchBytes_;
    void* room = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return false;
    next_ = reinterpret_cast<std::byte*>((reinterpret_cast<std::uintptr_t>(room) + kHugePage - 1) & ~(kHugePage - 1));
    end_ = next_ + bytes;
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugeStretch) madvise(next_, bytes, MADV_HUGEPAGE);
#endif
    stretchBytes_ = std::min(bytes * 2, kLargestStretch);
    return true;
  }

  std::mutex mutex_;
  // A heap of the lowest address first: a base made again then lies in
  // memory in the order it is read, as a fresh one does.
  std::vector<void*> waiting_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t stretchBytes_ = kFirstStretch;
};

// Made on first use and never destroyed, on purpose: items are given back
// to it until the very end of the process (an engine held in a static
// object may be destroyed after this file's statics, and a thread's
// cutter gives back its block when the thread ends), so it must outlive every
// item; a destroyed source would take them into freed memory. It holds
// nothing but mappings and a list of waiting blocks, which go with the
// process.
TBlockSource& Blocks() {
  static TBlockSource* const source = new TBlockSource;
  return *source;
}

void* NewBlock() { return Blocks().Take(); }
void DeleteBlock(void* block) { Blocks().Give(block); }
#else
// Under AddressSanitizer each block is a heap allocation it can watch.
void* NewBlock() { return std::aligned_alloc(kBlockSize, kBlockSize); }
void DeleteBlock(void* block) { std::free(block); }
#endif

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
