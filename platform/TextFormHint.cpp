#include "TextFormHint.h"

#include <algorithm>

#include "Cp1251.h"

namespace okb {

namespace {

// Enough to judge any text by, small enough to scan at once.
constexpr std::size_t kLookedAt = 64 * 1024;

// A head cut inside a UTF-8 sequence keeps only the sequences that are whole.
std::string_view WithoutCutSequence(std::string_view head) {
  std::size_t start = head.size();
  for (int back = 0; back < 4 && start > 0; ++back) {
    const auto byte = static_cast<unsigned char>(head[start - 1]);
    if ((byte & 0xC0) != 0x80) {
      if (byte >= 0xC0) --start;  // a lead byte whose sequence may be cut
      break;
    }
    --start;
  }
  std::string_view tail = head.substr(start);
  return IsValidUtf8(tail) ? head : head.substr(0, start);
}

}  // namespace

std::string LineEndHint(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, std::min(bytes.size(), kLookedAt));
  const std::size_t lineFeed = head.find('\n');
  if (lineFeed == std::string_view::npos || (lineFeed > 0 && head[lineFeed - 1] == '\r')) return {};
  return "Подсказка: строки файла кончаются одним знаком перевода строки (LF, как в Linux),\n"
         "а в базе знаний каждая строка кончается парой CR LF (как в Windows).\n";
}

std::string EncodingHint(std::string_view bytes) {
  std::string_view head = bytes.substr(0, std::min(bytes.size(), kLookedAt));
  if (bytes.size() > kLookedAt) head = WithoutCutSequence(head);
  const bool beyondAscii =
      std::any_of(head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (!beyondAscii || !IsValidUtf8(head)) return {};
  return "Подсказка: текст файла записан в кодировке UTF-8, а база знаний пишется\n"
         "в кодировке Windows-1251.\n";
}

std::string TextFormHint(std::string_view bytes) { return LineEndHint(bytes) + EncodingHint(bytes); }

}  // namespace okb
