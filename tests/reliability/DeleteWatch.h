// A watch on the memory a program gives back: linking DeleteWatch.cpp
// replaces the global operator new and delete, and while a TDeleteWatch
// lives every block handed to operator delete is first searched for the
// watched byte strings. A password found there was not wiped before its
// memory went back to the heap.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace okb::test {

class TDeleteWatch {
 public:
  // The secrets must outlive the watch (they are not copied).
  explicit TDeleteWatch(const std::vector<std::string>& secrets);
  ~TDeleteWatch();
  TDeleteWatch(const TDeleteWatch&) = delete;
  TDeleteWatch& operator=(const TDeleteWatch&) = delete;

  // Blocks given back holding a secret during the current or the last
  // watch, and the size of the first of them.
  static int Hits();
  static std::size_t FirstHitSize();
};

}  // namespace okb::test
