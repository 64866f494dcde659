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
  // Entries alive in the block, plus one while it is a thread's current
  // block.
  std::atomic<std::uint32_t> users{1};
};

constexpr std::size_t kSlotSize = (sizeof(TEvidence) + alignof(TEvidence) - 1) / alignof(TEvidence) *
                                  alignof(TEvidence);
constexpr std::size_t kFirstSlot = (sizeof(TBlockHead) + alignof(TEvidence) - 1) / alignof(TEvidence) *
                                   alignof(TEvidence);

TBlockHead* BlockOf(void* item) {
  return reinterpret_cast<TBlockHead*>(reinterpret_cast<std::uintptr_t>(item) & ~(kBlockSize - 1));
}

void Release(TBlockHead* block) {
  if (block->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~TBlockHead();
    std::free(block);
  }
}

class TCutter {
 public:
  TCutter() = default;
  TCutter(const TCutter&) = delete;
  TCutter& operator=(const TCutter&) = delete;
  ~TCutter() {
    if (block_) Release(block_);
  }

  void* Cut() {
    if (!block_ || next_ + kSlotSize > kBlockSize) {
      void* room = std::aligned_alloc(kBlockSize, kBlockSize);
      if (!room) throw std::bad_alloc();
      if (block_) Release(block_);
      block_ = new (room) TBlockHead;
      next_ = kFirstSlot;
    }
    block_->users.fetch_add(1, std::memory_order_relaxed);
    void* item = reinterpret_cast<std::byte*>(block_) + next_;
    next_ += kSlotSize;
    return item;
  }

 private:
  TBlockHead* block_ = nullptr;
  std::size_t next_ = 0;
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
  Release(BlockOf(item));
}
