// Read-only passes over long arrays split among a few threads. A large base
// outgrows the processor's caches, and one thread scanning items scattered
// in memory mostly waits for them; several threads wait side by side.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace okb {

// Starting a thread costs about as much as a few thousand scattered reads:
// a part is never shorter than this.
constexpr std::size_t kLeastPerPart = 32 * 1024;
constexpr std::size_t kMostParts = 4;

// The processors this process may run on (its affinity, which a container
// or taskset narrows), not all the machine has.
inline std::size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Calls work(part, from, to) for parts 0 .. parts - 1 covering 0 .. count - 1
// in order, and returns the number of parts (1 when count is short; 0 for
// none). Part 0 runs on the calling thread; the call returns when every part
// is done. Without a thread to be had, the parts not handed out run on the
// calling thread. work must only read what another part may read or write
// only its own part's results.
template <class Work>
std::size_t InParts(std::size_t count, Work&& work) {
  if (count == 0) return 0;
  const std::size_t cores = UsableCores();
  const std::size_t parts = std::max<std::size_t>(1, std::min({kMostParts, cores, count / kLeastPerPart}));
  const auto bound = [count, parts](std::size_t part) { return count / parts * part + std::min(part, count % parts); };
  if (parts == 1) {
    work(std::size_t{0}, std::size_t{0}, count);
    return 1;
  }
  std::vector<std::thread> helpers;
  std::size_t handedOut = 1;
  try {
    helpers.reserve(parts - 1);
    for (; handedOut < parts; ++handedOut) {
      const std::size_t part = handedOut;
      helpers.emplace_back([&work, &bound, part] { work(part, bound(part), bound(part + 1)); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  work(std::size_t{0}, bound(0), bound(1));
  for (std::size_t part = handedOut; part < parts; ++part) work(part, bound(part), bound(part + 1));
  for (std::thread& helper : helpers) helper.join();
  return parts;
}

}  // namespace okb
