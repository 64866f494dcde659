// A temporary folder per test and small file helpers for the container tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TemporaryFolder.h"

namespace okbtest {

using Bytes = std::vector<std::uint8_t>;

// Copies by length, so NULs inside the string are kept and chars above 0x7F become 128 to 255.
inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    dir_ = folder_.Path();
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  static void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failure here ends only this helper; the calling test runs on.
    ASSERT_TRUE(out.good()) << path;
  }

  static Bytes ReadBytes(const std::string& path) {
    // A missing file reads as empty, just like an empty one.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Names in the folder, so a test can tell that no temporary file stayed.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  okb::test::TTemporaryFolder folder_;
  std::filesystem::path dir_;
};

}  // namespace okbtest
