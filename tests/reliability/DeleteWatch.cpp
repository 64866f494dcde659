/*
 * Replaces the global operator new and delete so that a test can learn whether heap blocks still
 * hold given secrets when they are freed. Constructing a TDeleteWatch registers the secrets and
 * turns the watch on; from then on each replaced delete searches its block before freeing it,
 * until the destructor turns the watch off. The state is shared by the whole program, so only one
 * watch may exist at a time. Memory released by calling free directly is not examined.
 */
#include "DeleteWatch.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace okb::test {

namespace {

// Blocks are given back on every thread of the program (Qt runs some of its
// own): the watch is read under its mutex, which a delete takes only while a
// watch is on.
constexpr int kMaxSecrets = 8;
std::atomic<bool> watching{false};
std::mutex watchMutex;
int secretCount = 0;
// These point into the caller's strings, which must outlive the watch unchanged.
const char* secretBytes[kMaxSecrets];
std::size_t secretSizes[kMaxSecrets];
int hits = 0;
std::size_t firstHitSize = 0;

}  // namespace

// Never allocates: it runs inside operator delete.
void InspectFreedBlock(void* block) {
  if (block == nullptr || !watching.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(watchMutex);
  // Asked again under the lock, since the watch may have ended after the first test.
  if (!watching.load(std::memory_order_relaxed)) return;
  // This can exceed the size requested, so slack bytes are searched too.
  const std::size_t size = malloc_usable_size(block);
  for (int i = 0; i < secretCount; ++i) {
    // An empty secret would match every block. A block holding two secrets adds two hits.
    if (secretSizes[i] > 0 && memmem(block, size, secretBytes[i], secretSizes[i]) != nullptr) {
      if (hits++ == 0) firstHitSize = size;
    }
  }
}

TDeleteWatch::TDeleteWatch(const std::vector<std::string>& secrets) {
  std::lock_guard<std::mutex> lock(watchMutex);
  secretCount = 0;
  for (const std::string& s : secrets) {
    if (secretCount == kMaxSecrets) break;
    secretBytes[secretCount] = s.data();
    secretSizes[secretCount] = s.size();
    ++secretCount;
  }
  hits = 0;
  firstHitSize = 0;
  watching.store(true, std::memory_order_release);
}

TDeleteWatch::~TDeleteWatch() {
  std::lock_guard<std::mutex> lock(watchMutex);
  // Taking the mutex waits for a running inspection, so none reads the secrets afterwards.
  watching.store(false, std::memory_order_release);
}

int TDeleteWatch::Hits() {
  std::lock_guard<std::mutex> lock(watchMutex);
  return hits;
}

std::size_t TDeleteWatch::FirstHitSize() {
  std::lock_guard<std::mutex> lock(watchMutex);
  return firstHitSize;
}

}  // namespace okb::test

void* operator new(std::size_t size) {
  // malloc(0) may return null, which would look like exhausted memory.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept {
  okb::test::InspectFreedBlock(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
