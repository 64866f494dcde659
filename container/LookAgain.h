// The short wait before a thread sleeps on an atomic: handing work between
// threads takes some tens of microseconds, and waking one that went to
// sleep can take as long (more on a virtual machine).
#pragma once

#include <thread>

namespace okb {

// True, after a pause, while a waiter should look again before it sleeps:
// for 4,096 pauses, some hundred microseconds.
inline bool LookAgain(int& spun) {
  constexpr int kSpins = 4096;
  if (spun >= kSpins) return false;
  ++spun;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
  return true;
}

}  // namespace okb
