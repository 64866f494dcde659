// The rule by which a knowledge-base text is cut into lines, shared by the
// file classes and by the loader's direct reader so the two cannot drift.
#pragma once

#include <cstdint>

namespace okb {

// Reads one CR LF line through nextByte() (a byte 0..255, or -1) into buffer:
// at most size - 2 characters, then a line feed and a NUL. The byte after a
// carriage return stands for the line feed, whatever it is. A bare control
// character, the end of the data or an over-long line give null, with
// buffer[0] cleared; the bytes read stay consumed.
template <class NextByte>
char* ReadCrLfLine(NextByte&& nextByte, char* buffer, std::int32_t size) {
  if (!buffer || size < 2) return nullptr;
  std::int32_t stored = 0;
  while (stored < size - 1) {
    const int c = nextByte();
    if (c >= 32) {
      buffer[stored++] = static_cast<char>(static_cast<unsigned char>(c));
      continue;
    }
    if (c == 13) {
      if (nextByte() < 0) break;
      buffer[stored] = '\n';
      buffer[stored + 1] = '\0';
      return buffer;
    }
    break;
  }
  buffer[0] = '\0';
  return nullptr;
}

}  // namespace okb
