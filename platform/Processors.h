// How many processors this process may run on: its affinity, which a
// container or taskset narrows, not all the machine has.
#pragma once

#include <cstddef>

namespace okb {

// At least 1.
std::size_t UsableProcessorCount();

}  // namespace okb
