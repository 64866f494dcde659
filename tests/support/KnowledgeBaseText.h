// Knowledge-base bytes for window tests: lines written in UTF-8 in the test,
// Windows-1251 with CR LF as on disk.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cp1251.h"

namespace okb::test {

inline std::string Cp1251(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(okb::Utf8ToCp1251(utf8, out)) << utf8;
  return out;
}

inline std::string BaseBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += Cp1251(line) + "\r\n";
  return bytes;
}

}  // namespace okb::test
