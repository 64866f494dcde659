// Read-only passes over long arrays split among a few threads. A large base
// outgrows the processor's caches, and one thread scanning items scattered
// in memory mostly waits for them; several threads wait side by side.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

#include "Processors.h"

namespace okb {

// Starting a thread costs about as much as a few thousand scattered reads:
// a part is never shorter than this.
constexpr std::size_t kLeastPerPart = 32 * 1024;
constexpr std::size_t kMostParts = 4;


// Calls work(part, from, to) for parts 0 .. parts - 1 covering 0 .. count - 1
// in order, and returns the number of parts (1 when count is short; 0 for
// none). Part 0 runs on the calling thread, and so does a part no thread can
// be started for; the call returns when every part is done. work must only
// read what another part may read or write only its own part's results.
template <class Work>
std::size_t InParts(std::size_t count, Work&& work) {
  if (count == 0) return 0;
  const std::size_t parts = std::clamp<std::size_t>(std::min(UsableProcessorCount(), count / kLeastPerPart), 1, kMostParts);
  const auto run = [&](std::size_t part) {
    const auto bound = [&](std::size_t p) { return count / parts * p + std::min(p, count % parts); };
    work(part, bound(part), bound(part + 1));
  };
  std::vector<std::jthread> helpers;  // joined as the call returns
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      helpers.emplace_back(run, part);
    } catch (...) {
      run(part);
    }
  }
  run(0);
  return parts;
}

}  // namespace okb
