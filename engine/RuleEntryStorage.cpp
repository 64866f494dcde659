// Storage for rule entries. Each thread cuts entries from its current block
// in turn; a block goes back to the heap when the last entry cut from it is
// freed and the thread has moved on to another block. A freed entry's room
// is not reused on its own, which suits entries that live and die with
// their base; one surviving entry keeps at most one block.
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

constexpr std::size_t kSlotSize = (sizeof(TEvidence) + alignof(TEvidence) - 1) / alignof(TEvidence) *
                                  alignof(TEvidence);
constexpr std::size_t kFirstSlot = (sizeof(TBlockHead) + alignof(TEvidence) - 1) / alignof(TEvidence) *
                                   alignof(TEvidence);
constexpr std::uint32_t kSlotsPerBlock = static_cast<std::uint32_t>((kBlockSize - kFirstSlot) / kSlotSize);

TBlockHead* BlockOf(void* item) {
  return reinterpret_cast<TBlockHead*>(reinterpret_cast<std::uintptr_t>(item) & ~(kBlockSize - 1));
}

void Release(TBlockHead* block, std::uint32_t count) {
  if (block->users.fetch_sub(count, std::memory_order_acq_rel) == count) {
    block->~TBlockHead();
    std::free(block);
  }
}

class TCutter {
 public:
  TCutter() = default;
  TCutter(const TCutter&) = delete;
  TCutter& operator=(const TCutter&) = delete;
  ~TCutter() { Leave(); }

  void* Cut() {
    if (left_ == 0) {
      void* room = std::aligned_alloc(kBlockSize, kBlockSize);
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

thread_local TCutter cutter;

}  // namespace

void* TEvidence::operator new(std::size_t size) {
  // A class derived from this one is bigger and takes the ordinary heap.
  if (size != sizeof(TEvidence)) return ::operator new(size);
  return cutter.Cut();
}

void TEvidence::operator delete(void* item, std::size_t size) noexcept {
  if (!item) return;
  if (size != sizeof(TEvidence)) {
    ::operator delete(item);
    return;
  }
  Release(BlockOf(item), 1);
}
